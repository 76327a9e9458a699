/*
 * Sends the text-to-image generation request and turns its answer into a success or failure
 * callback. request() checks reachability, builds the address from the configured base URL and the
 * endpoint path, logs the call with the key masked, and hands a BoundedRequest to BoundedReply.
 * finish() or failLater() then settles the call. The two share one Exchange per request: its done
 * flag lets only the first of them report, and its context pointer drops the callbacks once the
 * caller is destroyed. APICallError and BaseResponse are the values those callbacks receive, and
 * APIEndpoint builds the request body.
 */
#include "core/APIManager.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>

#include "core/Reachability.h"
#include "platform/base/AppConfig.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/net/BoundedReply.h"

namespace {

// Key under which setAuthorization stores the bearer value. headerDescription matches it
// case-insensitively when masking.
const QString kAuthorizationHeader = QStringLiteral("authorization");
// A rule of 37 dashes logged before each request, so each call stands apart in the console.
const QString kSeparator = QString(37, QChar('-'));

QString translated(const char* english)
{
    // Looks the text up in the "APICallError" translation context. Qt returns the English text
    // unchanged when no translation is loaded.
    return QCoreApplication::translate("APICallError", english);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString jsonText(const nlohmann::json& value)
{
    // Compact dump with no indentation. Invalid UTF-8 inside strings is replaced instead of
    // throwing, so logging an odd body never raises.
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Reads a JSON number as an int and yields 0 for anything that is not a number or does not fit.
// For example, 42 gives 42, 3.7 gives 3, -3.7 gives -3, 5e9 gives 0, the string "7" gives 0, and
// NaN gives 0.
int integerValue(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        const auto number = value.get<long long>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return 0;
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        // Unsigned values only need the upper bound, so 3000000000 gives 0.
        return number <= unsigned(std::numeric_limits<int>::max()) ? int(number) : 0;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max())
            return int(number);
    }
    return 0;
}

} // namespace

// Fills reason (for the log) and the translated message (for the user) from the status. success
// leaves both empty.
APICallError::APICallError(APICallStatus status)
{
    switch (status) {
    case APICallStatus::success:
        break;
    case APICallStatus::failed:
        reason = QStringLiteral("Generic Error, status code isn't 200.");
        message = translated("Something went wrong please try after some time.");
        break;
    case APICallStatus::forbidden:
        reason = QStringLiteral("HTTP status code 403");
        message = translated("HTTP status code 403");
        break;
    case APICallStatus::serializationFailed:
        reason = QStringLiteral("Could not parse the json");
        message = translated("Could not parse the json");
        break;
    case APICallStatus::offline:
        reason = QStringLiteral("User offline");
        message = translated("Internet connection appears to be offline.");
        break;
    case APICallStatus::timeout:
        reason = QStringLiteral("Slow internet connection");
        message = translated("Slow internet connection");
        break;
    case APICallStatus::unknown:
        reason = QStringLiteral("Unknown error");
        message = translated("Unknown error");
        break;
    }
    // Whatever status was passed, only offline survives here. failed, forbidden, timeout and the
    // rest all read back as unknown, so other failures are told apart by their message.
    callStatus = status == APICallStatus::offline ? APICallStatus::offline : APICallStatus::unknown;
}

// Reads "status" and "detail" only when the body is an object, so an array or scalar body keeps
// status 0 and counts as success. For example, {"status": 3, "detail": "busy"} gives status 3,
// success false and message "busy". {"status": "3"} gives status 0 and success true, because a
// string is not a number.
BaseResponse::BaseResponse(const nlohmann::json& json)
    : data(json)
{
    if (json.is_object()) {
        const auto statusValue = json.find("status");
        if (statusValue != json.end())
            status = integerValue(*statusValue);
        const auto detail = json.find("detail");
        if (detail != json.end() && detail->is_string())
            message = QString::fromStdString(detail->get<std::string>());
    }
    success = status == 0;
}

APIEndpoint APIEndpoint::textToImage(const QString& prompt)
{
    // Unbiased draws from the system's secure source: bounded(n) is uniform
    // over [0, n), then shifted to start at 1.
    QRandomGenerator* random = QRandomGenerator::system();
    // bounded(6) yields 0 to 5, so steps runs from 1 to maxSteps.
    const int steps = int(random->bounded(quint32(maxSteps))) + 1;
    // bounded(2147483647) yields 0 to 2147483646, so seed runs from 1 to maxSeed. The widening to
    // qint64 happens before the +1.
    const qint64 seed = qint64(random->bounded(quint32(maxSeed))) + 1;
    // Tablets get a 1280 by 1280 image and phones 960 wide by 1280 high.
    const int width = Device::current().isTablet() ? tabletImageWidth : phoneImageWidth;

    return textToImageWithParameters(nlohmann::json{
        {"prompt", prompt.trimmed().toStdString()},
        {"height", imageHeight},
        {"width", width},
        {"steps", steps},
        {"seed", seed},
        {"output_format", "png"},
        {"response_format", "url"},
    });
}

APIEndpoint APIEndpoint::textToImageWithParameters(nlohmann::json parameters)
{
    return APIEndpoint(Kind::textToImage, std::move(parameters));
}

QString APIEndpoint::path() const
{
    switch (m_kind) {
    case Kind::textToImage:
        return textToImagePath;
    }
    return textToImagePath;
}

// Per-request state shared through a shared_ptr by the send closure, finish() and failLater(). It
// outlives request() until the answer or the deferred failure arrives.
struct APIManager::Exchange {
    QPointer<QObject> context;
    // Records whether a context was given at all. A null context never counts as gone, while a
    // given one that QPointer has since cleared does.
    bool hadContext = false;
    Success success;
    Failure failure;
    QString method;
    QString address; // as logged: without user information
    // Set by whichever of finish() or failLater() runs first, so the other then does nothing.
    bool done = false;

    bool callerGone() const { return hadContext && !context; }
};

std::optional<BaseResponse> BaseResponse::parse(const QByteArray& body, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<BaseResponse> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked before parsing: the tree would be copied and printed by recursion.
    if (!NetworkLimits::jsonNestingWithin(body))
        return fail(QStringLiteral("The answer nests deeper than %1 levels.").arg(NetworkLimits::jsonDepth));
    // Non-throwing parse with no callback. Malformed input yields a discarded value instead of an
    // exception.
    nlohmann::json parsed = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded())
        return fail(QStringLiteral("The answer could not be read as JSON."));
    return BaseResponse(parsed);
}

APIManager& APIManager::shared()
{
    // Lives as long as the process, like every manager of the app.
    static APIManager* instance = new APIManager();
    return *instance;
}

APIManager::APIManager(QObject* parent)
    : QObject(parent)
{
    // Accept is present from construction; authorization is added only by setAuthorization.
    m_header.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
}

APIManager::~APIManager() = default;

void APIManager::setAuthorization(const QString& token)
{
    // A blank or whitespace-only token is ignored, which keeps any earlier authorization. The
    // stored value uses the token untrimmed.
    if (token.trimmed().isEmpty())
        return;
    m_header.insert(kAuthorizationHeader, QStringLiteral("Bearer ") + token);
}

void APIManager::setReachability(Reachability* reachability)
{
    // Held through a QPointer, so a destroyed injected reachability reads as null and
    // reachability() falls back to the manager's own.
    m_reachability = reachability;
}

void APIManager::setTimeouts(double requestSeconds, double resourceSeconds)
{
    m_requestTimeout = requestSeconds;
    m_resourceTimeout = resourceSeconds;
}

// Prefers the injected object. Otherwise it creates the internet-connection reachability once and
// keeps it for later calls. If the factory gives null, the result stays null, and request() treats
// that as offline.
Reachability* APIManager::reachability()
{
    if (m_reachability)
        return m_reachability;
    if (!m_ownReachability)
        m_ownReachability = Reachability::forInternetConnection();
    return m_ownReachability.get();
}

QString APIManager::headerDescription() const
{
    // The authorization value is the service key: it never reaches the log.
    QStringList entries;
    for (auto it = m_header.cbegin(); it != m_header.cend(); ++it) {
        const bool secret = it.key().compare(kAuthorizationHeader, Qt::CaseInsensitive) == 0;
        // Each entry is quoted, and a key matching authorization shows <hidden>. With a token set,
        // the whole list reads ["Accept": "application/json", "authorization": "<hidden>"].
        entries << quoted(it.key()) + QStringLiteral(": ") + quoted(secret ? QStringLiteral("<hidden>") : it.value());
    }
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void APIManager::failLater(const std::shared_ptr<Exchange>& exchange, const QString& reason, const QString& message)
{
    // The zero-delay timer on this object makes the failure reach the caller only after request()
    // has returned, from the event loop. Qt drops the call if the manager is destroyed first.
    QTimer::singleShot(0, this, [exchange, reason, message] {
        // Reports nothing if finish() already settled the exchange or the caller's context has
        // been destroyed.
        if (exchange->done || exchange->callerGone())
            return;
        exchange->done = true;
        Console::log(QStringLiteral("Error: ") + reason);
        // Starts from the generic failed text, then puts in the given reason and message, so
        // isUnavailableHere() can recognise the message.
        APICallError error(APICallStatus::failed);
        error.reason = reason;
        error.message = message;
        if (exchange->failure)
            exchange->failure(error);
    });
}

void APIManager::request(const APIEndpoint& endpoint, QObject* context, Success success, Failure failure)
{
    Reachability* network = reachability();
    // Offline is decided at once: failure runs inside request(), before any Exchange exists, and
    // nothing is logged or sent.
    if (!network || !network->networkReachable()) {
        if (failure)
            failure(APICallError(APICallStatus::offline));
        return;
    }

    auto exchange = std::make_shared<Exchange>();
    exchange->context = context;
    exchange->hadContext = context != nullptr;
    exchange->success = std::move(success);
    exchange->failure = std::move(failure);
    exchange->method = QString::fromLatin1(endpoint.method());

    const QString base = AppConfig::current().apiBaseUrl.trimmed();
    // A blank base address is reported through failLater, not directly, so only the offline case
    // calls back before request() returns.
    if (base.isEmpty()) {
        failLater(exchange, QStringLiteral("No text-to-image service address is configured."),
                  kServiceNotConfiguredMessage);
        return;
    }
    // TolerantMode accepts common slips in the configured text. The endpoint path is joined to the
    // base by withAppendedPath.
    const QUrl url = NetworkLimits::withAppendedPath(QUrl(base, QUrl::TolerantMode), endpoint.path());
    // The logged form of the address, used in every log line here and in the outcome line of
    // finish().
    exchange->address = NetworkLimits::loggableAddress(url);

    Console::log(kSeparator);
    Console::log(QStringLiteral("path: ") + exchange->address);
    Console::log(QStringLiteral("Method \t : ") + exchange->method);
    Console::log(QStringLiteral("Header \t : ") + headerDescription());
    Console::log(QStringLiteral("Path \t : ") + exchange->address);
    Console::log(QStringLiteral("Parameter \t : ") + jsonText(endpoint.parameters()));

    // Checked after logging, so a rejected address still appears in the log. A URL with no host,
    // or with a scheme other than http or https, fails with kServiceAddressInvalidMessage.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failLater(exchange, QStringLiteral("The service address is not a valid http(s) address."),
                  kServiceAddressInvalidMessage);
        return;
    }

    BoundedRequest request;
    request.url = url;
    request.method = endpoint.method();
    // Every stored header, including the bearer value, is sent as UTF-8. Content-Type is appended
    // separately because it is not kept in m_header.
    for (auto it = m_header.cbegin(); it != m_header.cend(); ++it)
        request.headers.append(qMakePair(it.key().toUtf8(), it.value().toUtf8()));
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Same compact dump, with invalid UTF-8 replaced, as the logged parameters, so the body sent
    // matches the body logged.
    request.body = QByteArray::fromStdString(
        endpoint.parameters().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The request time-out becomes the idle limit. maxAnswerBytes and the resource time-out go to
    // BoundedReply as limits on the whole exchange.
    request.idleSeconds = m_requestTimeout;
    // The closure holds a copy of the exchange's shared_ptr, which keeps it alive until the answer
    // arrives.
    BoundedReply::send(request, {maxAnswerBytes, m_resourceTimeout}, this,
                       [this, exchange](const BoundedAnswer& answer) { finish(answer, exchange); });
}

void APIManager::finish(const BoundedAnswer& answer, const std::shared_ptr<Exchange>& exchange)
{
    // Guards against a second answer for the same exchange, so success and failure each run at
    // most once.
    if (exchange->done)
        return;
    exchange->done = true;

    QString errorText = answer.error;
    // A passed deadline replaces whatever transport text came with it, giving the same wording in
    // the log and the error.
    if (answer.outcome == BoundedAnswer::Outcome::deadlinePassed)
        errorText = QStringLiteral("The request timed out.");

    QString outcome = exchange->method + QLatin1Char(' ') + exchange->address + QStringLiteral(" -> ");
    // The outcome line reads, for example, "POST <address> -> HTTP 200, 512 bytes" or "POST
    // <address> -> failure: The request timed out."
    if (answer.answered())
        outcome += QStringLiteral("HTTP %1, %2 bytes").arg(answer.httpStatus).arg(answer.body.size());
    else
        outcome += QStringLiteral("failure: ") + errorText;
    Console::log(QStringLiteral("Response \t : ") + outcome);

    std::optional<BaseResponse> response;
    // Only a body that arrived is parsed. The HTTP status is not examined, so a 500 with a JSON
    // body still goes to success.
    if (answer.answered())
        response = BaseResponse::parse(answer.body, &errorText);

    // Both a missing answer and an unreadable body land here. parse has already replaced errorText
    // with its reason.
    if (!response) {
        Console::log(QStringLiteral("Error: ") + errorText);
        APICallError error(APICallStatus::failed);
        // Only an unavailable transport gets a specific user message. Every other failure keeps
        // the generic text from APICallStatus::failed.
        if (answer.outcome == BoundedAnswer::Outcome::transportUnavailable) {
            // Trying again later would not help: the user is told why.
            error.reason = errorText;
            error.message = kTransportUnavailableMessage;
        }
        // The exchange is already marked done, so a destroyed caller simply receives nothing.
        if (!exchange->callerGone() && exchange->failure)
            exchange->failure(error);
        return;
    }

    if (!exchange->callerGone() && exchange->success)
        exchange->success(*response);
    // Logged after the success callback returns. The constructor always sets data, so the null
    // fallback is not taken here.
    Console::log(QStringLiteral("Response \t : ") + jsonText(response->data.value_or(nlohmann::json())));
}
