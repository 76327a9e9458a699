/*
 * Keeps the image history in one SQLite table through a per-instance named connection. ensureOpen
 * opens it lazily and remembers whether it opened or failed. Every write goes through commit,
 * which in one transaction inserts all pending saves and then runs the caller's change. On
 * success, pending records take their real row keys; on failure, everything rolls back and the
 * records stay pending. Pending records carry negative keys so deletes can tell them from stored
 * ones, and fetches merge them into the newest-first list.
 */
#include "core/DBManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include "core/DateUtil.h"
#include "platform/AppPaths.h"
#include "platform/Console.h"
#include "platform/MainQueue.h"

namespace {

// Console messages for a failed save and for every other failed operation.
const QString kFailedSaving = QStringLiteral("Failed saving");
const QString kFailed = QStringLiteral("Failed");

// AUTOINCREMENT keeps row keys from ever being reused: a screen still holding
// a deleted record must not be able to delete a newer one that got its key.
const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS RodaruArtDatabaseModel ("
    " rowKey INTEGER PRIMARY KEY AUTOINCREMENT,"
    " id TEXT,"
    " src TEXT,"
    " title TEXT,"
    " date INTEGER)"; // milliseconds since 1970 UTC
const char* const kCreateDateIndex =
    "CREATE INDEX IF NOT EXISTS RodaruArtDatabaseModel_date"
    " ON RodaruArtDatabaseModel (date DESC, rowKey)";
// rowKey is left out so SQLite assigns it; commit binds the four values in this order.
const char* const kInsert =
    "INSERT INTO RodaruArtDatabaseModel (id, src, title, date) VALUES (?, ?, ?, ?)";
const char* const kDeleteOne = "DELETE FROM RodaruArtDatabaseModel WHERE rowKey = ?";
const char* const kDeleteAll = "DELETE FROM RodaruArtDatabaseModel";
// Read after the delete, inside the same transaction, to confirm the table is empty.
const char* const kCount = "SELECT COUNT(*) FROM RodaruArtDatabaseModel";
// A missing date stands for "now", which the caller binds once per fetch.
const char* const kFetchNewestFirst =
    "SELECT rowKey, id, src, title, date FROM RodaruArtDatabaseModel"
    " ORDER BY COALESCE(date, ?) DESC, rowKey ASC";

// Qt looks connections up by name, so each instance needs its own. The counter starts at 0 and is
// incremented first, so the first name ends in 1.
QString nextConnectionName()
{
    static std::atomic<quint64> counter {0};
    return QStringLiteral("velumo-history-%1").arg(++counter);
}

QVariant textValue(const std::optional<QString>& text)
{
    // An absent value becomes a typed null, which is stored as SQL NULL rather than text.
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

QVariant dateValue(const std::optional<QDateTime>& date)
{
    // Stored as milliseconds since the epoch; an absent date becomes a typed null, stored as SQL
    // NULL.
    return date ? QVariant(date->toMSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<QString> optionalText(const QVariant& value)
{
    // The reverse of textValue: SQL NULL reads back as absent.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// The same rule as COALESCE(date, ?) in the fetch SQL, so pending and stored records sort alike.
qint64 sortKey(const RodaruArtDatabaseModel& record, qint64 nowMs)
{
    return record.date ? record.date->toMSecsSinceEpoch() : nowMs;
}

} // namespace

DBManager& DBManager::shared()
{
    // Lives as long as the process: it is used up to the last moment, and every
    // write is already on disk when its call returns.
    static DBManager* instance = nullptr;
    // The path is recomputed on every call. When AppPaths::dataDir() changes, the same instance
    // reopens lazily at the new file.
    const QString path = QDir(AppPaths::dataDir()).filePath(storeFileName);
    if (!instance)
        instance = new DBManager(path);
    else if (instance->m_storePath != path)
        instance->reopenAt(path);
    return *instance;
}

DBManager::DBManager(const QString& storePath)
    : m_storePath(storePath)
    , m_connectionName(nextConnectionName())
{
}

DBManager::~DBManager()
{
    close();
}

bool DBManager::isUsable()
{
    return ensureOpen();
}

// Resetting to notTried makes the next ensureOpen try the new path. Pending saves are dropped
// rather than carried to the new file.
void DBManager::reopenAt(const QString& storePath)
{
    close();
    m_storePath = storePath;
    m_state = OpenState::notTried;
    m_pending.clear();
}

void DBManager::close()
{
    if (m_db.isValid()) {
        m_db.close();
        // The handle is emptied before removeDatabase, because Qt keeps a connection that still
        // has a handle in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void DBManager::logOpenFailure(const QString& description, const QString& detail)
{
    Console::log(QStringLiteral("Unresolved error %1, {path = %2; reason = %3}")
                     .arg(description, m_storePath, detail));
}

bool DBManager::ensureOpen()
{
    // Only one open is attempted. Afterwards the stored outcome is returned, so a failed store
    // stays failed until reopenAt.
    if (m_state != OpenState::notTried)
        return m_state == OpenState::open;
    // Set to failed up front, so every early return below leaves that state.
    m_state = OpenState::failed;

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        logOpenFailure(QStringLiteral("The history store could not be opened."),
                       QStringLiteral("the SQLite driver is not available"));
        return false;
    }
    const QString folder = QFileInfo(m_storePath).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        logOpenFailure(QStringLiteral("The history store could not be opened."),
                       QStringLiteral("its folder could not be created"));
        return false;
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_storePath);
    // A statement on a locked file waits up to 5000 ms before failing.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        logOpenFailure(QStringLiteral("The history store could not be opened."), m_db.lastError().text());
        close();
        return false;
    }

    QSqlQuery query(m_db);
    // WAL with full sync: a record whose save has returned survives a crash or
    // a power cut. (journal_mode answers with the mode in force; a file system
    // without WAL support keeps the rollback journal, which is durable too.)
    const bool ready = query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
        && query.exec(QString::fromLatin1(kCreateTable))
        && query.exec(QString::fromLatin1(kCreateDateIndex));
    if (!ready) {
        logOpenFailure(QStringLiteral("The history store could not be opened."), query.lastError().text());
        // The query is released first, so no active query holds the connection while it is
        // removed.
        query = QSqlQuery();
        close();
        return false;
    }
    m_state = OpenState::open;
    return true;
}

QDateTime DBManager::currentInstant() const
{
    return MainQueue::now();
}

bool DBManager::commit(const std::function<bool()>& change)
{
    // Failing here leaves m_pending untouched.
    if (!ensureOpen())
        return false;
    if (!m_db.transaction())
        return false;

    QList<qint64> newKeys;
    bool ok = true;
    {
        QSqlQuery insert(m_db);
        ok = insert.prepare(QString::fromLatin1(kInsert));
        // The loop stops at the first failed insert; the rollback below undoes the earlier ones.
        for (qsizetype i = 0; ok && i < m_pending.size(); ++i) {
            const RodaruArtDatabaseModel& record = *m_pending.at(i);
            insert.addBindValue(textValue(record.id));
            insert.addBindValue(textValue(record.src));
            insert.addBindValue(textValue(record.title));
            insert.addBindValue(dateValue(record.date));
            ok = insert.exec();
            if (ok)
                newKeys.append(insert.lastInsertId().toLongLong());
        }
    }
    // A null change means only the pending saves are written.
    if (ok && change)
        ok = change();
    if (ok)
        ok = m_db.commit();
    if (!ok) {
        // The pending list is left as it was, so the next commit retries it. Example: two saves
        // fail while the file is locked; the third save writes all three in one transaction.
        m_db.rollback();
        return false;
    }

    // Records handed out while pending now carry their real key, so they can
    // still be deleted one by one.
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        m_pending.at(i)->rowKey = newKeys.at(i);
    m_pending.clear();
    return true;
}

bool DBManager::saveArtImage(const QString& id, const QString& src, const QString& title)
{
    auto record = std::make_shared<RodaruArtDatabaseModel>();
    record->date = DateUtil::toLocalTime(currentInstant());
    record->id = id;
    record->src = src;
    record->title = title;
    // Pending keys count down (-1, -2, ...), so they never match each other or a positive key
    // assigned by SQLite.
    record->rowKey = m_nextPendingKey--;
    // Appended before commit, so a failed save stays pending and still shows in fetches.
    m_pending.append(record);

    if (!commit(nullptr)) {
        Console::log(kFailedSaving);
        return false;
    }
    return true;
}

bool DBManager::deleteArtImage(const RodaruArtDatabaseModel& record)
{
    if (record.rowKey < 0) {
        // Never reached the store: forgetting it is the whole deletion.
        const qint64 key = record.rowKey;
        m_pending.removeIf([key](const RodaruArtDatabaseModelPtr& pending) { return pending->rowKey == key; });
        return true;
    }
    // Zero is neither a pending key nor one that SQLite assigns.
    if (record.rowKey == 0)
        return true; // not a stored record: nothing to delete

    const qint64 key = record.rowKey;
    // The delete shares its transaction with any pending saves. A key already gone deletes zero
    // rows and still succeeds.
    const bool ok = commit([this, key] {
        QSqlQuery query(m_db);
        query.prepare(QString::fromLatin1(kDeleteOne));
        query.addBindValue(key);
        return query.exec();
    });
    if (!ok)
        Console::log(kFailed);
    return ok;
}

bool DBManager::deleteAll()
{
    // Pending saves are dropped first; otherwise they would be inserted and then deleted in the
    // same transaction.
    m_pending.clear();
    bool empty = false;
    const bool ok = commit([this, &empty] {
        QSqlQuery query(m_db);
        if (!query.exec(QString::fromLatin1(kDeleteAll)) || !query.exec(QString::fromLatin1(kCount))
            || !query.next())
            return false;
        // The count is read inside the transaction, so it sees the state that the commit makes
        // durable.
        empty = query.value(0).toLongLong() == 0;
        return true;
    });
    if (!ok)
        Console::log(kFailed);
    return ok && empty;
}

std::optional<QList<RodaruArtDatabaseModelPtr>> DBManager::fetchArtImages()
{
    if (!ensureOpen()) {
        Console::log(kFailed);
        return std::nullopt;
    }

    // Read once, so the SQL ordering and the in-memory sort rank missing dates identically.
    const qint64 nowMs = currentInstant().toMSecsSinceEpoch();
    QSqlQuery query(m_db);
    // Rows are read once, in order, so the driver need not keep them for going back.
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kFetchNewestFirst))) {
        Console::log(kFailed);
        return std::nullopt;
    }
    query.addBindValue(nowMs);
    if (!query.exec()) {
        Console::log(kFailed);
        return std::nullopt;
    }

    QList<RodaruArtDatabaseModelPtr> records;
    while (query.next()) {
        auto record = std::make_shared<RodaruArtDatabaseModel>();
        record->rowKey = query.value(0).toLongLong();
        record->id = optionalText(query.value(1));
        record->src = optionalText(query.value(2));
        record->title = optionalText(query.value(3));
        const QVariant date = query.value(4);
        if (!date.isNull())
            record->date = QDateTime::fromMSecsSinceEpoch(date.toLongLong(), Qt::UTC);
        records.append(std::move(record));
    }
    // An error during next() ends the loop early; this check keeps a truncated history from being
    // returned.
    if (query.lastError().isValid()) {
        Console::log(kFailed);
        return std::nullopt;
    }

    if (!m_pending.isEmpty()) {
        // Saves that have not reached the store yet are part of the history too.
        records.append(m_pending);
        // A stable sort keeps equal keys in their current order: stored rows first, in rowKey
        // order, then pending ones, in save order.
        std::stable_sort(records.begin(), records.end(),
            [nowMs](const RodaruArtDatabaseModelPtr& a, const RodaruArtDatabaseModelPtr& b) {
                return sortKey(*a, nowMs) > sortKey(*b, nowMs);
            });
    }
    return records;
}
