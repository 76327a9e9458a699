// A writer killed at random moments: after each kill the store opens and
// holds every write the writer had acknowledged, and nothing half-done.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include "platform/storage/UserDefaults.h"
#include "tools/DefaultsWriterSequence.h"

namespace {

using namespace DefaultsWriterSequence;

constexpr int kKills = 60;

TEST(UserDefaultsCrashTest, EveryAcknowledgedWriteSurvivesAKill)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.db");
    QRandomGenerator random(20240301);
    qint64 acknowledged = 0;
    qint64 checkedWrites = 0;
    int kills = 0;

    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.start(QStringLiteral(VELUMO_DEFAULTS_WRITER), {file});
        ASSERT_TRUE(child.waitForStarted(10000));

        // The kill lands after a random number of acknowledgements (none
        // at all in some rounds: during start-up), wherever the writer is.
        const int acksBeforeKill = int(random.bounded(12));
        int seen = 0;
        QByteArray output;
        while (seen < acksBeforeKill || !output.contains("open\n")) {
            if (!child.waitForReadyRead(10000))
                break;
            output += child.readAllStandardOutput();
            seen = int(output.count("ack "));
        }
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        ++kills;
        output += child.readAllStandardOutput();

        qint64 lastAck = acknowledged;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("ack "))
                lastAck = std::max(lastAck, line.mid(4).toLongLong());
        }

        UserDefaults store(file);
        ASSERT_TRUE(store.isPersistent());
        const qint64 counter = store.integerForKey("counter");
        ASSERT_GE(counter, lastAck) << "an acknowledged write was lost";
        // The file holds a prefix of the writes: each slot holds the last
        // write up to the counter that touched it, nothing later.
        // The write after the counter's may have been saved in part (its
        // slot and big value come before the counter).
        const qint64 next = counter + 1;
        for (qint64 n = std::max<qint64>(1, counter - kSlots + 1); n <= counter; ++n) {
            const qint64 slot = store.integerForKey(slotKey(n));
            ASSERT_TRUE(slot == n || (n + kSlots == next && slot == next))
                << "slot of write " << n << " holds " << slot;
            ++checkedWrites;
        }
        if (counter >= 7) {
            const QVariant big = store.objectForKey("big");
            ASSERT_TRUE(big == QVariant(bigValue(counter - counter % 7))
                        || (replacesBig(next) && big == QVariant(bigValue(next))));
        }
        acknowledged = lastAck;
        EXPECT_EQ(child.readAllStandardError().count("could not"), 0);
    }
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    for (const QString& name : files)
        EXPECT_TRUE(name.startsWith("preferences.db")) << "left behind: " << name.toStdString();
    std::printf("[ figures  ] %d kills, %lld acknowledged writes, %lld slots checked, none lost\n", kills,
                static_cast<long long>(acknowledged), static_cast<long long>(checkedWrites));
}

} // namespace
