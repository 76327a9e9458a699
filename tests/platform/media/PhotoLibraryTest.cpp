#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "MediaTestSupport.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/SyntheticCameraSource.h"
#include "support/CaseName.h"
#include "support/ConsoleCapture.h"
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
        library.saveImage(c.nullImage ? QImage() : SyntheticCameraSource::renderPattern(QSize(40, 30), 0, 30), &context,
                          recordInto(result));
    ASSERT_TRUE(waitUntil([&] { return result.answered; }));

    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.onMainThread);
    EXPECT_TRUE(filesIn(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Media, PhotoLibraryFailure,
                         ::testing::Values(FailureCase{"ImageIntoUnwritableFolder", true, false, false, nullptr},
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

// Files anyone may have put in the library folder. A reader stuck opening a
// FIFO is let go when the folder goes (a writer comes and leaves at once), so
// a failure here ends as a failure, not a hang.
class LibraryFiles {
public:
    explicit LibraryFiles(QString folder)
        : m_folder(std::move(folder))
    {
        QDir().mkpath(m_folder);
    }
    ~LibraryFiles()
    {
        for (const QString& fifo : m_fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    QString path(const QString& name) const { return QDir(m_folder).filePath(name); }
    QString picture(const QString& name, QColor colour)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path(name)));
        return path(name);
    }
    // `name` is a link to a FIFO kept beside the library.
    QString fifoLink(const QString& name)
    {
        const QString fifo = m_folder + QStringLiteral("-fifo-") + name;
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        m_fifos << fifo;
        EXPECT_TRUE(QFile::link(fifo, path(name)));
        return path(name);
    }
    QString link(const QString& name, const QString& target)
    {
        EXPECT_TRUE(QFile::link(target, path(name)));
        return path(name);
    }
    QString sparse(const QString& name, qint64 bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(bytes));
        return path(name);
    }

private:
    QString m_folder;
    QStringList m_fifos;
};

struct Answer {
    bool answered = false;
    QImage picture;
    QString error;
};

PhotoLibrary::PictureCompletion answerInto(Answer& answer)
{
    return [&answer](const QImage& picture, const QString& error) {
        answer.answered = true;
        answer.picture = picture;
        answer.error = error;
    };
}

struct RefusedFile {
    const char* name;
    std::function<QString(LibraryFiles&)> make;
    const char* because;
};

void PrintTo(const RefusedFile& file, std::ostream* os)
{
    *os << file.name;
}

class PhotoLibraryRefusedFile : public ::testing::TestWithParam<RefusedFile> {
protected:
    TempHome home;
    QObject context;
};

// Neither the picture nor its thumbnail waits on what is not a file, nor
// reads past the cap; each fails at once, saying why.
TEST_P(PhotoLibraryRefusedFile, FailsPromptlySayingWhy)
{
    LibraryFiles files(home.path() + "/Library");
    const QString path = GetParam().make(files);
    Answer picture;
    Answer thumbnail;
    QElapsedTimer clock;
    clock.start();
    PhotoLibrary::readPicture(path, &context, answerInto(picture));
    PhotoLibrary::readThumbnail(path, 64, &context, answerInto(thumbnail));
    ASSERT_TRUE(waitUntil([&] { return picture.answered && thumbnail.answered; }, 5000));
    EXPECT_LT(clock.elapsed(), 1000);
    for (const Answer* answer : {&picture, &thumbnail}) {
        EXPECT_TRUE(answer->picture.isNull());
        EXPECT_TRUE(answer->error.contains(QString::fromLatin1(GetParam().because))) << answer->error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, PhotoLibraryRefusedFile,
    ::testing::Values(
        RefusedFile{"a link to a FIFO", [](LibraryFiles& f) { return f.fifoLink("pipe.jpg"); }, "not a regular file"},
        RefusedFile{"a link to dev zero", [](LibraryFiles& f) { return f.link("zero.png", "/dev/zero"); },
                    "not a regular file"},
        RefusedFile{"past the size cap",
                    [](LibraryFiles& f) { return f.sparse("huge.jpg", PhotoLibrary::kMaxPictureFileBytes + 1); },
                    "larger than"}),
    CaseName());

// A library of twelve pictures and two links to FIFOs named as pictures: the
// links are left out of the list (with a line each), every picture's
// thumbnail arrives even when the links are asked for too, and stopping the
// thumbnails, as quitting does, returns at once.
TEST_F(PhotoLibraryTest, LinksToFifosNeitherListNorHoldTheThumbnails)
{
    ConsoleCapture console;
    LibraryFiles files(home.path() + "/Library");
    QStringList pictures;
    for (int i = 0; i < 12; ++i)
        pictures << files.picture(QStringLiteral("IMG_%1.png").arg(i), QColor::fromHsv(i * 30, 200, 200));
    const QStringList fifos = {files.fifoLink("IMG_pipe1.jpg"), files.fifoLink("IMG_pipe2.jpg")};

    const QStringList listed = PhotoLibrary(home.path() + "/Library").pictures();
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(pictures.begin(), pictures.end()));
    for (const QString& fifo : fifos)
        EXPECT_TRUE(console.contains(fifo)) << console.lines().join("\n").toStdString();
    // The grid lists the folder again at every reload: each is named once.
    const qsizetype linesAfterFirstListing = console.lines().size();
    (void)PhotoLibrary(home.path() + "/Library").pictures();
    EXPECT_EQ(console.lines().size(), linesAfterFirstListing) << console.lines().join("\n").toStdString();

    // The links first, so they would take both workers.
    std::vector<Answer> answers(14);
    const QStringList asked = fifos + pictures;
    for (int i = 0; i < asked.size(); ++i)
        PhotoLibrary::readThumbnail(asked[i], 32, &context, answerInto(answers[size_t(i)]));
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.answered; }); }, 5000));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].picture.isNull(), i < 2) << asked[int(i)].toStdString();

    for (const QString& path : asked)
        PhotoLibrary::readThumbnail(path, 32, &context, {});
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(PhotoLibrary::stopThumbnails(PhotoLibrary::kQuitWaitMs));
    EXPECT_LT(clock.elapsed(), 1000);
}

// A file of `bytes` at `path` (its folders made), last changed `secondsAgo`.
void writeFileAged(const QString& path, int secondsAgo, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Written out first, or closing it would date it now.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// Everything a pictures folder holds besides pictures: each row is listed,
// or left out with a line naming it, and the walk ends whatever the links.
TEST_F(PhotoLibraryTest, ListsTheFolderAndItsSubfoldersNewestFirst)
{
    ConsoleCapture console;
    const QString root = home.path() + "/Pictures-of-the-user";
    struct Entry {
        const char* name;
        const char* path;
        // Seconds ago; the pictures listed, newest first, by this.
        int age;
        bool listed;
        // What the console says of it (its path with it), if anything.
        const char* said;
    };
    // Eight folders below the listed one may be walked, and no deeper.
    const QString deepest = "a/b/c/d/e/f/g/h";
    const std::vector<Entry> entries = {
        {"a picture in the folder", "top.jpg", 50, true, nullptr},
        {"the app's own save", "Velumo/IMG_20240105_130700.jpg", 10, true, nullptr},
        {"a camera's folder two deep", "Camera/2024/DSC_0001.JPG", 30, true, nullptr},
        {"every picture ending", "Camera/scan.PNG", 40, true, nullptr},
        {"a webp", "web/w.webp", 45, true, nullptr},
        {"eight folders deep", "a/b/c/d/e/f/g/h/deep.gif", 20, true, nullptr},
        {"nine folders deep", "a/b/c/d/e/f/g/h/i/deeper.bmp", 5, false, "deeper than 8 folders"},
        {"a hidden folder", ".thumbnails/cached.png", 1, false, nullptr},
        {"a hidden picture", "Camera/.trashed.jpg", 1, false, nullptr},
        {"not a picture by its name", "Camera/notes.txt", 1, false, nullptr},
    };
    for (const Entry& entry : entries)
        writeFileAged(root + "/" + entry.path, entry.age);
    LibraryFiles files(root);
    const QString fifo = files.fifoLink("pipe.jpg");
    const QString loopToParent = files.link("Camera/back-to-pictures", root);
    const QString loopToItself = files.link("Camera/itself", root + "/Camera/itself");
    const QString dangling = files.link("Camera/gone.jpg", root + "/nowhere.jpg");

    const QStringList expected = [&] {
        std::vector<Entry> listed;
        std::copy_if(entries.begin(), entries.end(), std::back_inserter(listed),
                     [](const Entry& e) { return e.listed; });
        std::sort(listed.begin(), listed.end(), [](const Entry& a, const Entry& b) { return a.age < b.age; });
        QStringList paths;
        for (const Entry& entry : listed)
            paths << root + "/" + entry.path;
        return paths;
    }();

    const QStringList listed = PhotoLibrary(root).pictures();
    EXPECT_EQ(listed.join("\n").toStdString(), expected.join("\n").toStdString());
    for (const Entry& entry : entries) {
        if (!entry.said)
            continue;
        const QString path = root + "/" + entry.path;
        const QString folder = path.left(path.lastIndexOf('/'));
        EXPECT_TRUE(console.contains(folder) && console.contains(QString::fromLatin1(entry.said))) << entry.name;
    }
    for (const QString& path : {fifo, loopToParent, loopToItself, dangling})
        EXPECT_TRUE(console.contains(path)) << path.toStdString() << "\n" << console.lines().join("\n").toStdString();

    // The same in the background, batch by batch, on the main thread.
    QStringList batched;
    bool finished = false;
    bool onMainThread = true;
    PhotoLibrary(root).listPictures(&context, [&](const QList<PhotoLibrary::ListedPicture>& batch, bool last) {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        for (const PhotoLibrary::ListedPicture& picture : batch)
            batched << picture.path;
        finished = last;
    });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(batched.join("\n").toStdString(), expected.join("\n").toStdString());
    EXPECT_TRUE(onMainThread);
    // Listed once more (the grid lists at every reload), each is named once.
    const qsizetype lines = console.lines().size();
    (void)PhotoLibrary(root).pictures();
    EXPECT_EQ(console.lines().size(), lines) << console.lines().join("\n").toStdString();
}

// Without a folder of its own the library lists the user's pictures folder:
// under a test home, the home's Pictures folder, where the saves go too.
TEST_F(PhotoLibraryTest, ListsWhereItSavesUnderATestHome)
{
    PhotoLibrary library;
    EXPECT_EQ(library.listedFolder(), AppPaths::picturesDir());
    QString saved;
    QString error;
    ASSERT_TRUE(PhotoLibrary::writeImage(library.folder(), SyntheticCameraSource::renderPattern(QSize(40, 30), 0, 30),
                                         &saved, &error))
        << error.toStdString();
    EXPECT_EQ(library.pictures(), QStringList{saved});
}

// A folder of more names than a listing looks at: it lists the first
// hundred thousand, says where it stopped, and does not go on.
TEST_F(PhotoLibraryTest, AListingStopsAtItsBoundOfNames)
{
    ConsoleCapture console;
    const QString root = home.path() + "/Crowded";
    ASSERT_TRUE(QDir().mkpath(root));
    constexpr int kNames = 100000 + 20;
    for (int i = 0; i < kNames; ++i) {
        const QByteArray name = QFile::encodeName(QStringLiteral("%1/IMG_%2.jpg").arg(root).arg(i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
    }
    EXPECT_EQ(PhotoLibrary(root).pictures().size(), 100000);
    EXPECT_TRUE(console.contains(QStringLiteral("stops listing %1 after 100000 names").arg(root)))
        << console.lines().join("\n").toStdString();
}

// A listing stopped, or whose screen has gone, says nothing more.
TEST_F(PhotoLibraryTest, AStoppedListingSaysNothingMore)
{
    const QString root = home.path() + "/Many";
    for (int i = 0; i < 2000; ++i)
        writeFileAged(QStringLiteral("%1/f%2/IMG_%3.jpg").arg(root).arg(i % 50).arg(i), i);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "context gone");
        int batches = 0;
        auto shortLived = std::make_unique<QObject>();
        const quint64 ticket = PhotoLibrary(root).listPictures(
            shortLived.get(), [&](const QList<PhotoLibrary::ListedPicture>&, bool) { ++batches; });
        if (stop)
            PhotoLibrary::stopListing(ticket);
        else
            shortLived.reset();
        // Another listing of the same folder, asked after, has finished.
        bool otherFinished = false;
        PhotoLibrary(root).listPictures(
            &context, [&](const QList<PhotoLibrary::ListedPicture>&, bool last) { otherFinished = last; });
        ASSERT_TRUE(waitUntil([&] { return otherFinished; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(batches, 0);
    }
}

// A thumbnail dropped before its turn never answers; those not dropped all do.
TEST_F(PhotoLibraryTest, ACancelledThumbnailNeverAnswers)
{
    LibraryFiles files(home.path() + "/Library");
    const QString path = files.picture("one.png", Qt::red);
    std::vector<Answer> answers(40);
    std::vector<quint64> tickets;
    for (Answer& answer : answers)
        tickets.push_back(PhotoLibrary::readThumbnail(path, 32, &context, answerInto(answer)));
    std::vector<bool> cancelled;
    for (size_t i = 0; i < tickets.size(); ++i)
        cancelled.push_back(i % 2 == 1 && PhotoLibrary::cancelThumbnail(tickets[i]));
    EXPECT_TRUE(cancelled.back()) << "the last asked cannot have started yet";
    ASSERT_TRUE(waitUntil([&] {
        for (size_t i = 0; i < answers.size(); ++i)
            if (!cancelled[i] && !answers[i].answered)
                return false;
        return true;
    }));
    EXPECT_TRUE(PhotoLibrary::stopThumbnails(PhotoLibrary::kQuitWaitMs));
    QCoreApplication::processEvents();
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].answered, !cancelled[i]) << i;
        EXPECT_FALSE(PhotoLibrary::cancelThumbnail(tickets[i])) << "nothing is left waiting";
    }
}

} // namespace
