#include "platform/media/PhotoLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "platform/base/AppPaths.h"
#include "platform/media/ImageDecoding.h"

namespace {
constexpr int jpegQuality = 95;
constexpr qint64 copyChunkBytes = 1 << 20;
// Enough to keep a screenful of thumbnails coming without taking every
// worker the app has.
constexpr int thumbnailThreads = 2;
const QStringList pictureNameFilters = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                        QStringLiteral("*.bmp"), QStringLiteral("*.gif"), QStringLiteral("*.webp")};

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
// Runs `completion(picture, error)` on the main thread unless the context
// has gone by then. The guard is only dereferenced on the main thread.
void deliverPicture(const QPointer<QObject>& guard, bool hadContext, PhotoLibrary::PictureCompletion completion,
                    QImage picture, QString error)
{
    if (!completion)
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(),
        [guard, hadContext, completion = std::move(completion), picture = std::move(picture), error = std::move(error)] {
            if (hadContext && !guard)
                return;
            completion(picture, error);
        },
        Qt::QueuedConnection);
}

QThreadPool* thumbnailPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        // Owned by the application, so it waits for its workers before the
        // application goes; what is still queued then is dropped.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(thumbnailThreads);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool.data(), [] {
            if (pool)
                pool->clear();
        });
    }
    return pool;
}

QImage squareThumbnail(const QImage& picture, int side)
{
    if (picture.isNull() || side <= 0)
        return picture;
    const QImage filled = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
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

QStringList PhotoLibrary::pictures() const
{
    QFileInfoList files =
        QDir(folder()).entryInfoList(pictureNameFilters, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot);
    // Saved names carry the time to the second; the name breaks a tie
    // within one second the same way.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime aTime = a.lastModified();
        const QDateTime bTime = b.lastModified();
        if (aTime != bTime)
            return aTime > bTime;
        return a.fileName() > b.fileName();
    });
    QStringList paths;
    paths.reserve(files.size());
    for (const QFileInfo& file : files)
        paths.append(file.filePath());
    return paths;
}

void PhotoLibrary::readPicture(const QString& path, QObject* context, PictureCompletion completion)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QThreadPool::globalInstance()->start([path, guard, hadContext, completion = std::move(completion)]() mutable {
        QString error;
        QImage picture = ImageDecoding::decodeFile(path, &error);
        deliverPicture(guard, hadContext, std::move(completion), std::move(picture), std::move(error));
    });
}

void PhotoLibrary::readThumbnail(const QString& path, int side, QObject* context, PictureCompletion completion)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    thumbnailPool()->start([path, side, guard, hadContext, completion = std::move(completion)]() mutable {
        // Only asks whether the context is gone (an atomic read), to skip a
        // screenful of work for a screen that closed.
        if (hadContext && guard.isNull())
            return;
        QString error;
        QImage picture = squareThumbnail(ImageDecoding::decodeFile(path, &error), side);
        deliverPicture(guard, hadContext, std::move(completion), std::move(picture), std::move(error));
    });
}

bool PhotoLibrary::writeImage(const QString& folder, const QImage& image, QString* savedPath, QString* error)
{
    if (image.isNull())
        return fail(error, QStringLiteral("There is no image to save"));
    // A JPEG has no transparency: what is clear in a drawing is paper, so
    // it is laid on white rather than left to whatever the colour channels
    // of clear pixels happen to hold.
    QImage opaque = image;
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.setDevicePixelRatio(image.devicePixelRatio());
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!opaque.save(&buffer, "JPEG", jpegQuality))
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
