#include "platform/media/PhotoLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include "platform/base/AppPaths.h"

namespace {
constexpr int jpegQuality = 95;
constexpr qint64 copyChunkBytes = 1 << 20;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Claims a fresh name ("IMG_20240105_130700.jpg", then "..._2.jpg", ...) by
// creating the file exclusively, so two saves at once never share one.
bool createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix, QFile& file, QString* error)
{
    if (!AppPaths::ensureFolder(folder, AppPaths::picturesFolderPermissions))
        return fail(error, QStringLiteral("Could not create the folder %1").arg(folder));
    const QString stem = prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString lastError;
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString name = attempt == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(attempt);
        file.setFileName(QDir(folder).filePath(name + suffix));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Other programs read the library, and the process umask is
            // private: the usual mode of a picture is set explicitly.
            file.setPermissions(AppPaths::picturesFilePermissions);
            return true;
        }
        lastError = file.errorString();
        if (!file.exists())
            break; // not a name clash: the folder refuses new files
    }
    return fail(error, QStringLiteral("Could not save to %1: %2").arg(folder, lastError));
}

template <typename Work>
void runInBackground(QObject* context, PhotoLibrary::Completion completion, Work work)
{
    // The guard is only read on the main thread, where the context lives.
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QThreadPool::globalInstance()->start([guard, hadContext, completion = std::move(completion), work = std::move(work)]() mutable {
        QString error;
        const bool success = work(&error);
        if (!completion)
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(),
            [guard = std::move(guard), hadContext, completion = std::move(completion), success, error] {
                if (hadContext && !guard)
                    return;
                completion(success, error);
            },
            Qt::QueuedConnection);
    });
}
} // namespace

PhotoLibrary::PhotoLibrary(QString folder)
    : m_folder(std::move(folder))
{
}

QString PhotoLibrary::folder() const
{
    return m_folder.isEmpty() ? AppPaths::picturesDir() : m_folder;
}

void PhotoLibrary::saveImage(const QImage& image, QObject* context, Completion completion) const
{
    runInBackground(context, std::move(completion), [folder = folder(), image](QString* error) {
        return writeImage(folder, image, nullptr, error);
    });
}

void PhotoLibrary::saveVideo(const QString& filePath, QObject* context, Completion completion) const
{
    runInBackground(context, std::move(completion), [folder = folder(), filePath](QString* error) {
        return copyVideo(folder, filePath, nullptr, error);
    });
}

bool PhotoLibrary::writeImage(const QString& folder, const QImage& image, QString* savedPath, QString* error)
{
    if (image.isNull())
        return fail(error, QStringLiteral("There is no image to save"));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", jpegQuality))
            return fail(error, QStringLiteral("Could not encode the image"));
    }
    QFile file;
    if (!createUniqueFile(folder, QStringLiteral("IMG_"), QStringLiteral(".jpg"), file, error))
        return false;
    if (file.write(jpeg) != jpeg.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return fail(error, QStringLiteral("Could not write %1: %2").arg(file.fileName(), reason));
    }
    file.close();
    if (savedPath)
        *savedPath = file.fileName();
    return true;
}

bool PhotoLibrary::copyVideo(const QString& folder, const QString& filePath, QString* savedPath, QString* error)
{
    QFile source(filePath);
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile() || !source.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("There is no movie file at %1").arg(filePath));
    QString suffix = QFileInfo(filePath).suffix();
    suffix = suffix.isEmpty() ? QStringLiteral(".mp4") : QStringLiteral(".") + suffix;

    QFile target;
    if (!createUniqueFile(folder, QStringLiteral("VID_"), suffix, target, error))
        return false;
    QByteArray chunk;
    while (!source.atEnd()) {
        chunk = source.read(copyChunkBytes);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            const QString reason = source.errorString();
            target.close();
            target.remove();
            return fail(error, QStringLiteral("Could not read %1: %2").arg(filePath, reason));
        }
        if (target.write(chunk) != chunk.size()) {
            const QString reason = target.errorString();
            target.close();
            target.remove();
            return fail(error, QStringLiteral("Could not write %1: %2").arg(target.fileName(), reason));
        }
    }
    if (!target.flush()) {
        const QString reason = target.errorString();
        target.close();
        target.remove();
        return fail(error, QStringLiteral("Could not write %1: %2").arg(target.fileName(), reason));
    }
    target.close();
    if (savedPath)
        *savedPath = target.fileName();
    return true;
}
