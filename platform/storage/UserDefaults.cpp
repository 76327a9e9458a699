#include "platform/storage/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "platform/base/AppPaths.h"
#include "platform/base/Console.h"
#include "platform/storage/SqliteSalvage.h"
#include "platform/storage/UserDefaultsCodec.h"

namespace {

// Values up to this size are read at start-up; bigger ones (the cached
// catalogue collections) wait until they are asked for.
constexpr int kEagerValueBytes = 16 * 1024;
const QString kEntries = QStringLiteral("entries");
// The byte form of the value column (UserDefaultsCodec).
constexpr int kFormatCbor = 1;
// Another instance of the app may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;
// A big write leaves the log file at most this big once it is checkpointed.
constexpr int kWalSizeLimitBytes = 1024 * 1024;

const char* const kSchema = "CREATE TABLE IF NOT EXISTS entries("
                            "key TEXT PRIMARY KEY NOT NULL, format INTEGER NOT NULL, value BLOB NOT NULL)";
// Keys removed since the last good copy was kept, written with the removal:
// a new copy must hold every key of the old one but these. Kept in the file
// so a removal whose copy was never made (a crash, a quit that skipped it)
// still counts at the next one.
const char* const kRemovedSchema = "CREATE TABLE IF NOT EXISTS removedSinceCopy(key TEXT PRIMARY KEY NOT NULL)";
const QList<QByteArray> kOwnSchema{kSchema, kRemovedSchema};
// A copy kept because counters alone changed is made at most this often.
constexpr qint64 kCounterCopyIntervalSecs = 24 * 60 * 60;

std::unique_ptr<UserDefaults>& standardStore()
{
    static std::unique_ptr<UserDefaults> store;
    return store;
}

// The store is flushed before the event loop's owner goes away, whichever
// store is standard at that moment.
void flushStandardAtQuit()
{
    static QPointer<QCoreApplication> hooked;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || hooked == app)
        return;
    hooked = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        // A store that cannot be written has said so on the console already.
        if (auto& store = standardStore()) {
            (void)store->flush();
            (void)store->keepLastGoodCopy();
        }
    });
}

bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Doubles at or beyond ±2^63 do not fit; converting them is undefined, so
// they are clamped first.
qint64 clampedToInt64(double d)
{
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (std::isnan(d))
        return 0;
    if (d >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (d <= -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

qint64 plusOne(qint64 n)
{
    return n == std::numeric_limits<qint64>::max() ? n : n + 1;
}

QString sqliteMessage(sqlite3* db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

using SqliteSalvage::isDamage;

QByteArray blobFromColumn(sqlite3_stmt* statement, int column)
{
    const void* data = sqlite3_column_blob(statement, column);
    const int bytes = sqlite3_column_bytes(statement, column);
    return data ? QByteArray(static_cast<const char*>(data), bytes) : QByteArray();
}

std::optional<QVariant> decodeRow(int format, const QByteArray& bytes)
{
    if (format != kFormatCbor)
        return std::nullopt;
    return UserDefaultsCodec::decode(bytes);
}

// A row read back by the salvage walk: key, format, value.
std::optional<std::pair<QString, QVariant>> decodeSalvaged(const SqliteSalvage::Row& row)
{
    if (row.values.size() != 3 || row.values[0].typeId() != QMetaType::QString)
        return std::nullopt;
    std::optional<QVariant> value = decodeRow(int(row.values[1].toLongLong()), row.values[2].toByteArray());
    if (!value)
        return std::nullopt;
    return std::make_pair(row.values[0].toString(), std::move(*value));
}

void logDamagedEntry(const QString& key)
{
    Console::log(QStringLiteral("User defaults entry \"%1\" is damaged and reads as missing.").arg(key));
}

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql, int* rc) { *rc = sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

int exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Creates the file readable by the user only before SQLite sees it; SQLite
// gives its log and index files the same permissions.
bool createPrivateFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

std::chrono::milliseconds timeLeftUntil(std::chrono::steady_clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

// Why `candidate` may not replace the copy at `oldCopy`: keys the old copy
// holds that the candidate neither has nor lists as removed by the app.
// Empty when it may.
QString keysLostSince(const QString& oldCopy, sqlite3* candidate)
{
    const SqliteSalvage::TableRead old = SqliteSalvage::readTable(oldCopy, kEntries, {QStringLiteral("key")});
    QSet<QString> kept;
    int rc = SQLITE_OK;
    {
        Statement rows(candidate, "SELECT key FROM entries UNION ALL SELECT key FROM removedSinceCopy", &rc);
        while (rc == SQLITE_OK && (rc = sqlite3_step(rows.handle)) == SQLITE_ROW) {
            const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(rows.handle, 0));
            kept.insert(QString(reinterpret_cast<const QChar*>(text), sqlite3_column_bytes16(rows.handle, 0) / 2));
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_DONE)
        return QStringLiteral("its keys could not be read (%1)").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    QStringList lost;
    for (const SqliteSalvage::Row& row : old.rows) {
        if (!row.values.isEmpty() && !kept.contains(row.values[0].toString()))
            lost.append(row.values[0].toString());
    }
    if (lost.isEmpty())
        return {};
    return QStringLiteral("it lacks %1 of the copy's entries that the app did not remove, \"%2\" among them")
        .arg(lost.size())
        .arg(lost.first());
}

} // namespace

// Saves queued writes on its own thread, one transaction per batch. Writes to
// the same key that queue up while a batch is being saved collapse into one.
class UserDefaults::Writer : public std::enable_shared_from_this<UserDefaults::Writer> {
public:
    explicit Writer(QString path)
        : m_path(std::move(path))
    {
    }

    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }

    // nullopt removes the key.
    void enqueue(const QString& key, std::optional<QVariant> value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.insert(key, std::move(value));
            ++m_enqueued;
            m_retry = true;
        }
        m_wake.notify_one();
    }

    void enqueueRemoveAll()
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending.clear();
            m_removeAll = true;
            ++m_enqueued;
            m_retry = true;
        }
        m_wake.notify_one();
    }

    bool flush()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_enqueued;
        const quint64 startedBefore = m_batchesStarted;
        m_retry = true;
        m_wake.notify_one();
        m_done.wait(lock, [&] {
            return m_committed >= target || (m_lastFailed && m_batchesFinished > startedBefore) || m_stopped;
        });
        return m_committed >= target;
    }

    // A save failed on a damaged page: the file will not take writes again.
    bool foundDamage() const { return m_damaged.load(); }

    QStringList takeMessages()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_messages, {});
    }

private:
    using Batch = QHash<QString, std::optional<QVariant>>;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || (hasWork() && (!m_lastFailed || m_retry)); });
            if (!hasWork())
                break; // stopping with nothing left
            Batch batch = std::exchange(m_pending, {});
            const bool removeAll = std::exchange(m_removeAll, false);
            const quint64 generation = m_enqueued;
            m_retry = false;
            ++m_batchesStarted;
            lock.unlock();

            QString error;
            const bool saved = save(batch, removeAll, &error);

            lock.lock();
            ++m_batchesFinished;
            m_lastFailed = !saved;
            if (saved) {
                m_committed = generation;
            } else {
                // Keep the batch for the next try unless newer writes made it moot.
                if (!m_removeAll) {
                    m_removeAll = removeAll;
                    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                        if (!m_pending.contains(it.key()))
                            m_pending.insert(it.key(), it.value());
                    }
                }
                report(QStringLiteral("User defaults could not be saved: %1").arg(error));
            }
            m_done.notify_all();
            if (!saved && m_stopping)
                break;
        }
        m_stopped = true;
        m_done.notify_all();
        lock.unlock();
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    bool hasWork() const { return !m_pending.isEmpty() || m_removeAll; }

    // Called with the mutex held. The same failure is said once, not at every try.
    void report(const QString& message)
    {
        if (message == m_lastMessage)
            return;
        m_lastMessage = message;
        m_messages.append(message);
        if (QCoreApplication* app = QCoreApplication::instance()) {
            std::weak_ptr<Writer> weak = weak_from_this();
            QMetaObject::invokeMethod(
                app,
                [weak] {
                    if (auto writer = weak.lock()) {
                        for (const QString& line : writer->takeMessages())
                            Console::log(line);
                    }
                },
                Qt::QueuedConnection);
        }
    }

    bool openDatabase(QString* error)
    {
        if (m_db)
            return true;
        const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            *error = sqliteMessage(m_db, rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            return false;
        }
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        SqliteSalvage::harden(m_db);
        // FULL: the log is synced at every commit, so what flush() confirmed
        // also survives a power cut, not only a killed process.
        exec(m_db, "PRAGMA synchronous=FULL");
        exec(m_db, QByteArray("PRAGMA journal_size_limit=" + QByteArray::number(kWalSizeLimitBytes)).constData());
        m_identity = SqliteSalvage::identity(m_db);
        return true;
    }

    bool save(const Batch& batch, bool removeAll, QString* error)
    {
        if (!openDatabase(error))
            return false;
        int rc = exec(m_db, "BEGIN IMMEDIATE");
        // Page 1 goes with every transaction, so the log shows whose it is.
        if (rc == SQLITE_OK)
            rc = exec(m_db, SqliteSalvage::identityStatement(m_identity).constData());
        if (rc == SQLITE_OK && removeAll)
            rc = exec(m_db, "INSERT OR IGNORE INTO removedSinceCopy(key) SELECT key FROM entries");
        if (rc == SQLITE_OK && removeAll)
            rc = exec(m_db, "DELETE FROM entries");
        if (rc == SQLITE_OK && !batch.isEmpty()) {
            int prepared = SQLITE_OK;
            Statement upsert(m_db, "INSERT OR REPLACE INTO entries(key, format, value) VALUES(?1, ?2, ?3)", &prepared);
            Statement remove(m_db, "DELETE FROM entries WHERE key = ?1", &rc);
            int noted = SQLITE_OK;
            Statement noteRemoved(m_db, "INSERT OR IGNORE INTO removedSinceCopy(key) VALUES(?1)", &noted);
            if (prepared != SQLITE_OK)
                rc = prepared;
            if (noted != SQLITE_OK)
                rc = noted;
            for (auto it = batch.cbegin(); rc == SQLITE_OK && it != batch.cend(); ++it) {
                const QString& key = it.key();
                sqlite3_stmt* statement = it.value() ? upsert.handle : remove.handle;
                sqlite3_reset(statement);
                sqlite3_bind_text16(statement, 1, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT);
                if (it.value()) {
                    const QByteArray bytes = UserDefaultsCodec::encode(*it.value());
                    sqlite3_bind_int(statement, 2, kFormatCbor);
                    sqlite3_bind_blob64(statement, 3, bytes.constData(), sqlite3_uint64(bytes.size()),
                                        SQLITE_TRANSIENT);
                }
                rc = sqlite3_step(statement);
                rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
                if (rc == SQLITE_OK && !it.value()) {
                    sqlite3_reset(noteRemoved.handle);
                    sqlite3_bind_text16(noteRemoved.handle, 1, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT);
                    rc = sqlite3_step(noteRemoved.handle);
                    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
                }
            }
        }
        if (rc == SQLITE_OK)
            rc = exec(m_db, "COMMIT");
        if (rc == SQLITE_OK)
            return true;
        *error = sqliteMessage(m_db, rc);
        if (isDamage(rc))
            m_damaged = true;
        if (!sqlite3_get_autocommit(m_db))
            exec(m_db, "ROLLBACK");
        return false;
    }

    const QString m_path;
    sqlite3* m_db = nullptr; // writer thread only
    quint32 m_identity = 0;  // writer thread only
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Batch m_pending;
    bool m_removeAll = false;
    quint64 m_enqueued = 0;
    quint64 m_committed = 0;
    quint64 m_batchesStarted = 0;
    quint64 m_batchesFinished = 0;
    bool m_lastFailed = false;
    bool m_retry = false;
    bool m_stopping = false;
    bool m_stopped = false;
    QStringList m_messages;
    QString m_lastMessage;
    std::atomic<bool> m_damaged{false};
};

UserDefaults& UserDefaults::standard()
{
    auto& store = standardStore();
    if (!store)
        store = std::make_unique<UserDefaults>(standardFilePath());
    flushStandardAtQuit();
    return *store;
}

void UserDefaults::resetStandard(const QString& filePath)
{
    auto& store = standardStore();
    store.reset(); // saves and lets go of the old file first
    store = std::make_unique<UserDefaults>(filePath);
    flushStandardAtQuit();
}

QString UserDefaults::standardFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/preferences.db");
}

UserDefaults::UserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    open();
}

UserDefaults::~UserDefaults()
{
    close();
}

void UserDefaults::reload()
{
    close();
    open();
}

void UserDefaults::open()
{
    m_values.clear();
    m_changedSinceCopy = false;
    m_changedBeyondCounters = false;
    m_readDeadline = std::chrono::steady_clock::now() + SqliteSalvage::openReadLimit();
    openFile(false);
}

void UserDefaults::close()
{
    if (m_writer) {
        // A copy that could not be kept has said why on the console.
        (void)keepLastGoodCopy();
        std::shared_ptr<Writer> writer = std::move(m_writer);
        writer->flush();
        const QStringList lines = writer->takeMessages();
        writer.reset();
        for (const QString& line : lines)
            Console::log(line);
    }
    if (m_reader)
        sqlite3_close(m_reader);
    m_reader = nullptr;
    m_values.clear();
}

void UserDefaults::keepInMemoryOnly(const QString& why)
{
    if (m_reader)
        sqlite3_close(m_reader);
    m_reader = nullptr;
    Console::log(QStringLiteral("User defaults at %1 could not be used (%2); changes are kept in memory only and the "
                                "file is left as it is.")
                     .arg(m_filePath, why));
}

void UserDefaults::openFile(bool afterSettingAside)
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath()))
        return keepInMemoryOnly(QStringLiteral("its folder could not be made"));
    // A FIFO (or a device, or a link to one) where a file of the store
    // belongs would hold the start for good: it is set aside like a damaged
    // file, and the store goes on as if it were missing.
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (!SqliteSalvage::isSpecialFile(m_filePath + suffix))
            continue;
        const QString aside = m_filePath + QStringLiteral(".damaged") + suffix;
        QFile::remove(aside);
        if (!QFile::rename(m_filePath + suffix, aside))
            return keepInMemoryOnly(
                QStringLiteral("%1 is not a regular file and could not be kept aside").arg(m_filePath + suffix));
        Console::log(QStringLiteral("User defaults: %1 is not a regular file; kept aside as %2.")
                         .arg(m_filePath + suffix, aside));
    }
    if (SqliteSalvage::isSpecialFile(lastGoodCopyPath())) {
        const QString aside = lastGoodCopyPath() + QStringLiteral(".damaged");
        QFile::remove(aside);
        if (QFile::rename(lastGoodCopyPath(), aside))
            Console::log(QStringLiteral("User defaults: %1 is not a regular file; kept aside as %2.")
                             .arg(lastGoodCopyPath(), aside));
        else
            return keepInMemoryOnly(
                QStringLiteral("its last good copy is not a regular file and could not be kept aside"));
    }
    // SQLite replays any log that is consistent in itself, whichever file
    // wrote it: one that is not this file's is kept aside, never replayed.
    QString foreignLog;
    if (!SqliteSalvage::logBelongsToFile(m_filePath, &foreignLog)) {
        QString error;
        if (!SqliteSalvage::setLogAside(m_filePath, &error))
            return keepInMemoryOnly(
                QStringLiteral("its write-ahead log is not its own (%1) and could not be kept aside: %2")
                    .arg(foreignLog, error));
        Console::log(
            QStringLiteral(
                "User defaults: the write-ahead log beside %1 is not its own (%2); kept aside as %3, not replayed.")
                .arg(m_filePath, foreignLog, m_filePath + QStringLiteral("-wal.foreign")));
    }
    // A file cut to nothing (what a crash or a full disk may leave), or gone,
    // would open as a new, empty store; beside a last good copy it is damage.
    const bool cutToNothing = QFileInfo(m_filePath).size() == 0
        && QFileInfo(m_filePath + QStringLiteral("-wal")).size() == 0;
    if (!afterSettingAside && cutToNothing && QFileInfo::exists(lastGoodCopyPath()))
        return carryOverFromDamagedFile(QStringLiteral("the file is empty or missing"));
    if (!createPrivateFile(m_filePath))
        return keepInMemoryOnly(QString::fromLocal8Bit(std::strerror(errno)));

    int rc = sqlite3_open_v2(QFile::encodeName(m_filePath).constData(), &m_reader,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return keepInMemoryOnly(sqliteMessage(m_reader, rc));
    sqlite3_busy_timeout(m_reader, kBusyTimeoutMs);
    SqliteSalvage::harden(m_reader);
    SqliteSalvage::setDeadline(m_reader, &m_readDeadline);

    // The first statement reads the file's header and schema: this is where
    // a file we may not read, one that is no database at all, and one whose
    // schema holds what the store never makes (a view or a trigger would run
    // at the first read or write) tell themselves apart. Nothing is read
    // before the schema is known to be the store's own.
    const QStringList foreign = SqliteSalvage::foreignSchema(m_reader, kOwnSchema, &rc);
    if (!foreign.isEmpty()) {
        const QString what = QStringLiteral("its schema holds %1, which the store never makes")
                                 .arg(foreign.join(QStringLiteral(", ")));
        return afterSettingAside ? keepInMemoryOnly(what) : carryOverFromDamagedFile(what);
    }
    // The store's own tables run nothing when read, and reading them is
    // bounded by the file: a sound store read on a busy machine or a slow
    // disk must not end up as a session on defaults.
    if (rc == SQLITE_OK)
        SqliteSalvage::setDeadline(m_reader, nullptr);
    // A schema that is the store's own may still point at the wrong pages
    // (one damaged byte of a root page number gives another tree's rows, or
    // none): such a file opens without an error, so it is checked before it
    // is believed; thoroughly where that is cheap, or when the last copy was
    // refused (the file had lost what the copy holds).
    if (rc == SQLITE_OK) {
        const bool thorough = info.size() <= SqliteSalvage::kThoroughCheckBytes || QFileInfo::exists(copyRefusedPath());
        const QString fault = SqliteSalvage::structureFault(m_reader, thorough, &rc);
        if (!fault.isEmpty()) {
            const QString what = QStringLiteral("its pages are not what its schema says: %1").arg(fault);
            return afterSettingAside ? keepInMemoryOnly(what) : carryOverFromDamagedFile(what);
        }
    }
    const bool readOnly = sqlite3_db_readonly(m_reader, "main") == 1;
    if (!readOnly && rc == SQLITE_OK) {
        rc = exec(m_reader, "PRAGMA journal_mode=WAL");
        if (rc == SQLITE_OK)
            rc = exec(m_reader, kSchema);
        if (rc == SQLITE_OK)
            rc = exec(m_reader, kRemovedSchema);
        // Without one (a file of an older version, a new one) its log
        // cannot be told from another's; failing to give it one costs only that.
        if (rc == SQLITE_OK && SqliteSalvage::identity(m_reader) == 0)
            (void)SqliteSalvage::setIdentity(m_reader);
    }

    QStringList oversized;
    if (rc == SQLITE_OK || isDamage(rc)) {
        // Small values now, big ones when asked for. The walk steps past a
        // damaged page, so it costs the rows stored on it.
        const SqliteSalvage::TableRead read = SqliteSalvage::walkTable(
            m_reader, kEntries,
            {QStringLiteral("key"), QStringLiteral("format"), QStringLiteral("length(value)"),
             QStringLiteral("CASE WHEN length(value) <= %1 THEN value END").arg(kEagerValueBytes)});
        for (const SqliteSalvage::Row& row : read.rows) {
            const QString key = row.values[0].toString();
            if (row.values[2].toLongLong() > UserDefaults::maxValueBytes) {
                Console::log(QStringLiteral(
                                 "User defaults entry \"%1\" is larger than %2 MB; it reads as missing and is removed.")
                                 .arg(key)
                                 .arg(UserDefaults::maxValueBytes / (1024 * 1024)));
                oversized.append(key);
                continue;
            }
            if (row.values[2].toLongLong() > kEagerValueBytes) {
                m_values.insert(key, Slot{QVariant(), false});
                continue;
            }
            std::optional<QVariant> value = decodeRow(int(row.values[1].toLongLong()), row.values[3].toByteArray());
            if (value)
                m_values.insert(key, Slot{std::move(*value), true});
            else
                logDamagedEntry(key);
        }
        if (read.damaged && !isDamage(rc))
            rc = SQLITE_CORRUPT;
        if (!read.error.isEmpty() && !isDamage(rc)) {
            m_values.clear();
            return keepInMemoryOnly(read.error);
        }
        if (isDamage(rc) && !afterSettingAside)
            return carryOverFromDamagedFile(QString::fromUtf8(sqlite3_errstr(rc)));
    }
    if (rc != SQLITE_OK) {
        m_values.clear();
        return keepInMemoryOnly(sqliteMessage(m_reader, rc));
    }
    // Big values are read later, when asked for, without a deadline.
    SqliteSalvage::setDeadline(m_reader, nullptr);
    if (readOnly) {
        // What could be read stays readable; nothing goes back to the file.
        Console::log(
            QStringLiteral("User defaults at %1 are read-only; changes are kept in memory only.").arg(m_filePath));
        return;
    }
    m_writer = std::make_shared<Writer>(m_filePath);
    m_writer->start();
    for (const QString& key : oversized)
        m_writer->enqueue(key, std::nullopt);
}

QString UserDefaults::lastGoodCopyPath() const
{
    return m_filePath + QStringLiteral(".last-good");
}

QString UserDefaults::copyRefusedPath() const
{
    return lastGoodCopyPath() + QStringLiteral(".refused");
}

bool UserDefaults::keepLastGoodCopy()
{
    const bool saved = m_writer && m_writer->flush();
    logMessages();
    if (!saved || !m_reader)
        return false;
    // A store whose folder went away (tests do that) has nothing to keep.
    if (!QFileInfo::exists(m_filePath))
        return false;
    const QFileInfo copy(lastGoodCopyPath());
    if (copy.exists()) {
        if (!m_changedSinceCopy)
            return true;
        // The launch counter changes at every launch: copying a whole
        // catalogue cache for it would cost every quit half a second.
        const qint64 age = copy.lastModified().secsTo(QDateTime::currentDateTimeUtc());
        if (!m_changedBeyondCounters && age >= 0 && age < kCounterCopyIntervalSecs)
            return true;
    }
    QString error;
    const QString oldCopy = lastGoodCopyPath();
    const auto refuse = [&oldCopy](sqlite3* candidate) { return keysLostSince(oldCopy, candidate); };
    if (!SqliteSalvage::keepCopy(m_reader, lastGoodCopyPath(), &error, refuse)) {
        Console::log(QStringLiteral("User defaults: no good copy of %1 could be kept (%2).").arg(m_filePath, error));
        // The next start reads every page of the file before it believes it.
        QFile note(copyRefusedPath());
        if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
            note.write(error.toUtf8() + '\n');
        return false;
    }
    QFile::remove(copyRefusedPath());
    // What was removed is in the copy's past now. (Nothing writes between
    // the flush above and here: all calls come from this thread.)
    const QByteArray forget = "BEGIN IMMEDIATE; " + SqliteSalvage::identityStatement(SqliteSalvage::identity(m_reader))
        + "; DELETE FROM removedSinceCopy; COMMIT";
    if (exec(m_reader, forget.constData()) != SQLITE_OK) {
        if (!sqlite3_get_autocommit(m_reader))
            exec(m_reader, "ROLLBACK");
        Console::log(
            QStringLiteral("User defaults: %1 could not forget the keys removed before its last good copy (%2).")
                .arg(m_filePath, QString::fromUtf8(sqlite3_errmsg(m_reader))));
    }
    m_changedSinceCopy = false;
    m_changedBeyondCounters = false;
    return true;
}

void UserDefaults::carryOverFromDamagedFile(const QString& damage)
{
    // What the damaged file still reaches, then what the last good copy has
    // that it does not: a row read from the file is newer than the copy.
    sqlite3_close(m_reader);
    m_reader = nullptr;
    m_values.clear();
    const QStringList columns{QStringLiteral("key"), QStringLiteral("format"), QStringLiteral("value")};
    QHash<QString, QVariant> kept;
    const auto timeLeft = [this] { return timeLeftUntil(m_readDeadline); };
    const SqliteSalvage::TableRead damaged = SqliteSalvage::readTable(m_filePath, kEntries, columns, timeLeft());
    bool interrupted = damaged.interrupted;
    for (const SqliteSalvage::Row& row : damaged.rows) {
        if (auto entry = decodeSalvaged(row))
            kept.insert(entry->first, std::move(entry->second));
        else if (!row.values.isEmpty())
            logDamagedEntry(row.values[0].toString());
    }
    const qsizetype fromFile = kept.size();
    QStringList unreadable; // keys of the copy that are not carried over
    if (QFileInfo::exists(lastGoodCopyPath())) {
        const SqliteSalvage::TableRead copy = SqliteSalvage::readTable(lastGoodCopyPath(), kEntries, columns,
                                                                       timeLeft());
        interrupted = interrupted || copy.interrupted;
        for (const SqliteSalvage::Row& row : copy.rows) {
            auto entry = decodeSalvaged(row);
            if (entry && !kept.contains(entry->first))
                kept.insert(entry->first, std::move(entry->second));
            else if (!entry && !row.values.isEmpty() && !kept.contains(row.values[0].toString()))
                unreadable.append(row.values[0].toString());
        }
    }
    if (interrupted) {
        // Half a read is no ground for setting the file aside.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            m_values.insert(it.key(), Slot{it.value(), true});
        return keepInMemoryOnly(QStringLiteral("%1, and reading what it holds took longer than %2 ms")
                                    .arg(damage)
                                    .arg(SqliteSalvage::openReadLimit().count()));
    }

    startFreshWith(kept,
                   QStringLiteral("%1; %2 entries carried over (%3 read from it, %4 from the last good copy)")
                       .arg(damage)
                       .arg(kept.size())
                       .arg(fromFile)
                       .arg(kept.size() - fromFile));
    // Not carried over, so not to be asked of the next copy either.
    if (m_writer) {
        for (const QString& key : unreadable)
            m_writer->enqueue(key, std::nullopt);
    }
}

void UserDefaults::carryOverFromMemory()
{
    // A page went bad while the store was open. Memory holds every entry
    // (the newest values, unsaved ones included); big ones are read now.
    m_readDeadline = std::chrono::steady_clock::now() + SqliteSalvage::openReadLimit();
    QSet<QString> unread;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (it->loaded)
            continue;
        if (std::optional<QVariant> value = readStoredValue(it.key())) {
            it->value = std::move(*value);
            it->loaded = true;
        } else {
            unread.insert(it.key());
        }
    }
    // A big value the damage keeps from its row is looked for where the
    // file's tree still reaches it, then in the last good copy: it was not
    // written since the store opened (that would have kept it in memory),
    // so either holds it as the app last saw it.
    const QStringList columns{QStringLiteral("key"), QStringLiteral("format"), QStringLiteral("value")};
    for (const QString& source : {m_filePath, lastGoodCopyPath()}) {
        if (unread.isEmpty() || !QFileInfo::exists(source))
            continue;
        const SqliteSalvage::TableRead read = SqliteSalvage::readTable(source, kEntries, columns,
                                                                       timeLeftUntil(m_readDeadline));
        for (const SqliteSalvage::Row& row : read.rows) {
            const auto entry = decodeSalvaged(row);
            if (entry && unread.remove(entry->first))
                m_values.insert(entry->first, Slot{entry->second, true});
        }
    }
    for (const QString& key : std::as_const(unread)) {
        logDamagedEntry(key);
        m_values.remove(key);
    }
    QHash<QString, QVariant> kept;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        kept.insert(it.key(), it->value);
    close();
    m_readDeadline = std::chrono::steady_clock::now() + SqliteSalvage::openReadLimit();
    startFreshWith(kept, QStringLiteral("found while saving; %1 entries carried over from memory").arg(kept.size()));
    // The removals noted in the damaged file went aside with it; the copy's keys memory lacks are removals too.
    if (m_writer && QFileInfo::exists(lastGoodCopyPath())) {
        const SqliteSalvage::TableRead copy = SqliteSalvage::readTable(
            lastGoodCopyPath(), kEntries, {QStringLiteral("key")}, timeLeftUntil(m_readDeadline));
        for (const SqliteSalvage::Row& row : copy.rows) {
            if (!row.values.isEmpty() && !kept.contains(row.values[0].toString()))
                m_writer->enqueue(row.values[0].toString(), std::nullopt);
        }
    }
}

void UserDefaults::startFreshWith(const QHash<QString, QVariant>& kept, const QString& what)
{
    // The damaged file stays aside for inspection; a fresh one takes its place.
    m_values.clear();
    const QString aside = m_filePath + QStringLiteral(".damaged");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::remove(aside + suffix);
        if (QFile::exists(m_filePath + suffix) && !QFile::rename(m_filePath + suffix, aside + suffix)) {
            for (auto it = kept.cbegin(); it != kept.cend(); ++it)
                m_values.insert(it.key(), Slot{it.value(), true});
            return keepInMemoryOnly(QStringLiteral("it is damaged and could not be kept aside"));
        }
    }
    openFile(true);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        put(it.key(), it.value());
    Console::log(QStringLiteral("User defaults file was damaged (%1); kept aside as %2.").arg(what, aside));
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return {};
    if (it->loaded)
        return it->value;

    std::optional<QVariant> value = readStoredValue(key);
    if (!value) {
        logDamagedEntry(key);
        m_values.erase(it);
        return {};
    }
    it->value = std::move(*value);
    it->loaded = true;
    return it->value;
}

std::optional<QVariant> UserDefaults::readStoredValue(const QString& key) const
{
    if (!m_reader)
        return std::nullopt;
    int rc = SQLITE_OK;
    Statement row(m_reader, "SELECT format, value FROM entries WHERE key = ?1", &rc);
    if (rc != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_text16(row.handle, 1, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT);
    if (sqlite3_step(row.handle) != SQLITE_ROW)
        return std::nullopt;
    return decodeRow(sqlite3_column_int(row.handle, 0), blobFromColumn(row.handle, 1));
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QVariantMap all;
    for (const QString& key : m_values.keys()) {
        const QVariant value = objectForKey(key);
        if (hasValue(key))
            all.insert(key, value);
    }
    return all;
}

void UserDefaults::put(const QString& key, const QVariant& normalizedValue)
{
    const auto previous = m_values.constFind(key);
    const bool counter = previous != m_values.cend() && previous->loaded && isInteger(previous->value)
        && isInteger(normalizedValue);
    m_changedBeyondCounters = m_changedBeyondCounters || !counter;
    m_values.insert(key, Slot{normalizedValue, true});
    m_changedSinceCopy = true;
    if (m_writer)
        m_writer->enqueue(key, normalizedValue);
    logMessages();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    if (!value.isValid() || value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    if (!UserDefaultsCodec::isValidUnicode(key)) {
        Console::log(QStringLiteral("User defaults: a key that is not valid Unicode is not stored."));
        return;
    }
    std::optional<QVariant> normalized = UserDefaultsCodec::normalized(value);
    if (!normalized) {
        Console::log(
            QStringLiteral("User defaults: the value for \"%1\" is nested too deeply and is not stored.").arg(key));
        return;
    }
    if (UserDefaultsCodec::encode(*normalized).size() > maxValueBytes) {
        Console::log(QStringLiteral("User defaults: the value for \"%1\" is larger than %2 MB and is not stored.")
                         .arg(key)
                         .arg(maxValueBytes / (1024 * 1024)));
        return;
    }
    put(key, *normalized);
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant::fromValue<qlonglong>(value), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    if (m_values.remove(key) == 0)
        return;
    m_changedSinceCopy = true;
    m_changedBeyondCounters = true;
    if (m_writer)
        m_writer->enqueue(key, std::nullopt);
    logMessages();
}

void UserDefaults::removeAll()
{
    m_values.clear();
    m_changedSinceCopy = true;
    m_changedBeyondCounters = true;
    if (m_writer)
        m_writer->enqueueRemoveAll();
    logMessages();
}

bool UserDefaults::flush()
{
    bool saved = m_writer && m_writer->flush();
    logMessages();
    if (!saved && m_writer && m_writer->foundDamage()) {
        carryOverFromMemory();
        saved = m_writer && m_writer->flush();
        logMessages();
    }
    return saved;
}

void UserDefaults::logMessages() const
{
    if (!m_writer)
        return;
    for (const QString& line : m_writer->takeMessages())
        Console::log(line);
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        return clampedToInt64(std::round(d));
    }
    case QMetaType::ULongLong:
        return v.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                             : qint64(v.toULongLong());
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const double d = text.toDouble(&ok);
        return ok && std::isfinite(d) ? clampedToInt64(d) : 0;
    }
    default:
        return isNumber(v) ? v.toLongLong() : 0;
    }
}

qint64 UserDefaults::incrementIntegerForKey(const QString& key)
{
    const qint64 next = plusOne(integerForKey(key));
    setInteger(next, key);
    return next;
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == "yes" || s == "true")
            return true;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok && n != 0;
    }
    return false;
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isNumber(v) && v.typeId() != QMetaType::Bool)
        return v.toString();
    return {};
}
