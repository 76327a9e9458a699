#pragma once

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>

// Test programs that decode or open hostile input cap their own address
// space, so a regression that lets an input balloon fails the test it runs
// in (an allocation fails, the program aborts with its name on the log)
// instead of growing until the kernel takes the machine. The cap is what the
// program has mapped when it is set plus headroom: thread stacks and the
// allocator's arenas are address space too, so a fixed figure would depend
// on the machine.
namespace MemoryCap {

inline qint64 mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the soft and hard address-space limit to what is mapped now plus
// headroom; a limit already lower stays. Once per program, from a global test
// environment or the first test's set-up.
inline void capAddressSpace(qint64 headroomBytes)
{
    const qint64 mapped = mappedBytes();
    if (mapped < 0)
        return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const rlim_t wanted = rlim_t(mapped + headroomBytes);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        return;
    limit.rlim_cur = wanted;
    limit.rlim_max = wanted;
    (void)::setrlimit(RLIMIT_AS, &limit);
}

// The cap as a test environment, set before a program's first test:
//   [[maybe_unused]] const auto* const kCap =
//       ::testing::AddGlobalTestEnvironment(new MemoryCap::Environment(MemoryCap::kTestHeadroom));
// A few GB leave room for a program's ordinary tests (an encoder's threads,
// a million-record store).
inline constexpr qint64 kTestHeadroom = 4LL * 1024 * 1024 * 1024;

class Environment : public ::testing::Environment {
public:
    explicit Environment(qint64 headroomBytes)
        : m_headroom(headroomBytes)
    {
    }
    void SetUp() override { capAddressSpace(m_headroom); }

private:
    qint64 m_headroom;
};

} // namespace MemoryCap
