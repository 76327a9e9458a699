#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <sqlite3.h>
#include <sys/stat.h>

#include <functional>

// The ways a store file is found tampered with, shared by the settings and
// the history store's tests: each leaves a closed store file (beside its
// last good copy) as a crash, a full disk, another program or a damaged
// byte might.
enum class Tamper { cutToNothing, sql, anotherStoresLog, fifo, linkToFifo, fifoAsLog, fifoAsCopy };

struct TamperCase {
    const char* name;
    Tamper how;
    const char* sql = nullptr; // run on the closed store file
};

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
    switch (c.how) {
    case Tamper::cutToNothing: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        break;
    }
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
    }
}
