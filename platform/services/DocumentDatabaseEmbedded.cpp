/*
 * Serves the bundled JSON catalogue as a document database. The file is read and parsed once, on
 * the first getDocuments() or collectionNames(), into a list of field maps per collection. Every
 * later call reuses that result or the remembered error.
 */
#include "platform/services/DocumentDatabaseEmbedded.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

#include "platform/base/MainQueue.h"

DocumentDatabaseEmbedded::DocumentDatabaseEmbedded(QString documentSetPath, QObject* parent)
    : DocumentDatabase(parent)
    , m_path(std::move(documentSetPath))
{
}

void DocumentDatabaseEmbedded::getDocuments(const QString& collection, GetDocumentsCompletion completion)
{
    // Answered on a later turn of the main queue, as a network read would be,
    // so callers never see their completion run before the call returns.
    MainQueue::async(this, [this, collection, completion = std::move(completion)] {
        if (!load()) {
            completion(std::nullopt, DocumentDatabaseError{m_loadError});
            return;
        }
        // A collection the file does not name gives an empty list, so an empty snapshot with no
        // error.
        completion(QuerySnapshot{m_collections.value(collection)}, std::nullopt);
    });
}

QStringList DocumentDatabaseEmbedded::collectionNames()
{
    if (!load())
        return {};
    QStringList names = m_collections.keys();
    // Sorted because the hash hands out its keys in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

bool DocumentDatabaseEmbedded::load()
{
    // A failed load is remembered too: its error text is non-empty, so each later call fails the
    // same way without reopening the file.
    if (m_loaded)
        return m_loadError.isEmpty();
    m_loaded = true;

    auto fail = [this](const QString& why) {
        m_loadError = QStringLiteral("The bundled catalogue %1 cannot be read: %2").arg(m_path, why);
        // Clearing drops collections already filled, so one bad document fails the whole file. For
        // example, a third "Animals" document without a field map gives "document 2 of "Animals"
        // has no field map".
        m_collections.clear();
        return false;
    };

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(parseError.errorString());
    const QJsonValue collections = json.object().value("collections");
    if (!collections.isObject())
        return fail(QStringLiteral("no \"collections\" object"));

    const QJsonObject byName = collections.toObject();
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
        if (!it.value().isArray())
            return fail(QStringLiteral("\"%1\" is not a list of documents").arg(it.key()));
        QList<DocumentSnapshot> documents;
        const QJsonArray array = it.value().toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // A non-object item becomes an empty object with no "fields", so the check below
            // rejects both cases; a document's id is not kept.
            const QJsonObject document = array.at(i).toObject();
            const QJsonValue fields = document.value("fields");
            if (!array.at(i).isObject() || !fields.isObject())
                return fail(QStringLiteral("document %1 of \"%2\" has no field map").arg(i).arg(it.key()));
            DocumentSnapshot snapshot;
            snapshot.data = DocumentValues::fromJson(fields).toMap();
            documents.append(std::move(snapshot));
        }
        m_collections.insert(it.key(), std::move(documents));
    }
    return true;
}
