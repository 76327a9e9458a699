#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/services/RemoteConfig.h"

// Owns the remote configuration client and answers the app's two remote
// switches. Start-up fetches and activates once per launch; readers ask for a
// flag whenever they need it.
class FIRRemoteManagement : public QObject {
    Q_OBJECT
public:
    static inline const QString enableGoogleAdsKey = QStringLiteral("enableGoogleAds");
    static inline const QString showNewReviewScreenKey = QStringLiteral("showNewReviewScreen");
    // The bundled property list with the flags' default values.
    static inline const QString defaultsResourceName = QStringLiteral("RemoteConfigDefaults");
    // Every launch fetches anew.
    static constexpr double minimumFetchInterval = 0;

    // Made on first use over the process's remote configuration client.
    static FIRRemoteManagement& shared();

    // Applies the fetch interval and the bundled defaults to the client.
    // Without a client every flag reads as off.
    explicit FIRRemoteManagement(std::shared_ptr<RemoteConfig> client, QObject* parent = nullptr);

    std::shared_ptr<RemoteConfig> remoteConfig;

    // Asks the client to fetch and activate; done (optional) runs when it has
    // finished, whatever the outcome.
    void fetchAndActivate(std::function<void()> done = {});

    // The flag's boolean value: the default until a fetch has been activated,
    // the activated value afterwards; false without a client.
    bool boolValue(const QString& key) const;
    bool enableGoogleAds() const { return boolValue(enableGoogleAdsKey); }
    bool showNewReviewScreen() const { return boolValue(showNewReviewScreenKey); }
};
