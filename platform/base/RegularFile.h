#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files that a user or another program may have put where the app looks
// (library pictures, cached downloads, stores, modules) are not trusted to be
// files: a FIFO would block open() for good, a device or a link to /dev/zero
// never ends. These open without blocking, accept only a regular file (a
// link to one is fine) and read with a hard cap. Safe on any thread.
namespace RegularFile {

// Opens path for reading into file (which must not be open). False, with
// error saying why, when it cannot be opened or is not a regular file; a
// FIFO is never waited on.
[[nodiscard]] bool open(const QString& path, QFile& file, QString* error = nullptr);

// Reads the whole of path into bytes. False when open() refuses it, or when
// it holds more than maxBytes (the read stops at the first byte past the
// cap), or a read fails.
[[nodiscard]] bool read(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error = nullptr);

// True when path names a regular file (following links), without opening
// it: for listings that skip what is not a file.
bool isRegular(const QString& path);

} // namespace RegularFile
