#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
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
// Every call is synchronous and uses its own connection unless one is given.
namespace SqliteSalvage {

struct Row {
    qint64 rowid = 0;
    QVariantList values; // one per column asked for (NULL: an invalid QVariant of no type)
};

struct TableRead {
    QList<Row> rows;                         // in rowid order
    QList<std::pair<qint64, qint64>> lost;   // rowid ranges (inclusive) the tree did not reach
    bool damaged = false;                    // a page of the table or of any other tree failed
    QString error;                           // a failure that is not damage (the file could not be opened, read)

    bool rowMayBeLost(qint64 rowid) const;
};

// True for SQLite's "file is not a database" and "disk image is malformed".
bool isDamage(int rc);

// Reads `columns` (SQL expressions) of every row of `table` the tree reaches,
// stepping past damaged pages; then reads every other tree of the file once
// (indexes, other tables) so damage that a later write would trip over is
// found now, without reading the table's values twice.
TableRead walkTable(sqlite3* db, const QString& table, const QStringList& columns);

// The same on a connection of its own. Pages past the end of a file that was
// cut short count as damaged pages, not as a damaged file. A missing file
// reads as an error, and is not created.
TableRead readTable(const QString& file, const QString& table, const QStringList& columns);

// Copies the database open on `db` to `copyPath`: the copy is written beside
// it under a temporary name, synced, checked page by page, and only then put
// in the old copy's place, so a failure keeps the previous copy. The copy is
// readable by the user only and needs no journal files to be read.
[[nodiscard]] bool keepCopy(sqlite3* db, const QString& copyPath, QString* error);
// The same from the file, opened for reading only.
[[nodiscard]] bool keepCopy(const QString& file, const QString& copyPath, QString* error);

} // namespace SqliteSalvage
