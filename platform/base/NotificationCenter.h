#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// A process-wide notification centre: posters name an event, observers
// registered for that name hear it with the sender. An observer is bound to a
// context object and is dropped once that object is gone, so an observer that
// outlives its screen is never called. Main thread only.
class NotificationCenter {
public:
    using Observer = std::function<void(QObject* sender)>;
    using Token = quint64;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // Observers run in the order they were added. A null context keeps the
    // observer until it is removed by its token.
    Token addObserver(const QString& name, QObject* context, Observer observer);
    void removeObserver(Token token);
    void removeObservers(QObject* context);

    // Runs every live observer of the name, synchronously.
    void post(const QString& name, QObject* sender = nullptr);

    int observerCount(const QString& name) const;

private:
    struct Entry {
        Token token = 0;
        QString name;
        QPointer<QObject> context;
        bool hadContext = false;
        Observer observer;
    };
    bool isLive(const Entry& entry) const { return !entry.hadContext || entry.context; }

    QList<Entry> m_entries;
    Token m_nextToken = 1;
};
