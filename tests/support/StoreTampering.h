#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

// The ways a store file is found tampered with, shared by the settings and
// the history store's tests: each leaves a closed store file (beside its
// last good copy) as a crash, a full disk, another program or a damaged
// byte might.
enum class Tamper {
    cutToNothing,
    sql,
    anotherStoresLog,
    fifo,
    linkToFifo,
    fifoAsLog,
    fifoAsCopy,
    // Another store's log whose whole header names a log version SQLite does
    // not read.
    logOfAnotherVersion,
    // A log of the store's own pages written by a database that never set an
    // identity: `sql` run on a copy whose identity was taken away.
    identitylessLog,
    // The file cut to nothing beside a log that replays nothing.
    cutToNothingBesideGarbageLog,
    cutToNothingBesideAHeadThenAHole,
    logLinkLoop,
    logLinkToNothing,
    logLinkToTheFile,
    indexIsAFolder,
};

struct TamperCase {
    const char* name;
    Tamper how;
    const char* sql = nullptr;    // run on the closed store file (identitylessLog: in the log)
    const char* keptAs = nullptr; // where the store puts what the tampering left: path + this
};

// Whether anything is at `path`, a link to nothing included.
inline bool isThere(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// SQLite's log checksum, continued over `bytes` (a multiple of 8).
inline void logChecksum(bool bigEndianWords, const uchar* data, qsizetype bytes, quint32 sum[2])
{
    for (qsizetype i = 0; i + 8 <= bytes; i += 8) {
        const uchar* w = data + i;
        sum[0] += (bigEndianWords ? qFromBigEndian<quint32>(w) : qFromLittleEndian<quint32>(w)) + sum[1];
        sum[1] += (bigEndianWords ? qFromBigEndian<quint32>(w + 4) : qFromLittleEndian<quint32>(w + 4)) + sum[0];
    }
}

// A log's header (pages of 4096 bytes) naming `version`, its checksum whole.
inline QByteArray logHead(quint32 version = 3007000)
{
    QByteArray head(32, '\0');
    auto* h = reinterpret_cast<uchar*>(head.data());
    qToBigEndian<quint32>(0x377f0683, h);
    qToBigEndian<quint32>(version, h + 4);
    qToBigEndian<quint32>(4096, h + 8);
    qToBigEndian<quint32>(0x1234, h + 16);
    qToBigEndian<quint32>(0x5678, h + 20);
    quint32 sum[2] = {0, 0};
    logChecksum(true, h, 24, sum);
    qToBigEndian<quint32>(sum[0], h + 24);
    qToBigEndian<quint32>(sum[1], h + 28);
    return head;
}

// Makes the log at `path` name another version, every checksum (the
// header's, and the frames' that run on from it) made whole again.
inline void renameLogVersion(const QString& path, quint32 version)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray log = file.readAll();
    ASSERT_GE(log.size(), 32);
    auto* h = reinterpret_cast<uchar*>(log.data());
    const bool bigEndianWords = (qFromBigEndian<quint32>(h) & 1) != 0;
    const qsizetype pageSize = qFromBigEndian<quint32>(h + 8);
    qToBigEndian<quint32>(version, h + 4);
    quint32 sum[2] = {0, 0};
    logChecksum(bigEndianWords, h, 24, sum);
    qToBigEndian<quint32>(sum[0], h + 24);
    qToBigEndian<quint32>(sum[1], h + 28);
    for (qsizetype at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize) {
        uchar* f = h + at;
        logChecksum(bigEndianWords, f, 8, sum);
        logChecksum(bigEndianWords, f + 24, pageSize, sum);
        qToBigEndian<quint32>(sum[0], f + 16);
        qToBigEndian<quint32>(sum[1], f + 20);
    }
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(log), log.size());
}

inline void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The page number of one leaf of `table`'s tree in a closed store file, the
// first in `order` (dbstat's columns, e.g. "path" for the tree's first leaf);
// 0 when there is none.
inline int leafPage(const QString& path, const QString& table, const char* order, int skip = 0)
{
    sqlite3* db = nullptr;
    int page = 0;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        const QByteArray sql = "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY "
            + QByteArray(order) + " LIMIT 1 OFFSET " + QByteArray::number(skip);
        sqlite3_stmt* row = nullptr;
        const QByteArray name = table.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &row, nullptr) == SQLITE_OK
            && sqlite3_bind_text(row, 1, name.constData(), int(name.size()), SQLITE_STATIC) == SQLITE_OK
            && sqlite3_step(row) == SQLITE_ROW)
            page = sqlite3_column_int(row, 0);
        sqlite3_finalize(row);
    }
    sqlite3_close(db);
    return page;
}

// Points `table`'s entry in the schema at another page, as one damaged byte
// of page 1 can.
inline void pointTableAt(const QString& path, const QString& table, int rootPage)
{
    const QByteArray sql = "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = "
        + QByteArray::number(rootPage) + " WHERE name = '" + table.toUtf8() + "'";
    runSql(path, sql.constData());
}

// Tampers with the store at `path`, whose last good copy is `copy`; `folder`
// takes what the tampering needs beside it. For anotherStoresLog,
// `writeOtherStore` writes another store of the same kind and, while that
// store is still open, hands its file to `takeItsLog`.
using TakeLog = std::function<void(const QString& otherStore)>;
inline void tamperStore(const QString& folder, const QString& path, const QString& copy, const TamperCase& c,
                        const std::function<void(const TakeLog& takeItsLog)>& writeOtherStore)
{
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(path + suffix);
    const QByteArray log = QFile::encodeName(path + "-wal");
    const auto cutToNothing = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    };
    const auto writeLog = [&](const QByteArray& bytes, qint64 size) {
        QFile file(path + "-wal");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.resize(size));
    };
    switch (c.how) {
    case Tamper::cutToNothing:
        cutToNothing();
        break;
    case Tamper::sql:
        runSql(path, c.sql);
        break;
    case Tamper::anotherStoresLog:
        writeOtherStore([&](const QString& other) {
            ASSERT_TRUE(QFile::exists(other + "-wal"));
            ASSERT_TRUE(QFile::copy(other + "-wal", path + "-wal"));
        });
        break;
    case Tamper::fifo:
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Tamper::linkToFifo: {
        const QString fifo = folder + QStringLiteral("/elsewhere.fifo");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::link(fifo, path));
        break;
    }
    case Tamper::fifoAsLog:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path + "-wal").constData(), 0600), 0);
        break;
    case Tamper::fifoAsCopy:
        ASSERT_TRUE(QFile::remove(copy));
        ASSERT_EQ(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
        break;
    case Tamper::logOfAnotherVersion:
        writeOtherStore([&](const QString& other) {
            ASSERT_TRUE(QFile::copy(other + "-wal", path + "-wal"));
            renameLogVersion(path + "-wal", 3007001);
        });
        break;
    case Tamper::identitylessLog: {
        const QString other = folder + QStringLiteral("/identityless.db");
        ASSERT_TRUE(QFile::copy(path, other));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
        const auto run = [db](const char* sql) {
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK)
                << sql << ": " << (error ? error : "");
            sqlite3_free(error);
        };
        run("PRAGMA user_version = 0; PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint = 0");
        run(c.sql);
        // As the other database left it while it was open.
        EXPECT_TRUE(QFile::copy(other + "-wal", path + "-wal"));
        sqlite3_close(db);
        break;
    }
    case Tamper::cutToNothingBesideGarbageLog: {
        cutToNothing();
        QByteArray garbage(64 * 1024, Qt::Uninitialized);
        QRandomGenerator(40).fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
        writeLog(garbage, garbage.size());
        break;
    }
    case Tamper::cutToNothingBesideAHeadThenAHole:
        cutToNothing();
        writeLog(logHead(), 32 + (qint64(4) << 30)); // a sparse file: the hole takes no room
        break;
    case Tamper::logLinkLoop:
        ASSERT_EQ(::symlink(log.constData(), log.constData()), 0);
        break;
    case Tamper::logLinkToNothing:
        ASSERT_EQ(::symlink(QFile::encodeName(folder + QStringLiteral("/nowhere")).constData(), log.constData()), 0);
        break;
    case Tamper::logLinkToTheFile:
        ASSERT_EQ(::symlink(QFile::encodeName(path).constData(), log.constData()), 0);
        break;
    case Tamper::indexIsAFolder:
        ASSERT_TRUE(QDir().mkdir(path + "-shm"));
        break;
    }
}
