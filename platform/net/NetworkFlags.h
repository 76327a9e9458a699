#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

// Reachability flags of a network target, bit for bit the values the mobile
// platform reports, so the rules built on them read the same everywhere.
namespace NetworkFlag {
enum : quint32 {
    transientConnection = 1u << 0,
    reachable = 1u << 1,
    connectionRequired = 1u << 2,
    connectionOnTraffic = 1u << 3,
    interventionRequired = 1u << 4,
    connectionOnDemand = 1u << 5,
    isLocalAddress = 1u << 16,
    isDirect = 1u << 17,
    isWWAN = 1u << 18,
};
} // namespace NetworkFlag

using NetworkFlags = quint32;

// Where reachability reads its flags. An absent answer means the flags could
// not be read at all (which the rules treat as "not reachable").
class NetworkFlagsSource {
public:
    virtual ~NetworkFlagsSource() = default;
    virtual std::optional<NetworkFlags> currentFlags() const = 0;
};

// The flags of this machine for general internet reachability: "reachable"
// when a default route (IPv4 or IPv6) leaves through an interface that is up,
// is not the loopback and holds an address. This platform has no cellular
// radio, so the cellular flag is never set.
class SystemNetworkFlagsSource : public NetworkFlagsSource {
public:
    SystemNetworkFlagsSource();
    std::optional<NetworkFlags> currentFlags() const override;

    // Tests point these at sample tables.
    void setRouteTablePaths(const QString& ipv4RouteTable, const QString& ipv6RouteTable);

    // Names of the interfaces that may carry traffic out of this machine.
    static QSet<QString> usableInterfaces();
    // Whether one of the kernel's route tables (the text of /proc/net/route or
    // /proc/net/ipv6_route) holds a live default route through one of the given
    // interfaces.
    static bool hasIpv4DefaultRoute(const QByteArray& routeTable, const QSet<QString>& interfaces);
    static bool hasIpv6DefaultRoute(const QByteArray& routeTable, const QSet<QString>& interfaces);

private:
    QString m_ipv4RouteTable;
    QString m_ipv6RouteTable;
};

// Test double: flags set by the test; reads are counted.
class TestNetworkFlagsSource : public NetworkFlagsSource {
public:
    explicit TestNetworkFlagsSource(std::optional<NetworkFlags> flags = NetworkFlag::reachable)
        : m_flags(flags)
    {
    }

    std::optional<NetworkFlags> currentFlags() const override
    {
        ++m_reads;
        return m_flags;
    }
    void setFlags(std::optional<NetworkFlags> flags) { m_flags = flags; }
    int reads() const { return m_reads; }

private:
    std::optional<NetworkFlags> m_flags;
    mutable int m_reads = 0;
};
