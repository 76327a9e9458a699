#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Build settings: service addresses and keys, advert unit identifiers, the
// store identifier and page addresses. Read from the settings file (INI;
// "--config FILE", or velumo.conf in the settings folder) and overridden by
// environment variables. Nothing secret is built in; a missing value leaves
// its feature failing with its own message.
//
// The two service keys never reach another process: they are taken out of
// the environment as they are read (see takeKeysFromEnvironment), so the
// browser engine's processes and the system's address opener do not inherit
// them.
struct AppConfig {
    // Text-to-image service: VELUMO_API_BASE_URL, VELUMO_API_KEY ([api] base_url, key)
    QString apiBaseUrl;
    QString apiKey;

    // Adverts: VELUMO_AD_APP_OPEN_ID, VELUMO_AD_INTERSTITIAL_ID, VELUMO_AD_REWARDED_ID
    // ([ads] app_open_id, interstitial_id, rewarded_id)
    QString appOpenAdUnitId;
    QString interstitialAdUnitId;
    QString rewardedAdUnitId;

    // Store: VELUMO_STORE_ID ([store] app_id) and the share and write-review
    // links (VELUMO_STORE_SHARE_URL, VELUMO_STORE_REVIEW_URL; [store]
    // share_url, review_url), in which "{id}" stands for the identifier.
    QString storeAppId;
    QString storeShareUrl;
    QString storeWriteReviewUrl;
    // The write-review link opens only as an https address, or as http when
    // VELUMO_STORE_ALLOW_HTTP ([store] allow_http) is "true" or "1".
    bool storeAllowsHttp = false;
    // The write-review link when it may be opened, else none.
    std::optional<QUrl> storeReviewAddress() const;

    // Web pages: VELUMO_SUPPORT_URL, VELUMO_PRIVACY_URL, VELUMO_TERMS_URL
    // ([pages] support, privacy, terms)
    QString supportUrl;
    QString privacyPolicyUrl;
    QString termsUrl;

    // Cloud document database and remote configuration:
    // VELUMO_CLOUD_PROJECT_ID, VELUMO_CLOUD_API_KEY, VELUMO_CLOUD_BASE_URL,
    // VELUMO_REMOTE_CONFIG_URL ([cloud] project_id, api_key, base_url, remote_config_url)
    QString cloudProjectId;
    QString cloudApiKey;
    QString cloudBaseUrl;
    QString remoteConfigUrl;

    // Start-up, before any thread or child process exists: moves the service
    // keys that are set in the environment (VELUMO_API_KEY,
    // VELUMO_CLOUD_API_KEY) into this process's memory and removes them from
    // the environment. Reading the settings does this too.
    static void takeKeysFromEnvironment();

    // The settings in force for this process.
    static const AppConfig& current();
    // Start-up: read the file (empty path = default location) and the environment.
    static void load(const QString& settingsFile = {});
    // Tests: replace the settings outright.
    static void setCurrent(const AppConfig& config);

    static AppConfig fromFileAndEnvironment(const QString& settingsFile);
    static QString defaultSettingsFile();
};
