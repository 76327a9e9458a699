#include "platform/storage/SqliteSalvage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <queue>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/RegularFile.h"

namespace SqliteSalvage {

namespace {

constexpr qint64 kFirstRowid = std::numeric_limits<qint64>::min();
constexpr qint64 kLastRowid = std::numeric_limits<qint64>::max();
// Looking between damaged pages for sound ones stops after this many probes
// (each one a seek into the tree); what is left unlooked-at counts as lost.
constexpr int kMostProbes = 4096;

struct Statement {
    sqlite3_stmt* handle = nullptr;
    int rc = SQLITE_OK;
    Statement(sqlite3* db, const QString& sql)
    {
        rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &handle, nullptr);
    }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
        const int bytes = sqlite3_column_bytes16(statement, column);
        return QString(reinterpret_cast<const QChar*>(text), bytes / 2);
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(statement, column);
        const int bytes = sqlite3_column_bytes(statement, column);
        return data ? QByteArray(static_cast<const char*>(data), bytes) : QByteArray("");
    }
    default:
        return QVariant();
    }
}

qint64 saturatingAdd(qint64 base, quint64 step)
{
    const quint64 room = quint64(kLastRowid) - quint64(base);
    return step >= room ? kLastRowid : qint64(quint64(base) + step);
}

// Every tree of the file other than the walked table, read once. A table's
// count and an index's count both visit every page of their tree.
bool otherTreesReadable(sqlite3* db, const QString& table)
{
    Statement schema(db,
                     QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master"
                                    " WHERE type IN ('table', 'index') AND rootpage > 0"));
    if (schema.rc != SQLITE_OK)
        return !isDamage(schema.rc);
    QList<QString> counts;
    int rc;
    while ((rc = sqlite3_step(schema.handle)) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.handle, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.handle, 1)));
        const QString owner = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.handle, 2)));
        if (type == QLatin1String("index"))
            counts.append(QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2").arg(quoted(owner), quoted(name)));
        else if (name != table)
            counts.append(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(name)));
    }
    if (isDamage(rc))
        return false;
    for (const QString& sql : counts) {
        Statement count(db, sql);
        if (isDamage(count.rc))
            return false;
        if (count.rc == SQLITE_OK && isDamage(sqlite3_step(count.handle)))
            return false;
    }
    return true;
}

int openExisting(const QString& file, sqlite3** db)
{
    // Read-write where it may, so a log left by a crash is read as well;
    // read-only where the file allows nothing else. Never created.
    const QByteArray name = QFile::encodeName(file);
    int rc = sqlite3_open_v2(name.constData(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        return rc;
    sqlite3_close(*db);
    *db = nullptr;
    rc = sqlite3_open_v2(name.constData(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(*db);
        *db = nullptr;
    }
    return rc;
}

bool createPrivateFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString message(sqlite3* db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

} // namespace

bool isDamage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void harden(sqlite3* db, Defensive defensive)
{
    // As SQLite advises for files that may have been tampered with: no
    // writes to the schema behind its back, no schema function or virtual
    // table that is not harmless, and what a statement spills stays in
    // memory, where the time limit bounds it, not on the disk.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, defensive == Defensive::on ? 1 : 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

namespace {
std::atomic<std::chrono::milliseconds::rep> openReadLimitMs{kOpenReadLimit.count()};
} // namespace

std::chrono::milliseconds openReadLimit()
{
    return std::chrono::milliseconds(openReadLimitMs.load());
}

void setOpenReadLimitForTests(std::chrono::milliseconds limit)
{
    openReadLimitMs.store(limit.count());
}

void setDeadline(sqlite3* db, const std::chrono::steady_clock::time_point* deadline)
{
    if (!deadline) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return;
    }
    // Looked at every 1000 virtual machine steps: a few microseconds.
    sqlite3_progress_handler(
        db, 1000,
        [](void* at) {
            return std::chrono::steady_clock::now() >= *static_cast<const std::chrono::steady_clock::time_point*>(at)
                ? 1
                : 0;
        },
        const_cast<std::chrono::steady_clock::time_point*>(deadline));
}

TimeLimit::TimeLimit(sqlite3* db, std::chrono::milliseconds limit)
    : m_db(db)
    , m_deadline(std::chrono::steady_clock::now() + limit)
{
    setDeadline(m_db, &m_deadline);
}

TimeLimit::~TimeLimit()
{
    setDeadline(m_db, nullptr);
}

bool TimeLimit::expired() const
{
    return std::chrono::steady_clock::now() >= m_deadline;
}

QStringList foreignSchema(sqlite3* db, const QList<QByteArray>& appSchema, int* rc)
{
    *rc = SQLITE_OK;
    // What the store's own statements leave in a schema, SQL text and all,
    // as SQLite itself writes it down.
    const auto describe = [](sqlite3_stmt* row) {
        QStringList fields;
        for (int c = 0; c < 4; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, c));
            fields.append(text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        return fields;
    };
    const char* const listing = "SELECT type, name, tbl_name, sql FROM sqlite_schema";
    QSet<QStringList> own;
    {
        sqlite3* model = nullptr;
        sqlite3_open_v2(":memory:", &model, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        for (const QByteArray& statement : appSchema)
            sqlite3_exec(model, statement.constData(), nullptr, nullptr, nullptr);
        Statement rows(model, QString::fromLatin1(listing));
        while (rows.rc == SQLITE_OK && sqlite3_step(rows.handle) == SQLITE_ROW)
            own.insert(describe(rows.handle));
        sqlite3_finalize(std::exchange(rows.handle, nullptr));
        sqlite3_close(model);
    }

    QStringList foreign;
    Statement rows(db, QString::fromLatin1(listing));
    if (rows.rc != SQLITE_OK) {
        *rc = rows.rc;
        return foreign;
    }
    int step;
    while ((step = sqlite3_step(rows.handle)) == SQLITE_ROW) {
        const QStringList object = describe(rows.handle);
        if (!own.contains(object))
            foreign.append(QStringLiteral("%1 \"%2\"").arg(object[0], object[1]));
    }
    if (step != SQLITE_DONE)
        *rc = step;
    return foreign;
}

bool isSpecialFile(const QString& path)
{
    // stat() follows a link and never opens what it names.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

quint32 identity(sqlite3* db)
{
    Statement version(db, QStringLiteral("PRAGMA user_version"));
    if (version.rc != SQLITE_OK || sqlite3_step(version.handle) != SQLITE_ROW)
        return 0;
    return quint32(sqlite3_column_int64(version.handle, 0));
}

QByteArray identityStatement(quint32 identity)
{
    return "PRAGMA user_version = " + QByteArray::number(qint32(identity));
}

bool setIdentity(sqlite3* db)
{
    quint32 chosen = 0;
    while (chosen == 0)
        chosen = QRandomGenerator::system()->generate();
    if (sqlite3_exec(db, identityStatement(chosen).constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // In the file itself, not only in its log: a log is checked against it.
    int logFrames = -1;
    int checkpointed = -1;
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
    return rc == SQLITE_OK && logFrames == checkpointed;
}

namespace {

// SQLite's log checksum: pairs of 32-bit words, in the byte order the log's
// magic number names, summed into a running pair.
void logChecksum(bool bigEndianWords, const uchar* data, qsizetype bytes, quint32 sum[2])
{
    quint32 s1 = sum[0];
    quint32 s2 = sum[1];
    for (qsizetype i = 0; i + 8 <= bytes; i += 8) {
        const uchar* w = data + i;
        const quint32 x0 = bigEndianWords ? qFromBigEndian<quint32>(w) : qFromLittleEndian<quint32>(w);
        const quint32 x1 = bigEndianWords ? qFromBigEndian<quint32>(w + 4) : qFromLittleEndian<quint32>(w + 4);
        s1 += x0 + s2;
        s2 += x1 + s1;
    }
    sum[0] = s1;
    sum[1] = s2;
}

} // namespace

namespace {

// What stands at `path`, without following a link: 0 when nothing does.
mode_t kindAt(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

bool logBelongsToFile(const QString& file, QString* why)
{
    // SQLite makes its log and index as plain files beside the file. A link
    // in their place (a loop, one to nothing, one to the file itself) or a
    // folder makes SQLite refuse the file, or write its log into whatever
    // the link names.
    for (const QString suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const mode_t kind = kindAt(file + suffix);
        if (kind == 0 || S_ISREG(kind))
            continue;
        *why = S_ISLNK(kind) ? QStringLiteral("its %1 file is a link").arg(suffix)
                             : QStringLiteral("its %1 file is no file").arg(suffix);
        return false;
    }
    const QString logPath = file + QStringLiteral("-wal");
    if (kindAt(logPath) == 0)
        return true;
    QFile log;
    if (!RegularFile::open(logPath, log, why))
        return false;
    if (log.size() == 0)
        return true;
    // SQLite deletes a log beside a file of no pages unread, whatever it
    // holds: it is no part of that file, and is kept rather than lost.
    {
        QFile db;
        QString error;
        if (!RegularFile::open(file, db, &error) || db.size() == 0) {
            *why = QStringLiteral("the file beside it is empty or missing, so SQLite would delete it unread");
            return false;
        }
    }
    constexpr int kLogHeader = 32;
    constexpr int kFrameHeader = 24;
    constexpr quint32 kLogVersion = 3007000;
    const QByteArray header = log.read(kLogHeader);
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    if (header.size() < kLogHeader)
        return true; // SQLite replays nothing from it
    const quint32 magic = qFromBigEndian<quint32>(h);
    const quint32 pageSize = qFromBigEndian<quint32>(h + 8);
    if ((magic & 0xfffffffe) != 0x377f0682 || pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return true;
    const bool bigEndianWords = (magic & 1) != 0;
    quint32 sum[2] = {0, 0};
    logChecksum(bigEndianWords, h, 24, sum);
    if (sum[0] != qFromBigEndian<quint32>(h + 24) || sum[1] != qFromBigEndian<quint32>(h + 28))
        return true;
    // A whole header naming another version makes SQLite refuse the file
    // (it cannot tell what the log holds), rather than pass over the log.
    if (const quint32 version = qFromBigEndian<quint32>(h + 4); version != kLogVersion) {
        *why = QStringLiteral("it names log version %1, which SQLite does not read").arg(version);
        return false;
    }

    // The frames SQLite would replay: consistent with the header's salts
    // and the running checksum, up to the last that ends a transaction.
    QList<quint32> pageOneIdentities; // of committed frames, in log order
    QList<quint32> pending;
    bool committed = false;
    for (;;) {
        const QByteArray frame = log.read(kFrameHeader + qint64(pageSize));
        if (frame.size() < kFrameHeader + qsizetype(pageSize))
            break;
        const auto* f = reinterpret_cast<const uchar*>(frame.constData());
        if (qFromBigEndian<quint32>(f) == 0 || qFromBigEndian<quint32>(f + 8) != qFromBigEndian<quint32>(h + 16)
            || qFromBigEndian<quint32>(f + 12) != qFromBigEndian<quint32>(h + 20))
            break;
        logChecksum(bigEndianWords, f, 8, sum);
        logChecksum(bigEndianWords, f + kFrameHeader, pageSize, sum);
        if (sum[0] != qFromBigEndian<quint32>(f + 16) || sum[1] != qFromBigEndian<quint32>(f + 20))
            break;
        if (qFromBigEndian<quint32>(f) == 1)
            pending.append(qFromBigEndian<quint32>(f + kFrameHeader + 60));
        if (qFromBigEndian<quint32>(f + 4) != 0) {
            committed = true;
            pageOneIdentities += pending;
            pending.clear();
        }
    }
    if (!committed)
        return true;

    QFile db;
    QString error;
    QByteArray dbHeader;
    if (RegularFile::open(file, db, &error))
        dbHeader = db.read(100);
    if (dbHeader.size() < 100)
        return true; // nothing to hold it against: a file cut short says nothing
    const auto* d = reinterpret_cast<const uchar*>(dbHeader.constData());
    const quint32 dbPageSize = (quint32(d[16]) << 8 | d[17]) == 1 ? 65536 : (quint32(d[16]) << 8 | d[17]);
    if (dbPageSize != pageSize) {
        *why = QStringLiteral("its pages are of %1 bytes, the file's of %2").arg(pageSize).arg(dbPageSize);
        return false;
    }
    const quint32 fileIdentity = qFromBigEndian<quint32>(d + 60);
    if (fileIdentity == 0)
        return true; // a file of an older version: nothing to tell by
    if (pageOneIdentities.isEmpty()) {
        *why = QStringLiteral("its transactions carry no first page, as the store's own all do");
        return false;
    }
    for (const quint32 found : std::as_const(pageOneIdentities)) {
        if (found != 0 && found != fileIdentity) {
            *why = QStringLiteral("it was written for another file");
            return false;
        }
    }
    // A first page without an identity is the file's own only when written
    // ahead of the transaction that gave it its identity (a crash cut the
    // checkpoint after the first page): that transaction follows it in the
    // log. Any database that never set one writes such pages throughout.
    if (pageOneIdentities.last() != fileIdentity) {
        *why = QStringLiteral("its first page carries no identity, and no later one the file's");
        return false;
    }
    return true;
}

bool setLogAside(const QString& file, QString* error)
{
    for (const QString suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray from = QFile::encodeName(file + suffix);
        const QByteArray to = QFile::encodeName(file + suffix + QStringLiteral(".foreign"));
        if (kindAt(file + suffix) == 0)
            continue;
        // What an earlier start set aside there gives way; a link is moved
        // as the link it is, never followed.
        const mode_t earlier = kindAt(file + suffix + QStringLiteral(".foreign"));
        if (earlier != 0)
            (void)(S_ISDIR(earlier) ? ::rmdir(to.constData()) : ::unlink(to.constData()));
        if (::rename(from.constData(), to.constData()) != 0) {
            *error = QStringLiteral("%1 could not be moved (%2)")
                         .arg(file + suffix, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

QString structureFault(sqlite3* db, bool thorough, int* rc)
{
    *rc = SQLITE_OK;
    const auto failed = [&](int code) -> QString {
        if (isDamage(code))
            return QString::fromUtf8(sqlite3_errstr(code));
        *rc = code;
        return {};
    };
    qint64 pages = 0;
    {
        Statement count(db, QStringLiteral("PRAGMA page_count"));
        const int step = count.rc == SQLITE_OK ? sqlite3_step(count.handle) : count.rc;
        if (step != SQLITE_ROW)
            return failed(step);
        pages = sqlite3_column_int64(count.handle, 0);
    }
    QHash<qint64, QString> roots;
    QStringList opens;
    {
        Statement schema(db,
                         QStringLiteral("SELECT type, name, tbl_name, rootpage FROM sqlite_schema"
                                        " WHERE type IN ('table', 'index') AND rootpage IS NOT 0"));
        if (schema.rc != SQLITE_OK)
            return failed(schema.rc);
        int step;
        while ((step = sqlite3_step(schema.handle)) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(schema.handle, 0)));
            const QString name = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(schema.handle, 1)));
            const QString owner = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(schema.handle, 2)));
            const qint64 root = sqlite3_column_int64(schema.handle, 3);
            if (root < 2 || root > pages)
                return QStringLiteral("the tree of \"%1\" starts at page %2 of %3").arg(name).arg(root).arg(pages);
            if (roots.contains(root))
                return QStringLiteral("\"%1\" and \"%2\" start at the same page %3")
                    .arg(roots.value(root), name)
                    .arg(root);
            roots.insert(root, name);
            // Opening a tree checks that its root page is of the tree's kind
            // (a table's or an index's).
            opens.append(type == QLatin1String("index")
                             ? QStringLiteral("SELECT 1 FROM %1 INDEXED BY %2 LIMIT 1").arg(quoted(owner), quoted(name))
                             : QStringLiteral("SELECT 1 FROM %1 NOT INDEXED LIMIT 1").arg(quoted(name)));
        }
        if (step != SQLITE_DONE)
            return failed(step);
    }
    for (const QString& sql : std::as_const(opens)) {
        Statement open(db, sql);
        const int step = open.rc == SQLITE_OK ? sqlite3_step(open.handle) : open.rc;
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            return failed(step);
    }
    if (!thorough)
        return {};
    Statement check(db, QStringLiteral("PRAGMA quick_check"));
    const int step = check.rc == SQLITE_OK ? sqlite3_step(check.handle) : check.rc;
    if (step != SQLITE_ROW)
        return failed(step);
    const QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.handle, 0)));
    return verdict == QLatin1String("ok") ? QString() : verdict;
}

bool TableRead::rowMayBeLost(qint64 rowid) const
{
    for (const auto& [first, last] : lost) {
        if (rowid >= first && rowid <= last)
            return true;
    }
    return false;
}

TableRead walkTable(sqlite3* db, const QString& table, const QStringList& columns)
{
    TableRead read;
    // Garbage in a cell is taken for damage when its page is read, rather
    // than handed out as a row.
    sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);

    // Only an ordinary table is walked: a view (or a virtual table) under
    // its name would run whatever it was made of.
    {
        Statement kind(db,
                       QStringLiteral("SELECT count(*), sum(type = 'table' AND rootpage > 0) FROM sqlite_schema"
                                      " WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE"));
        if (kind.rc == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(kind.handle, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        }
        const int rc = kind.rc == SQLITE_OK ? sqlite3_step(kind.handle) : kind.rc;
        if (rc == SQLITE_ROW && sqlite3_column_int(kind.handle, 0) > 0
            && sqlite3_column_int(kind.handle, 0) != sqlite3_column_int(kind.handle, 1)) {
            read.damaged = true;
            read.lost.append({kFirstRowid, kLastRowid});
            return read;
        }
    }

    // A root page another tree also starts at (one damaged byte in the
    // schema does that) gives that tree's rows as if they were the table's,
    // and one past the end of the file gives none: both read as a table
    // whose every row is lost, so that the copy makes up for all of them.
    {
        Statement root(
            db,
            QStringLiteral("SELECT (SELECT count(*) FROM sqlite_schema AS other WHERE other.rootpage = t.rootpage),"
                           " t.rootpage, (SELECT page_count FROM pragma_page_count)"
                           " FROM sqlite_schema AS t WHERE t.type = 'table' AND t.name = ?1 COLLATE NOCASE"));
        if (root.rc == SQLITE_OK) {
            const QByteArray name = table.toUtf8();
            sqlite3_bind_text(root.handle, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(root.handle) == SQLITE_ROW) {
                const qint64 page = sqlite3_column_int64(root.handle, 1);
                if (sqlite3_column_int(root.handle, 0) > 1 || page < 2 || page > sqlite3_column_int64(root.handle, 2)) {
                    read.damaged = true;
                    read.lost.append({kFirstRowid, kLastRowid});
                    return read;
                }
            }
        }
    }

    Statement rows(db,
                   QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ?1 ORDER BY rowid")
                       .arg(columns.join(QStringLiteral(", ")), quoted(table)));
    if (rows.rc != SQLITE_OK) {
        if (isDamage(rows.rc)) {
            read.damaged = true;
            read.lost.append({kFirstRowid, kLastRowid});
        } else {
            read.error = message(db, rows.rc);
            read.interrupted = rows.rc == SQLITE_INTERRUPT;
        }
        return read;
    }
    const auto startAt = [&](qint64 bound) {
        sqlite3_reset(rows.handle);
        sqlite3_bind_int64(rows.handle, 1, bound);
        return sqlite3_step(rows.handle);
    };
    const auto readableFrom = [&](qint64 bound) { return !isDamage(startAt(bound)); };

    // Reads the rows from `bound` up to `until`; answers the bound at which
    // a damaged page stopped it, nothing when it got through.
    const auto readRun = [&](qint64 bound, qint64 until) -> std::optional<qint64> {
        int rc = startAt(bound);
        qint64 next = bound;
        while (rc == SQLITE_ROW) {
            const qint64 rowid = sqlite3_column_int64(rows.handle, 0);
            if (rowid > until)
                return std::nullopt;
            Row row;
            row.rowid = rowid;
            row.values.reserve(columns.size());
            for (int c = 0; c < columns.size(); ++c)
                row.values.append(columnValue(rows.handle, c + 1));
            read.rows.append(std::move(row));
            if (rowid == kLastRowid)
                return std::nullopt;
            next = rowid + 1;
            rc = sqlite3_step(rows.handle);
        }
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (!isDamage(rc)) {
            if (read.error.isEmpty())
                read.error = message(db, rc);
            read.interrupted = read.interrupted || rc == SQLITE_INTERRUPT;
            return std::nullopt;
        }
        read.damaged = true;
        return next;
    };

    // Ranges passed over, both ends failing; what lies between is looked at below.
    QList<std::pair<qint64, qint64>> skipped;
    std::optional<qint64> failed = readRun(kFirstRowid, kLastRowid);
    while (failed && read.error.isEmpty()) {
        // Find a bound past the damage from which the scan goes on again,
        // first by leaps, then by halving.
        qint64 bad = *failed;
        qint64 good = *failed;
        for (quint64 leap = 1;; leap = leap >= (quint64(1) << 63) ? ~quint64(0) : leap * 2) {
            const qint64 probe = saturatingAdd(*failed, leap);
            if (readableFrom(probe)) {
                good = probe;
                break;
            }
            bad = probe;
            if (probe == kLastRowid)
                break;
        }
        if (good == *failed) {
            skipped.append({*failed, kLastRowid});
            break;
        }
        while (good - bad > 1) {
            const qint64 middle = bad + (good - bad) / 2;
            (readableFrom(middle) ? good : bad) = middle;
        }
        skipped.append({*failed, good - 1});
        failed = readRun(good, kLastRowid);
    }

    // A leap may have passed over sound pages lying between damaged ones:
    // each skipped range is halved until its parts are read or found
    // damaged, within a bounded number of probes. Lowest rowids first: the
    // stores' rowids are dense from 1, and when the table's last leaf is
    // gone every probe into the empty space above the last row fails too, so
    // halving that space breadth-first spent the probes there and left kept
    // leaves below unread.
    const auto higherFirst = [](const std::pair<qint64, qint64>& a, const std::pair<qint64, qint64>& b) {
        return a.first > b.first;
    };
    std::priority_queue<std::pair<qint64, qint64>, std::vector<std::pair<qint64, qint64>>, decltype(higherFirst)>
        unexplored(higherFirst, std::vector<std::pair<qint64, qint64>>(skipped.cbegin(), skipped.cend()));
    int probesLeft = kMostProbes;
    while (!unexplored.empty() && read.error.isEmpty()) {
        const auto [first, last] = unexplored.top();
        unexplored.pop();
        if (probesLeft-- <= 0) {
            read.lost.append({first, last});
            continue;
        }
        const qint64 middle = qint64(quint64(first) + (quint64(last) - quint64(first)) / 2);
        if (middle > first)
            unexplored.push({first, middle - 1});
        const std::optional<qint64> stop = readRun(middle, last);
        if (stop && *stop <= last) {
            read.lost.append({*stop, *stop});
            if (*stop < last)
                unexplored.push({*stop + 1, last});
        }
    }
    std::sort(read.rows.begin(), read.rows.end(), [](const Row& a, const Row& b) { return a.rowid < b.rowid; });
    std::sort(read.lost.begin(), read.lost.end());
    QList<std::pair<qint64, qint64>> merged;
    for (const auto& range : std::as_const(read.lost)) {
        if (!merged.isEmpty() && merged.last().second != kLastRowid && range.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    read.lost = merged;
    if (read.error.isEmpty() && !otherTreesReadable(db, table))
        read.damaged = true;
    return read;
}

TableRead readTable(const QString& file, const QString& table, const QStringList& columns,
                    std::chrono::milliseconds limit)
{
    sqlite3* db = nullptr;
    const int rc = openExisting(file, &db);
    if (rc != SQLITE_OK) {
        TableRead read;
        read.error = QString::fromUtf8(sqlite3_errstr(rc));
        return read;
    }
    sqlite3_busy_timeout(db, 5000);
    // Lets the pages a cut file still has be read: otherwise a file shorter
    // than its header says is refused whole.
    // This connection only reads: it is not told to be defensive, which
    // would switch that off.
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    harden(db, Defensive::offForSalvage);
    TimeLimit timeLimit(db, limit);
    TableRead read = walkTable(db, table, columns);
    sqlite3_close(db);
    return read;
}

bool keepCopy(sqlite3* source, const QString& copyPath, QString* error, const CopyGuard& refuse)
{
    const QString temporary = copyPath + QStringLiteral(".tmp");
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
    if (!createPrivateFile(temporary)) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const auto fail = [&](const QString& why) {
        *error = why;
        QFile::remove(temporary);
        return false;
    };

    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(temporaryName.constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        // A file under a temporary name needs no journal of its own.
        sqlite3_exec(copy, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
        if (!backup) {
            rc = sqlite3_errcode(copy);
        } else {
            sqlite3_backup_step(backup, -1);
            rc = sqlite3_backup_finish(backup);
        }
    }
    const QString backupError = message(copy, rc);
    sqlite3_close(copy);
    if (rc != SQLITE_OK)
        return fail(backupError);

    {
        // The copy is read on its own, without the source's log: its header
        // says so (1 = rollback journal, 2 = write-ahead log).
        QFile file(temporary);
        if (!file.open(QIODevice::ReadWrite) || file.size() < 100 || !file.seek(18) || file.write("\x01\x01", 2) != 2
            || !file.flush() || ::fsync(file.handle()) != 0)
            return fail(QStringLiteral("the copy could not be written"));
    }

    rc = sqlite3_open_v2(temporaryName.constData(), &copy, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    QString verdict;
    if (rc == SQLITE_OK) {
        Statement check(copy, QStringLiteral("PRAGMA quick_check"));
        if (check.rc == SQLITE_OK && sqlite3_step(check.handle) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.handle, 0)));
        else
            verdict = message(copy, check.rc);
    } else {
        verdict = message(copy, rc);
    }
    QString refusal;
    if (verdict == QLatin1String("ok") && refuse && QFile::exists(copyPath)) {
        harden(copy);
        refusal = refuse(copy);
    }
    sqlite3_close(copy);
    if (verdict != QLatin1String("ok"))
        return fail(QStringLiteral("the copy did not check out (%1)").arg(verdict));
    if (!refusal.isEmpty())
        return fail(refusal);

    if (std::rename(temporaryName.constData(), QFile::encodeName(copyPath).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

bool keepCopy(const QString& file, const QString& copyPath, QString* error, const CopyGuard& refuse)
{
    sqlite3* db = nullptr;
    const int rc = openExisting(file, &db);
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    harden(db);
    const bool kept = keepCopy(db, copyPath, error, refuse);
    sqlite3_close(db);
    return kept;
}

} // namespace SqliteSalvage
