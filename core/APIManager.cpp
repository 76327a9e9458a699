#include "core/APIManager.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>

#include "core/Reachability.h"
#include "platform/AppConfig.h"
#include "platform/Console.h"
#include "platform/Device.h"
#include "platform/MainQueue.h"

namespace {

const QString kAuthorizationHeader = QStringLiteral("authorization");
const QString kSeparator = QString(37, QChar('-'));

QString translated(const char* english)
{
    return QCoreApplication::translate("APICallError", english);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString jsonText(const nlohmann::json& value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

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

// Transport-level failures: nothing usable came back from the server.
// Content and server errors (4xx, 5xx) still carry an answer to read.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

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
    callStatus = status == APICallStatus::offline ? APICallStatus::offline : APICallStatus::unknown;
}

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
    const int steps = int(random->bounded(quint32(maxSteps))) + 1;
    const qint64 seed = qint64(random->bounded(quint32(maxSeed))) + 1;
    const int width = Device::current().isTablet() ? tabletImageWidth : phoneImageWidth;

    return textToImageWithParameters(nlohmann::json {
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

struct APIManager::Exchange {
    QPointer<QObject> context;
    bool hadContext = false;
    Success success;
    Failure failure;
    QString method;
    QString address;
    bool done = false;
    bool tooLarge = false;
    bool timedOut = false;

    bool callerGone() const { return hadContext && !context; }
};

APIManager& APIManager::shared()
{
    // Lives as long as the process, like every manager of the app.
    static APIManager* instance = new APIManager();
    return *instance;
}

APIManager::APIManager(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    m_header.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
}

APIManager::~APIManager() = default;

void APIManager::setAuthorization(const QString& token)
{
    if (token.trimmed().isEmpty())
        return;
    m_header.insert(kAuthorizationHeader, QStringLiteral("Bearer ") + token);
}

void APIManager::setReachability(Reachability* reachability)
{
    m_reachability = reachability;
}

void APIManager::setTimeouts(double requestSeconds, double resourceSeconds)
{
    m_requestTimeout = requestSeconds;
    m_resourceTimeout = resourceSeconds;
}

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
        entries << quoted(it.key()) + QStringLiteral(": ") + quoted(secret ? QStringLiteral("<hidden>") : it.value());
    }
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void APIManager::failLater(const std::shared_ptr<Exchange>& exchange, const QString& reason)
{
    QTimer::singleShot(0, this, [exchange, reason] {
        if (exchange->done || exchange->callerGone())
            return;
        exchange->done = true;
        Console::log(QStringLiteral("Error: ") + reason);
        APICallError error(APICallStatus::failed);
        error.reason = reason;
        if (exchange->failure)
            exchange->failure(error);
    });
}

void APIManager::request(const APIEndpoint& endpoint, QObject* context, Success success, Failure failure)
{
    Reachability* network = reachability();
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

    QString base = AppConfig::current().apiBaseUrl.trimmed();
    if (base.isEmpty()) {
        failLater(exchange, QStringLiteral("No text-to-image service address is configured."));
        return;
    }
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url = QUrl(base + endpoint.path(), QUrl::TolerantMode);
    exchange->address = url.toString(QUrl::FullyEncoded);

    Console::log(kSeparator);
    Console::log(QStringLiteral("path: ") + exchange->address);
    Console::log(QStringLiteral("Method \t : ") + exchange->method);
    Console::log(QStringLiteral("Header \t : ") + headerDescription());
    Console::log(QStringLiteral("Path \t : ") + exchange->address);
    Console::log(QStringLiteral("Parameter \t : ") + jsonText(endpoint.parameters()));

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failLater(exchange, QStringLiteral("The service address is not a valid http(s) address."));
        return;
    }

    QNetworkRequest request(url);
    for (auto it = m_header.cbegin(); it != m_header.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(int(std::llround(m_requestTimeout * 1000.0)));

    const QByteArray body = QByteArray::fromStdString(
        endpoint.parameters().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    QNetworkReply* reply = m_network->sendCustomRequest(request, endpoint.method(), body);

    // An answer beyond the bound is refused as it arrives, before it fills memory.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, exchange] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxAnswerBytes) {
            exchange->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, exchange](qint64 received, qint64) {
        if (received > maxAnswerBytes && !exchange->tooLarge) {
            exchange->tooLarge = true;
            reply->abort();
        }
    });
    MainQueue::asyncAfter(m_resourceTimeout, reply, [reply, exchange] {
        if (reply->isFinished())
            return;
        exchange->timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, exchange] { finish(reply, exchange); });
}

void APIManager::finish(QNetworkReply* reply, const std::shared_ptr<Exchange>& exchange)
{
    reply->deleteLater();
    if (exchange->done)
        return;
    exchange->done = true;

    const QVariant statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError networkError = reply->error();

    QString errorText;
    QByteArray body;
    if (exchange->tooLarge) {
        errorText = QStringLiteral("The answer is larger than %1 bytes.").arg(maxAnswerBytes);
    } else if (exchange->timedOut) {
        errorText = QStringLiteral("The request timed out.");
    } else if (isTransportError(networkError) || !statusCode.isValid()) {
        errorText = reply->errorString();
        if (networkError == QNetworkReply::OperationCanceledError)
            errorText = QStringLiteral("The request timed out.");
    } else {
        body = reply->readAll();
    }

    QString outcome = exchange->method + QLatin1Char(' ') + exchange->address + QStringLiteral(" -> ");
    if (errorText.isEmpty())
        outcome += QStringLiteral("HTTP %1, %2 bytes").arg(statusCode.toInt()).arg(body.size());
    else
        outcome += QStringLiteral("failure: ") + errorText;
    Console::log(QStringLiteral("Response \t : ") + outcome);

    std::optional<nlohmann::json> json;
    if (errorText.isEmpty()) {
        nlohmann::json parsed = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (parsed.is_discarded())
            errorText = QStringLiteral("The answer could not be read as JSON.");
        else
            json = std::move(parsed);
    }

    if (!json) {
        Console::log(QStringLiteral("Error: ") + errorText);
        if (!exchange->callerGone() && exchange->failure)
            exchange->failure(APICallError(APICallStatus::failed));
        return;
    }

    if (!exchange->callerGone() && exchange->success)
        exchange->success(BaseResponse(*json));
    Console::log(QStringLiteral("Response \t : ") + jsonText(*json));
}
