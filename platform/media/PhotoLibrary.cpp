#include "platform/media/PhotoLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <vector>

#include "platform/base/AppPaths.h"
#include "platform/base/Console.h"
#include "platform/base/RegularFile.h"
#include "platform/media/ImageDecoding.h"
#include "platform/media/PictureWork.h"

namespace {
constexpr int jpegQuality = 95;
constexpr qint64 copyChunkBytes = 1 << 20;
// Enough to keep a screenful of thumbnails coming without taking every
// worker the app has.
constexpr int thumbnailThreads = 2;
const QStringList pictureNameFilters = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                        QStringLiteral("*.bmp"), QStringLiteral("*.gif"),  QStringLiteral("*.webp")};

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
    QThreadPool::globalInstance()->start(
        [guard, hadContext, completion = std::move(completion), work = std::move(work)]() mutable {
            QString error;
            const bool success = work(&error);
            if (!completion)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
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
    PictureWork::post([guard, hadContext, completion = std::move(completion), picture = std::move(picture),
                       error = std::move(error)] {
        if (hadContext && !guard)
            return;
        completion(picture, error);
    });
}

// A library picture's bytes, only from a regular file within the cap: a FIFO
// named like a picture would hold the reading thread for good, a link to a
// device would never end.
QImage readLibraryPicture(const QString& path, QString* error)
{
    QByteArray bytes;
    QString reason;
    if (!RegularFile::read(path, PhotoLibrary::kMaxPictureFileBytes, &bytes, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    return ImageDecoding::decode(bytes, error);
}

// The thumbnails a screen asks for, made a few at a time. Unlike a plain
// thread pool it lets the screen drop what was scrolled past before it is
// started and move what is on screen to the front.
class ThumbnailQueue {
public:
    struct Request {
        quint64 ticket = 0;
        int priority = 0;
        QString path;
        int side = 0;
        QPointer<QObject> guard;
        bool hadContext = false;
        PhotoLibrary::PictureCompletion completion;
    };

    static ThumbnailQueue& shared()
    {
        // Never destroyed: a worker still decoding at exit is not waited for
        // (quitting has waited as long as it may, see PictureWork).
        static ThumbnailQueue* queue = new ThumbnailQueue;
        return *queue;
    }

    quint64 add(Request request)
    {
        QMutexLocker lock(&m_mutex);
        request.ticket = ++m_lastTicket;
        const quint64 ticket = request.ticket;
        m_waiting.push_back(std::move(request));
        if (m_draining < thumbnailThreads) {
            ++m_draining;
            m_pool.start([this] { drain(); });
        }
        return ticket;
    }

    bool cancel(quint64 ticket)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = find(ticket);
        if (found == m_waiting.end())
            return false;
        m_waiting.erase(found);
        return true;
    }

    void setPriority(quint64 ticket, int priority)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = find(ticket);
        if (found != m_waiting.end())
            found->priority = priority;
    }

    bool stop(int waitMs)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_waiting.clear();
        }
        return m_pool.waitForDone(waitMs);
    }

private:
    ThumbnailQueue() { m_pool.setMaxThreadCount(thumbnailThreads); }

    std::vector<Request>::iterator find(quint64 ticket)
    {
        return std::find_if(m_waiting.begin(), m_waiting.end(),
                            [ticket](const Request& r) { return r.ticket == ticket; });
    }

    // Takes the most urgent request (the oldest among equals) until none is
    // left.
    void drain()
    {
        for (;;) {
            Request request;
            {
                QMutexLocker lock(&m_mutex);
                if (m_waiting.empty()) {
                    --m_draining;
                    return;
                }
                const auto next = std::min_element(
                    m_waiting.begin(), m_waiting.end(), [](const Request& a, const Request& b) {
                        return a.priority != b.priority ? a.priority > b.priority : a.ticket < b.ticket;
                    });
                request = std::move(*next);
                m_waiting.erase(next);
            }
            // Only asks whether the context is gone (an atomic read), to skip
            // the work of a screen that closed.
            if (request.hadContext && request.guard.isNull())
                continue;
            const PictureWork::Running running;
            if (!running.admitted()) {
                // Quitting: nothing more is made.
                QMutexLocker lock(&m_mutex);
                m_waiting.clear();
                --m_draining;
                return;
            }
            QString error;
            QImage picture = ImageDecoding::squareThumbnail(readLibraryPicture(request.path, &error), request.side);
            deliverPicture(request.guard, request.hadContext, std::move(request.completion), std::move(picture),
                           std::move(error));
        }
    }

    QMutex m_mutex;
    std::vector<Request> m_waiting;
    int m_draining = 0;
    quint64 m_lastTicket = 0;
    QThreadPool m_pool;
};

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
    runInBackground(context, std::move(completion),
                    [folder = folder(), image](QString* error) { return writeImage(folder, image, nullptr, error); });
}

void PhotoLibrary::saveVideo(const QString& filePath, QObject* context, Completion completion) const
{
    runInBackground(context, std::move(completion), [folder = folder(), filePath](QString* error) {
        return copyVideo(folder, filePath, nullptr, error);
    });
}

namespace {

// The grid lists the folder again at every reload; what it leaves out is
// named on the console once a process.
bool firstTimeLeftOut(const QString& path)
{
    static QMutex mutex;
    static QSet<QString> named;
    const QMutexLocker lock(&mutex);
    if (named.contains(path))
        return false;
    named.insert(path);
    return true;
}

} // namespace

QStringList PhotoLibrary::pictures() const
{
    QFileInfoList files = QDir(folder()).entryInfoList(pictureNameFilters,
                                                       QDir::Files | QDir::Readable | QDir::NoDotAndDotDot);
    // Only asks stat(), which never blocks, whatever the name points to.
    files.erase(
        std::remove_if(
            files.begin(), files.end(),
            [](const QFileInfo& file) {
                if (RegularFile::isRegular(file.filePath()))
                    return false;
                if (firstTimeLeftOut(file.filePath()))
                    Console::log(
                        QStringLiteral("The photo library leaves out %1: not a regular file").arg(file.filePath()));
                return true;
            }),
        files.end());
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
    PictureWork::shared().start([path, guard, hadContext, completion = std::move(completion)]() mutable {
        QString error;
        QImage picture = readLibraryPicture(path, &error);
        deliverPicture(guard, hadContext, std::move(completion), std::move(picture), std::move(error));
    });
}

quint64 PhotoLibrary::readThumbnail(const QString& path, int side, QObject* context, PictureCompletion completion,
                                    int priority)
{
    // Quitting drops the thumbnails not started and waits a bounded time
    // for those being made.
    PictureWork::stopAtQuit();
    ThumbnailQueue::Request request;
    request.priority = priority;
    request.path = path;
    request.side = side;
    request.guard = context;
    request.hadContext = context != nullptr;
    request.completion = std::move(completion);
    return ThumbnailQueue::shared().add(std::move(request));
}

bool PhotoLibrary::cancelThumbnail(quint64 ticket)
{
    return ThumbnailQueue::shared().cancel(ticket);
}

void PhotoLibrary::setThumbnailPriority(quint64 ticket, int priority)
{
    ThumbnailQueue::shared().setPriority(ticket, priority);
}

bool PhotoLibrary::stopThumbnails(int waitMs)
{
    return ThumbnailQueue::shared().stop(waitMs);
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
