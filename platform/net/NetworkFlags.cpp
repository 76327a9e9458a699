/*
 * Decides whether this machine has a way out by reading the kernel's IPv4 and IPv6 route tables as
 * text and looking for a live default route through a usable interface. currentFlags reads both
 * tables and gathers the interface names once. It hands both to the two static parsers, which
 * share the same flag tests but read different columns. The table paths can be changed before a
 * read.
 */
#include "platform/net/NetworkFlags.h"

#include <QFile>
#include <QList>
#include <QNetworkInterface>

namespace {

// Route flags of the kernel's tables (linux/route.h, linux/ipv6_route.h).
constexpr quint32 kRouteUp = 0x0001;
constexpr quint32 kRouteReject = 0x0200;

// Gives an empty optional only when the file cannot be opened; an opened but empty file gives an
// empty array, which the parsers read as having no default route.
std::optional<QByteArray> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The files under /proc report a size of 0, so read until the end.
    return file.readAll();
}

QList<QByteArray> fields(const QByteArray& line)
{
    // simplified trims the line and collapses runs of spaces and tabs into one space, so the split
    // yields one entry per column; an empty line gives a single empty entry and fails the
    // column-count checks.
    return line.simplified().split(' ');
}

} // namespace

SystemNetworkFlagsSource::SystemNetworkFlagsSource()
    : m_ipv4RouteTable(QStringLiteral("/proc/net/route"))
    , m_ipv6RouteTable(QStringLiteral("/proc/net/ipv6_route"))
{
}

void SystemNetworkFlagsSource::setRouteTablePaths(const QString& ipv4RouteTable, const QString& ipv6RouteTable)
{
    m_ipv4RouteTable = ipv4RouteTable;
    m_ipv6RouteTable = ipv6RouteTable;
}

std::optional<NetworkFlags> SystemNetworkFlagsSource::currentFlags() const
{
    const std::optional<QByteArray> ipv4 = readWhole(m_ipv4RouteTable);
    const std::optional<QByteArray> ipv6 = readWhole(m_ipv6RouteTable);
    // Absent only when neither table can be opened; one readable table is enough to decide.
    if (!ipv4 && !ipv6)
        return std::nullopt;

    const QSet<QString> interfaces = usableInterfaces();
    const bool routed = (ipv4 && hasIpv4DefaultRoute(*ipv4, interfaces))
        || (ipv6 && hasIpv6DefaultRoute(*ipv6, interfaces));
    return routed ? NetworkFlags(NetworkFlag::reachable) : NetworkFlags(0);
}

QSet<QString> SystemNetworkFlagsSource::usableInterfaces()
{
    QSet<QString> names;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : all) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (interface.addressEntries().isEmpty())
            continue;
        names.insert(interface.name());
    }
    return names;
}

bool SystemNetworkFlagsSource::hasIpv4DefaultRoute(const QByteArray& routeTable, const QSet<QString>& interfaces)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    const QList<QByteArray> lines = routeTable.split('\n');
    // Starts at 1 to skip the header row of the IPv4 table; the IPv6 table has none, so its loop
    // takes every line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> row = fields(lines.at(i));
        if (row.size() < 8)
            continue;
        bool flagsOk = false;
        const quint32 flags = row.at(3).toUInt(&flagsOk, 16);
        if (!flagsOk || !(flags & kRouteUp) || (flags & kRouteReject))
            continue;
        if (row.at(1) != "00000000" || row.at(7) != "00000000")
            continue;
        if (interfaces.contains(QString::fromLatin1(row.at(0))))
            return true;
    }
    return false;
}

bool SystemNetworkFlagsSource::hasIpv6DefaultRoute(const QByteArray& routeTable, const QSet<QString>& interfaces)
{
    // dest prefixlen src srcprefixlen nexthop metric refcnt use flags device
    static const QByteArray anyAddress(32, '0');
    const QList<QByteArray> lines = routeTable.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> row = fields(line);
        if (row.size() < 10)
            continue;
        bool flagsOk = false;
        const quint32 flags = row.at(8).toUInt(&flagsOk, 16);
        if (!flagsOk || !(flags & kRouteUp) || (flags & kRouteReject))
            continue;
        // A destination of 32 zero hex digits with prefix length 00 is ::/0, the IPv6 default
        // route.
        if (row.at(0) != anyAddress || row.at(1) != "00")
            continue;
        if (interfaces.contains(QString::fromLatin1(row.at(9))))
            return true;
    }
    return false;
}
