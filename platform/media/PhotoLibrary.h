#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/media/PictureWork.h"

// The user's photo library: a folder of pictures (by default "Velumo" in the
// pictures folder). Saves and reads run off the main thread; the completion
// comes back on the main thread, and not at all once `context` is gone.
// Every saved item gets a name of its own; nothing is ever overwritten.
//
// Anyone may put anything in the folder: a picture is read only when it is a
// regular file (opened without blocking, so a FIFO is never waited on) of at
// most kMaxPictureFileBytes; anything else fails with an error saying why.
class PhotoLibrary {
public:
    using Completion = std::function<void(bool success, const QString& error)>;
    // A null picture when the file could not be read (error says why).
    using PictureCompletion = std::function<void(const QImage& picture, const QString& error)>;

    static constexpr qint64 kMaxPictureFileBytes = 64LL * 1024 * 1024;
    // How long quitting waits for pictures and thumbnails being read.
    static constexpr int kQuitWaitMs = PictureWork::kQuitWaitMs;

    // An empty folder means AppPaths::picturesDir(), looked up at each save,
    // and a listing of the user's pictures folder (which holds it). A folder
    // given is both where saves go and what is listed.
    explicit PhotoLibrary(QString folder = {});

    QString folder() const;
    // What pictures() and listPictures() walk.
    QString listedFolder() const;

    // Stored as JPEG.
    void saveImage(const QImage& image, QObject* context, Completion completion = {}) const;
    // A copy of the movie file; the original stays where it is.
    void saveVideo(const QString& filePath, QObject* context, Completion completion = {}) const;

    // One picture a listing found; `modified` orders the library (in
    // nanoseconds since the epoch).
    struct ListedPicture {
        QString path;
        qint64 modified = 0;
    };
    // Newest first; among pictures of the same time, by name (the later
    // name first, as saves of one second are numbered), then by path.
    static bool isListedBefore(const ListedPicture& a, const ListedPicture& b);

    // Bounds of a listing: folders below the listed one, and names looked
    // at (files and folders alike) before the listing stops.
    static constexpr int kMaxListingDepth = 8;
    static constexpr int kMaxListingNames = 100000;

    // The pictures (by their names' endings) in listedFolder() and its
    // subfolders, newest first; a folder not made yet is an empty library.
    // Hidden files and folders are not looked at. What is not a regular file
    // (a FIFO, a device, a link to one or a link that loops) is left out with
    // a console line, as is a folder past the bounds or met again through a
    // link. Done at once on the calling thread: a large library takes
    // seconds, so a screen uses listPictures().
    QStringList pictures() const;

    // Batches of pictures, each newest first; the last comes with `finished`
    // (and may be empty).
    using ListingBatch = std::function<void(const QList<ListedPicture>& batch, bool finished)>;
    // The same walk on a background thread: the batches come on the main
    // thread as the walk finds pictures (the first once a screenful is
    // found), and not at all once `context` is gone or the listing is
    // stopped, which also ends the walk. Returns a ticket for stopListing().
    quint64 listPictures(QObject* context, ListingBatch batch) const;
    static void stopListing(quint64 ticket);

    // Reads a picture the way every picture from outside is read (within
    // ImageDecoding's limits). A large one takes seconds, so never on the
    // main thread.
    static void readPicture(const QString& path, QObject* context, PictureCompletion completion);
    // The picture scaled and cut to fill a square of `side` pixels. A few are
    // made at a time, the highest priority first (in the order asked among
    // equals); one whose context has gone before its turn is not made.
    // Returns a ticket for cancelThumbnail() and setThumbnailPriority().
    static quint64 readThumbnail(const QString& path, int side, QObject* context, PictureCompletion completion,
                                 int priority = 0);
    // Drops a thumbnail that has not been started: its completion never
    // runs. False when it has started (or finished): its answer still comes.
    static bool cancelThumbnail(quint64 ticket);
    // Moves a waiting thumbnail up or down the queue.
    static void setThumbnailPriority(quint64 ticket, int priority);
    // Drops every waiting thumbnail and waits at most waitMs for those being
    // made; false when some were still running then (they finish on their
    // own; nothing waits for them again). Quitting never hangs on a
    // picture: it waits at most kQuitWaitMs for all picture work (see
    // PictureWork).
    [[nodiscard]] static bool stopThumbnails(int waitMs);

    // The same work, done at once on the calling thread. `savedPath`, when
    // given, receives the new file's path.
    [[nodiscard]] static bool writeImage(const QString& folder, const QImage& image, QString* savedPath,
                                         QString* error);
    [[nodiscard]] static bool copyVideo(const QString& folder, const QString& filePath, QString* savedPath,
                                        QString* error);

private:
    QString m_folder;
};
