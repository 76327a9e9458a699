/*
 * Keeps a flat list of entries, each with a token, a name, an observer and an optional guarded
 * context; post() prunes entries whose context died, then calls those of the name in order of
 * addition.
 */
#include "platform/base/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Observer observer)
{
    const Token token = m_nextToken++;
    m_entries.append(Entry{token, name, context, context != nullptr, std::move(observer)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    m_entries.removeIf([token](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::removeObservers(QObject* context)
{
    // hadContext keeps null-context observers: removeObservers(nullptr) removes only entries whose
    // context has already been destroyed.
    m_entries.removeIf([context](const Entry& entry) { return entry.hadContext && entry.context == context; });
}

void NotificationCenter::post(const QString& name, QObject* sender)
{
    m_entries.removeIf([this](const Entry& entry) { return !isLive(entry); });

    // An observer may add or remove observers while it runs: work from a copy
    // and skip those removed along the way.
    const QList<Entry> snapshot = m_entries;
    for (const Entry& entry : snapshot) {
        if (entry.name != name || !isLive(entry))
            continue;
        // An observer removed by an earlier one is skipped; one added during this post is not in
        // the snapshot, so it first hears the next post.
        const bool stillRegistered = std::any_of(m_entries.cbegin(), m_entries.cend(), [&entry](const Entry& current) {
            return current.token == entry.token;
        });
        if (stillRegistered && entry.observer)
            entry.observer(sender);
    }
}

int NotificationCenter::observerCount(const QString& name) const
{
    int count = 0;
    for (const Entry& entry : m_entries)
        if (entry.name == name && isLive(entry))
            ++count;
    return count;
}
