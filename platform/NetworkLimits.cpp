/*
 * Small network helpers: a depth scan of raw JSON text done before parsing, an address with its
 * user info removed for logging, and a join of a base address with a further path.
 */
#include "platform/NetworkLimits.h"

namespace NetworkLimits {

// A single pass counts open brackets outside strings. Inside a string a backslash skips the next
// character, so \" does not end the string. With maxDepth 1, the text [[1]] fails at its second
// "[".
bool jsonNestingWithin(QByteArrayView json, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

QString loggableAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

// Strips trailing slashes from the base and makes sure the tail starts with one: base "/a/" plus
// "b" gives "/a/b".
QUrl withAppendedPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    QString tail = path;
    if (!tail.isEmpty() && !tail.startsWith(u'/'))
        tail.prepend(u'/');
    url.setPath(basePath + tail, QUrl::TolerantMode);
    return url;
}

} // namespace NetworkLimits
