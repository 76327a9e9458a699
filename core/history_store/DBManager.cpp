#include "core/history_store/DBManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

#include "core/history_store/DateUtil.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"
#include "platform/storage/SqliteSalvage.h"

namespace {

const QString kFailedSaving = QStringLiteral("Failed saving");
const QString kFailed = QStringLiteral("Failed");

// AUTOINCREMENT keeps row keys from ever being reused: a screen still holding
// a deleted record must not be able to delete a newer one that got its key.
const char* const kCreateTable = "CREATE TABLE IF NOT EXISTS RodaruArtDatabaseModel ("
                                 " rowKey INTEGER PRIMARY KEY AUTOINCREMENT,"
                                 " id TEXT,"
                                 " src TEXT,"
                                 " title TEXT,"
                                 " date INTEGER)"; // milliseconds since 1970 UTC
const char* const kCreateDateIndex = "CREATE INDEX IF NOT EXISTS RodaruArtDatabaseModel_date"
                                     " ON RodaruArtDatabaseModel (date DESC, rowKey)";
// Records deleted since the last good copy was kept, written with the
// deletion: a new copy must hold every record of the old one but these.
const char* const kCreateDeleted =
    "CREATE TABLE IF NOT EXISTS RodaruArtDatabaseModelDeleted (rowKey INTEGER PRIMARY KEY)";
const char* const kNoteDeleted = "INSERT OR IGNORE INTO RodaruArtDatabaseModelDeleted (rowKey) VALUES (?)";
const QList<QByteArray> kOwnSchema{kCreateTable, kCreateDateIndex, kCreateDeleted};
const QString kDeletedTable = QStringLiteral("RodaruArtDatabaseModelDeleted");
const char* const kInsert = "INSERT INTO RodaruArtDatabaseModel (id, src, title, date) VALUES (?, ?, ?, ?)";
const char* const kDeleteOne = "DELETE FROM RodaruArtDatabaseModel WHERE rowKey = ?";
// A missing date stands for "now", which the caller binds once per fetch.
const char* const kFetchNewestFirst = "SELECT rowKey, id, src, title, date FROM RodaruArtDatabaseModel"
                                      " ORDER BY COALESCE(date, ?) DESC, rowKey ASC";

const char* const kProbe = "SELECT rowKey FROM RodaruArtDatabaseModel LIMIT 1";
const char* const kInsertKept =
    "INSERT INTO RodaruArtDatabaseModel (rowKey, id, src, title, date) VALUES (?, ?, ?, ?, ?)";
const QString kTable = QStringLiteral("RodaruArtDatabaseModel");
const QStringList kColumns{QStringLiteral("id"), QStringLiteral("src"), QStringLiteral("title"),
                           QStringLiteral("date")};

const QString kReadOnlyNotice = QStringLiteral(
    "The history store %1 can only be read; new records wait until it can be written.");

QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("velumo-history-%1").arg(++counter);
}

QVariant textValue(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

QVariant dateValue(const std::optional<QDateTime>& date)
{
    return date ? QVariant(date->toMSecsSinceEpoch()) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<QString> optionalText(const QVariant& value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

qint64 sortKey(const RodaruArtDatabaseModel& record, qint64 nowMs)
{
    return record.date ? record.date->toMSecsSinceEpoch() : nowMs;
}

bool isNotADatabase(const QSqlError& error)
{
    constexpr int sqliteNotADatabase = 26; // SQLITE_NOTADB
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == sqliteNotADatabase;
}

bool isDamaged(const QSqlError& error)
{
    constexpr int sqliteCorrupt = 11; // SQLITE_CORRUPT
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == sqliteCorrupt;
}

// The connection under a QSQLITE database (the driver and the app share
// the system's SQLite).
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Why `candidate` may not replace the copy at `oldCopy`: records the old copy
// holds that the candidate neither holds as they are (records are never
// changed, only added and deleted) nor lists as deleted by the app.
QString recordsLostSince(const QString& oldCopy, sqlite3* candidate)
{
    const SqliteSalvage::TableRead old = SqliteSalvage::readTable(oldCopy, kTable, kColumns);
    const SqliteSalvage::TableRead now = SqliteSalvage::walkTable(candidate, kTable, kColumns);
    const SqliteSalvage::TableRead deleted = SqliteSalvage::walkTable(candidate, kDeletedTable,
                                                                      {QStringLiteral("rowKey")});
    if (now.damaged || deleted.damaged || !now.error.isEmpty() || !deleted.error.isEmpty())
        return QStringLiteral("its records could not be read (%1)")
            .arg(now.error.isEmpty() ? deleted.error : now.error);
    QHash<qint64, QVariantList> kept;
    for (const SqliteSalvage::Row& row : now.rows)
        kept.insert(row.rowid, row.values);
    QSet<qint64> gone;
    for (const SqliteSalvage::Row& row : deleted.rows)
        gone.insert(row.rowid);
    qsizetype lost = 0;
    qsizetype changed = 0;
    for (const SqliteSalvage::Row& row : old.rows) {
        if (gone.contains(row.rowid))
            continue;
        const auto found = kept.constFind(row.rowid);
        if (found == kept.cend())
            ++lost;
        else if (*found != row.values)
            ++changed;
    }
    if (lost == 0 && changed == 0)
        return {};
    return QStringLiteral("it lacks %1 of the copy's records that the app did not delete, and holds %2 others changed")
        .arg(lost)
        .arg(changed);
}

DBManager* sharedInstance = nullptr;

} // namespace

DBManager& DBManager::shared()
{
    // Lives as long as the process: it is used up to the last moment, and every
    // write is already on disk when its call returns, except the ones that
    // failed, which get a last chance when the application quits.
    const QString path = QDir(AppPaths::dataDir()).filePath(storeFileName);
    if (!sharedInstance) {
        sharedInstance = new DBManager(path);
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
                // A record that still cannot be written is reported by the
                // app's last step before it exits.
                if (sharedInstance) {
                    (void)sharedInstance->writePendingRecords();
                    sharedInstance->keepLastGoodCopy();
                }
            });
    } else if (sharedInstance->m_storePath != path) {
        sharedInstance->reopenAt(path);
    }
    return *sharedInstance;
}

DBManager::DBManager(const QString& storePath)
    : m_storePath(storePath)
    , m_connectionName(nextConnectionName())
{
}

DBManager::~DBManager()
{
    keepLastGoodCopy();
    close();
}

bool DBManager::isUsable()
{
    return ensureOpen(Access::read);
}

void DBManager::reopenAt(const QString& storePath)
{
    // Another data folder is another user's history: what waited for the old
    // store does not belong in the new one.
    keepLastGoodCopy();
    close();
    m_storePath = storePath;
    m_loggedOpenFailure.clear();
    m_pending.clear();
}

void DBManager::close()
{
    m_state = OpenState::closed;
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void DBManager::logOpenFailure(const QString& detail)
{
    if (detail == m_loggedOpenFailure)
        return;
    m_loggedOpenFailure = detail;
    Console::log(QStringLiteral("Unresolved error The history store could not be opened., {path = %1; reason = %2}")
                     .arg(m_storePath, detail));
}

bool DBManager::ensureOpen(Access access)
{
    if (m_state == OpenState::open || (m_state == OpenState::readOnly && access == Access::read))
        return true;
    // Never given up on: a folder that refused the store a moment ago may
    // take it now.
    close();

    QString failure;
    if (openReadWrite(&failure)) {
        m_state = OpenState::open;
        m_loggedOpenFailure.clear();
        return true;
    }
    if (openReadOnly()) {
        m_state = OpenState::readOnly;
        if (m_loggedOpenFailure != kReadOnlyNotice) {
            m_loggedOpenFailure = kReadOnlyNotice;
            Console::log(kReadOnlyNotice.arg(m_storePath));
        }
        return access == Access::read;
    }
    logOpenFailure(failure);
    return false;
}

bool DBManager::openConnection(const QString& databaseName, const QString& options)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(databaseName);
    m_db.setConnectOptions(options);
    return m_db.open();
}

bool DBManager::openReadWrite(QString* failure)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *failure = QStringLiteral("the SQLite driver is not available");
        return false;
    }
    const QString folder = QFileInfo(m_storePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        *failure = QStringLiteral("its folder could not be created");
        return false;
    }

    if (!setAsideWhatIsNoFile(failure))
        return false;

    for (bool setAside = false;; setAside = true) {
        // A file cut to nothing (what a crash or a full disk may leave), or
        // gone, would open as a new, empty store; beside a last good copy it
        // is damage.
        const bool cutToNothing = QFileInfo(m_storePath).size() == 0
            && QFileInfo(m_storePath + QStringLiteral("-wal")).size() == 0;
        if (!setAside && !m_carryingOver && cutToNothing && QFileInfo::exists(lastGoodCopyPath())) {
            m_readDeadline = std::chrono::steady_clock::now() + SqliteSalvage::openReadLimit();
            if (!carryOverDamagedStore(QStringLiteral("the file is empty or missing"), Absence::restoredFromCopy)) {
                *failure = QStringLiteral("the file is empty and could not be set aside");
                return false;
            }
            continue;
        }
        if (!openConnection(m_storePath, QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"))) {
            *failure = m_db.lastError().text();
            close();
            return false;
        }
        // Nothing is read before the schema is known to be the store's own:
        // a view in the table's place would run at the first read, a trigger
        // at the first write.
        const QString foreign = foreignSchema();
        if (!foreign.isEmpty()) {
            close();
            *failure = foreign;
            if (setAside || m_carryingOver || !carryOverDamagedStore(foreign, Absence::restoredFromCopy))
                return false;
            continue;
        }
        // The store's own schema may still point at the wrong pages (one
        // damaged byte of a root page number gives another tree's rows, or
        // none), and such a file opens without an error: it is checked
        // before it is believed, thoroughly where that is cheap or when the
        // last copy was refused.
        {
            const bool thorough = QFileInfo(m_storePath).size() <= SqliteSalvage::kThoroughCheckBytes
                || QFileInfo::exists(copyRefusedPath());
            int rc = SQLITE_OK;
            const QString fault = SqliteSalvage::structureFault(sqliteHandle(m_db), thorough, &rc);
            if (!fault.isEmpty()) {
                close();
                *failure = QStringLiteral("its pages are not what its schema says: %1").arg(fault);
                if (setAside || m_carryingOver || !carryOverDamagedStore(*failure, Absence::deletedWhereReadable))
                    return false;
                continue;
            }
        }
        QSqlError error;
        {
            QSqlQuery query(m_db);
            // WAL with full sync: a record whose save has returned survives a
            // crash or a power cut. (journal_mode answers with the mode in
            // force; a file system without WAL support keeps the rollback
            // journal, which is durable too.)
            const bool ready = query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
                && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
                && query.exec(QString::fromLatin1(kCreateTable)) && query.exec(QString::fromLatin1(kCreateDateIndex))
                && query.exec(QString::fromLatin1(kCreateDeleted));
            // Without one (a file of an older version, a new one) its log
            // cannot be told from another's; failing to give it one costs only that.
            if (ready && SqliteSalvage::identity(sqliteHandle(m_db)) == 0)
                (void)SqliteSalvage::setIdentity(sqliteHandle(m_db));
            if (ready) {
                m_identity = SqliteSalvage::identity(sqliteHandle(m_db));
                SqliteSalvage::setDeadline(sqliteHandle(m_db), nullptr);
                return true;
            }
            error = query.lastError();
        }
        close();
        *failure = error.text();
        // Something else has taken the store's name, or its pages are
        // damaged: keep it for whoever wants to look at it, and start a new
        // history with whatever can still be read of the old one.
        if (setAside || m_carryingOver || !(isNotADatabase(error) || isDamaged(error))
            || !carryOverDamagedStore(error.text(), Absence::deletedWhereReadable))
            return false;
    }
}

bool DBManager::openReadOnly()
{
    if (!QFileInfo(m_storePath).isFile() || SqliteSalvage::isSpecialFile(m_storePath))
        return false;
    // A log that is not the file's own is never replayed: the file is then
    // read as it is.
    QString foreignLog;
    const bool ownLog = !SqliteSalvage::isSpecialFile(m_storePath + QStringLiteral("-wal"))
        && !SqliteSalvage::isSpecialFile(m_storePath + QStringLiteral("-shm"))
        && SqliteSalvage::logBelongsToFile(m_storePath, &foreignLog);
    const auto readable = [this] {
        // A foreign schema, or pages that are not what the schema says,
        // cannot be set aside from here: such a file is not read.
        if (!foreignSchema().isEmpty())
            return false;
        int rc = SQLITE_OK;
        if (!SqliteSalvage::structureFault(sqliteHandle(m_db), false, &rc).isEmpty() || rc != SQLITE_OK)
            return false;
        QSqlQuery query(m_db);
        const bool read = query.exec(QString::fromLatin1(kProbe));
        SqliteSalvage::setDeadline(sqliteHandle(m_db), nullptr);
        return read;
    };
    // A journal left by a crash is read through its shared-memory file, which
    // works as long as that file is there.
    if (ownLog && openConnection(m_storePath, QStringLiteral("QSQLITE_OPEN_READONLY")) && readable())
        return true;
    close();
    // Without a shared-memory file and no way to make one, SQLite reads the
    // main file only when promised that nothing changes it meanwhile.
    const QString immutable = QUrl::fromLocalFile(m_storePath).toString(QUrl::FullyEncoded)
        + QStringLiteral("?immutable=1");
    if (openConnection(immutable, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")) && readable())
        return true;
    close();
    return false;
}

QString DBManager::foreignSchema()
{
    sqlite3* handle = sqliteHandle(m_db);
    if (!handle)
        return {};
    SqliteSalvage::harden(handle);
    m_readDeadline = std::chrono::steady_clock::now() + SqliteSalvage::openReadLimit();
    SqliteSalvage::setDeadline(handle, &m_readDeadline);
    int rc = SQLITE_OK;
    const QStringList foreign = SqliteSalvage::foreignSchema(handle, kOwnSchema, &rc);
    if (foreign.isEmpty()) {
        // The store's own schema runs nothing when read: what follows is
        // bounded by the file, and a busy machine must not fail a sound store.
        if (rc == SQLITE_OK)
            SqliteSalvage::setDeadline(handle, nullptr);
        return {};
    }
    return QStringLiteral("its schema holds %1, which the store never makes").arg(foreign.join(QStringLiteral(", ")));
}

QString DBManager::lastGoodCopyPath() const
{
    return m_storePath + QStringLiteral(".last-good");
}

QString DBManager::copyRefusedPath() const
{
    return lastGoodCopyPath() + QStringLiteral(".refused");
}

QString DBManager::asideName(const QString& path) const
{
    const QString stem = path + QStringLiteral(".corrupt-")
        + currentInstant().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QStringLiteral("-%1").arg(n);
    return aside;
}

bool DBManager::setAsideWhatIsNoFile(QString* failure)
{
    // A FIFO (or a device, or a link to one) where a file of the store
    // belongs would hold the start for good: it is set aside like a damaged
    // file, and the store goes on as if it were missing (its copy brings
    // the records back).
    for (const QString& path : {m_storePath, m_storePath + QStringLiteral("-wal"), m_storePath + QStringLiteral("-shm"),
                                m_storePath + QStringLiteral("-journal"), lastGoodCopyPath()}) {
        if (!SqliteSalvage::isSpecialFile(path))
            continue;
        const QString aside = asideName(path);
        if (!QFile::rename(path, aside)) {
            *failure = QStringLiteral("%1 is not a regular file and could not be set aside").arg(path);
            return false;
        }
        Console::log(
            QStringLiteral("The history store's %1 is not a regular file; it was set aside as %2.").arg(path, aside));
    }
    // SQLite replays any log that is consistent in itself, whichever file
    // wrote it: one that is not this file's is set aside, never replayed.
    QString why;
    if (!SqliteSalvage::logBelongsToFile(m_storePath, &why)) {
        QString error;
        if (!SqliteSalvage::setLogAside(m_storePath, &error)) {
            *failure = QStringLiteral("its write-ahead log is not its own (%1) and could not be set aside: %2")
                           .arg(why, error);
            return false;
        }
        Console::log(QStringLiteral("The write-ahead log beside the history store %1 is not its own (%2); it was set "
                                    "aside as %3, not replayed.")
                         .arg(m_storePath, why, m_storePath + QStringLiteral("-wal.foreign")));
    }
    return true;
}

void DBManager::keepLastGoodCopy()
{
    if (m_state != OpenState::open || (!m_changedSinceCopy && QFileInfo::exists(lastGoodCopyPath())))
        return;
    QString error;
    const QString oldCopy = lastGoodCopyPath();
    const auto refuse = [&oldCopy](sqlite3* candidate) { return recordsLostSince(oldCopy, candidate); };
    if (SqliteSalvage::keepCopy(m_storePath, lastGoodCopyPath(), &error, refuse)) {
        m_changedSinceCopy = false;
        QFile::remove(copyRefusedPath());
        // What was deleted is in the copy's past now.
        const bool forgotten = m_db.transaction()
            && QSqlQuery(m_db).exec(QString::fromLatin1(SqliteSalvage::identityStatement(m_identity)))
            && QSqlQuery(m_db).exec(QStringLiteral("DELETE FROM RodaruArtDatabaseModelDeleted")) && m_db.commit();
        if (!forgotten) {
            Console::log(
                QStringLiteral(
                    "The history store %1 could not forget the records deleted before its last good copy (%2).")
                    .arg(m_storePath, m_db.lastError().text()));
            m_db.rollback();
        }
    } else {
        Console::log(
            QStringLiteral("No good copy of the history store %1 could be kept (%2).").arg(m_storePath, error));
        // The next start reads every page of the file before it believes it.
        QFile note(copyRefusedPath());
        if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
            note.write(error.toUtf8() + '\n');
    }
}

bool DBManager::carryOverIfDamaged()
{
    if (m_state != OpenState::open || m_carryingOver)
        return false;
    // A failure that is not damage (a refusing trigger, a full disk) leaves
    // the store as it is.
    m_readDeadline = std::chrono::steady_clock::now() + SqliteSalvage::openReadLimit();
    const SqliteSalvage::TableRead check = SqliteSalvage::readTable(m_storePath, kTable, kColumns, timeLeft());
    if (check.interrupted) {
        Console::log(QStringLiteral("The history store %1 failed, and reading what it holds took longer than %2 ms;"
                                    " it is left as it is.")
                         .arg(m_storePath)
                         .arg(SqliteSalvage::openReadLimit().count()));
        return false;
    }
    if (!check.damaged)
        return false;
    close();
    QString failure;
    const bool reopened = carryOverDamagedStore(QStringLiteral("database disk image is malformed"),
                                                Absence::deletedWhereReadable)
        && openReadWrite(&failure);
    if (reopened) {
        m_state = OpenState::open;
        m_loggedOpenFailure.clear();
    }
    return reopened;
}

bool DBManager::carryOverDamagedStore(const QString& damage, Absence absence)
{
    m_carryingOver = true;
    // Every record the damaged file still reaches, and from the last good
    // copy the ones stored where the file no longer reads. Rows are never
    // changed, only added and deleted, so a record the copy has in a part of
    // the file that still reads was deleted since, and stays deleted. A file
    // whose schema was tampered with (or that is empty) says nothing by what
    // it lacks: every record of the copy comes back but those the file lists
    // as deleted by the app.
    const SqliteSalvage::TableRead damaged = SqliteSalvage::readTable(m_storePath, kTable, kColumns, timeLeft());
    bool interrupted = damaged.interrupted;
    QList<SqliteSalvage::Row> kept = damaged.rows;
    QSet<qint64> keys;
    for (const SqliteSalvage::Row& row : kept)
        keys.insert(row.rowid);
    // Where the file still lists them, records deleted since the copy stay
    // deleted whatever else it lost.
    QSet<qint64> deleted;
    {
        const SqliteSalvage::TableRead listed = SqliteSalvage::readTable(m_storePath, kDeletedTable,
                                                                         {QStringLiteral("rowKey")}, timeLeft());
        interrupted = interrupted || listed.interrupted;
        for (const SqliteSalvage::Row& row : listed.rows)
            deleted.insert(row.rowid);
    }
    const qsizetype fromFile = kept.size();
    QList<qint64> notRestored; // stays deleted, so the next copy need not hold it
    if (QFileInfo::exists(lastGoodCopyPath())) {
        // A table that reads without a fault in a file found damaged (its
        // root page points into its own tree, below the top) cannot say by
        // what it lacks what was deleted.
        const bool mayBeLostAnywhere = !damaged.error.isEmpty() || !damaged.damaged
            || absence == Absence::restoredFromCopy;
        const SqliteSalvage::TableRead copy = SqliteSalvage::readTable(lastGoodCopyPath(), kTable, kColumns,
                                                                       timeLeft());
        interrupted = interrupted || copy.interrupted;
        for (const SqliteSalvage::Row& row : copy.rows) {
            if (keys.contains(row.rowid))
                continue;
            if (!deleted.contains(row.rowid) && (damaged.rowMayBeLost(row.rowid) || mayBeLostAnywhere))
                kept.append(row);
            else
                notRestored.append(row.rowid);
        }
    }

    if (interrupted) {
        // Half a read is no ground for setting the file aside: it stays as
        // it is, and records wait in memory.
        Console::log(
            QStringLiteral("The history store %1 is damaged (%2), and reading what it holds took longer than %3 ms;"
                           " it is left as it is.")
                .arg(m_storePath, damage)
                .arg(SqliteSalvage::openReadLimit().count()));
        m_carryingOver = false;
        return false;
    }

    const QString aside = asideName(m_storePath);
    if (QFileInfo::exists(m_storePath) && !QFile::rename(m_storePath, aside)) {
        Console::log(QStringLiteral("The history store %1 is damaged (%2) and could not be set aside.")
                         .arg(m_storePath, damage));
        m_carryingOver = false;
        return false;
    }
    // Its journals go with it, under names SQLite pairs with the new name.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString journal = m_storePath + QLatin1String(suffix);
        if (QFileInfo::exists(journal))
            QFile::rename(journal, aside + QLatin1String(suffix));
    }

    QString failure;
    qsizetype written = 0;
    if ((!kept.isEmpty() || !notRestored.isEmpty()) && openReadWrite(&failure)) {
        if (m_db.transaction()) {
            QSqlQuery insert(m_db);
            bool ok = QSqlQuery(m_db).exec(QString::fromLatin1(SqliteSalvage::identityStatement(m_identity)))
                && insert.prepare(QString::fromLatin1(kInsertKept));
            for (qsizetype i = 0; ok && i < kept.size(); ++i) {
                const SqliteSalvage::Row& row = kept.at(i);
                insert.addBindValue(row.rowid);
                for (const QVariant& value : row.values)
                    insert.addBindValue(value);
                ok = insert.exec();
            }
            QSqlQuery note(m_db);
            ok = ok && note.prepare(QString::fromLatin1(kNoteDeleted));
            for (qsizetype i = 0; ok && i < notRestored.size(); ++i) {
                note.addBindValue(notRestored.at(i));
                ok = note.exec();
            }
            if (ok && m_db.commit())
                written = kept.size();
            else
                m_db.rollback();
        }
        close();
    }
    m_changedSinceCopy = true;
    m_carryingOver = false;
    Console::log(QStringLiteral("The history store %1 is damaged (%2); it was set aside as %3 and a new one started "
                                "with %4 records (%5 read from it, %6 from the last good copy).")
                     .arg(m_storePath, damage, aside)
                     .arg(written)
                     .arg(written ? fromFile : 0)
                     .arg(written ? kept.size() - fromFile : 0));
    return true;
}

std::chrono::milliseconds DBManager::timeLeft() const
{
    return std::max(
        std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(m_readDeadline - std::chrono::steady_clock::now()));
}

QDateTime DBManager::currentInstant() const
{
    return MainQueue::now();
}

bool DBManager::commit(const std::function<bool()>& change)
{
    // A connection that refuses a write may predate a change of its folder
    // (made writable again, or SQLite fell back to reading only): it is
    // opened afresh and the write tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool wasOpen = m_state == OpenState::open;
        if (!ensureOpen(Access::write))
            return false;
        if (commitOnce(change)) {
            m_changedSinceCopy = true;
            return true;
        }
        if (carryOverIfDamaged())
            continue;
        close();
        if (!wasOpen)
            return false;
    }
    return false;
}

bool DBManager::commitOnce(const std::function<bool()>& change)
{
    if (!m_db.transaction())
        return false;

    QList<qint64> newKeys;
    // Page 1 goes with every transaction, so the log shows whose it is.
    bool ok = QSqlQuery(m_db).exec(QString::fromLatin1(SqliteSalvage::identityStatement(m_identity)));
    {
        QSqlQuery insert(m_db);
        ok = ok && insert.prepare(QString::fromLatin1(kInsert));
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
    if (ok && change)
        ok = change();
    if (ok)
        ok = m_db.commit();
    if (!ok) {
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
    record->rowKey = m_nextPendingKey--;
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
    if (record.rowKey == 0)
        return true; // not a stored record: nothing to delete

    const qint64 key = record.rowKey;
    const bool ok = commit([this, key] {
        QSqlQuery query(m_db);
        query.prepare(QString::fromLatin1(kDeleteOne));
        query.addBindValue(key);
        QSqlQuery note(m_db);
        note.prepare(QString::fromLatin1(kNoteDeleted));
        note.addBindValue(key);
        return query.exec() && note.exec();
    });
    if (!ok)
        Console::log(kFailed);
    return ok;
}

qsizetype DBManager::deleteArtImages(const QList<RodaruArtDatabaseModelPtr>& records)
{
    QList<qint64> storedKeys;
    for (const RodaruArtDatabaseModelPtr& record : records) {
        if (!record || record->rowKey == 0)
            continue;
        if (record->rowKey < 0) {
            const qint64 key = record->rowKey;
            m_pending.removeIf([key](const RodaruArtDatabaseModelPtr& pending) { return pending->rowKey == key; });
        } else {
            storedKeys.append(record->rowKey);
        }
    }
    if (storedKeys.isEmpty())
        return 0;

    const bool ok = commit([this, &storedKeys] {
        QSqlQuery query(m_db);
        QSqlQuery note(m_db);
        if (!query.prepare(QString::fromLatin1(kDeleteOne)) || !note.prepare(QString::fromLatin1(kNoteDeleted)))
            return false;
        for (const qint64 key : storedKeys) {
            query.addBindValue(key);
            note.addBindValue(key);
            if (!query.exec() || !note.exec())
                return false;
        }
        return true;
    });
    if (!ok) {
        Console::log(kFailed);
        return storedKeys.size();
    }
    return 0;
}

bool DBManager::writePendingRecords()
{
    if (m_pending.isEmpty())
        return true;
    if (!commit(nullptr)) {
        Console::log(kFailedSaving);
        return false;
    }
    return true;
}

std::optional<QList<RodaruArtDatabaseModelPtr>> DBManager::fetchArtImages()
{
    if (!ensureOpen(Access::read)) {
        Console::log(kFailed);
        return std::nullopt;
    }

    const qint64 nowMs = currentInstant().toMSecsSinceEpoch();
    std::optional<QList<RodaruArtDatabaseModelPtr>> records = fetchStored(nowMs);
    // A damaged store is carried into a new one, which is then listed.
    if (!records && carryOverIfDamaged())
        records = fetchStored(nowMs);
    if (!records) {
        Console::log(kFailed);
        return std::nullopt;
    }

    if (!m_pending.isEmpty()) {
        // Saves that have not reached the store yet are part of the history too.
        records->append(m_pending);
        std::stable_sort(records->begin(), records->end(),
                         [nowMs](const RodaruArtDatabaseModelPtr& a, const RodaruArtDatabaseModelPtr& b) {
                             return sortKey(*a, nowMs) > sortKey(*b, nowMs);
                         });
    }
    return records;
}

std::optional<QList<RodaruArtDatabaseModelPtr>> DBManager::fetchStored(qint64 nowMs)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QString::fromLatin1(kFetchNewestFirst)))
        return std::nullopt;
    query.addBindValue(nowMs);
    if (!query.exec())
        return std::nullopt;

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
    if (query.lastError().isValid())
        return std::nullopt;
    return records;
}
