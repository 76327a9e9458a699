#include "core/FIRRemoteManagement.h"

FIRRemoteManagement& FIRRemoteManagement::shared()
{
    // Lives as long as the process, like the client it holds.
    static auto* instance = new FIRRemoteManagement(RemoteConfig::shared());
    return *instance;
}

FIRRemoteManagement::FIRRemoteManagement(std::shared_ptr<RemoteConfig> client, QObject* parent)
    : QObject(parent)
    , remoteConfig(std::move(client))
{
    if (!remoteConfig)
        return;
    RemoteConfigSettings settings;
    settings.minimumFetchInterval = minimumFetchInterval;
    remoteConfig->setConfigSettings(settings);
    // Without its defaults file every flag reads as off, and the store says why.
    (void)remoteConfig->setDefaultsFromPlist(defaultsResourceName);
}

void FIRRemoteManagement::fetchAndActivate(std::function<void()> done)
{
    if (!remoteConfig) {
        if (done)
            done();
        return;
    }
    remoteConfig->fetchAndActivate(
        [done = std::move(done)](RemoteConfigFetchAndActivateStatus, const std::optional<QString>&) {
            if (done)
                done();
        });
}

bool FIRRemoteManagement::boolValue(const QString& key) const
{
    return remoteConfig && (*remoteConfig)[key].boolValue();
}
