/*
 * Answers whether the network is reachable by testing the bits of a flag set read from the shared
 * NetworkFlagsSource; without a source every read is empty and each test says not reachable. The
 * single queries read the flags afresh each time, while networkStatus, flagsText and flagsChanged
 * read once and decide from that one value. Monitoring polls through a timer owned by the object
 * and hands each change to flagsChanged, which runs a closure, posts changedNotification and
 * records the flags.
 */
#include "core/Reachability.h"

#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"

namespace {

// An empty optional counts as no flag set, so callers can pass readFlags() straight through.
bool has(std::optional<NetworkFlags> flags, NetworkFlags flag)
{
    return flags && (*flags & flag);
}

} // namespace

QString Reachability::text(NetworkStatus status)
{
    switch (status) {
    case NetworkStatus::notReachable:
        return QStringLiteral("No Connection");
    case NetworkStatus::reachableViaWiFi:
        return QStringLiteral("WiFi");
    case NetworkStatus::reachableViaWWAN:
        return QStringLiteral("Cellular");
    }
    // Reached only by a value outside the three listed cases, which falls back to the
    // no-connection text.
    return QStringLiteral("No Connection");
}

Reachability::Reachability(std::shared_ptr<NetworkFlagsSource> source, QObject* parent)
    : QObject(parent)
    , notificationCenter(&NotificationCenter::defaultCenter())
    , m_source(std::move(source))
{
}

Reachability::~Reachability()
{
    endMonitoring();
}

std::unique_ptr<Reachability> Reachability::forInternetConnection()
{
    return std::make_unique<Reachability>(std::make_shared<SystemNetworkFlagsSource>());
}

std::unique_ptr<Reachability> Reachability::forHostName(const QString& hostName)
{
    // Any other name gets the same system source as forInternetConnection, so the name itself does
    // not change the answer.
    if (hostName.trimmed().isEmpty())
        return nullptr;
    return std::make_unique<Reachability>(std::make_shared<SystemNetworkFlagsSource>());
}

std::optional<NetworkFlags> Reachability::readFlags() const
{
    if (!m_source)
        return std::nullopt;
    return m_source->currentFlags();
}

bool Reachability::isReachable(std::optional<NetworkFlags> flags) const
{
    if (!flags || !has(flags, NetworkFlag::reachable))
        return false;
    // A connection that is both transient and still required counts as not reachable, even with
    // the reachable bit set.
    if (has(flags, NetworkFlag::transientConnection) && has(flags, NetworkFlag::connectionRequired))
        return false;
    // On a device a cellular route is refused when reachableOnWWAN is false; off a device the WWAN
    // bit is not consulted here.
    if (isRunningOnDevice && has(flags, NetworkFlag::isWWAN) && !reachableOnWWAN)
        return false;
    return true;
}

bool Reachability::isReachableOverWiFi(std::optional<NetworkFlags> flags) const
{
    if (!has(flags, NetworkFlag::reachable))
        return false;
    // Off a device every reachable route counts as WiFi, whatever the WWAN bit says.
    if (!isRunningOnDevice)
        return true;
    return !has(flags, NetworkFlag::isWWAN);
}

bool Reachability::networkReachable() const
{
    return isReachable(readFlags());
}

bool Reachability::reachableOverWiFi() const
{
    return isReachableOverWiFi(readFlags());
}

bool Reachability::reachableOverCellular() const
{
    if (!isRunningOnDevice)
        return false;
    const std::optional<NetworkFlags> flags = readFlags();
    return has(flags, NetworkFlag::reachable) && has(flags, NetworkFlag::isWWAN);
}

Reachability::NetworkStatus Reachability::networkStatus() const
{
    // One read for the whole decision, so a change half-way cannot mix answers.
    const std::optional<NetworkFlags> flags = readFlags();
    if (!isReachable(flags))
        return NetworkStatus::notReachable;
    if (isReachableOverWiFi(flags))
        return NetworkStatus::reachableViaWiFi;
    if (isRunningOnDevice)
        return NetworkStatus::reachableViaWWAN;
    return NetworkStatus::notReachable;
}

QString Reachability::statusText() const
{
    return text(networkStatus());
}

QString Reachability::flagsText() const
{
    const std::optional<NetworkFlags> flags = readFlags();
    const auto letter = [&flags](NetworkFlags flag, QChar shown) { return has(flags, flag) ? shown : QChar('-'); };
    QString text;
    // On a device with reachable and isWWAN set the result is "WR -------"; off a device the first
    // letter is always X, as in "XR -------".
    text += !isRunningOnDevice ? QChar('X') : letter(NetworkFlag::isWWAN, 'W');
    text += letter(NetworkFlag::reachable, 'R');
    text += QChar(' ');
    text += letter(NetworkFlag::connectionRequired, 'c');
    text += letter(NetworkFlag::transientConnection, 't');
    text += letter(NetworkFlag::interventionRequired, 'i');
    text += letter(NetworkFlag::connectionOnTraffic, 'C');
    text += letter(NetworkFlag::connectionOnDemand, 'D');
    text += letter(NetworkFlag::isLocalAddress, 'l');
    text += letter(NetworkFlag::isDirect, 'd');
    return text;
}

std::optional<ReachabilityError> Reachability::beginMonitoring()
{
    // Always answers no error; a call while running returns without restarting the timer.
    if (!m_source || m_notifierRunning)
        return std::nullopt;

    // The flags source has no change callback here, so changes are found by
    // polling; flagsChanged() reports only real changes.
    if (!m_pollTimer)
        m_pollTimer = new RepeatingTimer(this);
    m_pollTimer->start(pollIntervalSeconds, [this] { flagsChanged(); });
    // The first report waits for the main queue and is skipped if endMonitoring ran first, so a
    // start followed at once by a stop reports nothing.
    MainQueue::async(this, [this] {
        if (m_notifierRunning)
            flagsChanged();
    });
    m_notifierRunning = true;
    return std::nullopt;
}

void Reachability::endMonitoring()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    m_notifierRunning = false;
}

void Reachability::flagsChanged()
{
    // A missing source reads as 0, so its first report is unreachable and later empty reads count
    // as unchanged.
    const NetworkFlags flags = readFlags().value_or(0);
    // The first call has no previous flags and always reports.
    if (m_previousFlags && *m_previousFlags == flags)
        return;
    // Decide from the flags just read, so the closure and the recorded flags agree.
    if (isReachable(flags)) {
        if (whenReachable)
            whenReachable(*this);
    } else if (whenUnreachable) {
        whenUnreachable(*this);
    }
    if (notificationCenter)
        notificationCenter->post(changedNotification, this);
    // Recorded last, so a closure calling previousFlags() still sees the flags of the report
    // before.
    m_previousFlags = flags;
}
