/*
 * Reads a QNetworkReply under a byte bound and an overall deadline and turns it into one
 * BoundedAnswer for a completion. prepare sets the idle time-out and redirect policy on the
 * request; watch then attaches a BoundedReply as the reply's child. Content-Length, incoming bytes
 * and the deadline can each call stop, which aborts the reply. Finished, however it is reached,
 * leads to onFinished, which builds the answer, schedules the reply's deletion and calls the
 * completion.
 */
#include "platform/BoundedReply.h"

#include <QNetworkReply>
#include <cmath>

#include "platform/MainQueue.h"

namespace {

// Qt's own error texts quote the address; the log must not show its user information.
QString withoutUserInfo(QString text, const QUrl& url)
{
    if (url.userInfo().isEmpty())
        return text;
    const QString clean = NetworkLimits::loggableAddress(url);
    // Qt may quote the address in any of these encodings; each is swapped for the loggable
    // address.
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded})
        text.replace(url.toString(format), clean);
    const QString password = url.password(QUrl::FullyDecoded);
    // A password may also appear on its own, so any occurrence still left is masked.
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("<hidden>"));
    return text;
}

} // namespace

void BoundedReply::prepare(QNetworkRequest& request, double idleSeconds, QNetworkRequest::RedirectPolicy redirects)
{
    // Seconds become rounded milliseconds, so 2.5 s gives 2500 ms; Qt aborts the transfer once no
    // data moves for that long.
    request.setTransferTimeout(int(std::llround(idleSeconds * 1000.0)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
}

void BoundedReply::watch(QNetworkReply* reply, const Limits& limits, QObject* context, Completion done)
{
    new BoundedReply(reply, limits, context, std::move(done));
}

BoundedReply::BoundedReply(QNetworkReply* reply, const Limits& limits, QObject* context, Completion done)
    : QObject(reply)
    , m_reply(reply)
    , m_limits(limits)
    , m_context(context)
    , m_hadContext(context != nullptr)
    , m_done(std::move(done))
{
    // Without this Qt would gather the whole body itself before anyone could
    // count it.
    reply->setReadBufferSize(NetworkLimits::readChunkBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &BoundedReply::onFinished);
    // The deadline counts from construction and covers the whole exchange, unlike the idle
    // time-out; once the reply has finished it does nothing.
    MainQueue::asyncAfter(m_limits.deadlineSeconds, this, [this] {
        if (!m_finished)
            stop(BoundedAnswer::Outcome::deadlinePassed);
    });
}

void BoundedReply::onMetaData()
{
    if (m_stopped)
        return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // Unknown or negative lengths are left to the byte counting in onReadyRead.
    if (!known || length < 0)
        return;
    if (length > m_limits.maxBytes) {
        stop(BoundedAnswer::Outcome::tooLarge);
        return;
    }
    if (m_body.capacity() < length)
        m_body.reserve(length);
}

void BoundedReply::onReadyRead()
{
    while (!m_stopped && m_reply->bytesAvailable() > 0) {
        // One byte more than the room left is enough to know the bound is passed.
        const qint64 room = m_limits.maxBytes - m_body.size();
        // Example: maxBytes 100 with 95 held leaves room 5, so at most 6 bytes are read; if all 6
        // come, the body reaches 101 and the exchange stops.
        const QByteArray chunk = m_reply->read(std::min<qint64>(m_reply->bytesAvailable(), room + 1));
        if (chunk.isEmpty())
            break;
        m_body += chunk;
        if (m_body.size() > m_limits.maxBytes)
            stop(BoundedAnswer::Outcome::tooLarge);
    }
}

void BoundedReply::stop(BoundedAnswer::Outcome outcome)
{
    if (m_stopped || m_finished)
        return;
    m_stopped = true;
    m_stoppedFor = outcome;
    // The partial body is released at once, since a stopped exchange never returns it.
    m_body = QByteArray();
    m_reply->abort(); // finishes the reply, which reports the outcome
}

void BoundedReply::onFinished()
{
    if (m_finished)
        return;
    m_finished = true;
    onReadyRead();

    BoundedAnswer answer;
    const QUrl url = m_reply->request().url();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    if (m_stopped) {
        answer.outcome = m_stoppedFor;
        answer.error = m_stoppedFor == BoundedAnswer::Outcome::tooLarge
            ? QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxBytes)
            : QStringLiteral("no complete answer within %1 s").arg(m_limits.deadlineSeconds);
    } else if (!status.isValid() || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        // Errors from ContentAccessDenied on are HTTP answers (4xx, 5xx) with a body to read.
        answer.outcome = BoundedAnswer::Outcome::transportFailed;
        answer.error = withoutUserInfo(m_reply->errorString(), url);
        if (error == QNetworkReply::InsecureRedirectError)
            answer.error = QStringLiteral("the server redirected to another origin, which is not followed");
    } else {
        answer.outcome = BoundedAnswer::Outcome::answered;
        answer.httpStatus = status.toInt();
        answer.body = std::move(m_body);
        answer.url = m_reply->url();
    }
    m_body = QByteArray();

    // Scheduling the reply's deletion also schedules this object's, since it is the reply's child.
    m_reply->deleteLater();
    Completion done = std::move(m_done);
    m_done = nullptr;
    // Without a context the completion runs whenever it is set; with one, it runs only while the
    // QPointer still points at that context.
    if (done && !(m_hadContext && !m_context))
        done(answer);
}
