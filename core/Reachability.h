#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/net/NetworkFlags.h"

class NotificationCenter;
class RepeatingTimer;

// Failures of reachability set-up. Creation failures give no instance
// instead; on this platform monitoring cannot fail, so the last two are never
// returned in practice.
enum class ReachabilityError {
    FailedToCreateWithAddress,
    FailedToCreateWithHostname,
    UnableToSetCallback,
    UnableToSetDispatchQueue,
};

// Whether the device can reach the internet, from the reachability flags of
// a target. The HTTP client asks networkReachable() before every request;
// monitoring (closures plus the change notification) is available but the
// app itself never starts it.
class Reachability : public QObject {
    Q_OBJECT
public:
    enum class NetworkStatus { notReachable, reachableViaWiFi, reachableViaWWAN };
    static QString text(NetworkStatus status);

    static inline const QString changedNotification = QStringLiteral("ReachabilityChangedNotification");

    // Without a source every test answers "not reachable".
    explicit Reachability(std::shared_ptr<NetworkFlagsSource> source, QObject* parent = nullptr);
    ~Reachability() override;

    // General internet reachability (the zero address): the form the app uses.
    static std::unique_ptr<Reachability> forInternetConnection();
    // Reachability of a named host; none for an empty name. This platform
    // decides by the machine's routes, as for the general form.
    static std::unique_ptr<Reachability> forHostName(const QString& hostName);

    std::function<void(Reachability&)> whenReachable;
    std::function<void(Reachability&)> whenUnreachable;
    bool reachableOnWWAN = true;
    NotificationCenter* notificationCenter;
    bool isRunningOnDevice = true;

    bool networkReachable() const;
    bool reachableOverWiFi() const;
    bool reachableOverCellular() const;
    NetworkStatus networkStatus() const;
    QString statusText() const;
    QString flagsText() const;

    // Starts watching: the current state is reported once on the next turn of
    // the main queue, then every change found by polling the flags each
    // second. Does nothing without a source or while already running.
    std::optional<ReachabilityError> beginMonitoring();
    void endMonitoring();
    // Reports the current flags when they differ from the last report.
    void flagsChanged();

    bool notifierRunning() const { return m_notifierRunning; }
    std::optional<NetworkFlags> previousFlags() const { return m_previousFlags; }

    static constexpr double pollIntervalSeconds = 1.0;

private:
    std::optional<NetworkFlags> readFlags() const;
    bool isReachable(std::optional<NetworkFlags> flags) const;
    bool isReachableOverWiFi(std::optional<NetworkFlags> flags) const;

    std::shared_ptr<NetworkFlagsSource> m_source;
    std::optional<NetworkFlags> m_previousFlags;
    bool m_notifierRunning = false;
    RepeatingTimer* m_pollTimer = nullptr;
};
