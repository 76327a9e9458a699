#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "MediaTestSupport.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/SyntheticCameraSource.h"
#include "support/CaseName.h"
#include "support/TempHome.h"

namespace {

struct SaveResult {
    bool answered = false;
    bool success = false;
    QString error;
    bool onMainThread = false;
};

PhotoLibrary::Completion recordInto(SaveResult& result)
{
    return [&result](bool success, const QString& error) {
        result.answered = true;
        result.success = success;
        result.error = error;
        result.onMainThread = QThread::currentThread() == qApp->thread();
    };
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class PhotoLibraryTest : public ::testing::Test {
protected:
    TempHome home;
    QObject context;
};

TEST_F(PhotoLibraryTest, SavedImagesGetNamesOfTheirOwnInThePicturesFolder)
{
    PhotoLibrary library;
    const QImage photo = SyntheticCameraSource::renderPattern(QSize(120, 90), 7, 30);
    SaveResult first;
    SaveResult second;
    library.saveImage(photo, &context, recordInto(first));
    library.saveImage(photo, &context, recordInto(second));
    ASSERT_TRUE(waitUntil([&] { return first.answered && second.answered; }));

    EXPECT_TRUE(first.success) << first.error.toStdString();
    EXPECT_TRUE(second.success) << second.error.toStdString();
    EXPECT_TRUE(first.onMainThread);
    EXPECT_EQ(library.folder(), AppPaths::picturesDir());
    const QStringList files = filesIn(AppPaths::picturesDir());
    ASSERT_EQ(files.size(), 2);
    for (const QString& name : files) {
        EXPECT_TRUE(name.endsWith(".jpg"));
        const QImage stored(AppPaths::picturesDir() + "/" + name);
        EXPECT_EQ(stored.size(), photo.size());
    }
}

TEST_F(PhotoLibraryTest, ClearPartsOfASavedPictureBecomeWhitePaper)
{
    // A drawing with a clear background whose clear pixels still carry a
    // colour, as a decoded PNG's often do.
    QImage drawing(64, 64, QImage::Format_ARGB32);
    drawing.fill(QColor(0, 160, 0, 0));
    for (int y = 24; y < 40; ++y)
        for (int x = 24; x < 40; ++x)
            drawing.setPixelColor(x, y, Qt::black);
    PhotoLibrary library;
    SaveResult result;
    library.saveImage(drawing, &context, recordInto(result));
    ASSERT_TRUE(waitUntil([&] { return result.answered; }));
    ASSERT_TRUE(result.success) << result.error.toStdString();

    const QStringList files = filesIn(AppPaths::picturesDir());
    ASSERT_EQ(files.size(), 1);
    const QImage stored(AppPaths::picturesDir() + "/" + files.first());
    const QColor corner = stored.pixelColor(4, 4);
    EXPECT_GT(corner.red(), 240);
    EXPECT_GT(corner.green(), 240);
    EXPECT_GT(corner.blue(), 240);
    EXPECT_LT(stored.pixelColor(32, 32).lightness(), 20);
}

TEST_F(PhotoLibraryTest, SavedVideoIsACopyAndTheRecordingStays)
{
    const QString recording = AppPaths::documentsDir() + "/output.mp4";
    QFile source(recording);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 31);
    source.write(content);
    source.close();

    PhotoLibrary library;
    SaveResult result;
    library.saveVideo(recording, &context, recordInto(result));
    ASSERT_TRUE(waitUntil([&] { return result.answered; }));
    ASSERT_TRUE(result.success) << result.error.toStdString();

    const QStringList files = filesIn(AppPaths::picturesDir());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(".mp4"));
    QFile copy(AppPaths::picturesDir() + "/" + files.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll() == content);
    EXPECT_TRUE(QFile::exists(recording));
}

struct FailureCase {
    const char* name;
    bool folderIsAFile;
    bool saveVideo;
    bool nullImage;
    const char* missingVideo;
};

class PhotoLibraryFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    TempHome home;
    QObject context;
};

TEST_P(PhotoLibraryFailure, IsReportedAsAFailureAndStoresNothing)
{
    const FailureCase& c = GetParam();
    QString folder = home.path() + "/Library";
    if (c.folderIsAFile) {
        // Not a folder, and no folder can be made below it: refused even for root.
        QFile blocker(home.path() + "/blocker");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        folder = blocker.fileName() + "/Velumo";
    }
    PhotoLibrary library(folder);

    QString video = AppPaths::documentsDir() + "/output.mp4";
    if (c.saveVideo && !c.missingVideo) {
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
    } else if (c.missingVideo) {
        video = AppPaths::documentsDir() + "/" + c.missingVideo;
    }

    SaveResult result;
    if (c.saveVideo)
        library.saveVideo(video, &context, recordInto(result));
    else
        library.saveImage(c.nullImage ? QImage() : SyntheticCameraSource::renderPattern(QSize(40, 30), 0, 30), &context, recordInto(result));
    ASSERT_TRUE(waitUntil([&] { return result.answered; }));

    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.onMainThread);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Media, PhotoLibraryFailure,
    ::testing::Values(
        FailureCase{"ImageIntoUnwritableFolder", true, false, false, nullptr},
        FailureCase{"VideoIntoUnwritableFolder", true, true, false, nullptr},
        FailureCase{"MissingVideoFile", false, true, false, "gone.mp4"},
        FailureCase{"NoImage", false, false, true, nullptr}),
    CaseName());

TEST_F(PhotoLibraryTest, NoAnswerOnceTheContextIsGone)
{
    PhotoLibrary library;
    bool answered = false;
    {
        QObject shortLived;
        library.saveImage(SyntheticCameraSource::renderPattern(QSize(40, 30), 0, 30), &shortLived,
            [&](bool, const QString&) { answered = true; });
    }
    // The file is still written; only the answer is dropped.
    ASSERT_TRUE(waitUntil([&] { return filesIn(AppPaths::picturesDir()).size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
