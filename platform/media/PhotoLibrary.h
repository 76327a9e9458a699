#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

// The user's photo library: a folder of pictures (by default "Velumo" in the
// pictures folder). Saves run off the main thread; the completion comes back
// on the main thread, and not at all once `context` is gone. Every saved
// item gets a name of its own; nothing is ever overwritten.
class PhotoLibrary {
public:
    using Completion = std::function<void(bool success, const QString& error)>;

    // An empty folder means AppPaths::picturesDir(), looked up at each save.
    explicit PhotoLibrary(QString folder = {});

    QString folder() const;

    // Stored as JPEG.
    void saveImage(const QImage& image, QObject* context, Completion completion = {}) const;
    // A copy of the movie file; the original stays where it is.
    void saveVideo(const QString& filePath, QObject* context, Completion completion = {}) const;

    // The same work, done at once on the calling thread. `savedPath`, when
    // given, receives the new file's path.
    [[nodiscard]] static bool writeImage(const QString& folder, const QImage& image, QString* savedPath, QString* error);
    [[nodiscard]] static bool copyVideo(const QString& folder, const QString& filePath, QString* savedPath, QString* error);

private:
    QString m_folder;
};
