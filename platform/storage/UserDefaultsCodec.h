#pragma once

#include <QByteArray>
#include <QVariant>
#include <optional>

// The byte form of one user-defaults value: CBOR, with a few tags of our own
// where plain CBOR cannot say exactly what was stored. A value is first
// brought to the kinds the store keeps (normalized), and from then on
// decode(encode(v)) gives v back unchanged:
//   invalid        <-> undefined            nullptr   <-> null
//   bool           <-> true/false           qlonglong <-> integer
//   quint64 above the qlonglong range       <-> tag 2 (unsigned big number)
//   double         <-> float64 (NaN, infinities and -0 included)
//   QString        <-> text; a text that is not valid Unicode (a lone
//                      surrogate) <-> tag kTagUtf16 over its UTF-16 code units
//   QByteArray     <-> bytes
//   QDateTime, UTC <-> tag kTagEpochMsecs over milliseconds since 1970 (any
//                      year, also outside 0-9999), or over null when invalid
//   QVariantList   <-> array                QVariantMap <-> map
// Any other kind is kept as its text form, or as invalid when it has none.
namespace UserDefaultsCodec {

// Lists and maps nested deeper than this are refused on the way in (so
// everything stored can be read back) and by decode (a damaged entry).
inline constexpr int kMaxDepth = 256;

// The value in the kinds above (int -> qlonglong, QDate -> QDateTime at UTC
// midnight, QStringList -> list of texts...); the same object when it is in
// them already. Nothing when it is nested deeper than kMaxDepth.
std::optional<QVariant> normalized(const QVariant& value);

// False for a text holding a lone surrogate (UTF-8 cannot carry it).
bool isValidUnicode(QStringView text);

// value must be normalized.
QByteArray encode(const QVariant& value);

// Nothing when the bytes are not a whole, well-formed value of this format.
std::optional<QVariant> decode(const QByteArray& bytes);

} // namespace UserDefaultsCodec
