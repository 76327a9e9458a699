/*
 * Loads pictures, or raw bytes, from bundled resources or http(s) addresses. Decoded pictures are
 * kept in a memory cache keyed by address and fit size; downloaded bytes go to a disk folder, one
 * file per address named by its SHA-1. Callers asking for the same kind, address and fit size
 * share one job, each holding its own ticket as a waiter. A job first reads a resource or a disk
 * entry and decodes it on a worker, then returns to the main thread. Only a disk miss starts a
 * download, whose bytes are decoded and written to disk on a worker. finishJob fills the memory
 * cache and answers every waiter whose context still exists.
 */
#include "components/pictures/ImageLoader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

#include "components/pictures/ImageView.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Console.h"
#include "platform/base/RegularFile.h"
#include "platform/media/PictureWork.h"
#include "platform/net/BoundedReply.h"

namespace {

constexpr int kWorkerThreads = 2;
// m_writesSincePrune cycles 0 to 31. Pruning runs on the write that finds it at 0: the first
// write, then every 32nd after it.
constexpr int kPruneEveryWrites = 32;

bool isResourceUrl(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0;
}

QString resourcePath(const QUrl& url)
{
    // For example, "qrc:/img/a.png" becomes ":/img/a.png", the path Qt's resource system reads.
    return QLatin1Char(':') + url.path();
}

QString diskPathFor(const QString& dir, const QUrl& url)
{
    // The hex digest gives every address a fixed-length file name with no path characters taken
    // from the address itself.
    const QByteArray hash = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha1).toHex();
    return dir + QLatin1Char('/') + QString::fromLatin1(hash);
}

// Bundled resources live in the program, not on disk.
std::optional<QByteArray> readResource(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.exists() || file.size() > maxBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A cache entry's bytes. Anything may have been put in the cache folder: an
// entry is read only when it is a regular file within the download cap (a
// FIFO would hold the worker for good, a link to /dev/zero never ends).
// Anything else is removed, `removal` says why, and the picture is fetched
// again.
std::optional<QByteArray> readDiskCache(const QString& path, QString* removal)
{
    const QFileInfo info(path);
    // A dangling link does not exist but is still a link. It goes on to RegularFile::read, which
    // turns it down, and it is then removed.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-ImageLoader::kDiskCacheMaxAgeDays);
    // An entry past its age is dropped quietly, with no removal message, and counts as a miss.
    if (info.exists() && info.lastModified().toUTC() < oldest) {
        QFile::remove(path);
        return std::nullopt;
    }
    QByteArray bytes;
    QString reason;
    if (!RegularFile::read(path, ImageLoader::kMaxDownloadBytes, &bytes, &reason)) {
        QFile::remove(path);
        *removal = QStringLiteral("The cached picture %1 was removed, to be fetched again: %2").arg(path, reason);
        return std::nullopt;
    }
    return bytes;
}

void writeDiskCache(const QString& dir, const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(dir);
    // A save goes through to a link's target: a link put here never is one.
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees a
    // half-written entry. A file that cannot be opened is skipped without a message.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.commit();
}

// Drops entries past their age, then the oldest until the folder fits.
void pruneDiskCache(const QString& dir)
{
    QDir folder(dir);
    QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-ImageLoader::kDiskCacheMaxAgeDays);
    qint64 total = 0;
    QFileInfoList kept;
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified().toUTC() < oldest) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        total += entry.size();
        kept << entry;
    }
    // `kept` runs oldest first; trim to 80 % so pruning does not run on
    // every write once the folder is full.
    if (total <= ImageLoader::kDiskCacheBytes)
        return;
    // The multiply comes before the divide so the 8/10 target keeps its precision in integer
    // arithmetic.
    const qint64 target = ImageLoader::kDiskCacheBytes * 8 / 10;
    for (const QFileInfo& entry : kept) {
        if (total <= target)
            break;
        QFile::remove(entry.absoluteFilePath());
        total -= entry.size();
    }
}

} // namespace

ImageLoader& ImageLoader::shared()
{
    // The QPointer lets a loader deleted with the application object be created afresh on the next
    // call, instead of leaving a dangling reference.
    static QPointer<ImageLoader> instance;
    if (!instance)
        instance = new ImageLoader(QCoreApplication::instance());
    return *instance;
}

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_workers(kWorkerThreads)
{
    m_memory.setMaxCost(kMemoryCacheKilobytes);
    // Redirects are followed unless they step down from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ImageLoader::~ImageLoader()
{
    for (Job& job : m_jobs)
        if (job.reply)
            job.reply->abort();
    // The workers go with m_workers, which waits for a decode only as long
    // as quitting may.
}

std::optional<QUrl> ImageLoader::addressFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // For example, ":/img/a.png" becomes "qrc:/img/a.png", which isAllowedAddress accepts.
    if (trimmed.startsWith(QLatin1String(":/"))) {
        const QUrl resource(QStringLiteral("qrc") + trimmed);
        return resource.isValid() ? std::optional<QUrl>(resource) : std::nullopt;
    }
    // Strict parsing refuses text with characters a URL may not hold. Of what parses, only http(s)
    // with a host, or a resource with a path, is let through.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !isAllowedAddress(url))
        return std::nullopt;
    return url;
}

bool ImageLoader::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("qrc"))
        return url.path().startsWith(QLatin1Char('/')) && url.path().size() > 1;
    return false;
}

QString ImageLoader::diskCacheDir()
{
    return AppPaths::cacheDir() + QStringLiteral("/images");
}

QString ImageLoader::diskCachePath(const QUrl& url)
{
    return diskPathFor(diskCacheDir(), url);
}

QString ImageLoader::jobKey(Kind kind, const QUrl& url, QSize fitInto)
{
    // The prefix keeps picture jobs and byte jobs for the same address apart, since they answer
    // with different things.
    return (kind == Kind::Image ? QStringLiteral("image ") : QStringLiteral("data ")) + memoryKey(url, fitInto);
}

QString ImageLoader::memoryKey(const QUrl& url, QSize fitInto)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    return fitInto.isValid() ? QStringLiteral("%1x%2 ").arg(fitInto.width()).arg(fitInto.height()) + address : address;
}

QImage ImageLoader::fitted(QImage image, QSize fitInto)
{
    // Pictures are never enlarged. A 150 by 100 picture for 200 by 160 comes back unchanged; a 400
    // by 300 one is scaled down to fit within it, keeping its aspect ratio.
    if (!fitInto.isValid() || fitInto.isEmpty() || image.isNull()
        || (image.width() <= fitInto.width() && image.height() <= fitInto.height()))
        return image;
    return smoothlyScaled(image, fitInto, Qt::KeepAspectRatio);
}

QImage ImageLoader::cachedImage(const QUrl& url) const
{
    const QImage* image = m_memory.object(url.toString(QUrl::FullyEncoded));
    return image ? *image : QImage();
}

void ImageLoader::clearMemoryCache()
{
    m_memory.clear();
}

void ImageLoader::clearDiskCache()
{
    QDir(diskCacheDir()).removeRecursively();
}

QImage ImageLoader::decodeImage(const QByteArray& bytes)
{
    return ImageDecoding::decode(bytes);
}

quint64 ImageLoader::loadImage(const QUrl& url, QObject* context, ImageCompletion completion, QSize fitInto)
{
    if (!isAllowedAddress(url)) {
        if (completion)
            completion(QImage());
        return 0;
    }
    const QImage* cached = m_memory.object(memoryKey(url, fitInto));
    // For example, a request for 200 by 160 may reuse a whole 150 by 100 picture already in
    // memory. A whole 400 by 300 one is not scaled here; it goes to a job instead.
    if (!cached && fitInto.isValid()) {
        // The whole picture will do when it is no larger.
        const QImage* whole = m_memory.object(memoryKey(url, {}));
        if (whole && whole->width() <= fitInto.width() && whole->height() <= fitInto.height())
            cached = whole;
    }
    if (cached) {
        // A picture in memory is shown in the same turn, so a reused cell
        // never flashes its placeholder.
        const QImage image = *cached;
        if (completion)
            completion(image);
        // Ticket 0 means the caller has already been answered, and cancel ignores it.
        return 0;
    }
    Waiter waiter;
    waiter.context = context;
    waiter.hadContext = context != nullptr;
    waiter.image = std::move(completion);
    return enqueue(Kind::Image, url, std::move(waiter), fitInto);
}

quint64 ImageLoader::loadData(const QUrl& url, QObject* context, DataCompletion completion)
{
    // Bytes are never held in memory, so every byte request becomes a job.
    if (!isAllowedAddress(url)) {
        if (completion)
            completion({}, false);
        return 0;
    }
    Waiter waiter;
    waiter.context = context;
    waiter.hadContext = context != nullptr;
    waiter.data = std::move(completion);
    return enqueue(Kind::Data, url, std::move(waiter));
}

quint64 ImageLoader::enqueue(Kind kind, const QUrl& url, Waiter waiter, QSize fitInto)
{
    // Every waiter gets a ticket of its own, even one that joins an existing job, so cancel
    // removes exactly one caller.
    waiter.ticket = m_nextTicket++;
    const quint64 ticket = waiter.ticket;
    const QString key = jobKey(kind, url, fitInto);
    auto it = m_jobs.find(key);
    // The job is already under way; the new waiter joins it and no second local stage starts.
    if (it != m_jobs.end()) {
        it->waiters.append(std::move(waiter));
        return ticket;
    }
    Job job;
    job.kind = kind;
    job.url = url;
    job.fitInto = fitInto;
    job.waiters.append(std::move(waiter));
    m_jobs.insert(key, std::move(job));
    startLocalStage(key);
    return ticket;
}

void ImageLoader::cancel(quint64 ticket)
{
    if (ticket == 0)
        return;
    // Only the waiter goes. The job keeps running and still fills the caches; an unknown or
    // already answered ticket changes nothing.
    for (Job& job : m_jobs) {
        for (qsizetype i = 0; i < job.waiters.size(); ++i) {
            if (job.waiters.at(i).ticket == ticket) {
                job.waiters.removeAt(i);
                return;
            }
        }
    }
}

// Bundled resources and the disk cache are read and decoded on a worker;
// only a miss of an http address goes on to the network.
void ImageLoader::startLocalStage(const QString& key)
{
    // Plain copies are taken because the worker must not touch m_jobs. The key was inserted just
    // before this call.
    const Job& job = m_jobs.value(key);
    const QUrl url = job.url;
    const Kind kind = job.kind;
    const QSize fitInto = job.fitInto;
    const QString dir = diskCacheDir();
    QPointer<ImageLoader> self(this);
    // Everything the worker needs is captured by value; self is only carried along and is checked
    // back on the main thread.
    m_workers.start([self, key, url, kind, fitInto, dir] {
        std::optional<QByteArray> bytes;
        const bool resource = isResourceUrl(url);
        const QString path = resource ? QString() : diskPathFor(dir, url);
        QString removal;
        bytes = resource ? readResource(resourcePath(url), kMaxDownloadBytes) : readDiskCache(path, &removal);
        QImage image;
        if (bytes && kind == Kind::Image) {
            image = fitted(decodeImage(*bytes), fitInto);
            // Quitting gave up on this decode: its result, whatever it is,
            // says nothing about the entry and goes nowhere.
            if (PictureWork::isStopping())
                return;
            // A resource that fails to decode is not fetched again; it still counts as found, and
            // finishJob gets a null image and fails.
            if (image.isNull() && !resource) {
                // A damaged cache entry: fetch the picture again.
                QFile::remove(path);
                bytes.reset();
            }
        }
        const bool found = bytes.has_value();
        const QByteArray data = bytes.value_or(QByteArray());
        // The removal message is logged even when the loader has gone.
        PictureWork::post([self, key, image, data, found, resource, kind, removal] {
            if (!removal.isEmpty())
                Console::log(removal);
            if (!self)
                return;
            // Byte jobs succeed whenever the bytes were read; picture jobs succeed only with a
            // decoded image.
            if (found)
                self->finishJob(key, image, data, kind == Kind::Data || !image.isNull());
            else if (resource)
                self->finishJob(key, {}, {}, false);
            else
                self->startDownload(key);
        });
    });
}

void ImageLoader::startDownload(const QString& key)
{
    auto it = m_jobs.find(key);
    // The job may already have been finished, and then nothing is requested.
    if (it == m_jobs.end())
        return;
    QNetworkRequest request(it->url);
    request.setPriority(QNetworkRequest::LowPriority);
    // Pictures carry no credentials; only a step down from https is refused.
    BoundedReply::prepare(request, NetworkLimits::imageIdleTimeoutSeconds, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    it->reply = reply;

    BoundedReply::watch(reply, {m_maxDownloadBytes, m_downloadDeadlineSeconds}, this,
                        [this, key](const BoundedAnswer& answer) {
                            auto job = m_jobs.find(key);
                            if (job == m_jobs.end())
                                return;
                            // The final address after redirects must still be allowed, so a
                            // redirect cannot carry the request off to a scheme this loader
                            // refuses.
                            const bool ok = answer.answered() && answer.httpStatus >= 200 && answer.httpStatus < 300
                                && isAllowedAddress(answer.url);
                            if (!ok) {
                                finishJob(key, {}, {}, false);
                                return;
                            }
                            const QByteArray bytes = answer.body;
                            const Kind kind = job->kind;
                            const QString dir = diskCacheDir();
                            const QString path = diskPathFor(dir, job->url);
                            // The prune decision and the counter are updated here on the main
                            // thread, so parallel workers never share the counter.
                            const bool prune = m_writesSincePrune == 0;
                            m_writesSincePrune = (m_writesSincePrune + 1) % kPruneEveryWrites;
                            QPointer<ImageLoader> self(this);
                            const QSize fitInto = job->fitInto;
                            m_workers.start([self, key, bytes, kind, fitInto, dir, path, prune] {
                                QImage image;
                                bool decoded = true;
                                if (kind == Kind::Image) {
                                    image = fitted(decodeImage(bytes), fitInto);
                                    if (PictureWork::isStopping())
                                        return;
                                    decoded = !image.isNull();
                                }
                                // Only what could be read is kept, so the cache never serves junk.
                                if (decoded && !bytes.isEmpty()) {
                                    writeDiskCache(dir, path, bytes);
                                    if (prune)
                                        pruneDiskCache(dir);
                                }
                                PictureWork::post([self, key, image, bytes, decoded] {
                                    if (self)
                                        self->finishJob(key, image, bytes, decoded);
                                });
                            });
                        });
}

void ImageLoader::finishJob(const QString& key, const QImage& image, const QByteArray& data, bool ok)
{
    auto it = m_jobs.find(key);
    if (it == m_jobs.end())
        return;
    // The job leaves m_jobs before any waiter is answered. A completion that asks for the same
    // address again therefore starts a new job instead of joining this finished one.
    const Job job = std::move(it.value());
    m_jobs.erase(it);

    if (job.kind == Kind::Image && ok && !image.isNull()) {
        // The cost is in kilobytes, at least 1 so tiny pictures still count. For example, a 200 by
        // 150 picture at 4 bytes per pixel is 120000 bytes, a cost of 117.
        const qint64 kilobytes = std::max<qint64>(1, image.sizeInBytes() / 1024);
        m_memory.insert(memoryKey(job.url, job.fitInto), new QImage(image), kilobytes);
    }
    for (const Waiter& waiter : job.waiters) {
        // A waiter whose context has been destroyed is skipped. One registered without a context
        // is always answered.
        if (waiter.hadContext && !waiter.context)
            continue;
        if (job.kind == Kind::Image) {
            if (waiter.image)
                waiter.image(ok ? image : QImage());
        } else if (waiter.data) {
            waiter.data(ok ? data : QByteArray(), ok);
        }
    }
    // loadFinished is emitted once per job, after every waiter has been answered, whether or not
    // the load succeeded.
    emit loadFinished(job.url, ok);
}
