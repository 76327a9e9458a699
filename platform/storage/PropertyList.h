#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// XML property lists: the typed format of the user-defaults file and of the
// bundled defaults files. A QVariant tree maps to it kind for kind:
// bool <-> <true/>/<false/>, qlonglong <-> <integer>, double <-> <real>,
// QString <-> <string>, QDateTime (UTC) <-> <date>, QByteArray <-> <data>,
// QVariantList <-> <array>, QVariantMap <-> <dict>.
namespace PropertyList {

// Arrays and dictionaries nested deeper than this are refused: the reader
// recurses per level, and the files it reads (remote configuration state,
// bundled defaults) come from disk where anything may have been written.
inline constexpr int kMaxNestingDepth = 256;

QByteArray write(const QVariant& root);

// Returns nothing when the text is not a well-formed property list, or
// nests deeper than kMaxNestingDepth; error (when given) then says why.
std::optional<QVariant> read(const QByteArray& xml, QString* error = nullptr);

// Normalises a value to the kinds above (int -> qlonglong, QDate -> QDateTime...).
QVariant normalized(const QVariant& value);

} // namespace PropertyList
