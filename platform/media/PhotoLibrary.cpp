#include "platform/media/PhotoLibrary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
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
// The endings of the names the library lists, in lower case.
const char* const pictureSuffixes[] = {"jpg", "jpeg", "png", "bmp", "gif", "webp"};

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

void leaveOut(const QString& path, const QString& reason)
{
    if (firstTimeLeftOut(path))
        Console::log(QStringLiteral("The photo library leaves out %1: %2").arg(path, reason));
}

bool hasPictureName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    const QByteArray suffix = QByteArray(dot + 1).toLower();
    return std::any_of(std::begin(pictureSuffixes), std::end(pictureSuffixes),
                       [&suffix](const char* known) { return suffix == known; });
}

// The first batch fills a screen soon; later ones come a few times a second,
// so the main thread merges a few large batches rather than many small ones.
constexpr int firstBatchPictures = 64;
constexpr int batchIntervalMs = 100;

// Walks a folder and its subfolders breadth first, by plain system calls:
// nothing is opened but folders (without blocking, and only as folders), and
// a file is only asked stat(), so a FIFO or a device is never waited on.
// Each folder is walked once, however many links lead to it, so a link that
// loops ends.
class PictureWalk {
public:
    using Deliver = std::function<void(QList<PhotoLibrary::ListedPicture>&& batch, bool finished)>;

    PictureWalk(QString root, std::function<bool()> stopped)
        : m_root(std::move(root))
        , m_stopped(std::move(stopped))
    {
    }

    void run(const Deliver& deliver)
    {
        QElapsedTimer sinceDelivery;
        sinceDelivery.start();
        bool delivered = false;
        std::deque<std::pair<QString, int>> folders = {{m_root, 0}};
        while (!folders.empty() && !m_stopped()) {
            auto [folder, depth] = std::move(folders.front());
            folders.pop_front();
            if (!walkFolder(folder, depth, folders))
                break;
            if (!m_found.isEmpty()
                && (delivered ? sinceDelivery.elapsed() >= batchIntervalMs : m_found.size() >= firstBatchPictures)) {
                deliver(takeFound(), false);
                delivered = true;
                sinceDelivery.restart();
            }
        }
        if (!m_stopped())
            deliver(takeFound(), true);
    }

private:
    // False once the walk has looked at as many names as it may.
    bool walkFolder(const QString& folder, int depth, std::deque<std::pair<QString, int>>& folders)
    {
        const QByteArray encoded = QFile::encodeName(folder);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // The listed folder not made yet is an empty library.
            if (depth > 0 || errno != ENOENT)
                leaveOut(folder, QString::fromLocal8Bit(std::strerror(errno)));
            return true;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !m_walked.insert({info.st_dev, info.st_ino}).second) {
            ::close(fd);
            leaveOut(folder, QStringLiteral("a folder listed already (a link leads back to it)"));
            return true;
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd), &::closedir);
        if (!entries) {
            ::close(fd);
            return true;
        }
        while (const dirent* entry = ::readdir(entries.get())) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (++m_names > PhotoLibrary::kMaxListingNames) {
                if (firstTimeLeftOut(m_root + QStringLiteral("\n(names)")))
                    Console::log(QStringLiteral("The photo library stops listing %1 after %2 names")
                                     .arg(m_root)
                                     .arg(PhotoLibrary::kMaxListingNames));
                return false;
            }
            if ((m_names & 0xff) == 0 && m_stopped())
                return false;
            // Hidden names are not the user's pictures.
            if (name[0] == '.')
                continue;
            const bool picture = hasPictureName(name);
            const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
            struct stat target {};
            if (::fstatat(::dirfd(entries.get()), name, &target, 0) != 0) {
                // A link that leads nowhere, or in a circle.
                if (errno == ELOOP)
                    leaveOut(path, QStringLiteral("a link that loops"));
                else if (picture)
                    leaveOut(path, QStringLiteral("not a regular file"));
                continue;
            }
            if (S_ISDIR(target.st_mode)) {
                if (depth < PhotoLibrary::kMaxListingDepth)
                    folders.emplace_back(path, depth + 1);
                else
                    leaveOut(path,
                             QStringLiteral("deeper than %1 folders below %2")
                                 .arg(PhotoLibrary::kMaxListingDepth)
                                 .arg(m_root));
            } else if (picture) {
                if (!S_ISREG(target.st_mode))
                    leaveOut(path, QStringLiteral("not a regular file"));
                else if (::faccessat(::dirfd(entries.get()), name, R_OK, 0) == 0)
                    m_found.append({path, qint64(target.st_mtim.tv_sec) * 1000000000 + target.st_mtim.tv_nsec});
            }
        }
        return true;
    }

    QList<PhotoLibrary::ListedPicture> takeFound()
    {
        std::sort(m_found.begin(), m_found.end(), &PhotoLibrary::isListedBefore);
        return std::exchange(m_found, {});
    }

    QString m_root;
    std::function<bool()> m_stopped;
    std::set<std::pair<dev_t, ino_t>> m_walked;
    QList<PhotoLibrary::ListedPicture> m_found;
    qint64 m_names = 0;
};

// Listings run on workers of their own, never waited for: a walk over a
// folder on a slow disk neither holds the thumbnails back nor quitting.
QThreadPool& listingPool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(2);
        return created;
    }();
    return *pool;
}

// The listings not stopped yet, by ticket.
struct Listings {
    QMutex mutex;
    quint64 lastTicket = 0;
    QHash<quint64, std::shared_ptr<std::atomic<bool>>> running;

    static Listings& shared()
    {
        static Listings* listings = new Listings;
        return *listings;
    }

    void forget(quint64 ticket)
    {
        QMutexLocker lock(&mutex);
        running.remove(ticket);
    }
};

} // namespace

QString PhotoLibrary::listedFolder() const
{
    return m_folder.isEmpty() ? AppPaths::userPicturesDir() : m_folder;
}

bool PhotoLibrary::isListedBefore(const ListedPicture& a, const ListedPicture& b)
{
    if (a.modified != b.modified)
        return a.modified > b.modified;
    const QStringView aName = QStringView(a.path).mid(a.path.lastIndexOf(QLatin1Char('/')) + 1);
    const QStringView bName = QStringView(b.path).mid(b.path.lastIndexOf(QLatin1Char('/')) + 1);
    if (const int byName = aName.compare(bName); byName != 0)
        return byName > 0;
    return a.path > b.path;
}

QStringList PhotoLibrary::pictures() const
{
    QList<ListedPicture> found;
    PictureWalk(listedFolder(), [] { return false; }).run([&found](QList<ListedPicture>&& batch, bool) {
        found.append(std::move(batch));
    });
    std::sort(found.begin(), found.end(), &PhotoLibrary::isListedBefore);
    QStringList paths;
    paths.reserve(found.size());
    for (const ListedPicture& picture : std::as_const(found))
        paths.append(picture.path);
    return paths;
}

quint64 PhotoLibrary::listPictures(QObject* context, ListingBatch batch) const
{
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    quint64 ticket = 0;
    {
        Listings& listings = Listings::shared();
        QMutexLocker lock(&listings.mutex);
        ticket = ++listings.lastTicket;
        listings.running.insert(ticket, stopped);
    }
    PictureWork::stopAtQuit();
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    listingPool().start([root = listedFolder(), ticket, stopped, guard, hadContext, batch = std::move(batch)] {
        // Only asks whether the context is gone (an atomic read); the
        // answer is dropped on the main thread in any case.
        // Quitting ends the walk, and its batches go through the same gate
        // as every picture result, so none reaches an application being
        // destroyed (nothing waits for this pool).
        const auto gone = [&] {
            return stopped->load() || (hadContext && guard.isNull()) || PictureWork::isStopping();
        };
        bool delivered = false;
        PictureWalk(root, gone).run([&](QList<ListedPicture>&& found, bool finished) {
            delivered = PictureWork::post(
                            [ticket, guard, hadContext, stopped, batch, found = std::move(found), finished] {
                                // A listing can be stopped until its last batch is in: the
                                // walk may be over while that batch waits its turn.
                                if (finished)
                                    Listings::shared().forget(ticket);
                                if (stopped->load() || (hadContext && !guard))
                                    return;
                                batch(found, finished);
                            })
                && finished;
        });
        if (!delivered)
            Listings::shared().forget(ticket);
    });
    return ticket;
}

void PhotoLibrary::stopListing(quint64 ticket)
{
    Listings& listings = Listings::shared();
    QMutexLocker lock(&listings.mutex);
    if (const auto found = listings.running.constFind(ticket); found != listings.running.constEnd())
        found.value()->store(true);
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
