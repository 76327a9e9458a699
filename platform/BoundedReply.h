#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

#include "platform/NetworkLimits.h"

class QNetworkReply;

// What one bounded exchange came to.
struct BoundedAnswer {
    enum class Outcome {
        answered,        // an HTTP answer, whatever its status, body complete
        transportFailed, // no usable HTTP answer (refused, reset, redirect elsewhere ...)
        tooLarge,        // the body passed the size bound
        deadlinePassed,  // the whole exchange took longer than its deadline
    };

    Outcome outcome = Outcome::transportFailed;
    int httpStatus = 0; // 0 without an HTTP answer
    QByteArray body;    // complete only when answered
    QString error;      // why it failed, for the log; addresses without user information
    QUrl url;           // where the answer came from, after any redirect

    bool answered() const { return outcome == Outcome::answered; }
};

// Reads one QNetworkReply under the app's limits: Qt holds at most one chunk
// of the body, the chunks are gathered here and the exchange is aborted on the
// first byte past the size bound (or at once when Content-Length already says
// so), and an overall deadline ends it however slowly the bytes come. The
// deadline runs on the main queue, so tests on a manual clock can pass it.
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

private:
    BoundedReply(QNetworkReply* reply, const Limits& limits, QObject* context, Completion done);

    void onMetaData();
    void onReadyRead();
    void onFinished();
    void stop(BoundedAnswer::Outcome outcome);

    QNetworkReply* m_reply;
    Limits m_limits;
    QPointer<QObject> m_context;
    bool m_hadContext = false;
    Completion m_done;
    QByteArray m_body;
    BoundedAnswer::Outcome m_stoppedFor = BoundedAnswer::Outcome::answered;
    bool m_stopped = false;
    bool m_finished = false;
};
