/*
 * Turns user-defaults values into CBOR bytes and back. Normalization runs first: it walks a value
 * once and maps narrower integers, floats, dates, string lists and hashes to the few kinds that
 * encode knows, reusing the input object when nothing changes. Encode writes each of those kinds
 * in one fixed CBOR form, with its own tags for texts holding lone surrogates and for date-times,
 * and the standard tag 2 for unsigned integers past the qint64 range. Decode accepts exactly one
 * CBOR item spanning all the bytes and maps it back, refusing unknown tags, non-text map keys and
 * nesting at kMaxDepth. Both directions count depth the same way, so anything normalized can be
 * decoded again.
 */
#include "platform/storage/UserDefaultsCodec.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QDateTime>
#include <QStringList>
#include <limits>

namespace UserDefaultsCodec {
namespace {

// Tags of our own, in the range CBOR leaves to anyone ("VL" + a number).
constexpr QCborTag kTagUtf16 = QCborTag(0x564C0001);
// The payload is a qint64 count of milliseconds since the epoch, or null for an invalid QDateTime.
constexpr QCborTag kTagEpochMsecs = QCborTag(0x564C0002);
// On write the payload is always 8 big-endian bytes; on read any length from 1 to 8 bytes is
// accepted.
constexpr QCborTag kTagUnsignedBignum = QCborTag(2);

// Gives one kind to each number: anything up to 2^63-1 becomes qlonglong, so an unsigned 5 and a
// signed 5 store and compare alike. Only 2^63 and above stay qulonglong, which is the case encode
// writes as a bignum.
QVariant integerValue(quint64 u)
{
    if (u <= quint64(std::numeric_limits<qint64>::max()))
        return QVariant::fromValue<qlonglong>(qlonglong(u));
    return QVariant::fromValue<qulonglong>(u);
}

// All invalid date-times collapse to one default QDateTime. Valid ones are moved to UTC, since
// only the instant is stored.
QVariant utcDateTime(const QDateTime& when)
{
    return when.isValid() ? QVariant(when.toUTC()) : QVariant(QDateTime());
}

// same: the caller may keep the input object. changed: *out holds the replacement. tooDeep: the
// whole normalization is refused.
enum class Normal { same, changed, tooDeep };

Normal normalizedAt(const QVariant& value, int depth, QVariant* out);

// Lists and maps are copied only when one of their items changes, so a
// cached collection that is already in the stored kinds costs one scan.
Normal normalizedList(const QVariantList& list, int depth, QVariant* out)
{
    // The list itself counts as a level. With kMaxDepth 256, lists nested at depths 0 to 255 pass,
    // and a list at depth 256 is refused. read uses the same scheme, so anything accepted here can
    // be decoded.
    if (depth >= kMaxDepth)
        return Normal::tooDeep;
    QVariantList copy;
    bool changed = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QVariant item;
        const Normal n = normalizedAt(list[i], depth + 1, &item);
        if (n == Normal::tooDeep)
            return n;
        // On the first changed item the unchanged prefix is copied once. For [1LL, int 2, 3LL], at
        // i = 1 the copy gets [1LL], then 2 as qlonglong, then 3LL.
        if (n == Normal::changed && !changed) {
            changed = true;
            copy.reserve(list.size());
            copy.append(list.mid(0, i));
        }
        if (changed)
            copy.append(n == Normal::changed ? std::move(item) : list[i]);
    }
    if (!changed)
        return Normal::same;
    *out = QVariant(copy);
    return Normal::changed;
}

template <class Map>
Normal normalizedMap(const Map& map, int depth, QVariant* out)
{
    if (depth >= kMaxDepth)
        return Normal::tooDeep;
    constexpr bool isVariantMap = std::is_same_v<Map, QVariantMap>;
    QVariantMap copy;
    // A QVariantHash always has to become a QVariantMap, so it starts as changed and every entry
    // is copied (ending up in key order). A QVariantMap is copied only when an item changes.
    bool changed = !isVariantMap;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QVariant item;
        const Normal n = normalizedAt(it.value(), depth + 1, &item);
        if (n == Normal::tooDeep)
            return n;
        if (n == Normal::changed && !changed) {
            changed = true;
            for (auto before = map.cbegin(); before != it; ++before)
                copy.insert(before.key(), before.value());
        }
        if (changed)
            copy.insert(it.key(), n == Normal::changed ? std::move(item) : it.value());
    }
    if (!changed)
        return Normal::same;
    *out = QVariant(copy);
    return Normal::changed;
}

Normal changedTo(QVariant value, QVariant* out)
{
    *out = std::move(value);
    return Normal::changed;
}

Normal normalizedAt(const QVariant& value, int depth, QVariant* out)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return Normal::same;
    // Signed integer kinds widen to qlonglong without loss.
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return changedTo(QVariant::fromValue<qlonglong>(value.toLongLong()), out);
    // integerValue gives qlonglong whenever the value fits; a 64-bit ULong above 2^63-1 stays
    // qulonglong.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return changedTo(integerValue(value.toULongLong()), out);
    // Above the qint64 range the value is already in its stored kind. Below it, it becomes
    // qlonglong so one number has one stored kind.
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return Normal::same;
        return changedTo(integerValue(value.toULongLong()), out);
    // A float widens to a double exactly.
    case QMetaType::Float:
        return changedTo(QVariant(double(value.toFloat())), out);
    case QMetaType::QDate: {
        const QDate day = value.toDate();
        // A valid date becomes UTC midnight of that day; an invalid one becomes the invalid
        // QDateTime.
        return changedTo(day.isValid() ? QVariant(QDateTime(day, QTime(0, 0), Qt::UTC)) : QVariant(QDateTime()), out);
    }
    case QMetaType::QDateTime: {
        const QDateTime when = value.toDateTime();
        // Only a valid UTC date-time is already normal. Local or offset times become the same
        // instant in UTC, and their zone is not kept.
        if (when.isValid() && when.timeSpec() == Qt::UTC)
            return Normal::same;
        return changedTo(utcDateTime(when), out);
    }
    case QMetaType::QVariantList:
        return normalizedList(*static_cast<const QVariantList*>(value.constData()), depth, out);
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        // Always rebuilt, because the stored kind is a list of QVariant texts.
        return changedTo(QVariant(list), out);
    }
    case QMetaType::QVariantMap:
        return normalizedMap(*static_cast<const QVariantMap*>(value.constData()), depth, out);
    case QMetaType::QVariantHash:
        return normalizedMap(*static_cast<const QVariantHash*>(value.constData()), depth, out);
    default: {
        // The catalogue's documents and the app's own values never get here;
        // a stray kind is kept the way it can be read back.
        QString text;
        // QMetaType::convert reports whether a text form exists; without one the value becomes
        // invalid.
        if (QMetaType::convert(value.metaType(), value.constData(), QMetaType::fromType<QString>(), &text))
            return changedTo(QVariant(text), out);
        return changedTo(QVariant(), out);
    }
    }
}

void writeText(QCborStreamWriter& out, const QString& text)
{
    // Valid text goes out as plain CBOR text. Otherwise the UTF-16 units are written little-endian
    // under kTagUtf16, so a lone U+D800 becomes the bytes 00 D8.
    if (isValidUnicode(text)) {
        out.append(QStringView(text));
        return;
    }
    QByteArray units(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        units[2 * i] = char(unit & 0xff);
        units[2 * i + 1] = char(unit >> 8);
    }
    out.append(kTagUtf16);
    out.appendByteString(units.constData(), units.size());
}

void write(QCborStreamWriter& out, const QVariant& value)
{
    // Kinds not produced by normalization, including an invalid QVariant, fall to the default and
    // are written as undefined. read maps undefined back to an invalid QVariant.
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out.append(nullptr);
        return;
    case QMetaType::Bool:
        out.append(value.toBool());
        return;
    case QMetaType::LongLong:
        out.append(qint64(value.toLongLong()));
        return;
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        char bytes[8];
        // Most significant byte first: 2^63 gives 80 00 00 00 00 00 00 00.
        for (int i = 0; i < 8; ++i)
            bytes[i] = char(u >> (56 - 8 * i));
        out.append(kTagUnsignedBignum);
        out.appendByteString(bytes, 8);
        return;
    }
    case QMetaType::Double:
        out.append(value.toDouble());
        return;
    case QMetaType::QString:
        writeText(out, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QByteArray: {
        const auto& bytes = *static_cast<const QByteArray*>(value.constData());
        out.appendByteString(bytes.constData(), bytes.size());
        return;
    }
    case QMetaType::QDateTime: {
        const auto& when = *static_cast<const QDateTime*>(value.constData());
        out.append(kTagEpochMsecs);
        if (when.isValid())
            out.append(qint64(when.toMSecsSinceEpoch()));
        else
            out.append(nullptr);
        return;
    }
    case QMetaType::QVariantList: {
        const auto& list = *static_cast<const QVariantList*>(value.constData());
        // Arrays and maps are written with their length up front.
        out.startArray(quint64(list.size()));
        for (const QVariant& item : list)
            write(out, item);
        out.endArray();
        return;
    }
    case QMetaType::QVariantMap: {
        const auto& map = *static_cast<const QVariantMap*>(value.constData());
        out.startMap(quint64(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Keys go through writeText too, so a key holding a lone surrogate also reads back
            // exactly.
            writeText(out, it.key());
            write(out, it.value());
        }
        out.endMap();
        return;
    }
    default:
        out.append(QCborSimpleType::Undefined);
        return;
    }
}

// Accepts plain text, or kTagUtf16 over a byte string of even length. Any other key (an integer
// key, an odd length) gives nothing and so fails the whole map.
std::optional<QString> readText(const QCborValue& value)
{
    if (value.isString())
        return value.toString();
    if (!value.isTag() || value.tag() != kTagUtf16 || !value.taggedValue().isByteArray())
        return std::nullopt;
    const QByteArray units = value.taggedValue().toByteArray();
    if (units.size() % 2 != 0)
        return std::nullopt;
    QString text(units.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(units[2 * i]) | (uchar(units[2 * i + 1]) << 8)));
    return text;
}

std::optional<QVariant> read(const QCborValue& value, int depth)
{
    switch (value.type()) {
    case QCborValue::Integer:
        // A CBOR integer always becomes qlonglong; values above that range arrive through the
        // bignum tag instead.
        return QVariant::fromValue<qlonglong>(value.toInteger());
    case QCborValue::ByteArray:
        return QVariant(value.toByteArray());
    case QCborValue::String:
        return QVariant(value.toString());
    case QCborValue::False:
        return QVariant(false);
    case QCborValue::True:
        return QVariant(true);
    case QCborValue::Null:
        return QVariant::fromValue(nullptr);
    case QCborValue::Undefined:
        return QVariant();
    case QCborValue::Double:
        return QVariant(value.toDouble());
    case QCborValue::Array: {
        if (depth >= kMaxDepth)
            return std::nullopt;
        const QCborArray array = value.toArray();
        QVariantList list;
        list.reserve(array.size());
        for (const QCborValue& item : array) {
            std::optional<QVariant> v = read(item, depth + 1);
            if (!v)
                return std::nullopt;
            list.append(std::move(*v));
        }
        return QVariant(list);
    }
    case QCborValue::Map: {
        if (depth >= kMaxDepth)
            return std::nullopt;
        const QCborMap cbor = value.toMap();
        QVariantMap map;
        // If a key repeats in the CBOR map, insert keeps the later value.
        for (auto it = cbor.cbegin(); it != cbor.cend(); ++it) {
            std::optional<QString> key = readText(it.key());
            std::optional<QVariant> v = read(it.value(), depth + 1);
            if (!key || !v)
                return std::nullopt;
            map.insert(*key, std::move(*v));
        }
        return QVariant(map);
    }
    case QCborValue::Tag: {
        const QCborTag tag = value.tag();
        const QCborValue inner = value.taggedValue();
        // An unknown tag, or a known tag over the wrong payload, gives nothing, so the whole entry
        // reads as missing.
        if (tag == kTagUtf16) {
            std::optional<QString> text = readText(value);
            return text ? std::optional<QVariant>(QVariant(*text)) : std::nullopt;
        }
        if (tag == kTagEpochMsecs) {
            if (inner.isNull())
                return QVariant(QDateTime());
            if (!inner.isInteger())
                return std::nullopt;
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(inner.toInteger(), Qt::UTC);
            // Milliseconds that QDateTime cannot represent give an invalid result and are refused
            // rather than read as the invalid marker, which only null stands for.
            return when.isValid() ? std::optional<QVariant>(QVariant(when)) : std::nullopt;
        }
        if (tag == kTagUnsignedBignum && inner.isByteArray()) {
            const QByteArray bytes = inner.toByteArray();
            // An empty payload or one over 8 bytes cannot be a quint64. Values that fit qint64
            // still come back as qlonglong through integerValue.
            if (bytes.isEmpty() || bytes.size() > 8)
                return std::nullopt;
            quint64 u = 0;
            for (char b : bytes)
                u = (u << 8) | uchar(b);
            return integerValue(u);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool isValidUnicode(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

std::optional<QVariant> normalized(const QVariant& value)
{
    QVariant out;
    switch (normalizedAt(value, 0, &out)) {
    case Normal::same:
        // Returns the caller's own value, so an already-normal collection is not copied.
        return value;
    case Normal::changed:
        return out;
    case Normal::tooDeep:
        break;
    }
    return std::nullopt;
}

QByteArray encode(const QVariant& value)
{
    // An unnormalized kind such as Int reaches write's default and is written as undefined.
    QByteArray bytes;
    QCborStreamWriter out(&bytes);
    write(out, value);
    return bytes;
}

std::optional<QVariant> decode(const QByteArray& bytes)
{
    QCborStreamReader in(bytes);
    const QCborValue root = QCborValue::fromCbor(in);
    // Both a parse error and trailing bytes refuse the input, so two values back to back, or a
    // value with garbage after it, read as missing.
    if (in.lastError() != QCborError::NoError || in.currentOffset() != bytes.size())
        return std::nullopt;
    return read(root, 0);
}

} // namespace UserDefaultsCodec
