/*
 * Reads a whole collection from the hosted document database over REST. getDocuments checks that
 * the collection and project fit into an address, then requestPage fetches one page at a time.
 * Each page's reply handler decodes the body with decodePage, adds the documents to a shared Read
 * and either asks for the next page or finishes. decodePage turns typed field values into
 * QVariants through decodeTyped and decodeFields, which call each other for nested maps and
 * arrays. Error texts pass through redacted, so the API key carried in the address does not leak
 * into them.
 */
#include "platform/DocumentDatabaseRest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cmath>
#include <limits>

#include "platform/MainQueue.h"

// State of one multi-page read. The reply handler of each page holds it through a shared_ptr, so
// it outlives every single reply. documents grows page by page, and pageToken is the token of the
// page last requested.
struct DocumentDatabaseRest::Read {
    QString collection;
    GetDocumentsCompletion completion;
    QList<DocumentSnapshot> documents;
    QString pageToken;

    void finish(const std::optional<QuerySnapshot>& answer, const std::optional<DocumentDatabaseError>& error)
    {
        // One completion per read, whatever path got here.
        auto done = std::move(completion);
        // A moved-from std::function is valid but unspecified, so it is cleared explicitly; any
        // later finish then finds it empty and calls nothing.
        completion = nullptr;
        if (done)
            done(answer, error);
    }
};

// The network manager is parented to this object and is deleted with it.
DocumentDatabaseRest::DocumentDatabaseRest(Options options, QObject* parent)
    : DocumentDatabase(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    // The key travels in the address: never let a redirect carry it elsewhere.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

DocumentDatabaseRest::~DocumentDatabaseRest() = default;

namespace {

// Percent-encodes everything but the unreserved characters, so a "/" cannot add a path level:
// "a/b" becomes "a%2Fb".
QString pathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A name that would still move the path after encoding ("." and ".." are
// resolved by servers whatever their spelling).
bool isSafeSegment(const QString& text)
{
    return !text.isEmpty() && text != u"." && text != u"..";
}

// Declared ahead because decodeTyped and decodeFields recurse into each other for nested maps.
std::optional<QVariantMap> decodeFields(const QJsonObject& fields);

// integerValue normally arrives as decimal text: "12" gives 12 as a qlonglong, while "12x" or an
// out-of-range number gives nothing. A JSON number is accepted only when Qt reads it as an
// integer, so 12 passes and 12.5 fails.
std::optional<QVariant> decodeInteger(const QJsonValue& v)
{
    if (v.isString()) {
        bool ok = false;
        const qlonglong n = v.toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant::fromValue<qlonglong>(n);
    }
    if (v.isDouble()) {
        const QVariant n = v.toVariant();
        if (n.typeId() == QMetaType::LongLong)
            return QVariant::fromValue<qlonglong>(n.toLongLong());
    }
    return std::nullopt;
}

// JSON numbers cannot hold NaN or the infinities, so those three arrive as exact strings. Any
// other string, even "1.5", fails.
std::optional<QVariant> decodeDouble(const QJsonValue& v)
{
    if (v.isDouble())
        return QVariant(v.toDouble());
    if (v.isString()) {
        const QString s = v.toString();
        if (s == u"NaN")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (s == u"Infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (s == u"-Infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
    }
    return std::nullopt;
}

// A typed value is an object with exactly one key, which names its kind: {"stringValue":"x"} gives
// "x". An empty object, two keys or an unknown kind give nothing, and that failure spreads up to
// the whole document.
std::optional<QVariant> decodeTyped(const QJsonObject& typed)
{
    if (typed.size() != 1)
        return std::nullopt;
    const QString kind = typed.constBegin().key();
    const QJsonValue v = typed.constBegin().value();

    if (kind == u"stringValue") {
        if (!v.isString())
            return std::nullopt;
        return QVariant(v.toString());
    }
    if (kind == u"integerValue")
        return decodeInteger(v);
    if (kind == u"doubleValue")
        return decodeDouble(v);
    if (kind == u"booleanValue") {
        if (!v.isBool())
            return std::nullopt;
        return QVariant(v.toBool());
    }
    if (kind == u"nullValue")
        return DocumentValues::null();
    if (kind == u"timestampValue") {
        const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (!v.isString() || !t.isValid())
            return std::nullopt;
        // Converted to UTC, so text with an offset such as +02:00 yields the same instant
        // expressed in UTC.
        return QVariant(t.toUTC());
    }
    if (kind == u"bytesValue") {
        if (!v.isString())
            return std::nullopt;
        const auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1());
        // Fails when the decoder reports that the text could not be decoded.
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (kind == u"referenceValue") {
        if (!v.isString())
            return std::nullopt;
        // Kept as a one-entry map so a reference stays distinguishable from a plain string.
        return QVariant(QVariantMap{{QStringLiteral("referenceValue"), v.toString()}});
    }
    if (kind == u"geoPointValue") {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject point = v.toObject();
        // A missing latitude or longitude reads as 0.
        return QVariant(QVariantMap{{QStringLiteral("latitude"), point.value("latitude").toDouble()},
                                    {QStringLiteral("longitude"), point.value("longitude").toDouble()}});
    }
    if (kind == u"mapValue") {
        if (!v.isObject())
            return std::nullopt;
        const QJsonValue fields = v.toObject().value("fields");
        // A map with no "fields" key decodes as an empty map, not as an error.
        if (fields.isUndefined())
            return QVariant(QVariantMap());
        if (!fields.isObject())
            return std::nullopt;
        auto map = decodeFields(fields.toObject());
        if (!map)
            return std::nullopt;
        return QVariant(*map);
    }
    if (kind == u"arrayValue") {
        if (!v.isObject())
            return std::nullopt;
        const QJsonValue values = v.toObject().value("values");
        QVariantList list;
        // Likewise, an array with no "values" key is an empty list.
        if (values.isUndefined())
            return QVariant(list);
        if (!values.isArray())
            return std::nullopt;
        const QJsonArray array = values.toArray();
        list.reserve(array.size());
        // Each element is itself a typed value, so nested arrays and maps decode recursively. One
        // bad element fails the whole array.
        for (const QJsonValue& item : array) {
            if (!item.isObject())
                return std::nullopt;
            auto decoded = decodeTyped(item.toObject());
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    return std::nullopt;
}

// All or nothing: the first field that is not an object, or that fails to decode, discards the
// whole map, so a document is never half-decoded.
std::optional<QVariantMap> decodeFields(const QJsonObject& fields)
{
    QVariantMap map;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        auto decoded = decodeTyped(it.value().toObject());
        if (!decoded)
            return std::nullopt;
        map.insert(it.key(), *decoded);
    }
    return map;
}

} // namespace

std::optional<QVariant> DocumentDatabaseRest::decodeValue(const QJsonObject& typed)
{
    return decodeTyped(typed);
}

// The error pointer may be null; fail then only returns nothing.
std::optional<DocumentDatabaseRest::Page> DocumentDatabaseRest::decodePage(const QByteArray& body, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<Page> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the answer is not JSON (%1)").arg(parseError.errorString()));
    if (!json.isObject())
        return fail(QStringLiteral("the answer is not a JSON object"));
    const QJsonObject root = json.object();

    Page page;
    const QJsonValue token = root.value("nextPageToken");
    if (!token.isUndefined() && !token.isString())
        return fail(QStringLiteral("\"nextPageToken\" is not text"));
    // A missing token reads as an empty string, which marks the last page.
    page.nextPageToken = token.toString();

    // An empty collection answers with no "documents" at all.
    const QJsonValue documents = root.value("documents");
    if (documents.isUndefined())
        return page;
    if (!documents.isArray())
        return fail(QStringLiteral("\"documents\" is not a list"));

    const QJsonArray array = documents.toArray();
    page.documents.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isObject())
            return fail(QStringLiteral("document %1 is not an object").arg(i));
        const QJsonObject document = item.toObject();

        DocumentSnapshot snapshot;
        const QString name = document.value("name").toString();
        // The ID is the last segment of the full resource name: ".../documents/users/alice" gives
        // "alice". A document without a name gets an empty ID.
        snapshot.documentID = name.section(u'/', -1);

        const QJsonValue fields = document.value("fields");
        if (!fields.isUndefined()) {
            if (!fields.isObject())
                return fail(QStringLiteral("document %1 has unreadable fields").arg(i));
            auto decoded = decodeFields(fields.toObject());
            if (!decoded)
                return fail(QStringLiteral("document %1 has an unreadable field value").arg(i));
            snapshot.data = std::move(*decoded);
        }
        page.documents.append(std::move(snapshot));
    }
    return page;
}

std::optional<QUrl> DocumentDatabaseRest::pageUrl(const QString& collection, const QString& pageToken) const
{
    if (!isSafeSegment(collection) || !isSafeSegment(m_options.projectId) || !m_options.baseUrl.isValid())
        return std::nullopt;

    QUrl url = m_options.baseUrl;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + "/v1/projects/" + pathSegment(m_options.projectId) + "/databases/(default)/documents/"
                    + pathSegment(collection),
                QUrl::TolerantMode);

    // The page size is always sent. Key and token are added only when non-empty and are
    // percent-encoded, so a "&" or "=" inside them cannot split the query.
    QString query = QStringLiteral("pageSize=%1").arg(m_options.pageSize);
    if (!m_options.apiKey.isEmpty())
        query += "&key=" + pathSegment(m_options.apiKey);
    if (!pageToken.isEmpty())
        query += "&pageToken=" + pathSegment(pageToken);
    url.setQuery(query, QUrl::TolerantMode);
    return url;
}

void DocumentDatabaseRest::getDocuments(const QString& collection, GetDocumentsCompletion completion)
{
    auto read = std::make_shared<Read>();
    read->collection = collection;
    read->completion = std::move(completion);

    // The address is checked only here. requestPage later dereferences pageUrl without checking,
    // because the page token plays no part in the check.
    if (!pageUrl(collection)) {
        // Reported on a later turn, like every other answer.
        MainQueue::async(this, [read] {
            read->finish(std::nullopt,
                         DocumentDatabaseError{QStringLiteral("Cannot read the collection \"%1\": the project or the "
                                                              "collection name is not usable in an address")
                                                   .arg(read->collection)});
        });
        return;
    }
    requestPage(read);
}

void DocumentDatabaseRest::requestPage(const std::shared_ptr<Read>& read)
{
    QNetworkRequest request(*pageUrl(read->collection, read->pageToken));
    request.setRawHeader("Accept", "application/json");
    // The timeout covers one page request, not the whole multi-page read.
    request.setTransferTimeout(m_options.timeoutMs);

    QNetworkReply* reply = m_network->get(request);
    // The handler captures read, which carries the read from page to page. Using this as the
    // context drops the connection if the database object is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply, read] {
        // deleteLater lets the reply still be read for the rest of this handler.
        reply->deleteLater();
        auto fail = [&](const QString& why) {
            read->finish(std::nullopt, DocumentDatabaseError{
                                           QStringLiteral("Reading \"%1\" failed: %2").arg(read->collection, why)});
        };

        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        // No status means no HTTP response at all, as after a DNS, TLS or timeout failure.
        if (!statusAttribute.isValid()) {
            // No HTTP answer at all; Qt's own text may quote the address, key included.
            fail(redacted(reply->errorString()));
            return;
        }
        const int status = statusAttribute.toInt();
        // A non-2xx answer builds text such as "HTTP 403 PERMISSION_DENIED: message" from the JSON
        // error body. A body that is not JSON leaves just "HTTP 403". The text is redacted because
        // the server's message may repeat the address.
        if (status < 200 || status > 299) {
            QString why = QStringLiteral("HTTP %1").arg(status);
            const QJsonObject error = QJsonDocument::fromJson(body).object().value("error").toObject();
            if (!error.value("status").toString().isEmpty())
                why += " " + error.value("status").toString();
            if (!error.value("message").toString().isEmpty())
                why += ": " + error.value("message").toString();
            fail(redacted(why));
            return;
        }

        QString why;
        auto page = decodePage(body, &why);
        if (!page) {
            fail(why);
            return;
        }
        read->documents.append(std::move(page->documents));
        // A next token equal to the one just sent would request the same page forever, so it also
        // ends the read.
        if (page->nextPageToken.isEmpty() || page->nextPageToken == read->pageToken) {
            read->finish(QuerySnapshot{std::move(read->documents)}, std::nullopt);
            return;
        }
        read->pageToken = page->nextPageToken;
        // The next page reuses the same Read. The chain continues through the event loop, not down
        // the stack.
        requestPage(read);
    });
}

// Replaces both the percent-encoded and the raw form of the key, because an address quoted in
// error text can carry either.
QString DocumentDatabaseRest::redacted(QString text) const
{
    if (m_options.apiKey.isEmpty())
        return text;
    const QString key = m_options.apiKey;
    text.replace(pathSegment(key), QStringLiteral("[key]"));
    text.replace(key, QStringLiteral("[key]"));
    return text;
}
