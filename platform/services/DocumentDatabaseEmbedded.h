#pragma once

#include <QHash>

#include "platform/services/DocumentDatabase.h"

// The catalogue bundled with the app, read like the cloud database when no
// cloud project is configured (and on a first run without network). The
// document set is one JSON file:
//   {"collections": {"Animals": [{"id": "cat", "fields": {"url": "...", "no": "1"}}, ...], ...}}
// Field values are plain JSON values (see DocumentValues::fromJson). A
// collection the file does not hold reads as empty, as in the cloud.
class DocumentDatabaseEmbedded : public DocumentDatabase {
    Q_OBJECT
public:
    static constexpr const char* bundledCatalogue = ":/catalogue/catalogue.json";

    explicit DocumentDatabaseEmbedded(QString documentSetPath = QString::fromLatin1(bundledCatalogue),
                                      QObject* parent = nullptr);

    void getDocuments(const QString& collection, GetDocumentsCompletion completion) override;

    // The collections of the document set, by name; empty when it
    // cannot be read.
    QStringList collectionNames();

private:
    [[nodiscard]] bool load();

    QString m_path;
    bool m_loaded = false;
    QString m_loadError;
    QHash<QString, QList<DocumentSnapshot>> m_collections;
};
