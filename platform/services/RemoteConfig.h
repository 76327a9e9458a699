#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "platform/net/NetworkLimits.h"

struct AppConfig;
class QNetworkAccessManager;

struct RemoteConfigSettings {
    // A fetch within this many seconds of the last successful one reuses its
    // values instead of asking the service again.
    double minimumFetchInterval = 43200;
    // Bounds the whole fetch (and any silence within it), however slowly the answer comes.
    double fetchTimeout = NetworkLimits::deadlineSeconds;
};

enum class RemoteConfigSource { Static, Default, Remote };

enum class RemoteConfigFetchAndActivateStatus { successFetchedFromRemote, successUsingPreFetchedData, error };

// The value of one key: the activated remote value, else the default, else
// an empty static value.
class RemoteConfigValue {
public:
    RemoteConfigValue() = default;
    RemoteConfigValue(QVariant value, RemoteConfigSource source)
        : m_value(std::move(value))
        , m_source(source)
    {
    }

    // Text "1", "true", "t", "yes", "y", "on" (any case), a true flag or a
    // non-zero number are true; everything else, and a missing value, false.
    bool boolValue() const;
    QString stringValue() const;
    RemoteConfigSource source() const { return m_source; }

private:
    QVariant m_value;
    RemoteConfigSource m_source = RemoteConfigSource::Static;
};

// The remote configuration client: defaults, fetch-and-activate, typed reads.
// The activated values (and the time of the last fetch) are kept in a state
// file, so a launch starts from what the previous one activated until its own
// fetch completes. Transport lives in the subclasses.
class RemoteConfig : public QObject {
    Q_OBJECT
public:
    using FetchAndActivateCompletion =
        std::function<void(RemoteConfigFetchAndActivateStatus status, const std::optional<QString>& error)>;

    // stateFile: where activated values persist; empty keeps them in memory only.
    explicit RemoteConfig(QString stateFile = {}, QObject* parent = nullptr);
    ~RemoteConfig() override;

    // The process's client, made on first use from the settings in force.
    static std::shared_ptr<RemoteConfig> shared();
    // Start-up and tests: install another client (nullptr: make it anew on next use).
    static void setShared(std::shared_ptr<RemoteConfig> client);
    // The REST client for the configured address (an unconfigured one fails
    // every fetch quietly), keeping its state in the app's data folder.
    static std::shared_ptr<RemoteConfig> create(const AppConfig& config);

    void setConfigSettings(const RemoteConfigSettings& settings) { m_settings = settings; }
    const RemoteConfigSettings& configSettings() const { return m_settings; }

    void setDefaults(const QVariantMap& defaults) { m_defaults = defaults; }
    // Defaults from the bundled property list ":/<name>.plist" (a dictionary).
    // False, and the defaults unchanged, when it is missing or unreadable.
    [[nodiscard]] bool setDefaultsFromPlist(const QString& name);
    const QVariantMap& defaults() const { return m_defaults; }

    // Fetches (unless the last fetch is recent enough), then makes the fetched
    // values the active ones. The completion runs once, on the main thread. A
    // failure leaves the active values as they were.
    void fetchAndActivate(FetchAndActivateCompletion completion = {});

    RemoteConfigValue configValue(const QString& key) const;
    RemoteConfigValue operator[](const QString& key) const { return configValue(key); }

    QDateTime lastFetchTime() const { return m_lastFetchTime; }
    const QVariantMap& activeValues() const { return m_active; }

protected:
    // The service's current values by key (texts), or an error text.
    using FetchCompletion = std::function<void(const std::optional<QVariantMap>& values, const QString& error)>;
    virtual void fetchFromService(double timeoutSeconds, FetchCompletion completion) = 0;

private:
    void loadState();
    void saveState() const;

    QString m_stateFile;
    RemoteConfigSettings m_settings;
    QVariantMap m_defaults;
    QVariantMap m_active;
    QDateTime m_lastFetchTime;
};

// Reads the values with one GET of the configured address. The answer is a
// JSON object whose "entries" object maps each key to its value, e.g.
//   {"entries": {"enableGoogleAds": "true", "showNewReviewScreen": "false"}}
// (values are texts; JSON flags and numbers are taken as their text). An
// answer without "entries" means the service holds no values. Any other
// status than 2xx, an answer that is not such an object, one larger than
// NetworkLimits::remoteConfigAnswerBytes or a redirect to another origin is
// an error, and an error leaves the active values as they were.
class RemoteConfigRest : public RemoteConfig {
    Q_OBJECT
public:
    explicit RemoteConfigRest(QUrl endpoint, QString stateFile = {}, QObject* parent = nullptr);

    const QUrl& endpoint() const { return m_endpoint; }

    // The values of an answer body; nothing (and why) when it is unreadable.
    // Needs no network.
    static std::optional<QVariantMap> decodeEntries(const QByteArray& body, QString* error = nullptr);

protected:
    void fetchFromService(double timeoutSeconds, FetchCompletion completion) override;

private:
    QUrl m_endpoint;
    QNetworkAccessManager* m_network = nullptr;
};

// A scripted client for tests: each fetch answers with the values or the
// error set for it, on the next turn of the main queue.
class RemoteConfigDouble : public RemoteConfig {
    Q_OBJECT
public:
    using RemoteConfig::RemoteConfig;

    void setRemoteValues(const QVariantMap& values);
    void setFetchError(const QString& error);
    int fetchCount() const { return m_fetchCount; }

protected:
    void fetchFromService(double timeoutSeconds, FetchCompletion completion) override;

private:
    std::optional<QVariantMap> m_values = QVariantMap();
    QString m_error;
    int m_fetchCount = 0;
};
