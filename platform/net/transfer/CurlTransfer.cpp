// The transfer module (see platform/net/TransferModule.h): requests with a
// body over libcurl. The app finds velumoRunTransfer by name once the module
// is loaded; BoundedBody and the address cleaner are the executable's own.
#include <QList>
#include <QUrl>
#include <cmath>
#include <mutex>

#include <curl/curl.h>

#include "platform/net/NetworkLimits.h"
#include "platform/net/TransferModule.h"

namespace {

constexpr int kMaxRedirects = 10;

const QString kOtherOriginText = QStringLiteral("the server redirected to another origin, which is not followed");

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& url) {
        return url.scheme().toLower() == QLatin1String("https") ? 443 : 80;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// One pass of libcurl over one address; redirects are looked at by the caller.
struct CurlPass {
    CurlPass(qint64 maxBytes, const TransferJob& job)
        : body(maxBytes)
        , job(job)
    {
    }

    BoundedBody body;
    const TransferJob& job;
    int status = 0;
    QByteArray location;
    // Every Content-Encoding header of the answer, in order, as Qt joins them.
    QByteArray contentEncoding;
    qint64 contentLength = -1;
    bool headEnded = false;
    bool redirect = false;
    qint64 redirectBytes = 0;

    static size_t onHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* pass = static_cast<CurlPass*>(user);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A fresh head (after an interim 1xx answer, or from the server
            // behind a proxy's answer to CONNECT).
            const QList<QByteArray> parts = line.split(' ');
            pass->status = parts.value(1).toInt();
            pass->location.clear();
            pass->contentEncoding.clear();
            pass->contentLength = -1;
            pass->headEnded = false;
            return size * count;
        }
        if (line.isEmpty()) {
            if (pass->status >= 100 && pass->status < 200)
                return size * count;
            pass->headEnded = true;
            pass->redirect = !pass->location.isEmpty()
                && (pass->status == 301 || pass->status == 302 || pass->status == 303 || pass->status == 307
                    || pass->status == 308);
            if (!pass->redirect && !pass->body.begin(pass->contentEncoding, pass->contentLength))
                return 0;
            return size * count;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return size * count;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "location") {
            pass->location = value;
        } else if (name == "content-encoding") {
            if (!pass->contentEncoding.isEmpty())
                pass->contentEncoding += ", ";
            pass->contentEncoding += value;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            pass->contentLength = ok && length >= 0 ? length : -1;
        }
        return size * count;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* pass = static_cast<CurlPass*>(user);
        const size_t bytes = size * count;
        if (pass->redirect) {
            // A redirect's own body is not read, but it is not held open forever either.
            pass->redirectBytes += qint64(bytes);
            return pass->redirectBytes > pass->body.maxBytes() ? 0 : bytes;
        }
        return pass->body.append(QByteArrayView(data, qsizetype(bytes))) ? bytes : 0;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto* pass = static_cast<CurlPass*>(user);
        return pass->job.cancelled->load() || pass->job.shuttingDown->load() ? 1 : 0;
    }
};

struct CurlHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle()
    {
        curl_slist_free_all(headers);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

BoundedAnswer::Outcome outcomeOf(BoundedBody::Fault fault)
{
    return fault == BoundedBody::Fault::tooLarge ? BoundedAnswer::Outcome::tooLarge
                                                 : BoundedAnswer::Outcome::transportFailed;
}

// Runs the whole exchange on the calling (worker) thread.
BoundedAnswer runTransfer(const TransferJob& job)
{
    const BoundedRequest& request = job.request;
    BoundedAnswer answer;
    QUrl url = request.url;
    QByteArray method = request.method;
    QByteArray payload = request.body;
    const long idleSeconds = std::max(1L, long(std::lround(request.idleSeconds)));

    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        CurlHandle curl;
        if (!curl.handle) {
            answer.error = QStringLiteral("the transfer could not be set up");
            return answer;
        }
        CurlPass pass(job.maxBytes, job);
        char errorText[CURL_ERROR_SIZE] = {};
        const QByteArray address = url.toEncoded();
        CURL* handle = curl.handle;
        curl_easy_setopt(handle, CURLOPT_URL, address.constData());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L); // looked at below: same origin only
        // The app chose the proxy (the one its other requests take to this
        // address, no_proxy applied); libcurl neither reads the environment
        // for another nor skips the one chosen.
        curl_easy_setopt(handle, CURLOPT_PROXY, job.proxy.constData());
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
        // Keeps the request's own headers (the service key among them) out of
        // the CONNECT that asks the proxy for a tunnel to an https address.
        // To an http address the request itself goes to the proxy, headers
        // and all, as Qt's own requests do.
        curl_easy_setopt(handle, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, idleSeconds);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, long(NetworkLimits::readChunkBytes));
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlPass::onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &pass);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlPass::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &pass);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlPass::onProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &pass);
        for (const auto& [name, value] : request.headers)
            curl.headers = curl_slist_append(curl.headers, (name + ": " + value).constData());
        curl.headers = curl_slist_append(curl.headers, "Expect:");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, curl.headers);
        if (method == "GET") {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.constData());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(payload.size()));
        }

        const CURLcode result = curl_easy_perform(handle);
        if (job.cancelled->load()) {
            answer.outcome = BoundedAnswer::Outcome::deadlinePassed;
            return answer;
        }
        if (pass.body.fault() != BoundedBody::Fault::none) {
            answer.outcome = outcomeOf(pass.body.fault());
            answer.error = pass.body.faultText();
            return answer;
        }
        if (result != CURLE_OK) {
            answer.error = result == CURLE_PARTIAL_FILE
                ? QStringLiteral("the answer was cut short")
                : NetworkLimits::withoutUserInfo(
                    QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)), url);
            if (pass.redirect)
                answer.error = QStringLiteral("the redirect could not be read: ") + answer.error;
            return answer;
        }
        if (pass.redirect) {
            const QUrl next = url.resolved(QUrl::fromEncoded(pass.location));
            if (!next.isValid() || !sameOrigin(url, next)) {
                answer.error = kOtherOriginText;
                return answer;
            }
            // As browsers do: after 303, and after 301 or 302 to a POST, the next request is a GET.
            if (pass.status == 303 || ((pass.status == 301 || pass.status == 302) && method == "POST")) {
                method = "GET";
                payload.clear();
            }
            url = next;
            continue;
        }
        if (!pass.body.finish()) {
            answer.outcome = outcomeOf(pass.body.fault());
            answer.error = pass.body.faultText();
            return answer;
        }
        answer.outcome = BoundedAnswer::Outcome::answered;
        answer.httpStatus = pass.status;
        answer.body = pass.body.takeBody();
        answer.url = url;
        return answer;
    }
    answer.error = QStringLiteral("too many redirects");
    return answer;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void velumoRunTransfer(const TransferJob* job, BoundedAnswer* answer)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    *answer = runTransfer(*job);
}
