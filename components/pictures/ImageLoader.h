#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/net/NetworkLimits.h"

#include "platform/media/ImageDecoding.h"
#include "platform/media/PictureWork.h"

class QNetworkAccessManager;
class QNetworkReply;

// Pictures from addresses for image views: a memory cache, a disk cache in
// the cache folder, low-priority downloads, decoding off the main thread.
//
// Only http and https addresses and the app's own bundled resources
// ("qrc:/..." or ":/...") are loaded. Downloads are capped in size and huge
// pictures are decoded scaled down, so a hostile address cannot exhaust
// memory. Requests for the same address share one download. Answers reach
// the caller on the main thread, bound to a context object: a caller that
// has gone away hears nothing. Quitting waits for a decode at most
// PictureWork::kQuitWaitMs.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    // A null image means the picture could not be had.
    using ImageCompletion = std::function<void(const QImage& image)>;
    using DataCompletion = std::function<void(const QByteArray& data, bool ok)>;

    static ImageLoader& shared();

    // The address a text stands for, when it is one the loader may fetch.
    static std::optional<QUrl> addressFromText(const QString& text);
    static bool isAllowedAddress(const QUrl& url);

    // Returns a ticket for cancel(), or 0 when the answer was given at once
    // (a picture already in memory; the completion has run).
    // With a valid `fitInto` (pixels), a larger picture comes scaled down to
    // fit in it, aspect kept, scaled on a worker: a cell then neither holds
    // nor rescales on the main thread the whole picture it shows small.
    quint64 loadImage(const QUrl& url, QObject* context, ImageCompletion completion, QSize fitInto = {});
    // The address's bytes, through the same caches and limits (animated GIFs).
    quint64 loadData(const QUrl& url, QObject* context, DataCompletion completion);
    // The completion of that ticket will not run; the download goes on for
    // the others waiting and for the cache.
    void cancel(quint64 ticket);

    QImage cachedImage(const QUrl& url) const;
    void clearMemoryCache();
    void clearDiskCache();
    // Folder of the disk cache (under the app's cache folder), and the file
    // an address's picture is kept in there. An entry that is not a regular
    // file within kMaxDownloadBytes is removed with a console line and the
    // picture fetched again.
    static QString diskCacheDir();
    static QString diskCachePath(const QUrl& url);

    // Downloads larger than this are dropped (kMaxDownloadBytes unless set).
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }
    qint64 maxDownloadBytes() const { return m_maxDownloadBytes; }
    // Longest a whole download may take (NetworkLimits::deadlineSeconds unless set).
    void setDownloadDeadline(double seconds) { m_downloadDeadlineSeconds = seconds; }

    // Decodes picture bytes with the size bound; safe on any thread.
    static QImage decodeImage(const QByteArray& bytes);

    static constexpr qint64 kMaxDownloadBytes = NetworkLimits::imageDownloadBytes;
    static constexpr int kMaxImageDimension = ImageDecoding::kMaxDimension;
    static constexpr qint64 kMemoryCacheKilobytes = 128 * 1024;
    static constexpr qint64 kDiskCacheBytes = 256LL * 1024 * 1024;
    static constexpr int kDiskCacheMaxAgeDays = 7;
    static constexpr int kTransferTimeoutMs = int(NetworkLimits::imageIdleTimeoutSeconds * 1000);

signals:
    // After every finished load, once its waiters have been served.
    void loadFinished(const QUrl& url, bool succeeded);

private:
    enum class Kind { Image, Data };
    struct Waiter {
        quint64 ticket = 0;
        QPointer<QObject> context;
        bool hadContext = false;
        ImageCompletion image;
        DataCompletion data;
    };
    struct Job {
        Kind kind = Kind::Image;
        QSize fitInto;
        QUrl url;
        QList<Waiter> waiters;
        QPointer<QNetworkReply> reply;
    };

    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    quint64 enqueue(Kind kind, const QUrl& url, Waiter waiter, QSize fitInto = {});
    void startLocalStage(const QString& key);
    void startDownload(const QString& key);
    void finishJob(const QString& key, const QImage& image, const QByteArray& data, bool ok);
    static QString jobKey(Kind kind, const QUrl& url, QSize fitInto = {});
    static QString memoryKey(const QUrl& url, QSize fitInto);
    static QImage fitted(QImage image, QSize fitInto);

    QNetworkAccessManager* m_network = nullptr;
    PictureWork::Pool m_workers;
    QCache<QString, QImage> m_memory;
    QHash<QString, Job> m_jobs;
    quint64 m_nextTicket = 1;
    int m_writesSincePrune = 0;
    qint64 m_maxDownloadBytes = kMaxDownloadBytes;
    double m_downloadDeadlineSeconds = NetworkLimits::deadlineSeconds;
};
