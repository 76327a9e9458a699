/*
 * Reports the first place where two decoded catalogue pages differ, as a path such as
 * documents[2].k or documents[0].k[3] followed by both values, or an empty string when they match.
 * pageDifference checks the next-page token and the document count before it walks the documents
 * in order. valueDifference recurses through maps and lists, extends the path with .key or [i],
 * and stops at the first difference it finds.
 */
#pragma once

// Compares two readings of a catalogue page kind for kind: the fast reader
// must give exactly what Qt's reader gives. Shared by the page-reader tests
// and the catalogue page's fuzz target.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstring>

#include "platform/services/DocumentDatabaseRest.h"

// Where two field values differ, kind for kind (QVariant's own == would take
// the integer 1 for the double 1.0); empty when they are the same.
inline QString valueDifference(const QVariant& a, const QVariant& b, const QString& at)
{
    // Kinds are compared first, so an Int 1 against a Double 1.0 is reported as a kind mismatch
    // before any value is read; an invalid QVariant has no type name and prints as invalid.
    if (a.typeId() != b.typeId())
        return QStringLiteral("%1: %2 vs %3")
            .arg(at, a.typeName() ? a.typeName() : "invalid", b.typeName() ? b.typeName() : "invalid");
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // Comparing bits makes 0.0 and -0.0 differ, where == would call them equal, while any two
        // NaNs count as equal whatever their payload bits.
        if (std::memcmp(&x, &y, sizeof x) != 0 && !(std::isnan(x) && std::isnan(y)))
            return QStringLiteral("%1: %2 vs %3").arg(at).arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
        return {};
    }
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        // Equal instants with different time specs, such as UTC against local time, still count as
        // different.
        if (x != y || x.timeSpec() != y.timeSpec())
            return QStringLiteral("%1: %2 vs %3").arg(at, x.toString(Qt::ISODateWithMs), y.toString(Qt::ISODateWithMs));
        return {};
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        // QMap keys come sorted, so equal key lists mean the same key set; only then are the
        // values compared one by one.
        if (x.keys() != y.keys())
            return QStringLiteral("%1: keys %2 vs %3").arg(at, x.keys().join(','), y.keys().join(','));
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (QString d = valueDifference(*it, y.value(it.key()), at + '.' + it.key()); !d.isEmpty())
                return d;
        return {};
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return QStringLiteral("%1: %2 items vs %3").arg(at).arg(x.size()).arg(y.size());
        for (qsizetype i = 0; i < x.size(); ++i)
            if (QString d = valueDifference(x.at(i), y.at(i), QStringLiteral("%1[%2]").arg(at).arg(i)); !d.isEmpty())
                return d;
        return {};
    }
    // Once their kinds match, null and invalid values carry nothing more to compare.
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return {};
    default:
        return a == b ? QString() : QStringLiteral("%1: %2 vs %3").arg(at, a.toString(), b.toString());
    }
}

inline QString pageDifference(const DocumentDatabaseRest::Page& a, const DocumentDatabaseRest::Page& b)
{
    // The token is compared before the documents, so a page that differs in both reports only the
    // token.
    if (a.nextPageToken != b.nextPageToken)
        return "nextPageToken: " + a.nextPageToken + " vs " + b.nextPageToken;
    if (a.documents.size() != b.documents.size())
        return QStringLiteral("%1 documents vs %2").arg(a.documents.size()).arg(b.documents.size());
    for (qsizetype i = 0; i < a.documents.size(); ++i) {
        const QString at = QStringLiteral("documents[%1]").arg(i);
        if (QString d = valueDifference(a.documents.at(i).data, b.documents.at(i).data, at); !d.isEmpty())
            return d;
    }
    return {};
}
