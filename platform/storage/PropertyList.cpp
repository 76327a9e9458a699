/*
 * Converts between QVariant trees and XML property list text. write emits a declaration, the plist
 * doctype and a <plist> element around one value, which the recursive writeValue lays out. read
 * requires a <plist> root holding exactly one value element, which a Reader parses recursively
 * while counting container depth; read then drains the stream so that malformed trailing XML still
 * fails. normalized rewrites an in-memory tree to the kinds the reader produces, so the two can be
 * compared.
 */
#include "platform/storage/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace PropertyList {
namespace {

// Dispatches on the variant's type id. Any type not listed, an invalid QVariant included, falls to
// the default case and is written as a <string> of toString(), so it reads back as a QString.
void writeValue(QXmlStreamWriter& xml, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        xml.writeTextElement("integer", QString::number(value.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to read back as the same value.
        xml.writeTextElement("real", QString::number(value.toDouble(), 'g', 17));
        return;
    case QMetaType::QDateTime:
        xml.writeTextElement("date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QDate:
        // A QDate becomes midnight UTC of that day, so it reads back as a QDateTime, not a QDate.
        xml.writeTextElement("date", QDateTime(value.toDate(), QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QByteArray:
        xml.writeTextElement("data", QString::fromLatin1(value.toByteArray().toBase64()));
        return;
    case QMetaType::QVariantList:
    // A QStringList goes through toList, so each entry is written as a <string> item.
    case QMetaType::QStringList: {
        xml.writeStartElement("array");
        for (const QVariant& item : value.toList())
            writeValue(xml, item);
        xml.writeEndElement();
        return;
    }
    case QMetaType::QVariantMap:
    // A QVariantHash goes through toMap, so its keys come out sorted, in QVariantMap iteration
    // order.
    case QMetaType::QVariantHash: {
        xml.writeStartElement("dict");
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeTextElement("key", it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        return;
    }
    default:
        xml.writeTextElement("string", value.toString());
        return;
    }
}

// Holds the stream, the first error text and the current array/dict nesting depth. fail keeps only
// the first reason, so the innermost cause survives as the recursion unwinds.
struct Reader {
    QXmlStreamReader& xml;
    QString error;
    int depth = 0;

    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    // Reads the value whose start element the reader is positioned on.
    bool readValue(QVariant& out)
    {
        // The depth is checked before a container is entered. With a limit of 256, 256 nested
        // containers read and the 257th fails.
        const bool container = xml.name() == u"array" || xml.name() == u"dict";
        if (container && depth >= kMaxNestingDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxNestingDepth));
        depth += container ? 1 : 0;
        const bool ok = readScalarOrContainer(out);
        depth -= container ? 1 : 0;
        return ok;
    }

    bool readScalarOrContainer(QVariant& out)
    {
        const QStringView name = xml.name();
        if (name == u"true" || name == u"false") {
            out = QVariant(name == u"true");
            // Skipping to the end element leaves the caller's next readNextStartElement positioned
            // at the following sibling.
            xml.skipCurrentElement();
            return true;
        }
        if (name == u"integer") {
            bool ok = false;
            // Surrounding whitespace is accepted. Text that is not a whole number in qlonglong
            // range fails.
            const qlonglong v = xml.readElementText().trimmed().toLongLong(&ok);
            if (!ok)
                return fail("bad integer");
            out = QVariant::fromValue<qlonglong>(v);
            return true;
        }
        if (name == u"real") {
            bool ok = false;
            const double v = xml.readElementText().trimmed().toDouble(&ok);
            if (!ok)
                return fail("bad real");
            out = QVariant(v);
            return true;
        }
        if (name == u"string") {
            // String text is kept exactly, whitespace included.
            out = QVariant(xml.readElementText());
            return true;
        }
        if (name == u"date") {
            QDateTime d = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODateWithMs);
            if (!d.isValid())
                return fail("bad date");
            out = QVariant(d.toUTC());
            return true;
        }
        if (name == u"data") {
            // simplified turns line breaks and runs of whitespace into single spaces, which remove
            // then drops, so wrapped base64 decodes.
            out = QVariant(QByteArray::fromBase64(xml.readElementText().simplified().remove(' ').toLatin1()));
            return true;
        }
        if (name == u"array") {
            QVariantList list;
            // This returns false at </array> or on a stream error. hasError below tells the two
            // apart.
            while (xml.readNextStartElement()) {
                QVariant item;
                if (!readValue(item))
                    return false;
                list.append(item);
            }
            if (xml.hasError())
                return fail(xml.errorString());
            out = list;
            return true;
        }
        if (name == u"dict") {
            QVariantMap map;
            while (xml.readNextStartElement()) {
                // Each entry must be a <key> followed by one value element. A repeated key keeps
                // its last value, because insert replaces.
                if (xml.name() != u"key")
                    return fail("dict entry without key");
                const QString key = xml.readElementText();
                if (!xml.readNextStartElement())
                    return fail("dict key without value");
                QVariant item;
                if (!readValue(item))
                    return false;
                map.insert(key, item);
            }
            if (xml.hasError())
                return fail(xml.errorString());
            out = map;
            return true;
        }
        return fail(QString("unknown element <%1>").arg(name));
    }
};

} // namespace

QByteArray write(const QVariant& root)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDTD("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    xml.writeStartElement("plist");
    xml.writeAttribute("version", "1.0");
    writeValue(xml, root);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

std::optional<QVariant> read(const QByteArray& text, QString* error)
{
    QXmlStreamReader xml(text);
    Reader reader{xml, {}};
    QVariant value;
    bool ok = false;
    // The first start element must be <plist>. Its first child is the root value.
    if (xml.readNextStartElement() && xml.name() == u"plist") {
        if (xml.readNextStartElement()) {
            ok = reader.readValue(value);
            if (ok) {
                // Only the closing </plist> may follow.
                if (xml.readNextStartElement())
                    ok = reader.fail("more than one root value");
            }
        } else {
            // <plist></plist> has no value to return, so it is an error.
            ok = reader.fail("empty plist");
        }
        if (ok) {
            // Reading to the end catches broken XML after the root value, such as an unclosed or
            // mismatched </plist>.
            while (!xml.atEnd())
                xml.readNext();
            if (xml.hasError())
                ok = reader.fail(xml.errorString());
        }
    } else {
        // ok stays false here. The stream's own error is preferred over the generic reason.
        reader.fail(xml.hasError() ? xml.errorString() : QStringLiteral("not a property list"));
    }
    if (!ok) {
        // error is written only on failure and left untouched on success.
        if (error)
            *error = reader.error;
        return std::nullopt;
    }
    return value;
}

// Double, bool, QString and QByteArray fall to the default case unchanged. Every integer width
// becomes qlonglong through toLongLong, matching what read returns for <integer>.
QVariant normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return QVariant::fromValue<qlonglong>(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDate:
        return QVariant(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toUTC());
    // A QStringList becomes a QVariantList of string variants, as read would give for an array of
    // <string>.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list.append(normalized(item));
        return list;
    }
    case QMetaType::QVariantHash:
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    default:
        return value;
    }
}

} // namespace PropertyList
