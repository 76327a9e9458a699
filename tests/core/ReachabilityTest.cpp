/*
 * Tests Reachability at three levels: how one set of NetworkFlags maps to the reachable, Wi-Fi,
 * cellular, status and text answers; how flagsChanged and monitoring report changes through the
 * callbacks and the NotificationCenter; and how SystemNetworkFlagsSource builds flags from route
 * table text. TestNetworkFlagsSource hands out fixed flags, or none, and counts its reads, and
 * ManualClock drives the main queue so polls and queued reports run as the test advances time.
 * Callbacks and notifications fire when the flags differ from previousFlags and stay silent on a
 * repeat with the same flags.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Reachability.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/NetworkFlags.h"

namespace {

using Status = Reachability::NetworkStatus;
// R is the reachable flag and W the WWAN flag; the short names keep the case table readable.
constexpr NetworkFlags R = NetworkFlag::reachable;
constexpr NetworkFlags W = NetworkFlag::isWWAN;

// One row per flag set: the flags (nullopt means the source gave none), whether cellular is
// allowed and whether the code runs on a device, then the expected answers.
struct FlagsCase {
    const char* name;
    std::optional<NetworkFlags> flags;
    bool reachableOnWWAN;
    bool runningOnDevice;
    bool reachable;
    bool overWiFi;
    bool overCellular;
    Status status;
    QString statusText;
    // First column W for the cellular flag, or X with that flag set off a device, else -; then R
    // or -; then a space and seven letters c t i C D l d for connectionRequired,
    // transientConnection, interventionRequired, connectionOnTraffic, connectionOnDemand,
    // isLocalAddress and isDirect, with - for each unset flag.
    QString flagsText;
};

class ReachabilityRulesTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ReachabilityRulesTest, AnswersFromTheFlags)
{
    const FlagsCase& c = GetParam();
    Reachability reachability(std::make_shared<TestNetworkFlagsSource>(c.flags));
    reachability.reachableOnWWAN = c.reachableOnWWAN;
    reachability.isRunningOnDevice = c.runningOnDevice;

    EXPECT_EQ(reachability.networkReachable(), c.reachable);
    EXPECT_EQ(reachability.reachableOverWiFi(), c.overWiFi);
    EXPECT_EQ(reachability.reachableOverCellular(), c.overCellular);
    EXPECT_EQ(reachability.networkStatus(), c.status);
    EXPECT_EQ(reachability.statusText(), c.statusText);
    EXPECT_EQ(reachability.flagsText(), c.flagsText);
}

// Traced rules: connectionRequired alone still counts as reachable but together with
// transientConnection does not; R|W with cellular refused is unreachable though
// reachableOverCellular stays true; off a device W is ignored, so R|W reads as Wi-Fi.
INSTANTIATE_TEST_SUITE_P(
    Flags, ReachabilityRulesTest,
    ::testing::Values(
        FlagsCase{"ReachableOnly", R, true, true, true, true, false, Status::reachableViaWiFi, "WiFi", "-R -------"},
        FlagsCase{"CellularAllowed", R | W, true, true, true, false, true, Status::reachableViaWWAN, "Cellular",
                  "WR -------"},
        FlagsCase{"CellularRefused", R | W, false, true, false, false, true, Status::notReachable, "No Connection",
                  "WR -------"},
        FlagsCase{"TransientNeedingConnection", R | NetworkFlag::transientConnection | NetworkFlag::connectionRequired,
                  true, true, false, true, false, Status::notReachable, "No Connection", "-R ct-----"},
        FlagsCase{"ConnectionRequiredAlone", R | NetworkFlag::connectionRequired, true, true, true, true, false,
                  Status::reachableViaWiFi, "WiFi", "-R c------"},
        FlagsCase{"NotReachable", NetworkFlags(0), true, true, false, false, false, Status::notReachable,
                  "No Connection", "-- -------"},
        FlagsCase{"NoFlagsAtAll", std::nullopt, true, true, false, false, false, Status::notReachable, "No Connection",
                  "-- -------"},
        FlagsCase{"SimulatorIgnoresCellular", R | W, false, false, true, true, false, Status::reachableViaWiFi, "WiFi",
                  "XR -------"},
        FlagsCase{"EveryFlag",
                  R | W | NetworkFlag::transientConnection | NetworkFlag::connectionRequired
                      | NetworkFlag::interventionRequired | NetworkFlag::connectionOnTraffic
                      | NetworkFlag::connectionOnDemand | NetworkFlag::isLocalAddress | NetworkFlag::isDirect,
                  true, true, false, false, true, Status::notReachable, "No Connection", "WR ctiCDld"}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts what a watcher of one Reachability hears.
class ReachabilityMonitorTest : public ::testing::Test {
protected:
    // Wires both callbacks and an observer before any step so the counters see every report; the
    // observer also checks that the sender is this Reachability.
    void SetUp() override
    {
        m_reachability.notificationCenter = &m_center;
        m_reachability.whenReachable = [this](Reachability&) { ++m_reachableCalls; };
        m_reachability.whenUnreachable = [this](Reachability&) { ++m_unreachableCalls; };
        m_center.addObserver(Reachability::changedNotification, &m_observer, [this](QObject* sender) {
            ++m_notifications;
            EXPECT_EQ(sender, &m_reachability);
        });
    }

    // Drives the main queue: queued reports and polls run on runPending or advance.
    ManualClock m_clock;
    NotificationCenter m_center;
    QObject m_observer;
    // Starts reachable, so the first flagsChanged differs from the initial previous flags and
    // fires whenReachable.
    std::shared_ptr<TestNetworkFlagsSource> m_flags = std::make_shared<TestNetworkFlagsSource>(R);
    Reachability m_reachability{m_flags};
    int m_reachableCalls = 0;
    int m_unreachableCalls = 0;
    int m_notifications = 0;
};

TEST_F(ReachabilityMonitorTest, ReportsEachChangeOnce)
{
    // The second call sees the same flags as previousFlags and reports nothing, hence counts of 1.
    m_reachability.flagsChanged();
    m_reachability.flagsChanged();
    EXPECT_EQ(m_reachableCalls, 1);
    EXPECT_EQ(m_notifications, 1);
    EXPECT_EQ(m_reachability.previousFlags(), R);

    // A nullopt from the source is stored as previousFlags 0, so the second call after it is
    // silent.
    m_flags->setFlags(std::nullopt);
    m_reachability.flagsChanged();
    m_reachability.flagsChanged();
    EXPECT_EQ(m_unreachableCalls, 1);
    EXPECT_EQ(m_reachableCalls, 1);
    EXPECT_EQ(m_notifications, 2);
    EXPECT_EQ(m_reachability.previousFlags(), NetworkFlags(0));

    // Reachable over cellular while cellular is refused: a change, but to "unreachable".
    m_reachability.reachableOnWWAN = false;
    m_flags->setFlags(R | W);
    m_reachability.flagsChanged();
    EXPECT_EQ(m_unreachableCalls, 2);
    EXPECT_EQ(m_notifications, 3);
}

TEST_F(ReachabilityMonitorTest, MonitoringReportsTheCurrentStateThenOnlyChanges)
{
    EXPECT_FALSE(m_reachability.beginMonitoring().has_value());
    EXPECT_TRUE(m_reachability.notifierRunning());
    EXPECT_EQ(m_notifications, 0); // the first report comes on the next turn
    m_clock.runPending();
    EXPECT_EQ(m_notifications, 1);

    // A second start while running changes nothing: no extra report, no second poll.
    EXPECT_FALSE(m_reachability.beginMonitoring().has_value());
    m_clock.advance(5 * Reachability::pollIntervalSeconds);
    EXPECT_EQ(m_notifications, 1);
    // Reads are sampled after five intervals so the next check can bound one interval at one read,
    // which shows the second beginMonitoring added no second poll.
    const int readsOverFiveSeconds = m_flags->reads();

    m_flags->setFlags(NetworkFlags(0));
    m_clock.advance(Reachability::pollIntervalSeconds);
    EXPECT_EQ(m_unreachableCalls, 1);
    EXPECT_EQ(m_notifications, 2);
    EXPECT_LE(m_flags->reads() - readsOverFiveSeconds, 1);

    // After endMonitoring a flags change over five intervals reaches neither the callbacks nor the
    // center.
    m_reachability.endMonitoring();
    EXPECT_FALSE(m_reachability.notifierRunning());
    m_flags->setFlags(R);
    m_clock.advance(5 * Reachability::pollIntervalSeconds);
    EXPECT_EQ(m_notifications, 2);
    EXPECT_EQ(m_reachableCalls, 1);
}

TEST(ReachabilityMonitorWithoutSourceTest, NeverStarts)
{
    ManualClock clock;
    // With a null flags source beginMonitoring leaves the notifier stopped, nothing is posted, and
    // networkReachable answers false.
    Reachability reachability(nullptr);
    int notifications = 0;
    NotificationCenter center;
    reachability.notificationCenter = &center;
    QObject observer;
    center.addObserver(Reachability::changedNotification, &observer, [&](QObject*) { ++notifications; });

    reachability.beginMonitoring();
    clock.advance(3);
    EXPECT_FALSE(reachability.notifierRunning());
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(reachability.networkReachable());
}

// Destroying the context drops every observer it registered under any name: heard stays 1, and the
// Other observer never runs since only Changed is posted.
TEST(NotificationCenterTest, ObserversGoAwayWithTheirContext)
{
    NotificationCenter center;
    int heard = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver("Changed", context.get(), [&](QObject*) { ++heard; });
    center.addObserver("Other", context.get(), [&](QObject*) { heard += 100; });

    center.post("Changed");
    context.reset();
    center.post("Changed");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(center.observerCount("Changed"), 0);
}

// Route table text for IPv4 and IPv6 plus the interface names counted as usable; routed is whether
// either helper finds a default route.
struct RouteCase {
    const char* name;
    QByteArray ipv4;
    QByteArray ipv6;
    QSet<QString> interfaces;
    bool routed;
};

// Text in the tab-separated layout of the Linux /proc/net/route table, header line first.
const QByteArray kIpv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const QByteArray kIpv4Default = kIpv4Header
    + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
const QByteArray kIpv4SubnetOnly = kIpv4Header + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// Text in the /proc/net/ipv6_route layout, one route per line with the interface name last; this
// row is on lo and does not count as a default route even with lo listed.
const QByteArray kIpv6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
const QByteArray kIpv6Default = kIpv6LoopbackReject
    + "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     wlan0\n";

class SystemFlagsRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(SystemFlagsRouteTest, ReachableOnlyThroughALiveDefaultRoute)
{
    const RouteCase& c = GetParam();
    // Either family is enough, as in Ipv6DefaultOnly where the IPv4 table has only a subnet route.
    const bool routed = SystemNetworkFlagsSource::hasIpv4DefaultRoute(c.ipv4, c.interfaces)
        || SystemNetworkFlagsSource::hasIpv6DefaultRoute(c.ipv6, c.interfaces);
    EXPECT_EQ(routed, c.routed);
}

// A default route counts when its interface is in the usable set: eth0's route fails with only
// wlan0 listed, and empty tables give false.
INSTANTIATE_TEST_SUITE_P(
    Tables, SystemFlagsRouteTest,
    ::testing::Values(RouteCase{"Ipv4DefaultOnUsableInterface", kIpv4Default, {}, {"eth0"}, true},
                      RouteCase{"Ipv4DefaultOnInterfaceThatIsDown", kIpv4Default, {}, {"wlan0"}, false},
                      RouteCase{"LocalSubnetOnly", kIpv4SubnetOnly, kIpv6LoopbackReject, {"eth0", "lo"}, false},
                      RouteCase{"Ipv6DefaultOnly", kIpv4SubnetOnly, kIpv6Default, {"wlan0"}, true},
                      RouteCase{"NoTables", {}, {}, {"eth0"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemFlagsTest, UnreadableRouteTablesGiveNoFlags)
{
    QTemporaryDir dir;
    SystemNetworkFlagsSource source;
    source.setRouteTablePaths(dir.filePath("missing4"), dir.filePath("missing6"));
    // A missing IPv4 table gives no flags at all, while a readable IPv4 table without a default
    // route gives NetworkFlags(0) even though the IPv6 table is missing.
    EXPECT_FALSE(source.currentFlags().has_value());

    QFile noRoutes(dir.filePath("route"));
    ASSERT_TRUE(noRoutes.open(QIODevice::WriteOnly));
    noRoutes.write(kIpv4SubnetOnly);
    noRoutes.close();
    source.setRouteTablePaths(noRoutes.fileName(), dir.filePath("missing6"));
    EXPECT_EQ(source.currentFlags(), NetworkFlags(0));
}

} // namespace
