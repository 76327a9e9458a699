/*
 * Builds the process's settings from an INI file and then from the environment, and keeps one copy
 * for the whole process. fromFileAndEnvironment fills each field through the kEntries table: the
 * file value comes first and an environment variable overrides it. The two key variables are first
 * moved into a mutex-guarded map and unset, so later reads take them from that map. current, load
 * and setCurrent all share one static, which is built from the default file on first use.
 */
#include "platform/base/AppConfig.h"

#include <QFile>
#include <QSettings>
#include <map>
#include <mutex>

#include "platform/base/AppPaths.h"

namespace {
AppConfig& currentConfig()
{
    // Built on the first call; load and setCurrent assign into it, so references returned by
    // current() stay valid and see the new values.
    static AppConfig config = AppConfig::fromFileAndEnvironment({});
    return config;
}

struct Entry {
    // A pointer to member, so one loop can fill any field as config.*e.field.
    QString AppConfig::*field;
    const char* settingsKey;
    const char* environment;
};

// The keys taken out of the environment, by variable name.
std::map<QByteArray, QString>& takenKeys()
{
    // Keeps each key after its variable is unset, so a later fromFileAndEnvironment still finds
    // it.
    static std::map<QByteArray, QString> keys;
    return keys;
}
std::mutex& takenKeysMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isKeyVariable(const char* name)
{
    return qstrcmp(name, "VELUMO_API_KEY") == 0 || qstrcmp(name, "VELUMO_CLOUD_API_KEY") == 0;
}

bool isTrue(const QString& text)
{
    const QString value = text.trimmed().toLower();
    // Anything else, including empty text, is false; for example " Yes " becomes "yes" and is
    // true.
    return value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("yes");
}

const Entry kEntries[] = {
    {&AppConfig::apiBaseUrl, "api/base_url", "VELUMO_API_BASE_URL"},
    {&AppConfig::apiKey, "api/key", "VELUMO_API_KEY"},
    {&AppConfig::appOpenAdUnitId, "ads/app_open_id", "VELUMO_AD_APP_OPEN_ID"},
    {&AppConfig::interstitialAdUnitId, "ads/interstitial_id", "VELUMO_AD_INTERSTITIAL_ID"},
    {&AppConfig::rewardedAdUnitId, "ads/rewarded_id", "VELUMO_AD_REWARDED_ID"},
    {&AppConfig::storeAppId, "store/app_id", "VELUMO_STORE_ID"},
    {&AppConfig::storeShareUrl, "store/share_url", "VELUMO_STORE_SHARE_URL"},
    {&AppConfig::storeWriteReviewUrl, "store/review_url", "VELUMO_STORE_REVIEW_URL"},
    {&AppConfig::supportUrl, "pages/support", "VELUMO_SUPPORT_URL"},
    {&AppConfig::privacyPolicyUrl, "pages/privacy", "VELUMO_PRIVACY_URL"},
    {&AppConfig::termsUrl, "pages/terms", "VELUMO_TERMS_URL"},
    {&AppConfig::cloudProjectId, "cloud/project_id", "VELUMO_CLOUD_PROJECT_ID"},
    {&AppConfig::cloudApiKey, "cloud/api_key", "VELUMO_CLOUD_API_KEY"},
    {&AppConfig::cloudBaseUrl, "cloud/base_url", "VELUMO_CLOUD_BASE_URL"},
    {&AppConfig::remoteConfigUrl, "cloud/remote_config_url", "VELUMO_REMOTE_CONFIG_URL"},
};
} // namespace

QString AppConfig::defaultSettingsFile()
{
    return AppPaths::configDir() + "/velumo.conf";
}

AppConfig AppConfig::fromFileAndEnvironment(const QString& settingsFile)
{
    AppConfig config;
    const QString path = settingsFile.isEmpty() ? defaultSettingsFile() : settingsFile;
    if (QFile::exists(path)) {
        QSettings settings(path, QSettings::IniFormat);
        for (const Entry& e : kEntries)
            config.*e.field = settings.value(e.settingsKey).toString().trimmed();
        config.storeAllowsHttp = isTrue(settings.value("store/allow_http").toString());
    }
    takeKeysFromEnvironment();
    std::lock_guard lock(takenKeysMutex());
    for (const Entry& e : kEntries) {
        // The key variables are already unset by now, so their values come from the map; if no key
        // was taken, the file's value stays.
        if (isKeyVariable(e.environment)) {
            const auto taken = takenKeys().find(e.environment);
            if (taken != takenKeys().end())
                config.*e.field = taken->second;
        } else if (qEnvironmentVariableIsSet(e.environment)) {
            config.*e.field = qEnvironmentVariable(e.environment).trimmed();
        }
    }
    if (qEnvironmentVariableIsSet("VELUMO_STORE_ALLOW_HTTP"))
        config.storeAllowsHttp = isTrue(qEnvironmentVariable("VELUMO_STORE_ALLOW_HTTP"));
    // The store links may carry the store identifier as "{id}".
    config.storeShareUrl.replace("{id}", config.storeAppId);
    config.storeWriteReviewUrl.replace("{id}", config.storeAppId);
    return config;
}

void AppConfig::takeKeysFromEnvironment()
{
    std::lock_guard lock(takenKeysMutex());
    for (const Entry& e : kEntries) {
        if (!isKeyVariable(e.environment) || !qEnvironmentVariableIsSet(e.environment))
            continue;
        takenKeys()[e.environment] = qEnvironmentVariable(e.environment).trimmed();
        // A second call finds the variable unset and keeps the value taken earlier.
        qunsetenv(e.environment);
    }
}

std::optional<QUrl> AppConfig::storeReviewAddress() const
{
    const QUrl url(storeWriteReviewUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("https") || (storeAllowsHttp && scheme == QLatin1String("http"));
    // An http link is refused unless storeAllowsHttp, and a link with no host is refused whatever
    // its scheme.
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return url;
}

const AppConfig& AppConfig::current()
{
    return currentConfig();
}

void AppConfig::load(const QString& settingsFile)
{
    currentConfig() = fromFileAndEnvironment(settingsFile);
}

void AppConfig::setCurrent(const AppConfig& config)
{
    currentConfig() = config;
}
