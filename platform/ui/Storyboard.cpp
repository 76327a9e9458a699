/*
 * Keeps a process-wide registry that maps a storyboard name and a screen identifier to a factory,
 * plus one initial identifier per storyboard. Screens must be registered before they can be
 * instantiated. Each instantiate call runs the factory again and returns its result. Unknown names
 * give null or empty results, and clear() forgets every registration.
 */
#include "platform/ui/Storyboard.h"

#include <QHash>
#include <map>

namespace {
struct Board {
    std::map<QString, Storyboard::Factory> factories;
    QString initial;
};

QHash<QString, Board>& boards()
{
    static QHash<QString, Board> all;
    return all;
}
} // namespace

namespace Storyboard {

void registerScreen(const QString& storyboard, const QString& identifier, Factory factory, bool isInitial)
{
    // Empty identifiers and empty factories are ignored. Registering an identifier again replaces
    // its factory, and the last screen marked initial wins.
    if (identifier.isEmpty() || !factory)
        return;
    Board& board = boards()[storyboard];
    board.factories[identifier] = std::move(factory);
    if (isInitial)
        board.initial = identifier;
}

ViewController* instantiate(const QString& storyboard, const QString& identifier)
{
    const auto board = boards().constFind(storyboard);
    if (board == boards().constEnd())
        return nullptr;
    const auto it = board->factories.find(identifier);
    if (it == board->factories.end())
        return nullptr;
    // The factory runs on every call; this function keeps nothing it returns.
    return it->second();
}

ViewController* instantiateInitial(const QString& storyboard)
{
    const QString identifier = initialIdentifier(storyboard);
    return identifier.isEmpty() ? nullptr : instantiate(storyboard, identifier);
}

bool contains(const QString& storyboard, const QString& identifier)
{
    const auto board = boards().constFind(storyboard);
    return board != boards().constEnd() && board->factories.count(identifier) > 0;
}

QStringList identifiers(const QString& storyboard)
{
    QStringList names;
    const auto board = boards().constFind(storyboard);
    // The identifiers come out sorted, because std::map keeps its keys in order.
    if (board != boards().constEnd())
        for (const auto& [name, factory] : board->factories)
            names << name;
    return names;
}

QString initialIdentifier(const QString& storyboard)
{
    // An unknown storyboard yields a default Board, whose initial identifier is empty.
    return boards().value(storyboard).initial;
}

void clear()
{
    boards().clear();
}

} // namespace Storyboard

QString Storyboard::plainClassName(const QObject* object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    // Drops any namespace prefix: "ui::Foo" gives "Foo". With no ':' the index is -1, so the whole
    // name is kept.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}
