#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include "platform/DocumentDatabase.h"

class QNetworkAccessManager;

// The hosted document database, read through its public REST interface:
//   GET {base}/v1/projects/{project}/databases/(default)/documents/{collection}
//       ?pageSize=N&key={key}[&pageToken=T]
// following "nextPageToken" until the last page. Field values arrive typed
// ({"stringValue": ...}, {"integerValue": "12"}, ...) and are decoded kind for
// kind (see DocumentSnapshot).
class DocumentDatabaseRest : public DocumentDatabase {
    Q_OBJECT
public:
    // The hosted database's REST address, used when the settings name none.
    static constexpr const char* hostedRestAddress = "https://firestore.googleapis.com";

    struct Options {
        QUrl baseUrl = QUrl(QString::fromLatin1(hostedRestAddress));
        QString projectId;
        QString apiKey; // sent as the "key" query item; left out when empty
        int pageSize = 300;
        int timeoutMs = 60000; // per page
    };

    explicit DocumentDatabaseRest(Options options, QObject* parent = nullptr);
    ~DocumentDatabaseRest() override;

    void getDocuments(const QString& collection, GetDocumentsCompletion completion) override;

    const Options& options() const { return m_options; }

    // The address of one page of a collection; nothing when the project or
    // the collection name cannot be put into a path safely.
    std::optional<QUrl> pageUrl(const QString& collection, const QString& pageToken = {}) const;

    // One page of a list answer: its documents and the token of the next page
    // (empty on the last). An error text when the answer cannot be read.
    struct Page {
        QList<DocumentSnapshot> documents;
        QString nextPageToken;
    };
    static std::optional<Page> decodePage(const QByteArray& body, QString* error = nullptr);

    // One typed value ({"stringValue": "x"} ...); nothing when it is not one
    // of the value kinds of the format.
    static std::optional<QVariant> decodeValue(const QJsonObject& typed);

private:
    struct Read;
    void requestPage(const std::shared_ptr<Read>& read);
    QString redacted(QString text) const;

    Options m_options;
    QNetworkAccessManager* m_network = nullptr;
};
