#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

#include "platform/net/NetworkLimits.h"
#include "platform/services/DocumentDatabase.h"

class QNetworkAccessManager;

// The hosted document database, read through its public REST interface:
//   GET {base}/v1/projects/{project}/databases/(default)/documents/{collection}
//       ?pageSize=N&key={key}[&pageToken=T]
// following "nextPageToken" until the last page. Field values arrive typed
// ({"stringValue": ...}, {"integerValue": "12"}, ...) and are decoded kind for
// kind (see DocumentSnapshot). A read is bounded as a whole: pages, documents,
// bytes and time (Options); passing a bound, or a page token seen before,
// fails the read.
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
        int timeoutMs = int(NetworkLimits::idleTimeoutSeconds * 1000); // silence within a page
        // One collection read, all its pages together (NetworkLimits).
        double deadlineSeconds = NetworkLimits::deadlineSeconds;
        qint64 maxPageBytes = NetworkLimits::catalogueAnswerBytes;
        qint64 maxCollectionBytes = NetworkLimits::catalogueCollectionBytes;
        int maxPages = NetworkLimits::cataloguePages;
        qint64 maxDocuments = NetworkLimits::catalogueDocuments;
        // Decoded size (decodedBytes), counted page by page: one collection,
        // and all reads of this client in progress together.
        qint64 maxDecodedBytes = NetworkLimits::catalogueDecodedBytes;
        qint64 maxDecodedBytesInFlight = NetworkLimits::catalogueDecodedBytesInFlight;
    };

    explicit DocumentDatabaseRest(Options options, QObject* parent = nullptr);
    ~DocumentDatabaseRest() override;

    void getDocuments(const QString& collection, GetDocumentsCompletion completion) override;

    const Options& options() const { return m_options; }

    // The address of one page of a collection; nothing when the project or
    // the collection name cannot be put into a path safely.
    std::optional<QUrl> pageUrl(const QString& collection, const QString& pageToken = {}) const;

    // One page of a list answer: its documents and the token of the next page
    // (empty on the last). An error text when the answer cannot be read as a
    // page at all (not JSON, nested deeper than NetworkLimits::jsonDepth, not
    // a list of documents); a single value that cannot be read never fails
    // the page (see decodeValue). Needs no network.
    struct Page {
        QList<DocumentSnapshot> documents;
        QString nextPageToken;
    };
    static std::optional<Page> decodePage(const QByteArray& body, QString* error = nullptr);

    // decodePage's two readers. The fast one (simdjson) gives the very page
    // Qt's reader gives, and gives up (nothing) on any text where the two
    // could part ways: one simdjson refuses (Qt's reader is more lenient) or
    // that nests too deep, an answer that is not a page, a fraction too small
    // to tell from an underflow. decodePage then hands the text to Qt's
    // reader, which decides it, error text included.
    static std::optional<Page> decodePageFast(const QByteArray& body);
    static std::optional<Page> decodePageWithQtJson(const QByteArray& body, QString* error = nullptr);

    // One typed value ({"stringValue": "x"} ...). A value that is not one of
    // the format's kinds, or is malformed, comes back as the map
    // {"unreadableValue": <its JSON>}: never text, so a document whose "url"
    // or "no" is unreadable is skipped, while its other fields still count.
    static QVariant decodeValue(const QJsonValue& typed);

    // What decoded documents take in memory, about: the variants, the
    // containers' nodes and the text they hold (shared field names counted
    // once per use, so it errs on the large side).
    static qint64 decodedBytes(const QList<DocumentSnapshot>& documents);
    static qint64 decodedBytes(const QVariant& value);

    // Decoded bytes held by this client's reads in progress.
    qint64 decodedBytesInFlight() const { return *m_decodedInFlight; }

private:
    struct Read;
    void requestPage(const std::shared_ptr<Read>& read);
    void fail(const std::shared_ptr<Read>& read, const QString& why);
    QString redacted(QString text) const;

    Options m_options;
    QNetworkAccessManager* m_network = nullptr;
    // Shared with the reads, which give their part back when they finish.
    std::shared_ptr<qint64> m_decodedInFlight = std::make_shared<qint64>(0);
};
