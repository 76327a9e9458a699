#include "platform/services/DocumentDatabaseRest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <simdjson.h>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/MainQueue.h"
#include "platform/net/BoundedReply.h"

struct DocumentDatabaseRest::Read {
    QString collection;
    GetDocumentsCompletion completion;
    QList<DocumentSnapshot> documents;
    QString pageToken;
    QSet<QString> tokensSeen;
    int pages = 0;
    qint64 bytes = 0;
    // Decoded bytes of the documents held, also counted in *decodedInFlight
    // until the read finishes.
    qint64 decodedBytes = 0;
    std::shared_ptr<qint64> decodedInFlight;
    QPointer<QNetworkReply> reply;

    bool done() const { return !completion; }

    void finish(const std::optional<QuerySnapshot>& answer, const std::optional<DocumentDatabaseError>& error)
    {
        // One completion per read, whatever path got here.
        auto completionNow = std::move(completion);
        completion = nullptr;
        documents.clear();
        if (reply)
            reply->abort();
        if (completionNow)
            completionNow(answer, error);
        if (decodedInFlight)
            *decodedInFlight -= std::exchange(decodedBytes, 0);
    }
};

DocumentDatabaseRest::DocumentDatabaseRest(Options options, QObject* parent)
    : DocumentDatabase(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

DocumentDatabaseRest::~DocumentDatabaseRest() = default;

namespace {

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

QVariantMap decodeFields(const QJsonObject& fields);

QVariant unreadable(const QJsonValue& raw)
{
    return QVariantMap{{QStringLiteral("unreadableValue"), DocumentValues::fromJson(raw)}};
}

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
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok)
            return QVariant(d);
    }
    return std::nullopt;
}

// Both coordinates may be left out when they are 0.
std::optional<QVariant> decodeGeoPoint(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject point = v.toObject();
    QVariantMap decoded;
    for (const QString& axis : {QStringLiteral("latitude"), QStringLiteral("longitude")}) {
        const QJsonValue coordinate = point.value(axis);
        std::optional<QVariant> number = coordinate.isUndefined() ? QVariant(0.0) : decodeDouble(coordinate);
        if (!number)
            return std::nullopt;
        decoded.insert(axis, *number);
    }
    return QVariant(decoded);
}

std::optional<QVariant> decodeKnown(const QString& kind, const QJsonValue& v)
{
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
        return QVariant(t.toUTC());
    }
    if (kind == u"bytesValue") {
        if (!v.isString())
            return std::nullopt;
        auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            decoded = QByteArray::fromBase64Encoding(
                v.toString().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (kind == u"referenceValue") {
        if (!v.isString())
            return std::nullopt;
        return QVariant(QVariantMap{{QStringLiteral("referenceValue"), v.toString()}});
    }
    if (kind == u"geoPointValue")
        return decodeGeoPoint(v);
    if (kind == u"mapValue") {
        // {"mapValue": {}} and a null field map are the empty map.
        if (!v.isObject())
            return std::nullopt;
        const QJsonValue fields = v.toObject().value("fields");
        if (fields.isUndefined() || fields.isNull())
            return QVariant(QVariantMap());
        if (!fields.isObject())
            return std::nullopt;
        return QVariant(decodeFields(fields.toObject()));
    }
    if (kind == u"arrayValue") {
        if (!v.isObject())
            return std::nullopt;
        const QJsonValue values = v.toObject().value("values");
        QVariantList list;
        if (values.isUndefined() || values.isNull())
            return QVariant(list);
        if (!values.isArray())
            return std::nullopt;
        const QJsonArray array = values.toArray();
        list.reserve(array.size());
        for (const QJsonValue& item : array)
            list.append(DocumentDatabaseRest::decodeValue(item));
        return QVariant(list);
    }
    return std::nullopt;
}

QVariantMap decodeFields(const QJsonObject& fields)
{
    QVariantMap map;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        map.insert(it.key(), DocumentDatabaseRest::decodeValue(it.value()));
    return map;
}

} // namespace

QVariant DocumentDatabaseRest::decodeValue(const QJsonValue& typed)
{
    // A value the format does not define, or one that is damaged, costs only
    // that value: the rest of the document and of the collection still count.
    if (!typed.isObject() || typed.toObject().size() != 1)
        return unreadable(typed);
    const QJsonObject object = typed.toObject();
    std::optional<QVariant> decoded = decodeKnown(object.constBegin().key(), object.constBegin().value());
    return decoded ? *decoded : unreadable(typed);
}

namespace {

// Views into the parsed page, taken by value: simdjson's result wrappers are
// temporaries, and a reference into one would not outlive the statement.
simdjson::dom::object asObject(simdjson::dom::element e)
{
    return e.get_object().value_unsafe();
}
simdjson::dom::array asArray(simdjson::dom::element e)
{
    return e.get_array().value_unsafe();
}
std::string_view asString(simdjson::dom::element e)
{
    return e.get_string().value_unsafe();
}

// simdjson's reading of a page, giving the very values the Qt reader gives
// (decodePageWithQtJson is the judge); it gives up on any text where the two
// could differ, and the Qt reader takes that page over.
class FastPageReader {
public:
    std::optional<DocumentDatabaseRest::Page> read(const QByteArray& body);

private:
    using Element = simdjson::dom::element;
    using Object = simdjson::dom::object;
    using Type = simdjson::dom::element_type;

    // What the Qt reader makes of a number: an integer when the text is one
    // that fits 64 bits, or a fraction that reads as a whole number in that
    // range ("1.0", "2e3"); a double otherwise.
    struct Number {
        bool isInteger = false;
        qint64 integer = 0;
        double real = 0;
    };
    Number number(Element element);

    // Valid until the next call: take the value of a field before its name.
    const QString& key(std::string_view text);
    static QString text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
    // The text moved into the variant rather than copied (one string per
    // field of every document).
    static QVariant textValue(std::string_view utf8)
    {
        QVariant value{QMetaType::fromType<QString>()};
        *static_cast<QString*>(value.data()) = text(utf8);
        return value;
    }
    // Repeated names in an object: like the Qt reader, the last one counts.
    static std::optional<Element> lastValue(Object object, std::string_view name);

    QVariant plain(Element element);
    QVariant unreadable(Element raw) { return QVariantMap{{unreadableKey, plain(raw)}}; }
    QVariant value(Element typed);
    std::optional<QVariant> known(std::string_view kind, Element v);
    std::optional<QVariant> integerValue(Element v);
    std::optional<QVariant> doubleValue(Element v);
    std::optional<QVariant> timestampValue(Element v);
    std::optional<QVariant> geoPointValue(Element v);
    QVariantMap fields(Object object) { return mapOf(object, &FastPageReader::value); }
    QVariantMap mapOf(Object object, QVariant (FastPageReader::*decode)(Element));
    static bool hasTinyNumber(Element element);

    const QString unreadableKey = QStringLiteral("unreadableValue");
    // Field names repeat in every document; one QString each is shared by
    // all. A page has a handful; past a few dozen they are not worth keeping.
    static constexpr size_t keptKeys = 32;
    std::vector<std::pair<std::string_view, QString>> m_keys;
    size_t m_nextKey = 0;
    QString m_unkeptKey;
};

const QString& FastPageReader::key(std::string_view name)
{
    // Documents mostly list their fields in the same order: try the one
    // after the last match first.
    const size_t count = m_keys.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t at = (m_nextKey + i) % count;
        if (m_keys[at].first == name) {
            m_nextKey = at + 1;
            return m_keys[at].second;
        }
    }
    if (count >= keptKeys) {
        m_unkeptKey = text(name);
        return m_unkeptKey;
    }
    m_keys.emplace_back(name, text(name));
    m_nextKey = 0;
    return m_keys.back().second;
}

QVariantMap FastPageReader::mapOf(Object object, QVariant (FastPageReader::*decode)(Element))
{
    // Built as a std::map so that each value is moved in, not copied. A
    // repeated name: the last one counts.
    std::map<QString, QVariant> map;
    for (const simdjson::dom::key_value_pair field : object) {
        QVariant value = (this->*decode)(field.value);
        map.insert_or_assign(key(field.key), std::move(value));
    }
    return QVariantMap(std::move(map));
}

std::optional<simdjson::dom::element> FastPageReader::lastValue(Object object, std::string_view name)
{
    std::optional<Element> found;
    for (const simdjson::dom::key_value_pair field : object)
        if (field.key == name)
            found = field.value;
    return found;
}

FastPageReader::Number FastPageReader::number(Element element)
{
    switch (element.type()) {
    case Type::INT64:
        return {true, element.get_int64().value_unsafe(), 0};
    case Type::UINT64:
        // Past qint64: the Qt reader keeps the nearest double.
        return {false, 0, double(element.get_uint64().value_unsafe())};
    default:
        break;
    }
    const double real = element.get_double().value_unsafe();
    constexpr double twoTo63 = 9223372036854775808.0;
    if (std::trunc(real) == real && real >= -twoTo63 && real < twoTo63)
        return {true, qint64(real), 0};
    return {false, 0, real};
}

// The Qt reader refuses a whole text for one number that underflows
// ("1e-400"), wherever it stands, even where no document is; simdjson reads
// it as zero and does not say so. A fraction that comes out zero or below
// the smallest normal double may be such a number, so a page with one
// anywhere is left to the Qt reader.
bool FastPageReader::hasTinyNumber(Element element)
{
    switch (element.type()) {
    case Type::DOUBLE:
        return std::fabs(element.get_double().value_unsafe()) < std::numeric_limits<double>::min();
    case Type::ARRAY:
        for (const Element item : asArray(element))
            if (hasTinyNumber(item))
                return true;
        return false;
    case Type::OBJECT:
        for (const simdjson::dom::key_value_pair field : asObject(element))
            if (hasTinyNumber(field.value))
                return true;
        return false;
    default:
        return false;
    }
}

QVariant FastPageReader::plain(Element element)
{
    switch (element.type()) {
    case Type::NULL_VALUE:
        return DocumentValues::null();
    case Type::BOOL:
        return QVariant(element.get_bool().value_unsafe());
    case Type::INT64:
    case Type::UINT64:
    case Type::DOUBLE: {
        const Number n = number(element);
        return n.isInteger ? QVariant::fromValue<qlonglong>(n.integer) : QVariant(n.real);
    }
    case Type::STRING:
        return textValue(asString(element));
    case Type::ARRAY: {
        QVariantList list;
        const simdjson::dom::array array = asArray(element);
        list.reserve(qsizetype(array.size()));
        for (const Element item : array)
            list.append(plain(item));
        return list;
    }
    case Type::OBJECT:
        return mapOf(asObject(element), &FastPageReader::plain);
    }
    return {};
}

QVariant FastPageReader::value(Element typed)
{
    if (typed.type() != Type::OBJECT)
        return unreadable(typed);
    // One kind, named once or repeated (the last one counts).
    std::string_view kind;
    Element v;
    bool any = false;
    for (const simdjson::dom::key_value_pair field : asObject(typed)) {
        if (any && field.key != kind)
            return unreadable(typed);
        kind = field.key;
        v = field.value;
        any = true;
    }
    if (!any)
        return unreadable(typed);
    std::optional<QVariant> decoded = known(kind, v);
    return decoded ? *std::move(decoded) : unreadable(typed);
}

std::optional<QVariant> FastPageReader::integerValue(Element v)
{
    if (v.type() == Type::STRING) {
        const std::string_view digits = asString(v);
        // The common spelling, read here; any other goes through QString as before.
        const bool negative = !digits.empty() && digits.front() == '-';
        const size_t count = digits.size() - (negative ? 1 : 0);
        if (count > 0 && count <= 18 && std::all_of(digits.begin() + (negative ? 1 : 0), digits.end(), [](char c) {
                return c >= '0' && c <= '9';
            })) {
            qint64 n = 0;
            for (const char c : digits.substr(negative ? 1 : 0))
                n = n * 10 + (c - '0');
            return QVariant::fromValue<qlonglong>(negative ? -n : n);
        }
        bool ok = false;
        const qlonglong n = text(digits).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return QVariant::fromValue<qlonglong>(n);
    }
    if (v.is_number()) {
        const Number n = number(v);
        if (n.isInteger)
            return QVariant::fromValue<qlonglong>(n.integer);
    }
    return std::nullopt;
}

std::optional<QVariant> FastPageReader::doubleValue(Element v)
{
    if (v.is_number()) {
        const Number n = number(v);
        return QVariant(n.isInteger ? double(n.integer) : n.real);
    }
    if (v.type() == Type::STRING) {
        const std::string_view s = asString(v);
        if (s == "NaN")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (s == "Infinity")
            return QVariant(std::numeric_limits<double>::infinity());
        if (s == "-Infinity")
            return QVariant(-std::numeric_limits<double>::infinity());
        bool ok = false;
        const double d = text(s).toDouble(&ok);
        if (ok)
            return QVariant(d);
    }
    return std::nullopt;
}

// "2024-03-01T10:20:30.123456Z", the form the database writes, is read here;
// any other spelling (offsets, an empty fraction, 24:00 ...) by QDateTime as
// before. As QDateTime does, fraction digits past the fourth do not count and
// a fourth digit rounds half up; a rounding that reaches the next second is
// left to QDateTime.
std::optional<QDateTime> fastUtcTimestamp(std::string_view s)
{
    auto digitsAt = [&s](size_t at, size_t count, int& out) {
        int n = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            n = n * 10 + (s[i] - '0');
        }
        out = n;
        return true;
    };
    if (s.size() < 20 || s.size() > 30 || s.back() != 'Z' || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':'
        || s[16] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!digitsAt(0, 4, year) || !digitsAt(5, 2, month) || !digitsAt(8, 2, day) || !digitsAt(11, 2, hour)
        || !digitsAt(14, 2, minute) || !digitsAt(17, 2, second))
        return std::nullopt;
    if (year < 1 || hour > 23 || minute > 59 || second > 59 || !QDate::isValid(year, month, day))
        return std::nullopt;
    int msec = 0;
    if (s.size() > 20) {
        const size_t fractionDigits = s.size() - 21;
        if (s[19] != '.' || fractionDigits == 0)
            return std::nullopt;
        int ignored;
        if (!digitsAt(20, fractionDigits, ignored))
            return std::nullopt;
        const size_t counted = std::min<size_t>(fractionDigits, 4);
        int fraction = 0;
        digitsAt(20, counted, fraction);
        static constexpr int scale[] = {0, 100, 10, 1};
        msec = counted == 4 ? (fraction + 5) / 10 : fraction * scale[counted];
        if (msec > 999)
            return std::nullopt;
    }
    constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;
    const qint64 days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return QDateTime::fromMSecsSinceEpoch(days * msecsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + msec,
                                          Qt::UTC);
}

std::optional<QVariant> FastPageReader::timestampValue(Element v)
{
    if (v.type() != Type::STRING)
        return std::nullopt;
    const std::string_view s = asString(v);
    if (const std::optional<QDateTime> t = fastUtcTimestamp(s))
        return QVariant(*t);
    const QDateTime t = QDateTime::fromString(text(s), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return QVariant(t.toUTC());
}

std::optional<QVariant> FastPageReader::geoPointValue(Element v)
{
    if (v.type() != Type::OBJECT)
        return std::nullopt;
    const Object point = asObject(v);
    QVariantMap decoded;
    for (const char* axis : {"latitude", "longitude"}) {
        const std::optional<Element> coordinate = lastValue(point, axis);
        std::optional<QVariant> number = coordinate ? doubleValue(*coordinate) : QVariant(0.0);
        if (!number)
            return std::nullopt;
        decoded.insert(key(axis), *number);
    }
    return QVariant(decoded);
}

std::optional<QVariant> FastPageReader::known(std::string_view kind, Element v)
{
    if (kind == "stringValue") {
        if (v.type() != Type::STRING)
            return std::nullopt;
        return textValue(asString(v));
    }
    if (kind == "integerValue")
        return integerValue(v);
    if (kind == "timestampValue")
        return timestampValue(v);
    if (kind == "doubleValue")
        return doubleValue(v);
    if (kind == "booleanValue") {
        if (v.type() != Type::BOOL)
            return std::nullopt;
        return QVariant(v.get_bool().value_unsafe());
    }
    if (kind == "nullValue")
        return DocumentValues::null();
    if (kind == "bytesValue") {
        if (v.type() != Type::STRING)
            return std::nullopt;
        const QByteArray latin1 = text(asString(v)).toLatin1();
        auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            decoded = QByteArray::fromBase64Encoding(
                latin1, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (kind == "referenceValue") {
        if (v.type() != Type::STRING)
            return std::nullopt;
        return QVariant(QVariantMap{{QStringLiteral("referenceValue"), text(asString(v))}});
    }
    if (kind == "geoPointValue")
        return geoPointValue(v);
    if (kind == "mapValue") {
        if (v.type() != Type::OBJECT)
            return std::nullopt;
        const std::optional<Element> inner = lastValue(asObject(v), "fields");
        if (!inner || inner->is_null())
            return QVariant(QVariantMap());
        if (inner->type() != Type::OBJECT)
            return std::nullopt;
        return QVariant(fields(asObject(*inner)));
    }
    if (kind == "arrayValue") {
        if (v.type() != Type::OBJECT)
            return std::nullopt;
        const std::optional<Element> values = lastValue(asObject(v), "values");
        QVariantList list;
        if (!values || values->is_null())
            return QVariant(list);
        if (values->type() != Type::ARRAY)
            return std::nullopt;
        const simdjson::dom::array array = asArray(*values);
        list.reserve(qsizetype(array.size()));
        for (const Element item : array)
            list.append(value(item));
        return QVariant(list);
    }
    return std::nullopt;
}

std::optional<DocumentDatabaseRest::Page> FastPageReader::read(const QByteArray& body)
{
    // The parser (about 14 bytes for each byte of text) and a copy of the
    // text with the padding simdjson reads past its end are kept between
    // pages, unless the page was a big one. The parser's depth bound is the
    // one the pre-scan enforces: a text nested deeper fails here and goes to
    // the Qt reader, which refuses it with the usual message.
    thread_local simdjson::dom::parser parser;
    thread_local std::vector<char> padded;
    constexpr size_t keptCapacity = 2 * 1024 * 1024;
    struct Release {
        ~Release()
        {
            if (parser.capacity() > keptCapacity) {
                parser = simdjson::dom::parser();
                padded = std::vector<char>();
            }
        }
    } release;
    const size_t length = size_t(body.size());
    if (parser.max_depth() != size_t(NetworkLimits::jsonDepth) || parser.capacity() < length) {
        if (parser.allocate(length, size_t(NetworkLimits::jsonDepth)) != simdjson::SUCCESS)
            return std::nullopt;
    }
    if (padded.size() < length + simdjson::SIMDJSON_PADDING)
        padded.resize(length + simdjson::SIMDJSON_PADDING);
    std::copy_n(body.constData(), length, padded.data());
    std::fill_n(padded.data() + length, simdjson::SIMDJSON_PADDING, '\0');
    Element root;
    if (parser.parse(padded.data(), length, false).get(root) != simdjson::SUCCESS || root.type() != Type::OBJECT
        || hasTinyNumber(root))
        return std::nullopt;
    const Object rootObject = asObject(root);

    DocumentDatabaseRest::Page page;
    const std::optional<Element> token = lastValue(rootObject, "nextPageToken");
    if (token && !token->is_null()) {
        if (token->type() != Type::STRING)
            return std::nullopt;
        page.nextPageToken = text(asString(*token));
    }
    const std::optional<Element> documents = lastValue(rootObject, "documents");
    if (!documents || documents->is_null())
        return page;
    if (documents->type() != Type::ARRAY)
        return std::nullopt;

    const simdjson::dom::array array = asArray(*documents);
    page.documents.reserve(qsizetype(array.size()));
    for (const Element item : array) {
        DocumentSnapshot snapshot;
        if (item.type() == Type::OBJECT) {
            const std::optional<Element> fieldMap = lastValue(asObject(item), "fields");
            if (fieldMap && fieldMap->type() == Type::OBJECT)
                snapshot.data = fields(asObject(*fieldMap));
        }
        page.documents.append(std::move(snapshot));
    }
    return page;
}

} // namespace

std::optional<DocumentDatabaseRest::Page> DocumentDatabaseRest::decodePage(const QByteArray& body, QString* error)
{
    if (std::optional<Page> page = decodePageFast(body))
        return page;
    return decodePageWithQtJson(body, error);
}

std::optional<DocumentDatabaseRest::Page> DocumentDatabaseRest::decodePageFast(const QByteArray& body)
{
    return FastPageReader().read(body);
}

std::optional<DocumentDatabaseRest::Page> DocumentDatabaseRest::decodePageWithQtJson(const QByteArray& body,
                                                                                     QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<Page> {
        if (error)
            *error = why;
        return std::nullopt;
    };

    const std::optional<QJsonObject> parsed = NetworkLimits::parseJsonObject(body, error);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& root = *parsed;

    Page page;
    const QJsonValue token = root.value("nextPageToken");
    if (!token.isUndefined() && !token.isNull() && !token.isString())
        return fail(QStringLiteral("\"nextPageToken\" is not text"));
    page.nextPageToken = token.toString();

    // An empty collection answers with no "documents" at all.
    const QJsonValue documents = root.value("documents");
    if (documents.isUndefined() || documents.isNull())
        return page;
    if (!documents.isArray())
        return fail(QStringLiteral("\"documents\" is not a list"));

    const QJsonArray array = documents.toArray();
    page.documents.reserve(array.size());
    for (const QJsonValue& item : array) {
        // A damaged document costs that document only: it comes with no
        // fields, so no model is made of it.
        const QJsonObject document = item.toObject();
        DocumentSnapshot snapshot;
        const QJsonValue fields = document.value("fields");
        if (fields.isObject())
            snapshot.data = decodeFields(fields.toObject());
        page.documents.append(std::move(snapshot));
    }
    return page;
}

std::optional<QUrl> DocumentDatabaseRest::pageUrl(const QString& collection, const QString& pageToken) const
{
    if (!isSafeSegment(collection) || !isSafeSegment(m_options.projectId) || !m_options.baseUrl.isValid())
        return std::nullopt;

    QUrl url = NetworkLimits::withAppendedPath(m_options.baseUrl,
                                               "/v1/projects/" + pathSegment(m_options.projectId)
                                                   + "/databases/(default)/documents/" + pathSegment(collection));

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
    read->decodedInFlight = m_decodedInFlight;
    read->completion = std::move(completion);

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
    // One deadline for the whole read, however many pages it takes.
    MainQueue::asyncAfter(m_options.deadlineSeconds, this, [this, read] {
        if (!read->done())
            fail(read, QStringLiteral("no complete answer within %1 s").arg(m_options.deadlineSeconds));
    });
    requestPage(read);
}

void DocumentDatabaseRest::fail(const std::shared_ptr<Read>& read, const QString& why)
{
    read->finish(
        std::nullopt,
        DocumentDatabaseError{redacted(QStringLiteral("Reading \"%1\" failed: %2").arg(read->collection, why))});
}

void DocumentDatabaseRest::requestPage(const std::shared_ptr<Read>& read)
{
    QNetworkRequest request(*pageUrl(read->collection, read->pageToken));
    request.setRawHeader("Accept", "application/json");
    // The key travels in the address: never let a redirect carry it elsewhere.
    BoundedReply::prepare(request, m_options.timeoutMs / 1000.0);

    // A page may bring no more than the collection still has room for.
    const qint64 collectionRoom = m_options.maxCollectionBytes - read->bytes;
    const bool collectionBound = collectionRoom < m_options.maxPageBytes;
    QNetworkReply* reply = m_network->get(request);
    read->reply = reply;
    ++read->pages;
    BoundedReply::watch(
        reply, {std::min(m_options.maxPageBytes, collectionRoom), m_options.deadlineSeconds}, this,
        [this, read, collectionBound](const BoundedAnswer& answer) {
            if (read->done())
                return;
            read->reply = nullptr;
            if (answer.outcome == BoundedAnswer::Outcome::tooLarge && collectionBound) {
                fail(read, QStringLiteral("the collection is larger than %1 bytes").arg(m_options.maxCollectionBytes));
                return;
            }
            if (!answer.answered()) {
                fail(read, answer.error);
                return;
            }
            read->bytes += answer.body.size();
            if (answer.httpStatus < 200 || answer.httpStatus > 299) {
                QString why = QStringLiteral("HTTP %1").arg(answer.httpStatus);
                const QJsonObject error = QJsonDocument::fromJson(answer.body).object().value("error").toObject();
                if (!error.value("status").toString().isEmpty())
                    why += " " + error.value("status").toString();
                if (!error.value("message").toString().isEmpty())
                    why += ": " + error.value("message").toString();
                fail(read, why);
                return;
            }

            QString why;
            auto page = decodePage(answer.body, &why);
            if (!page) {
                fail(read, why);
                return;
            }
            // Counted before the page joins the others: past a bound, the
            // documents read so far go at once.
            const qint64 pageDecoded = decodedBytes(page->documents);
            read->decodedBytes += pageDecoded;
            *m_decodedInFlight += pageDecoded;
            if (read->decodedBytes > m_options.maxDecodedBytes) {
                fail(read,
                     QStringLiteral("the collection takes more than %1 MB once decoded")
                         .arg(m_options.maxDecodedBytes / (1024 * 1024)));
                return;
            }
            if (*m_decodedInFlight > m_options.maxDecodedBytesInFlight) {
                fail(read,
                     QStringLiteral("the catalogue reads in progress take more than %1 MB once decoded")
                         .arg(m_options.maxDecodedBytesInFlight / (1024 * 1024)));
                return;
            }
            read->documents.append(std::move(page->documents));
            if (read->documents.size() > m_options.maxDocuments) {
                fail(read, QStringLiteral("the collection has more than %1 documents").arg(m_options.maxDocuments));
                return;
            }
            if (page->nextPageToken.isEmpty()) {
                read->finish(QuerySnapshot{std::move(read->documents)}, std::nullopt);
                return;
            }
            // A token handed out before would start the same pages over, forever.
            read->tokensSeen.insert(read->pageToken);
            if (read->tokensSeen.contains(page->nextPageToken)) {
                fail(read, QStringLiteral("the server repeated a page token"));
                return;
            }
            if (read->pages >= m_options.maxPages) {
                fail(read, QStringLiteral("the collection has more than %1 pages").arg(m_options.maxPages));
                return;
            }
            read->pageToken = page->nextPageToken;
            requestPage(read);
        });
}

namespace {
// 64-bit sizes as the containers lay them out, each heap block rounded up
// the way malloc hands them out.
constexpr qint64 kVariantBytes = 32;
constexpr qint64 kHeapBlockOverhead = 16;
constexpr qint64 kMapHeaderBytes = 64;   // shared map data: ref count and the tree's header
constexpr qint64 kMapNodeBytes = 96;     // tree node: links, key string, value variant
constexpr qint64 kArrayHeaderBytes = 16; // QString, QByteArray and QList data header

qint64 textBytes(const QString& text)
{
    return text.isEmpty() ? 0 : kHeapBlockOverhead + kArrayHeaderBytes + 2 * (text.size() + 1);
}
} // namespace

qint64 DocumentDatabaseRest::decodedBytes(const QVariant& value)
{
    // The variant itself is counted by its container.
    switch (value.typeId()) {
    case QMetaType::QString:
        return textBytes(*static_cast<const QString*>(value.constData()));
    case QMetaType::QByteArray: {
        const auto& bytes = *static_cast<const QByteArray*>(value.constData());
        return bytes.isEmpty() ? 0 : kHeapBlockOverhead + kArrayHeaderBytes + bytes.size() + 1;
    }
    case QMetaType::QVariantList: {
        const auto& list = *static_cast<const QVariantList*>(value.constData());
        if (list.isEmpty())
            return 0;
        qint64 total = kHeapBlockOverhead + kArrayHeaderBytes + kVariantBytes * list.size();
        for (const QVariant& item : list)
            total += decodedBytes(item);
        return total;
    }
    case QMetaType::QVariantMap: {
        const auto& map = *static_cast<const QVariantMap*>(value.constData());
        if (map.isEmpty())
            return 0;
        qint64 total = kMapHeaderBytes;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            total += kMapNodeBytes + textBytes(it.key()) + decodedBytes(*it);
        return total;
    }
    default:
        return 0; // numbers, flags, null, timestamps: inside the variant
    }
}

qint64 DocumentDatabaseRest::decodedBytes(const QList<DocumentSnapshot>& documents)
{
    qint64 total = kArrayHeaderBytes + qint64(sizeof(DocumentSnapshot)) * documents.size();
    for (const DocumentSnapshot& document : documents)
        total += decodedBytes(QVariant::fromValue(document.data));
    return total;
}

QString DocumentDatabaseRest::redacted(QString text) const
{
    if (m_options.apiKey.isEmpty())
        return text;
    const QString key = m_options.apiKey;
    text.replace(pathSegment(key), QStringLiteral("[key]"));
    text.replace(key, QStringLiteral("[key]"));
    return text;
}
