#pragma once

#include <QHash>
#include <QStringList>
#include <deque>

#include "platform/services/DocumentDatabase.h"

// A scripted document database for tests. Each collection answers with the
// reply set for it (an unscripted collection reads as empty, as in the cloud).
// Replies come on the next turn of the main queue, or, while replies are held,
// only when the test releases them, so it can choose the order of answers.
class DocumentDatabaseDouble : public DocumentDatabase {
    Q_OBJECT
public:
    struct Reply {
        std::optional<QuerySnapshot> answer;
        std::optional<DocumentDatabaseError> error;

        // Documents with the given field maps, in this order (ids "d0", "d1"...).
        static Reply documents(const QList<QVariantMap>& fieldMaps);
        static Reply failure(const QString& description);
        // Neither an error nor an answer.
        static Reply nothing();
    };

    using DocumentDatabase::DocumentDatabase;

    void setReply(const QString& collection, Reply reply);
    void setHoldReplies(bool hold) { m_hold = hold; }

    // Held reads: how many wait, and answering the oldest one of a collection
    // (with its scripted reply, or the one given). False when none waits.
    int pendingCount() const { return int(m_pending.size()); }
    bool release(const QString& collection, const std::optional<Reply>& reply = std::nullopt);

    // Every collection asked for, in the order of the calls.
    const QStringList& requests() const { return m_requests; }

    void getDocuments(const QString& collection, GetDocumentsCompletion completion) override;

private:
    struct Pending {
        QString collection;
        GetDocumentsCompletion completion;
    };
    Reply replyFor(const QString& collection) const;

    QHash<QString, Reply> m_replies;
    std::deque<Pending> m_pending;
    QStringList m_requests;
    bool m_hold = false;
};
