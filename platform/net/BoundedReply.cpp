#include "platform/net/BoundedReply.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cmath>

#include <zlib.h>

#include "platform/base/MainQueue.h"
#include "platform/net/TransferModule.h"

namespace {

// The app inflates compressed answers itself (see BoundedBody), so it names
// the encodings it can read; Qt then hands the bytes over as they came.
const QByteArray kAcceptEncoding = QByteArrayLiteral("gzip, deflate");

// Compressed bytes may outnumber what they inflate to only by a little
// (stored blocks, headers); more than this is not an answer within its bound.
qint64 wireBound(qint64 maxBytes)
{
    return maxBytes + maxBytes / 16 + 64 * 1024;
}

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
}

QString deadlineText(double seconds)
{
    return QStringLiteral("no complete answer within %1 s").arg(seconds);
}

// How long Qt may take to finish a reply after reporting its error.
constexpr int kErrorGraceMs = 1000;

const QString kOtherOriginText = QStringLiteral("the server redirected to another origin, which is not followed");

} // namespace

// ---------------------------------------------------------------------------

struct BoundedBody::Inflater {
    z_stream stream{};
    bool ready = false;
    bool streamEnded = false; // the current gzip member (or deflate stream) is complete

    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

BoundedBody::BoundedBody(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{
}

BoundedBody::~BoundedBody() = default;

bool BoundedBody::fail(Fault fault)
{
    if (m_fault == Fault::none)
        m_fault = fault;
    m_body = QByteArray();
    m_inflater.reset();
    return false;
}

QString BoundedBody::faultText() const
{
    switch (m_fault) {
    case Fault::none:
        return {};
    case Fault::tooLarge:
        return tooLargeText(m_maxBytes);
    case Fault::notInflatable:
        return QStringLiteral("the compressed answer could not be inflated");
    case Fault::notDecodable:
        return QStringLiteral("the answer's content coding \"%1\" cannot be decoded")
            .arg(QString::fromLatin1(m_codings.left(64)));
    case Fault::cutShort:
        return QStringLiteral("the answer was cut short");
    }
    return {};
}

bool BoundedBody::begin(QByteArrayView contentEncoding, qint64 contentLength)
{
    if (m_fault != Fault::none)
        return false;
    m_announced = contentLength;
    m_codings = contentEncoding.toByteArray().trimmed();
    QList<QByteArray> codings;
    for (const QByteArray& coding : m_codings.toLower().split(','))
        if (!coding.trimmed().isEmpty())
            codings << coding.trimmed();
    const bool plain = codings.isEmpty() || codings == QList<QByteArray>{"identity"};
    if (contentLength > wireBound(m_maxBytes) || (plain && contentLength > m_maxBytes))
        return fail(Fault::tooLarge);
    if (plain) {
        if (contentLength > 0 && m_body.capacity() < contentLength)
            m_body.reserve(contentLength);
        return true;
    }
    // Each coding was applied over the one before it: an answer that names a
    // second one ("gzip" and then "identity" included) is not read as either.
    const QByteArray& coding = codings.constFirst();
    if (codings.size() > 1 || (coding != "gzip" && coding != "x-gzip" && coding != "deflate"))
        return fail(Fault::notDecodable);
    m_inflater = std::make_unique<Inflater>();
    // 32 + 15: a gzip or a zlib header, whichever the stream starts with.
    if (inflateInit2(&m_inflater->stream, 32 + 15) != Z_OK)
        return fail(Fault::notInflatable);
    m_inflater->ready = true;
    return true;
}

bool BoundedBody::append(QByteArrayView wireBytes)
{
    if (m_fault != Fault::none)
        return false;
    m_wireBytes += wireBytes.size();
    if (m_wireBytes > wireBound(m_maxBytes) || (m_announced >= 0 && m_wireBytes > m_announced))
        return fail(m_wireBytes > wireBound(m_maxBytes) ? Fault::tooLarge : Fault::cutShort);
    if (m_inflater)
        return inflateChunk(wireBytes);
    // One byte more than the room left is enough to know the bound is passed.
    if (m_body.size() + wireBytes.size() > m_maxBytes)
        return fail(Fault::tooLarge);
    m_body.append(wireBytes.data(), wireBytes.size());
    return true;
}

bool BoundedBody::inflateChunk(QByteArrayView wireBytes)
{
    z_stream& stream = m_inflater->stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(wireBytes.data()));
    stream.avail_in = uInt(wireBytes.size());
    char out[64 * 1024];
    while (stream.avail_in > 0) {
        if (m_inflater->streamEnded) {
            // Concatenated gzip members are one body.
            if (inflateReset(&stream) != Z_OK)
                return fail(Fault::notInflatable);
            m_inflater->streamEnded = false;
        }
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return fail(Fault::notInflatable);
        const qsizetype produced = qsizetype(sizeof out - stream.avail_out);
        if (m_body.size() + produced > m_maxBytes)
            return fail(Fault::tooLarge);
        m_body.append(out, produced);
        if (status == Z_STREAM_END)
            m_inflater->streamEnded = true;
        else if (status == Z_BUF_ERROR && produced == 0)
            break; // needs more input than this chunk holds
    }
    return true;
}

bool BoundedBody::finish()
{
    if (m_fault != Fault::none)
        return false;
    if (m_announced >= 0 && m_wireBytes < m_announced)
        return fail(Fault::cutShort);
    if (m_inflater) {
        // Whatever inflate still holds back comes out now; a stream without
        // its end is an answer cut short, however much it inflated to.
        if (!m_inflater->streamEnded) {
            if (m_wireBytes == 0)
                return fail(Fault::cutShort);
            if (!inflateChunk(QByteArrayView()) || !m_inflater->streamEnded)
                return fail(Fault::cutShort);
        }
        m_inflater.reset();
    }
    return true;
}

// ---------------------------------------------------------------------------

void BoundedReply::prepare(QNetworkRequest& request, double idleSeconds, QNetworkRequest::RedirectPolicy redirects)
{
    request.setTransferTimeout(int(std::llround(idleSeconds * 1000.0)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
    request.setRawHeader("Accept-Encoding", kAcceptEncoding);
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
    , m_body(limits.maxBytes)
{
    // Without this Qt would gather the whole body itself before anyone could
    // count it.
    reply->setReadBufferSize(NetworkLimits::readChunkBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &BoundedReply::onFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &BoundedReply::onError);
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
    qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known)
        length = -1;
    if (!m_body.begin(m_reply->rawHeader("Content-Encoding"), length))
        stop(m_body.fault() == BoundedBody::Fault::tooLarge ? BoundedAnswer::Outcome::tooLarge
                                                            : BoundedAnswer::Outcome::transportFailed,
             m_body.faultText());
}

void BoundedReply::onReadyRead()
{
    while (!m_stopped && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(
            std::min<qint64>(m_reply->bytesAvailable(), NetworkLimits::readChunkBytes));
        if (chunk.isEmpty())
            break;
        if (!m_body.append(chunk)) {
            stop(m_body.fault() == BoundedBody::Fault::tooLarge ? BoundedAnswer::Outcome::tooLarge
                                                                : BoundedAnswer::Outcome::transportFailed,
                 m_body.faultText());
        }
    }
}

void BoundedReply::onError()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400 && m_reply->error() >= QNetworkReply::ContentAccessDenied)
        return; // an HTTP error status: an answer whose body is still being read
    // Qt may report a broken answer without ever finishing the reply. It is
    // given a moment to finish on its own (aborting a reply Qt is finishing
    // reports the error twice), then ended here.
    QTimer::singleShot(kErrorGraceMs, this, [this] {
        if (m_finished || m_reply->isFinished())
            return; // its finish is on the way
        QString why = NetworkLimits::withoutUserInfo(m_reply->errorString(), m_reply->request().url());
        if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !m_body.finish()
            && m_body.fault() == BoundedBody::Fault::cutShort)
            why = m_body.faultText(); // the server hung up before the announced end
        stop(BoundedAnswer::Outcome::transportFailed, why);
    });
}

void BoundedReply::stop(BoundedAnswer::Outcome outcome, const QString& why)
{
    if (m_stopped || m_finished)
        return;
    m_stopped = true;
    m_stoppedFor = outcome;
    m_stopReason = why;
    m_reply->abort(); // finishes the reply, which reports the outcome
}

void BoundedReply::onFinished()
{
    if (m_finished)
        return;
    onReadyRead();
    m_finished = true;

    BoundedAnswer answer;
    const QUrl url = m_reply->request().url();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = m_reply->error();
    // Errors from ContentAccessDenied on are what Qt makes of an HTTP error
    // status (4xx, 5xx): an answer with a body to read. With a status below
    // 400 they mean the body itself is broken.
    const bool httpAnswer = status.isValid()
        && (error == QNetworkReply::NoError || (status.toInt() >= 400 && error >= QNetworkReply::ContentAccessDenied));
    if (m_stopped) {
        answer.outcome = m_stoppedFor;
        if (m_stoppedFor == BoundedAnswer::Outcome::tooLarge)
            answer.error = tooLargeText(m_limits.maxBytes);
        else if (m_stoppedFor == BoundedAnswer::Outcome::deadlinePassed)
            answer.error = deadlineText(m_limits.deadlineSeconds);
        else
            answer.error = m_stopReason;
    } else if (!httpAnswer) {
        answer.outcome = BoundedAnswer::Outcome::transportFailed;
        answer.error = NetworkLimits::withoutUserInfo(m_reply->errorString(), url);
        if (error == QNetworkReply::InsecureRedirectError)
            answer.error = kOtherOriginText;
        else if (status.isValid() && !m_body.finish() && m_body.fault() == BoundedBody::Fault::cutShort)
            answer.error = m_body.faultText(); // the server hung up before the announced end
    } else if (!m_body.finish()) {
        answer.outcome = m_body.fault() == BoundedBody::Fault::tooLarge ? BoundedAnswer::Outcome::tooLarge
                                                                        : BoundedAnswer::Outcome::transportFailed;
        answer.error = m_body.faultText();
    } else {
        answer.outcome = BoundedAnswer::Outcome::answered;
        answer.httpStatus = status.toInt();
        answer.body = m_body.takeBody();
        answer.url = m_reply->url();
    }
    (void)m_body.takeBody();

    m_reply->deleteLater();
    Completion done = std::move(m_done);
    m_done = nullptr;
    if (done && !(m_hadContext && !m_context))
        done(answer);
}

// ---------------------------------------------------------------------------
// Requests with a body, through the transfer module.

namespace {

std::atomic<bool>& shuttingDown()
{
    static std::atomic<bool> flag{false};
    return flag;
}

QThreadPool& transferPool()
{
    // Workers only wait on sockets; the pool goes with the process, after
    // every transfer still running has been told to stop.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool();
        qAddPostRoutine([] {
            shuttingDown() = true;
            transferPool().waitForDone();
        });
        return created;
    }();
    return *pool;
}

// What the worker and the main thread share about one transfer.
struct TransferState {
    std::atomic<bool> cancelled{false};
};

// The proxy Qt's own requests take to `url` (the system's: http_proxy,
// https_proxy and no_proxy, or the desktop's settings), as libcurl reads it;
// empty to go straight to the server. With automatic settings the answer may
// mean fetching and running a proxy script, so this is asked on the
// transfer's worker thread, never on the main one.
QByteArray systemProxyFor(const QUrl& url)
{
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url))) {
        QString scheme;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return {};
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            scheme = QStringLiteral("http");
            break;
        case QNetworkProxy::Socks5Proxy:
            // The proxy resolves the name, as it does for Qt.
            scheme = QStringLiteral("socks5h");
            break;
        default:
            continue; // a kind libcurl cannot speak: Qt would pass over it too
        }
        QUrl address;
        address.setScheme(scheme);
        address.setHost(proxy.hostName());
        address.setPort(proxy.port());
        address.setUserName(proxy.user());
        address.setPassword(proxy.password());
        return address.toEncoded();
    }
    return {};
}

// Set on the main thread; each transfer takes the one set when it was sent.
std::function<QByteArray(const QUrl&)>& installedProxyLookup()
{
    static std::function<QByteArray(const QUrl&)> lookup;
    return lookup;
}

// Lives on the main thread for one transfer: holds the completion and the
// deadline, and tells the worker to stop when the caller goes.
class TransferWatch : public QObject {
public:
    TransferWatch(QObject* owner, std::shared_ptr<TransferState> state, BoundedReply::Limits limits, QObject* context,
                  BoundedReply::Completion done)
        : QObject(owner)
        , m_state(std::move(state))
        , m_limits(limits)
        , m_context(context)
        , m_hadContext(context != nullptr)
        , m_done(std::move(done))
    {
        MainQueue::asyncAfter(m_limits.deadlineSeconds, this, [this] {
            m_deadlinePassed = true;
            m_state->cancelled = true;
        });
    }
    ~TransferWatch() override { m_state->cancelled = true; }

    void deliver(BoundedAnswer answer)
    {
        if (m_deadlinePassed || answer.outcome == BoundedAnswer::Outcome::deadlinePassed) {
            answer = BoundedAnswer();
            answer.outcome = BoundedAnswer::Outcome::deadlinePassed;
            answer.error = deadlineText(m_limits.deadlineSeconds);
        } else if (answer.outcome == BoundedAnswer::Outcome::tooLarge) {
            answer.error = tooLargeText(m_limits.maxBytes);
        }
        BoundedReply::Completion done = std::move(m_done);
        m_done = nullptr;
        if (done && !(m_hadContext && !m_context))
            done(answer);
    }

private:
    std::shared_ptr<TransferState> m_state;
    BoundedReply::Limits m_limits;
    QPointer<QObject> m_context;
    bool m_hadContext;
    bool m_deadlinePassed = false;
    BoundedReply::Completion m_done;
};

} // namespace

BoundedReply::ProxyLookup BoundedReply::setProxyLookup(ProxyLookup lookup)
{
    return std::exchange(installedProxyLookup(), std::move(lookup));
}

void BoundedReply::send(const BoundedRequest& request, const Limits& limits, QObject* context, Completion done)
{
    auto state = std::make_shared<TransferState>();
    // Owned by the context when there is one, so a caller that goes stops its transfer.
    QObject* owner = context ? context : QCoreApplication::instance();
    QPointer<TransferWatch> watch = new TransferWatch(owner, state, limits, context, std::move(done));
    auto job = std::make_shared<TransferJob>();
    job->request = request;
    job->request.headers.append(qMakePair(QByteArray("Accept-Encoding"), kAcceptEncoding));
    job->maxBytes = limits.maxBytes;
    job->cancelled = &state->cancelled;
    job->shuttingDown = &shuttingDown();
    ProxyLookup lookup = installedProxyLookup() ? installedProxyLookup() : ProxyLookup(systemProxyFor);
    transferPool().start([job, state, watch, lookup = std::move(lookup)] {
        // Both may take seconds (a proxy script, the module's libraries), so
        // both happen here, off the main thread.
        job->proxy = lookup(job->request.url);
        BoundedAnswer answer = TransferModule::shared().run(*job);
        // The QPointer is only read on the main thread, where the watch lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [watch, answer = std::move(answer)]() mutable {
                if (!watch)
                    return;
                watch->deliver(std::move(answer));
                watch->deleteLater();
            },
            Qt::QueuedConnection);
    });
}
