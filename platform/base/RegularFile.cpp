#include "platform/base/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

bool open(const QString& path, QFile& file, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK so that a FIFO without a writer does not hold open() for
    // good; it is cleared again once the descriptor is known to be a file.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("not a regular file"));
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool read(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error)
{
    QFile file;
    if (!open(path, file, error))
        return false;
    // The size is only a hint: a file may grow while it is read.
    const qint64 hinted = file.size();
    if (hinted > maxBytes) {
        setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
        return false;
    }
    QByteArray data;
    data.reserve(int(qMax<qint64>(hinted, 0)));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            setError(error, file.errorString());
            return false;
        }
        if (got == 0)
            break;
        if (data.size() + got > maxBytes) {
            setError(error, QStringLiteral("larger than %1 bytes").arg(maxBytes));
            return false;
        }
        data.append(chunk, int(got));
    }
    if (bytes)
        *bytes = std::move(data);
    return true;
}

bool isRegular(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace RegularFile
