/*
 * Holds the checks the app puts on server answers: a byte scan that refuses JSON nested too deeply
 * before QJsonDocument parses it, and helpers that build and log addresses without their user name
 * or password.
 */
#include "platform/net/NetworkLimits.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace NetworkLimits {

bool jsonNestingWithin(QByteArrayView json, int maxDepth)
{
    // Counts open brackets outside strings; for [[1]] with maxDepth 1 the second [ raises depth to
    // 2 and the scan stops with false.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        // Inside a string only the backslash and the closing quote matter; escaped records that
        // the previous character was a backslash, so \" does not end the string.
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

std::optional<QJsonObject> parseJsonObject(const QByteArray& body, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<QJsonObject> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!jsonNestingWithin(body))
        return fail(QStringLiteral("the answer nests deeper than %1 levels").arg(jsonDepth));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the answer is not JSON (%1)").arg(parseError.errorString()));
    if (!json.isObject())
        return fail(QStringLiteral("the answer is not a JSON object"));
    return json.object();
}

QString loggableAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

QString withoutUserInfo(QString text, const QUrl& url)
{
    if (url.userInfo().isEmpty())
        return text;
    const QString clean = loggableAddress(url);
    // The whole address is replaced in each of its three written forms before the password is
    // masked; masking first would break those matches and leave the user name in the text.
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded})
        text.replace(url.toString(format), clean);
    const QString password = url.password(QUrl::FullyDecoded);
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("<hidden>"));
    return text;
}

QUrl withAppendedPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    // Example: base path /api/ and path v1/x give /api plus /v1/x, so /api/v1/x; only the path is
    // set, so the query and fragment are kept.
    QString tail = path;
    if (!tail.isEmpty() && !tail.startsWith(u'/'))
        tail.prepend(u'/');
    url.setPath(basePath + tail, QUrl::TolerantMode);
    return url;
}

} // namespace NetworkLimits
