#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <iostream>
#include <vector>

#include <signal.h>

#include "core/history_store/DBManager.h"

namespace {

constexpr int kLanes = 6;
constexpr int kRoundsPerLane = 10;
constexpr int kMostAcksBeforeKill = 24;
constexpr int kWholeTestLimitMs = 120000;

// tests/tools/HistoryWriter.cpp: saves records one after another and prints
// "ack N" after each acknowledged save.
QString writerProgram()
{
    return QStringLiteral(VELUMO_HISTORY_WRITER);
}

// Collects "ack N" lines from the child's output, whole lines only.
class AckReader {
public:
    void feed(const QByteArray& bytes)
    {
        m_buffer += bytes;
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (line.startsWith("ack "))
                m_acks.append(line.mid(4).toInt());
        }
    }
    const QList<int>& acks() const { return m_acks; }

private:
    QByteArray m_buffer;
    QList<int> m_acks;
};

// One store and the writers killed over it, one after the other. Several
// lanes run side by side so the many kills fit a short test.
struct Lane {
    QString store;
    QSet<int> acknowledged;
    int nextId = 1;
    int kills = 0;
    QSet<int> lost;
    int stored = 0;
    int killAfter = 0;
    AckReader reader;
    QProcess* writer = nullptr; // the latest one
};

TEST(HistoryCrashTest, EveryAcknowledgedSaveSurvivesAKillAtAnyMoment)
{
    const quint32 seed = qEnvironmentVariableIsSet("VELUMO_CRASH_SEED")
        ? quint32(qEnvironmentVariableIntValue("VELUMO_CRASH_SEED"))
        : QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "VELUMO_CRASH_SEED=" << seed);
    QRandomGenerator random(seed);

    ASSERT_TRUE(QFileInfo(writerProgram()).isExecutable()) << writerProgram().toStdString();
    QTemporaryDir dir;
    std::vector<Lane> lanes(kLanes);
    QStringList problems;
    QEventLoop loop;
    // Owns every writer: a killed one goes only with the test, never inside
    // its own signal.
    QObject writers;
    int running = 0;

    std::function<void(Lane&)> startWriter;
    // Kills the writer, then checks that the store opens and holds every
    // save acknowledged on it so far.
    const auto killAndCheck = [&](Lane& lane) {
        QProcess& writer = *lane.writer;
        writer.disconnect();
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();
        ++lane.kills;
        // What it acknowledged just before dying counts too.
        lane.reader.feed(writer.readAllStandardOutput());
        for (const int id : lane.reader.acks()) {
            lane.acknowledged.insert(id);
            lane.nextId = std::max(lane.nextId, id + 1);
        }

        DBManager reopened(lane.store);
        const auto records = reopened.fetchArtImages();
        if (!records) {
            problems << QStringLiteral("%1 cannot be read after kill %2").arg(lane.store).arg(lane.kills);
        } else {
            QSet<int> stored;
            for (const RodaruArtDatabaseModelPtr& record : *records) {
                const int id = record->id.value_or(QString()).toInt();
                stored.insert(id);
                lane.nextId = std::max(lane.nextId, id + 1);
                if (record->src != QStringLiteral("https://img/%1.png").arg(id))
                    problems
                        << QStringLiteral("record %1 reads back as %2").arg(id).arg(record->src.value_or(QString()));
            }
            for (const int id : std::as_const(lane.acknowledged))
                if (!stored.contains(id))
                    lane.lost.insert(id);
            lane.stored = int(stored.size());
        }
        if (lane.kills < kRoundsPerLane && problems.isEmpty())
            startWriter(lane);
        else if (--running == 0)
            loop.quit();
    };
    startWriter = [&](Lane& lane) {
        lane.reader = AckReader();
        // Killed after a random number of acknowledgements: by then the child
        // is somewhere inside its next save.
        lane.killAfter = random.bounded(1, kMostAcksBeforeKill + 1);
        lane.writer = new QProcess(&writers);
        QProcess* writer = lane.writer;
        QObject::connect(writer, &QProcess::readyReadStandardOutput, &loop, [&lane, writer, &killAndCheck] {
            lane.reader.feed(writer->readAllStandardOutput());
            if (lane.reader.acks().size() >= lane.killAfter)
                killAndCheck(lane);
        });
        QObject::connect(writer, &QProcess::finished, &loop, [&, writer] {
            problems << QStringLiteral("a writer stopped by itself: %1")
                            .arg(QString::fromLocal8Bit(writer->readAllStandardError()));
            loop.quit();
        });
        writer->start(writerProgram(), {lane.store, QString::number(lane.nextId)});
    };

    for (int i = 0; i < kLanes; ++i) {
        lanes[i].store = dir.filePath(QStringLiteral("lane%1/Velumo.sqlite").arg(i));
        startWriter(lanes[i]);
        ++running;
    }
    bool timedOut = false;
    QTimer::singleShot(kWholeTestLimitMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    for (Lane& lane : lanes)
        if (lane.writer && lane.writer->state() != QProcess::NotRunning) {
            lane.writer->disconnect();
            lane.writer->kill();
            lane.writer->waitForFinished();
        }

    int kills = 0, acknowledged = 0, stored = 0, lost = 0;
    for (const Lane& lane : lanes) {
        kills += lane.kills;
        acknowledged += int(lane.acknowledged.size());
        stored += lane.stored;
        lost += int(lane.lost.size());
    }
    std::cout << "[ figures  ] " << kills << " kills; " << acknowledged << " acknowledged saves, each checked after "
              << "every later kill on its store; " << stored << " records stored; " << lost << " lost" << std::endl;
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(problems, QStringList());
    EXPECT_GE(kills, 50);
    EXPECT_EQ(lost, 0);
}

} // namespace
