/*
 * The scripted test database. Replies are set per collection and every read is logged. Each read
 * is either answered on a later main-queue turn or parked until release() answers it.
 */
#include "platform/services/DocumentDatabaseDouble.h"

#include "platform/base/MainQueue.h"

DocumentDatabaseDouble::Reply DocumentDatabaseDouble::Reply::documents(const QList<QVariantMap>& fieldMaps)
{
    QuerySnapshot snapshot;
    for (const QVariantMap& fields : fieldMaps)
        snapshot.documents.append(DocumentSnapshot{fields});
    return Reply{std::move(snapshot), std::nullopt};
}

DocumentDatabaseDouble::Reply DocumentDatabaseDouble::Reply::failure(const QString& description)
{
    return Reply{std::nullopt, DocumentDatabaseError{description}};
}

DocumentDatabaseDouble::Reply DocumentDatabaseDouble::Reply::nothing()
{
    return Reply{std::nullopt, std::nullopt};
}

void DocumentDatabaseDouble::setReply(const QString& collection, Reply reply)
{
    m_replies.insert(collection, std::move(reply));
}

DocumentDatabaseDouble::Reply DocumentDatabaseDouble::replyFor(const QString& collection) const
{
    // An unscripted collection answers with an empty snapshot and no error.
    return m_replies.value(collection, Reply{QuerySnapshot{}, std::nullopt});
}

void DocumentDatabaseDouble::getDocuments(const QString& collection, GetDocumentsCompletion completion)
{
    m_requests.append(collection);
    if (m_hold) {
        m_pending.push_back(Pending{collection, std::move(completion)});
        return;
    }
    // The reply is copied now, so a setReply() made after this call does not change this read's
    // answer.
    const Reply reply = replyFor(collection);
    MainQueue::async(this, [reply, completion = std::move(completion)] { completion(reply.answer, reply.error); });
}

bool DocumentDatabaseDouble::release(const QString& collection, const std::optional<Reply>& reply)
{
    // Pending reads are appended, so the first match is the oldest waiting read of that
    // collection.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->collection != collection)
            continue;
        Pending pending = std::move(*it);
        m_pending.erase(it);
        const Reply answer = reply.value_or(replyFor(collection));
        // Runs at once, inside the test's release() call, rather than on a later turn.
        pending.completion(answer.answer, answer.error);
        return true;
    }
    return false;
}
