#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include "platform/net/NetworkLimits.h"

class QNetworkReply;

// What one bounded exchange came to.
struct BoundedAnswer {
    enum class Outcome {
        answered,             // an HTTP answer, whatever its status, body complete
        transportFailed,      // no usable HTTP answer (refused, reset, redirect elsewhere ...)
        tooLarge,             // the body passed the size bound
        deadlinePassed,       // the whole exchange took longer than its deadline
        transportUnavailable, // the module that carries requests with a body could not be loaded
    };

    Outcome outcome = Outcome::transportFailed;
    int httpStatus = 0; // 0 without an HTTP answer
    QByteArray body;    // complete only when answered
    QString error;      // why it failed, for the log; addresses without user information
    QUrl url;           // where the answer came from, after any redirect

    bool answered() const { return outcome == Outcome::answered; }
};

// Gathers the body of one answer under a size bound, inflating a gzip or
// deflate body itself: every byte is counted as it comes out of the inflater,
// so a small compressed body cannot grow past the bound in memory. Any thread,
// one at a time.
class BoundedBody {
public:
    enum class Fault {
        none,
        tooLarge,      // past the bound (inflated bytes count)
        notInflatable, // compressed data that does not inflate
        notDecodable,  // content codings the app does not undo (unknown, or more than one)
        cutShort,      // fewer bytes than Content-Length, or a compressed stream without its end
    };

    explicit BoundedBody(qint64 maxBytes);
    ~BoundedBody();
    BoundedBody(const BoundedBody&) = delete;
    BoundedBody& operator=(const BoundedBody&) = delete;

    // The answer's Content-Encoding and Content-Length (-1 when not sent).
    // Every Content-Encoding header counts, in order, joined with commas (as
    // Qt joins repeated headers): the app undoes one gzip or deflate coding,
    // and an answer that names any other, or more than one, fails.
    [[nodiscard]] bool begin(QByteArrayView contentEncoding, qint64 contentLength);
    // Bytes as they came over the wire; false once the answer has failed.
    [[nodiscard]] bool append(QByteArrayView wireBytes);
    // The wire has ended: false unless every announced byte came and a
    // compressed stream reached its end.
    [[nodiscard]] bool finish();

    Fault fault() const { return m_fault; }
    QString faultText() const;
    QByteArray takeBody() { return std::exchange(m_body, QByteArray()); }
    qint64 maxBytes() const { return m_maxBytes; }

private:
    bool fail(Fault fault);
    [[nodiscard]] bool inflateChunk(QByteArrayView wireBytes);

    struct Inflater;
    qint64 m_maxBytes;
    QByteArray m_codings; // as the answer named them, for the fault text
    qint64 m_announced = -1;
    qint64 m_wireBytes = 0;
    std::unique_ptr<Inflater> m_inflater; // only for a compressed answer
    QByteArray m_body;
    Fault m_fault = Fault::none;
};

// A request that carries a body (the text-to-image generation). Qt's own
// transport holds a whole answer before it hands the first byte over when the
// request has a body, so these go through libcurl on a worker thread, where the
// bound bites on the first byte past it; libcurl lives in a module loaded by
// the first such request (see TransferModule.h). Redirects stay within the
// origin; the proxy is the one Qt would take to the same address.
struct BoundedRequest {
    QUrl url;
    QByteArray method = "POST";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double idleSeconds = NetworkLimits::idleTimeoutSeconds;
};

// Reads one QNetworkReply under the app's limits: Qt holds at most one chunk
// of the body, the chunks are gathered here and the exchange is aborted on the
// first byte past the size bound (or at once when Content-Length already says
// so), and an overall deadline ends it however slowly the bytes come. The
// deadline runs on the main queue, so tests on a manual clock can pass it.
// An answer is only ever handed back whole: one that Qt reports broken, that
// is shorter than announced or whose compressed stream does not end fails at
// once.
class BoundedReply : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maxBytes = 0;
        double deadlineSeconds = NetworkLimits::deadlineSeconds;
    };
    using Completion = std::function<void(const BoundedAnswer& answer)>;

    // The request settings every client shares: the idle time-out and a
    // redirect policy (same origin unless a client has no credentials to guard).
    static void prepare(QNetworkRequest& request, double idleSeconds,
                        QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::SameOriginRedirectPolicy);

    // Takes charge of `reply` (it is deleted once done) and calls `done` once,
    // on the main thread, unless `context` (when given) has gone by then.
    static void watch(QNetworkReply* reply, const Limits& limits, QObject* context, Completion done);

    // Sends a request with a body under the same limits and calls `done` as
    // watch() does. Also on the main thread; the proxy is chosen on the
    // transfer's worker thread, since that may take seconds.
    static void send(const BoundedRequest& request, const Limits& limits, QObject* context, Completion done);

    // How send() chooses the proxy for an address (as TransferJob::proxy
    // reads it), called on the worker thread. Tests: replace the system's
    // choice (an empty lookup puts it back); returns the previous lookup.
    using ProxyLookup = std::function<QByteArray(const QUrl& url)>;
    static ProxyLookup setProxyLookup(ProxyLookup lookup);

private:
    BoundedReply(QNetworkReply* reply, const Limits& limits, QObject* context, Completion done);

    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onError();
    void stop(BoundedAnswer::Outcome outcome, const QString& why = {});

    QNetworkReply* m_reply;
    Limits m_limits;
    QPointer<QObject> m_context;
    bool m_hadContext = false;
    Completion m_done;
    BoundedBody m_body;
    QString m_stopReason;
    BoundedAnswer::Outcome m_stoppedFor = BoundedAnswer::Outcome::answered;
    bool m_stopped = false;
    bool m_finished = false;
};
