#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <optional>

// Every bound the app puts on bytes that come from a server, in one place.
// Passing one is an ordinary failure of that read, with a message saying which.
namespace NetworkLimits {

// Whole exchange, from sending the request to the last byte of the answer; a
// server that trickles a byte now and then cannot hold a read open past it.
// For the catalogue it covers every page of one collection read.
constexpr double deadlineSeconds = 60;
// Longest silence inside an exchange before it is given up.
constexpr double idleTimeoutSeconds = 60;
constexpr double imageIdleTimeoutSeconds = 30;

// Answer sizes, checked against Content-Length up front and again on every
// chunk as it arrives, so the bound bites before the body sits in memory.
constexpr qint64 textToImageAnswerBytes = 8LL * 1024 * 1024;
constexpr qint64 catalogueAnswerBytes = 16LL * 1024 * 1024; // one page
constexpr qint64 remoteConfigAnswerBytes = 16LL * 1024 * 1024;
constexpr qint64 imageDownloadBytes = 40LL * 1024 * 1024;

// One catalogue collection read, all pages together. A server that hands out
// a fresh page token forever is stopped by these; a token seen before is an
// error at once.
constexpr int cataloguePages = 100;
constexpr qint64 catalogueDocuments = 30000;
constexpr qint64 catalogueCollectionBytes = 64LL * 1024 * 1024;
// What the documents of a collection take in memory once decoded: a null
// costs 18 bytes on the wire and 32 decoded, a short field name far more, so
// the wire bound alone does not bound memory. One collection, and every
// collection read in progress together (they run side by side at start-up).
constexpr qint64 catalogueDecodedBytes = 128LL * 1024 * 1024;
constexpr qint64 catalogueDecodedBytesInFlight = 256LL * 1024 * 1024;

// Nesting of arrays and objects in any JSON answer. Copying, printing and
// decoding a tree recurse once per level, so depth is refused before parsing.
constexpr int jsonDepth = 256;

// What Qt may hold of an answer before it is handed over in chunks.
constexpr qint64 readChunkBytes = 64 * 1024;

// Whether the JSON text nests arrays and objects no deeper than maxDepth.
// Brackets inside strings do not count. Says nothing about validity otherwise.
bool jsonNestingWithin(QByteArrayView json, int maxDepth = jsonDepth);

// An answer's JSON object, its nesting checked before it is parsed; nothing
// with `error` set to why when it nests too deep, is no JSON or no object.
std::optional<QJsonObject> parseJsonObject(const QByteArray& body, QString* error);

// An address as it may appear in the log: without user name and password.
QString loggableAddress(const QUrl& url);

// A library's error text with `url`'s user information taken out: texts of
// Qt and libcurl may quote the address they failed on.
QString withoutUserInfo(QString text, const QUrl& url);

// `base` with `path` (percent-encoded already) added to its path; its query
// and fragment stay where they are. A trailing slash of the base does not double.
QUrl withAppendedPath(const QUrl& base, const QString& path);

} // namespace NetworkLimits
