#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The user's photo library: a folder of pictures (by default "Velumo" in the
// pictures folder). Saves and reads run off the main thread; the completion
// comes back on the main thread, and not at all once `context` is gone.
// Every saved item gets a name of its own; nothing is ever overwritten.
class PhotoLibrary {
public:
    using Completion = std::function<void(bool success, const QString& error)>;
    // A null picture when the file could not be read (error says why).
    using PictureCompletion = std::function<void(const QImage& picture, const QString& error)>;

    // An empty folder means AppPaths::picturesDir(), looked up at each save.
    explicit PhotoLibrary(QString folder = {});

    QString folder() const;

    // Stored as JPEG.
    void saveImage(const QImage& image, QObject* context, Completion completion = {}) const;
    // A copy of the movie file; the original stays where it is.
    void saveVideo(const QString& filePath, QObject* context, Completion completion = {}) const;

    // The pictures in the folder (by their names' endings), newest first;
    // a folder not made yet is an empty library.
    QStringList pictures() const;

    // Reads a picture the way every picture from outside is read (within
    // ImageDecoding's limits). A large one takes seconds, so never on the
    // main thread.
    static void readPicture(const QString& path, QObject* context, PictureCompletion completion);
    // The picture scaled and cut to fill a square of `side` pixels. A few are
    // made at a time, in the order asked; one whose context has gone before
    // its turn is not made.
    static void readThumbnail(const QString& path, int side, QObject* context, PictureCompletion completion);

    // The same work, done at once on the calling thread. `savedPath`, when
    // given, receives the new file's path.
    [[nodiscard]] static bool writeImage(const QString& folder, const QImage& image, QString* savedPath, QString* error);
    [[nodiscard]] static bool copyVideo(const QString& folder, const QString& filePath, QString* savedPath, QString* error);

private:
    QString m_folder;
};
