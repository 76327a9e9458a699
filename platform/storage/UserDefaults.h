#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>

struct sqlite3;

// The app's small persistent key-value store (counters, flags, the catalogue
// cache). Each value keeps its kind across restarts (a flag and a number stay
// apart) and reads back exactly as it was written (see UserDefaultsCodec).
//
// Values live in memory: a read never waits for the disk, and a write changes
// memory at once and returns. Writes are saved in the background, one SQLite
// row per key ("preferences.db", readable by the user only, WAL with
// synchronous=FULL), so a counter write never rewrites a cached collection.
// At start-up only small values are read; a big one is read and decoded the
// first time it is asked for.
//
// Acknowledged: a write is acknowledged once flush() called after it has
// returned true. An acknowledged write survives a kill of the process (or a
// power cut) at any instant. Background saves are transactions taken in
// write order, so after a kill the file holds the writes up to some point,
// never a later write without an earlier one. The store flushes when the
// application is about to quit and when it is destroyed.
//
// Damage costs what is damaged: an entry that cannot be decoded reads as
// missing (and is replaced by the next write to its key). A file with damaged
// pages, or one that is no database at all, is kept aside as "<file>.damaged"
// and its entries are carried into a fresh file: every row its tree still
// reaches, and from the last good copy ("<file>.last-good", kept when the
// store is closed and when the application quits) every key the damaged file
// no longer gives. A row read from the damaged file beats the copy; a key
// removed since the copy was kept may come back. A page found damaged by a
// save while the store is open is handled the same way, from memory, by the
// flush that waits for that save.
// The file is opened hardened and its schema compared with the store's own
// before anything is read: one holding anything else (a view, a trigger) is
// handled as damaged the same way, its table read only where it is a table.
// A file of zero bytes (or none) beside a last good copy is damaged too: it
// is made whole from the copy. So is one whose pages are not what its schema
// says (SqliteSalvage::structureFault; read whole when small or when the
// last copy was refused): a table whose root page is in doubt gives no rows,
// all of them come from the copy. A big value a save-time carry-over cannot
// read from the file comes from what the file's tree still reaches, else
// from the copy. Reads while opening stop after a second; the
// file is then left as it is (memory only, see below).
// A FIFO, a device or a link to one in the place of the file, its log,
// index or journal, or its copy is never opened: it is kept aside
// ("<name>.damaged...") and the store goes on as if it were missing. A log
// that is not the file's own (SqliteSalvage::logBelongsToFile) is kept aside
// as "<file>-wal.foreign" and never replayed.
// A file the store cannot open or read (permissions, a folder in its place)
// is never overwritten: the store then keeps every change in memory only and
// says so on the console.
//
// No value over maxValueBytes (its stored form) is taken in, and one found
// in the file (left by an older version) reads as missing and is removed:
// reading it back would hold the calling thread for seconds.
//
// All calls come from one thread (the main thread).
class UserDefaults {
public:
    static constexpr qint64 maxValueBytes = 8LL * 1024 * 1024;

    // The store in the app's settings folder.
    static UserDefaults& standard();
    // Tests: point the standard store at another file (reloads it).
    static void resetStandard(const QString& filePath);
    // "preferences.db" in the settings folder.
    static QString standardFilePath();

    explicit UserDefaults(QString filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QVariant objectForKey(const QString& key) const;
    bool hasValue(const QString& key) const { return m_values.contains(key); }

    void setObject(const QVariant& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);
    void removeObjectForKey(const QString& key);
    void removeAll();

    // The store's own lenient readers: a number or a numeric text gives its
    // value, anything else 0 / false. A number beyond the 64-bit range gives
    // the nearest 64-bit integer.
    qint64 integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;

    // integerForKey + 1, stored as an integer (it stays at the largest
    // integer rather than wrapping). Returns the stored value.
    qint64 incrementIntegerForKey(const QString& key);

    QVariantMap dictionaryRepresentation() const;
    QString filePath() const { return m_filePath; }

    // Waits until every earlier write is saved. False when one could not be
    // (the store keeps changes in memory only, or the disk refused them).
    [[nodiscard]] bool flush();
    // False when changes are kept in memory only (see above).
    bool isPersistent() const { return m_writer != nullptr; }

    // Saves, then reads the file again (what a restart of the app would see).
    void reload();

    // Waits for the saves, then replaces the last good copy with a checked
    // copy of the file. Nothing to do when nothing changed since the last
    // one, or when only integers that were integers changed (counters) and
    // the copy is less than a day old. The new copy must hold every key of
    // the old one that the app did not remove since (kept in the file, so a
    // removal counts across launches). False when the store could not save
    // or the copy could not be made or was refused; the previous copy is
    // then kept.
    [[nodiscard]] bool keepLastGoodCopy();
    QString lastGoodCopyPath() const;

private:
    struct Slot {
        QVariant value;
        bool loaded = true; // false: a big value still in the file
    };
    class Writer;

    void open();
    void close();
    void openFile(bool afterSettingAside);
    void keepInMemoryOnly(const QString& why);
    void carryOverFromDamagedFile(const QString& damage);
    void carryOverFromMemory();
    void startFreshWith(const QHash<QString, QVariant>& kept, const QString& what);
    void put(const QString& key, const QVariant& normalizedValue);
    std::optional<QVariant> readStoredValue(const QString& key) const;
    // Present while the last copy was refused: the next open reads every page.
    QString copyRefusedPath() const;
    void logMessages() const;

    QString m_filePath;
    mutable QHash<QString, Slot> m_values;
    sqlite3* m_reader = nullptr;      // main thread: start-up and later reads of big values
    std::shared_ptr<Writer> m_writer; // none when changes stay in memory
    bool m_changedSinceCopy = false;
    bool m_changedBeyondCounters = false; // anything but an integer replacing an integer
    // Reads while opening (and carrying over a damaged file) stop here.
    std::chrono::steady_clock::time_point m_readDeadline;
};
