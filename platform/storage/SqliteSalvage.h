#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <utility>

struct sqlite3;

// What the stores do with a damaged SQLite file: read the rows its tree still
// reaches, and keep a checked copy of a sound file to fill in what it no
// longer reaches.
//
// A plain SELECT stops at the first damaged cell. The walk here reads a table
// in rowid order and, where a page cannot be read, looks for the first rowid
// past it at which the tree can be read again, so a damaged leaf costs the
// rows stored on it. A damaged inner page (or the schema page) hides every row
// below it; only a copy brings those back.
//
// A store file may have been tampered with. Every connection made here, and
// every one the stores make, is hardened (defensive mode, schema functions
// and virtual tables not trusted, temporary data in memory), a table is only
// walked when its name is an ordinary table of the file (never a view), and a
// store compares the file's schema with what it creates before it reads.
// A schema that is the store's own may still point at the wrong pages, and
// SQLite replays any write-ahead log that is consistent in itself: a store
// checks both (structureFault, logBelongsToFile) before it believes a file,
// and never opens what is no regular file (isSpecialFile).
//
// Every call is synchronous and uses its own connection unless one is given.
namespace SqliteSalvage {

// Defensive mode on (unless the connection only reads and needs
// writable_schema to read a cut file, which defensive mode switches off),
// trusted_schema off, temp_store in memory.
enum class Defensive { on, offForSalvage };
void harden(sqlite3* db, Defensive defensive = Defensive::on);

// How long reading a store file that is damaged or not the store's own may
// take while a store opens, so that whatever a file holds cannot hold the
// start. Tests that are not about this limit raise it: a machine busy on
// every core reads a large damaged file slower than that.
constexpr std::chrono::milliseconds kOpenReadLimit{1000};
std::chrono::milliseconds openReadLimit();
void setOpenReadLimitForTests(std::chrono::milliseconds limit);

// Statements on `db` are interrupted (SQLITE_INTERRUPT) once `*deadline` has
// passed; nullptr lets them run again. `deadline` outlives the setting.
void setDeadline(sqlite3* db, const std::chrono::steady_clock::time_point* deadline);

// While it lives, statements on `db` are interrupted (SQLITE_INTERRUPT) once
// `limit` has passed, so whatever a file holds cannot hold a read for long.
class TimeLimit {
public:
    TimeLimit(sqlite3* db, std::chrono::milliseconds limit);
    ~TimeLimit();
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;
    bool expired() const;

private:
    sqlite3* m_db;
    std::chrono::steady_clock::time_point m_deadline;
};

// What the file's schema holds beyond what `appSchema` (the store's own
// CREATE ... IF NOT EXISTS statements) creates: a view, a trigger, another
// table or index, or one of the store's names with other SQL. Empty when the
// schema is the store's own or a part of it (what is missing is created).
// *rc is the error when the schema could not be read (damage among them).
QStringList foreignSchema(sqlite3* db, const QList<QByteArray>& appSchema, int* rc);

// True when `path` is there but is no regular file nor folder (a FIFO, a
// device, a socket, or a link to one): SQLite would wait on it for good.
// Never opens it. A folder is left to the store (it cannot be written).
bool isSpecialFile(const QString& path);

// Each store file carries an identity of its own (a random number in its
// header's user_version), set once and then written again by every
// transaction, so every transaction in its write-ahead log carries page 1
// with it. 0: none yet (a file of an older version, or a new one).
quint32 identity(sqlite3* db);
// Gives the file a new identity and checkpoints it into the file, so the
// file itself holds it before any log exists. False on failure.
[[nodiscard]] bool setIdentity(sqlite3* db);
// The statement a transaction runs to carry page 1 (and so the identity).
QByteArray identityStatement(quint32 identity);

// Whether the write-ahead log beside `file` (file + "-wal", with its index
// file + "-shm") is the file's own. SQLite replays any log whose header and
// frames are consistent among themselves, whatever file it came from; the
// log is foreign here when it holds committed frames and either their page
// size is not the file's, or the file has an identity and the log's
// committed frames carry no page 1, or a page 1 with another identity, or
// one with none that no later page 1 with the file's identity follows. It
// is foreign as well when its whole header names a log version SQLite does
// not read (SQLite then refuses the file), when the file beside it is empty
// or missing (SQLite deletes such a log unread), and when the log or its
// index is a link or a folder. `why` says which. No log, or one SQLite would
// not replay (nothing committed in it), is the file's own. Reads the files
// without blocking and without SQLite.
bool logBelongsToFile(const QString& file, QString* why);
// Moves the log and index beside `file`, whatever they are (a link is moved,
// not followed), to "<file>-wal.foreign" and "<file>-shm.foreign", in place
// of what an earlier start moved there. False, with `error`, when one could
// not be moved.
[[nodiscard]] bool setLogAside(const QString& file, QString* error);

// What a file whose schema is the store's own may still hide: two trees at
// one root page, a root page past the end of the file, a root page not of
// its tree's kind (every tree's root is opened once), and, when `thorough`,
// whatever PRAGMA quick_check finds (every page read once). Empty when the
// file is sound; otherwise what is wrong. *rc is set when the check could
// not run for another reason (the time limit, the disk).
QString structureFault(sqlite3* db, bool thorough, int* rc);
// Files up to this size are checked thoroughly at every open.
constexpr qint64 kThoroughCheckBytes = 8 * 1024 * 1024;

struct Row {
    qint64 rowid = 0;
    QVariantList values; // one per column asked for (NULL: an invalid QVariant of no type)
};

struct TableRead {
    QList<Row> rows;                       // in rowid order
    QList<std::pair<qint64, qint64>> lost; // rowid ranges (inclusive) the tree did not reach
    bool damaged = false;                  // a page of the table or of any other tree failed
    bool interrupted = false;              // the time limit stopped the read (error says so too)
    QString error;                         // a failure that is not damage (the file could not be opened, read)

    bool rowMayBeLost(qint64 rowid) const;
};

// True for SQLite's "file is not a database" and "disk image is malformed".
bool isDamage(int rc);

// Reads `columns` (SQL expressions) of every row of `table` the tree reaches,
// none when `table` is not an ordinary table of the file (a view in its place
// reads as a table whose every row is lost) or when its root page is shared
// with another tree or lies past the end of the file (its rows would be that
// tree's, or nothing: every row of it is lost),
// stepping past damaged pages; then reads every other tree of the file once
// (indexes, other tables) so damage that a later write would trip over is
// found now, without reading the table's values twice.
TableRead walkTable(sqlite3* db, const QString& table, const QStringList& columns);

// The same on a connection of its own. Pages past the end of a file that was
// cut short count as damaged pages, not as a damaged file. A missing file
// reads as an error, and is not created. The read stops at `limit`.
TableRead readTable(const QString& file, const QString& table, const QStringList& columns,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));

// Copies the database open on `db` to `copyPath`: the copy is written beside
// it under a temporary name, synced, checked page by page, and only then put
// in the old copy's place, so a failure keeps the previous copy. The copy is
// readable by the user only and needs no journal files to be read.
// `refuse`, when given and a previous copy exists, sees the checked new copy
// (open for reading) before it replaces the old one: a reason it answers
// keeps the old copy (a store must not replace a copy holding what it lost).
using CopyGuard = std::function<QString(sqlite3* candidate)>;
[[nodiscard]] bool keepCopy(sqlite3* db, const QString& copyPath, QString* error, const CopyGuard& refuse = {});
// The same from the file, opened for reading only.
[[nodiscard]] bool keepCopy(const QString& file, const QString& copyPath, QString* error, const CopyGuard& refuse = {});

} // namespace SqliteSalvage
