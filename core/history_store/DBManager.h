#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/history_store/RodaruArtDatabaseModel.h"

// The generated-image history: one SQLite store ("Velumo.sqlite" in the data
// folder), written and read only through this class, on the main thread.
// Every write is durable when the call returns (WAL journal, full sync).
//
// Failures are written to the console and reported in the results; they
// never stop the app. A record whose save failed stays pending in memory,
// shows in fetches, and is written by the next save that succeeds or, at the
// latest, when the application quits. A store that could not be opened is
// tried again by the next operation; one that can only be read (its folder is
// read-only) still lists its records. A file that is not a database, or one
// whose pages are damaged (found when a fetch or a write fails), is set aside
// ("Velumo.sqlite.corrupt-<time>") and a new store started with every record
// the old file still reaches, plus, from the last good copy
// ("Velumo.sqlite.last-good", kept when the store is destroyed and when the
// application quits), the records stored where the old file no longer reads.
// The file is opened hardened and its schema compared with the store's own
// before anything is read: one holding anything else (a view, a trigger), or
// an empty file beside a last good copy, is set aside the same way, and every
// record of the copy comes back but those the file lists as deleted; the same
// for a file whose pages are not what its schema says (a root page shared or
// of the wrong kind; read whole when small or when the last copy was
// refused). Reading a damaged or foreign file stops after a second, and the
// file is then left as it is. A FIFO, a device or a link to one in the place
// of the file, its log, index or journal, or its copy is set aside unopened;
// a log that is not the file's own is set aside ("-wal.foreign"), never
// replayed. The copy is only replaced by a store holding every record of it,
// unchanged, that was not deleted since.
class DBManager {
public:
    static inline const QString storeFileName = QStringLiteral("Velumo.sqlite");

    // The app's store, in AppPaths::dataDir(); opened on first use (and opened
    // again when the data folder moves, as it does between tests). Its pending
    // records are written when the application is about to quit.
    static DBManager& shared();

    // A store at the given file, opened on first use.
    explicit DBManager(const QString& storePath);
    ~DBManager();

    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // Adds one record dated now (local wall-clock time read as UTC). False
    // when the store could not be written ("Failed saving" on the console);
    // the record then waits in memory for the next write.
    [[nodiscard]] bool saveArtImage(const QString& id, const QString& src, const QString& title);

    // Deletes exactly this record (by its row key), even when another record
    // shares its id. True when the record is no longer stored (also when it
    // was already gone); false on failure ("Failed" on the console).
    [[nodiscard]] bool deleteArtImage(const RodaruArtDatabaseModel& record);

    // Deletes exactly these records, all in one write, and nothing else (a
    // record saved since the list was read stays). Answers how many of them
    // are still stored afterwards: 0 on success, all of them on failure.
    qsizetype deleteArtImages(const QList<RodaruArtDatabaseModelPtr>& records);

    // All records, newest first (a missing date counts as now; equal dates keep
    // the order of saving). Absent when the store cannot be read ("Failed").
    std::optional<QList<RodaruArtDatabaseModelPtr>> fetchArtImages();

    // Writes the records whose save failed. True when none is left waiting.
    [[nodiscard]] bool writePendingRecords();
    qsizetype pendingCount() const { return m_pending.size(); }

    QString storePath() const { return m_storePath; }
    // Whether the store can be read; tries to open it when it is not open.
    bool isUsable();
    // Whether the store is open for reading only (its folder refuses writes).
    bool isReadOnly() const { return m_state == OpenState::readOnly; }

    // Keeps a checked copy of the store beside it, from which the records on
    // a damaged page come back (nothing to do when nothing changed since the
    // last copy).
    void keepLastGoodCopy();
    QString lastGoodCopyPath() const;

private:
    enum class OpenState { closed, open, readOnly };
    enum class Access { read, write };

    [[nodiscard]] bool ensureOpen(Access access);
    [[nodiscard]] bool openReadWrite(QString* failure);
    [[nodiscard]] bool openReadOnly();
    [[nodiscard]] bool openConnection(const QString& databaseName, const QString& options);
    // What a record the copy has and the file lacks means.
    enum class Absence {
        deletedWhereReadable, // damaged pages: it was deleted unless its page is lost
        restoredFromCopy,     // tampered with or empty: it comes back unless listed as deleted
    };
    // Sets a damaged or foreign file aside and starts a new store holding
    // what can be read of it. True when the file was set aside.
    [[nodiscard]] bool carryOverDamagedStore(const QString& damage, Absence absence);
    // Hardens the open connection and answers what its schema holds beyond
    // the store's own (empty when nothing).
    QString foreignSchema();
    // After a failed operation on an open store: carries it over when its
    // pages are damaged. True when a sound store is open again.
    [[nodiscard]] bool carryOverIfDamaged();
    std::optional<QList<RodaruArtDatabaseModelPtr>> fetchStored(qint64 nowMs);
    void close();
    void reopenAt(const QString& storePath);
    void logOpenFailure(const QString& detail);
    // One transaction: the pending saves, then the given change.
    [[nodiscard]] bool commit(const std::function<bool()>& change);
    [[nodiscard]] bool commitOnce(const std::function<bool()>& change);
    QDateTime currentInstant() const;
    // What is left of the time reads of a damaged or foreign file may take.
    std::chrono::milliseconds timeLeft() const;
    // Sets aside what stands in a store file's place but is no regular file,
    // and a write-ahead log that is not the file's own. False when that
    // could not be done.
    [[nodiscard]] bool setAsideWhatIsNoFile(QString* failure);
    // An unused name for `path` set aside: "<path>.corrupt-<time>".
    QString asideName(const QString& path) const;
    // Present while the last copy was refused: the next open reads every page.
    QString copyRefusedPath() const;

    QString m_storePath;
    QString m_connectionName;
    QSqlDatabase m_db;
    OpenState m_state = OpenState::closed;
    // The last open failure written to the console, so a store retried at
    // every operation does not repeat the same line each time.
    QString m_loggedOpenFailure;
    QList<RodaruArtDatabaseModelPtr> m_pending;
    qint64 m_nextPendingKey = -1;
    bool m_changedSinceCopy = false;
    std::chrono::steady_clock::time_point m_readDeadline;
    bool m_carryingOver = false;
    quint32 m_identity = 0; // the open file's (SqliteSalvage::identity)
};
