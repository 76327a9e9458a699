#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/net/NetworkLimits.h"

class Reachability;
struct BoundedAnswer;

enum class APICallStatus { success, failed, forbidden, serializationFailed, offline, timeout, unknown };

// The failure value of a request. Made from a status; only `offline` keeps
// its own callStatus, every other failure reads `unknown`.
class APICallError {
public:
    explicit APICallError(APICallStatus status);

    bool critical = false;
    QString reason;  // for the log
    QString message; // for the user
    APICallStatus callStatus = APICallStatus::unknown;
};

// A JSON answer, whatever its HTTP status. success is true exactly when
// "status" is 0 or absent; message is the text of "detail" ("" when absent).
class BaseResponse {
public:
    explicit BaseResponse(const nlohmann::json& data);

    // The response an answer body makes, or nothing (and why) when the body is
    // not JSON or nests deeper than NetworkLimits::jsonDepth. Needs no network.
    static std::optional<BaseResponse> parse(const QByteArray& body, QString* error = nullptr);

    int status = 0;
    bool success = true;
    QString message;
    std::optional<nlohmann::json> data;
};

// One request of the service. The only kind in use is the text-to-image
// generation: POST of a JSON body to the service's generation path.
class APIEndpoint {
public:
    enum class Kind { textToImage };

    static inline const QString textToImagePath = QStringLiteral("/v1/flux-schnell/text-to-image/");

    // The generation request for a prompt: the trimmed prompt, the image size
    // for this device kind and fresh random "steps" and "seed".
    static APIEndpoint textToImage(const QString& prompt);
    // The generation request with a body of the caller's making.
    static APIEndpoint textToImageWithParameters(nlohmann::json parameters);

    Kind kind() const { return m_kind; }
    QString path() const;
    QByteArray method() const { return QByteArrayLiteral("POST"); }
    const nlohmann::json& parameters() const { return m_parameters; }

    // Body values of the generation request.
    static constexpr int imageHeight = 1280;
    static constexpr int tabletImageWidth = 1280;
    static constexpr int phoneImageWidth = 960;
    static constexpr int maxSteps = 6;
    static constexpr qint64 maxSeed = 2147483647;

private:
    APIEndpoint(Kind kind, nlohmann::json parameters)
        : m_kind(kind)
        , m_parameters(std::move(parameters))
    {
    }

    Kind m_kind;
    nlohmann::json m_parameters;
};

// The app's HTTP client for the text-to-image service.
//
// request() asks reachability first: offline fails at once, before it
// returns, with nothing sent or logged. Every other outcome arrives later on
// the main thread, exactly once: success for any answer whose body is JSON
// (the HTTP status is not examined), failure for a transport error, a
// time-out, an answer that is not JSON, nests too deeply or is larger than
// maxAnswerBytes, a missing or unusable service address (with
// kServiceNotConfiguredMessage for the user), or a copy of the app without its
// transfer module (with kTransportUnavailableMessage for the user). Redirects
// are followed within the service's origin only, so the key never travels to
// another host; the request takes the proxy the app's other requests take.
// The closures are bound to `context`: once it is destroyed they are dropped (pass an object that lives as long as the
// work must, and guard anything shorter-lived with a QPointer).
class APIManager : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(const BaseResponse&)>;
    using Failure = std::function<void(const APICallError&)>;

    static constexpr double defaultTimeoutSeconds = NetworkLimits::deadlineSeconds;
    static constexpr qint64 maxAnswerBytes = NetworkLimits::textToImageAnswerBytes;

    // What the user is told when a request cannot be sent for want of the
    // app's transfer module (see platform/net/TransferModule.h).
    static inline const QString kTransportUnavailableMessage = QStringLiteral(
        "Image generation is not available in this copy of the app: its connection module is missing or belongs to "
        "another version.");

    // What the user is told when this copy of the app has no usable address
    // of the text-to-image service ([api] base_url, VELUMO_API_BASE_URL):
    // waiting would not help, so the generic "try after some time" would mislead.
    static inline const QString kServiceNotConfiguredMessage = QStringLiteral(
        "Image generation is not available in this copy of the app: no image service address is set ([api] base_url "
        "in velumo.conf, or VELUMO_API_BASE_URL).");
    // The same when an address is set but is no web address: the user is
    // pointed at the setting that is wrong, not told it is missing.
    static inline const QString kServiceAddressInvalidMessage = QStringLiteral(
        "Image generation is not available in this copy of the app: its image service address is not an http or "
        "https address ([api] base_url in velumo.conf, or VELUMO_API_BASE_URL).");
    // Whether a failure says this copy of the app cannot generate at all (no
    // usable service address, no transfer module): trying again cannot help.
    static bool isUnavailableHere(const APICallError& error)
    {
        return error.message == kServiceNotConfiguredMessage || error.message == kServiceAddressInvalidMessage
            || error.message == kTransportUnavailableMessage;
    }

    static APIManager& shared();

    explicit APIManager(QObject* parent = nullptr);
    ~APIManager() override;

    // The headers sent with every request: "Accept" and, once set, "authorization".
    const QMap<QString, QString>& header() const { return m_header; }

    // Installs "Bearer <token>" (untrimmed) as "authorization"; a blank token
    // leaves the headers as they are.
    void setAuthorization(const QString& token);

    void request(const APIEndpoint& endpoint, QObject* context, Success success, Failure failure);

    // The reachability asked before each request (the app delegate's); without
    // one, the manager keeps its own for general internet reachability.
    void setReachability(Reachability* reachability);

    // Idle time-out of a request and limit on the whole exchange (60 s each).
    void setTimeouts(double requestSeconds, double resourceSeconds);

private:
    struct Exchange;
    void finish(const BoundedAnswer& answer, const std::shared_ptr<Exchange>& exchange);
    void failLater(const std::shared_ptr<Exchange>& exchange, const QString& reason, const QString& message);
    Reachability* reachability();
    QString headerDescription() const;

    QMap<QString, QString> m_header;
    QPointer<Reachability> m_reachability;
    std::unique_ptr<Reachability> m_ownReachability;
    double m_requestTimeout = defaultTimeoutSeconds;
    double m_resourceTimeout = defaultTimeoutSeconds;
};
