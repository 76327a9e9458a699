#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

#include "core/RodaruArtDatabaseModel.h"

// The generated-image history: one SQLite store ("Velumo.sqlite" in the data
// folder), written and read only through this class, on the main thread.
// Every write is durable when the call returns (WAL journal, full sync).
//
// Failures are written to the console and reported in the results; they
// never stop the app. A record whose save failed stays pending in memory,
// shows in fetches, and is written by the next save that succeeds.
class DBManager {
public:
    static inline const QString storeFileName = QStringLiteral("Velumo.sqlite");

    // The app's store, in AppPaths::dataDir(); opened on first use (and opened
    // again when the data folder moves, as it does between tests).
    static DBManager& shared();

    // A store at the given file, opened on first use.
    explicit DBManager(const QString& storePath);
    ~DBManager();

    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    // Adds one record dated now (local wall-clock time read as UTC). False
    // when the store could not be written ("Failed saving" on the console).
    bool saveArtImage(const QString& id, const QString& src, const QString& title);

    // Deletes exactly this record (by its row key), even when another record
    // shares its id. True when the record is no longer stored (also when it
    // was already gone); false on failure ("Failed" on the console).
    bool deleteArtImage(const RodaruArtDatabaseModel& record);

    // Deletes every record. True only when the store is empty afterwards.
    bool deleteAll();

    // All records, newest first (a missing date counts as now; equal dates keep
    // the order of saving). Absent when the store cannot be read ("Failed").
    std::optional<QList<RodaruArtDatabaseModelPtr>> fetchArtImages();

    QString storePath() const { return m_storePath; }
    // Whether the store opened; tries to open it when not tried yet.
    bool isUsable();

private:
    enum class OpenState { notTried, open, failed };

    bool ensureOpen();
    void close();
    void reopenAt(const QString& storePath);
    void logOpenFailure(const QString& description, const QString& detail);
    // One transaction: the pending saves, then the given change.
    bool commit(const std::function<bool()>& change);
    QDateTime currentInstant() const;

    QString m_storePath;
    QString m_connectionName;
    QSqlDatabase m_db;
    OpenState m_state = OpenState::notTried;
    QList<RodaruArtDatabaseModelPtr> m_pending;
    qint64 m_nextPendingKey = -1;
};
