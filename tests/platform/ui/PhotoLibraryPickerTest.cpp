// The image picker's photo library as a user meets it: the library's
// pictures as thumbnails, newest first, inside the window in the app's look;
// a hint when there is none; Cancel; and a picked picture read in the
// background under the progress indicator before the square crop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/AppPaths.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibraryView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "support/ConsoleCapture.h"
#include "support/LibraryPicking.h"
#include "support/MemoryCap.h"
#include "support/NavigationWindow.h"
#include "support/TempHome.h"
#include "support/Wait.h"

namespace {

// The library here holds FIFOs and thousands of pictures: a regression that
// reads without end or keeps every thumbnail fails its test on an
// allocation instead of taking the machine.
[[maybe_unused]] const ::testing::Environment* const kCappedAddressSpace = ::testing::AddGlobalTestEnvironment(
    new MemoryCap::Environment(MemoryCap::kTestHeadroom));

// The user's folders as the desktop tells them, given back whatever happens
// in the test.
struct Variable {
    Variable(const char* name, const QString& value)
        : name(name)
        , saved(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~Variable()
    {
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
    const char* name;
    QByteArray saved;
};

class Receiver : public QObject, public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancels; }
    void imagePickerControllerDidFinishPicking(ImagePickerController*, const QVariantMap& info) override
    {
        results.append(info);
    }
    int cancels = 0;
    QList<QVariantMap> results;
};

class PhotoLibraryPicker : public ::testing::Test {
protected:
    void SetUp() override { open(DeviceProfile::phone()); }
    void TearDown() override
    {
        ProgressHUD::dismiss();
        Application::shared().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reads still running report into a later test otherwise.
        EXPECT_TRUE(PictureWork::waitForIdle(60000));
        Device::setCurrent(DeviceProfile::phone());
    }

    void open(const DeviceProfile& device) { app = makeNavigationWindow(device); }

    ImagePickerController* presentPicker()
    {
        auto* picker = new ImagePickerController;
        picker->setDelegate(&receiver);
        picker->setAllowsEditing(true);
        app.root->present(picker, true);
        clock.advance(1);
        return picker;
    }

    // A picture of one colour in the library, last changed `minutesAgo`.
    QString addPicture(const QString& name, QColor colour, int minutesAgo, QSize size = QSize(60, 40))
    {
        QDir().mkpath(AppPaths::picturesDir());
        const QString path = QDir(AppPaths::picturesDir()).filePath(name);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(path));
        setAge(path, minutesAgo);
        return path;
    }

    static void setAge(const QString& path, int minutesAgo)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
    }

    // An honest 16-bit grey PNG, larger than pictures are kept: every row
    // differs, so it decodes at its full cost.
    static QString writeLargePng(const QString& path, QSize size)
    {
        QImage picture(size, QImage::Format_Grayscale16);
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<quint16*>(picture.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = quint16((x * 7 + y * 13) & 0xffff);
        }
        EXPECT_TRUE(picture.save(path, "PNG", 90));
        return path;
    }

    static QRgb shownAt(QWidget* widget, QPoint point) { return widget->grab().toImage().pixel(point); }

    TempHome home;
    ConsoleCapture quietConsole;
    ManualClock clock;
    NavigationWindow app;
    Receiver receiver;
};

TEST_F(PhotoLibraryPicker, ListsTheLibraryNewestFirstWithItsThumbnails)
{
    const QString oldest = addPicture(QStringLiteral("a.png"), Qt::red, 180);
    const QString newest = addPicture(QStringLiteral("b.png"), Qt::green, 60);
    const QString middle = addPicture(QStringLiteral("c.png"), Qt::blue, 120);
    // Not pictures of the library.
    QFile notes(QDir(AppPaths::picturesDir()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    QDir(AppPaths::picturesDir()).mkdir(QStringLiteral("folder.png"));

    ImagePickerController* picker = presentPicker();
    PhotoLibraryView* library = picker->libraryView();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
    EXPECT_TRUE(library->isVisible());
    EXPECT_FALSE(library->emptyHint()->isVisible());
    PhotoLibraryGrid* grid = library->grid();
    EXPECT_EQ(grid->pictures(), (QStringList{newest, middle, oldest}));

    ASSERT_TRUE(waitUntil([&] {
        for (int index = 0; index < 3; ++index)
            if (grid->thumbnail(index).isNull())
                return false;
        return true;
    }));
    const QList<QColor> colours = {Qt::green, Qt::blue, Qt::red};
    const QRect firstCell = grid->cellRect(0);
    EXPECT_GE(firstCell.width(), 80) << "a cell is a finger's size";
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const QRect cell = grid->cellRect(index);
        EXPECT_EQ(cell.size(), firstCell.size());
        EXPECT_EQ(cell.top(), firstCell.top()) << "one row";
        const QImage thumbnail = grid->thumbnail(index);
        EXPECT_EQ(thumbnail.width(), thumbnail.height());
        EXPECT_NEAR(thumbnail.width(), cell.width() * grid->devicePixelRatioF(), 1.0)
            << "made at the cell's size, not the picture's";
        EXPECT_EQ(QColor(shownAt(grid->viewport(), cell.center())), colours[index]);
    }
}

TEST_F(PhotoLibraryPicker, AnEmptyLibraryShowsTheHintAndCancelTellsNone)
{
    struct Row {
        const char* name;
        bool folderWithoutPictures;
    };
    const std::vector<Row> rows = {{"no library folder yet", false}, {"a folder holding no picture", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.folderWithoutPictures) {
            ASSERT_TRUE(QDir().mkpath(AppPaths::picturesDir()));
            QFile movie(QDir(AppPaths::picturesDir()).filePath(QStringLiteral("VID_20240105_130700.mp4")));
            ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        }
        receiver.cancels = 0;
        ImagePickerController* picker = presentPicker();
        PhotoLibraryView* library = picker->libraryView();
        ASSERT_NE(library, nullptr);
        EXPECT_FALSE(library->emptyHint()->isVisible()) << "nothing said before the listing has looked";
        ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
        EXPECT_TRUE(library->emptyHint()->isVisible());
        EXPECT_FALSE(library->grid()->isVisible());
        QStringList texts;
        for (QLabel* label : library->emptyHint()->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("No Photos"))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(library->otherFilesButton()->isVisible()) << "a picture from elsewhere is still offered";

        LibraryPicking::tapAt(library->cancelButton(), QRectF(library->cancelButton()->rect()).center());
        EXPECT_EQ(receiver.cancels, 1);
        EXPECT_TRUE(receiver.results.isEmpty());
        picker->dismiss(false);
        clock.advance(1);
    }
}

// The app's own page in its own face and colours, within the safe area.
TEST_F(PhotoLibraryPicker, TheLibraryLiesInTheWindowsSafeAreaInTheAppsLook)
{
    for (const DeviceProfile& device : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        SCOPED_TRACE(device.isTablet() ? "tablet" : "phone");
        open(device);
        addPicture(QStringLiteral("one.png"), Qt::red, 5);
        ImagePickerController* picker = presentPicker();
        PhotoLibraryView* library = picker->libraryView();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
        QWidget* window = app.window;
        const QMargins safe = picker->safeAreaInsets();
        const QRect safeArea = window->rect().marginsRemoved(safe);
        for (QWidget* part : {static_cast<QWidget*>(library->cancelButton()), static_cast<QWidget*>(library->grid()),
                              static_cast<QWidget*>(library->otherFilesButton())}) {
            const QRect inWindow(part->mapTo(window, QPoint(0, 0)), part->size());
            EXPECT_TRUE(safeArea.contains(inWindow)) << part->metaObject()->className();
            EXPECT_TRUE(part->isVisible());
        }
        EXPECT_EQ(picker->findChildren<QFileDialog*>().size(), 0);
        EXPECT_TRUE(library->cancelButton()->font().family().startsWith(QStringLiteral("Inter")));
        for (QLabel* label : library->findChildren<QLabel*>())
            EXPECT_TRUE(label->font().family().startsWith(QStringLiteral("Inter"))) << label->text().toStdString();

        // The page below the one row of pictures shows the app's page colour.
        const QRect grid(library->grid()->mapTo(window, QPoint(0, 0)), library->grid()->size());
        const QImage shown = window->grab().toImage();
        EXPECT_EQ(QColor(shown.pixel(grid.center().x(), grid.bottom() - 10)), Assets::color(QStringLiteral("Color50")));
        picker->dismiss(false);
        clock.advance(1);
    }
}

TEST_F(PhotoLibraryPicker, ThePickedPictureGoesThroughTheCropAndItsCancelGoesBackToTheLibrary)
{
    addPicture(QStringLiteral("wide.png"), Qt::yellow, 10, QSize(90, 30));
    ImagePickerController* picker = presentPicker();
    ASSERT_TRUE(LibraryPicking::pickPicture(picker, 0));
    EXPECT_FALSE(picker->libraryView()->isVisible());

    QPushButton* cancel = nullptr;
    for (QPushButton* button : picker->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == QLatin1String("Cancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_TRUE(picker->libraryView()->isVisible());
    EXPECT_FALSE(picker->isEditing());
    EXPECT_EQ(receiver.cancels, 0);

    ASSERT_TRUE(LibraryPicking::pickPicture(picker, 0));
    LibraryPicking::chooseButton(picker)->click();
    ASSERT_EQ(receiver.results.size(), 1);
    const QImage edited = receiver.results[0].value(ImagePickerInfo::kEditedImage).value<QImage>();
    EXPECT_EQ(edited.size(), QSize(30, 30));
    EXPECT_EQ(receiver.results[0].value(ImagePickerInfo::kOriginalImage).value<QImage>().size(), QSize(90, 30));
}

TEST_F(PhotoLibraryPicker, ALargePictureIsReadOffTheMainThreadUnderTheIndicator)
{
    QDir().mkpath(AppPaths::picturesDir());
    writeLargePng(QDir(AppPaths::picturesDir()).filePath(QStringLiteral("scan.png")), QSize(6000, 4000));
    ImagePickerController* picker = presentPicker();

    ASSERT_TRUE(LibraryPicking::tapPicture(picker, 0));
    // The tap returned before the picture was read.
    EXPECT_TRUE(picker->isReadingPicture());
    EXPECT_FALSE(picker->isEditing());
    EXPECT_TRUE(ProgressHUD::isVisible());

    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++turns; });
    ticker.start(1);
    ASSERT_TRUE(waitUntil([&] { return picker->isEditing(); }));
    ticker.stop();
    EXPECT_GE(turns, 2) << "the event loop kept turning while the picture was read";
    EXPECT_FALSE(ProgressHUD::isVisible());
    EXPECT_FALSE(picker->isReadingPicture());
    EXPECT_EQ(picker->cropRect().size(), QSize(2730, 2730)) << "read scaled to 4096 x 2730";
}

// Closed while its picture is read: the read's result reaches nobody and
// the indicator goes with the picker.
TEST_F(PhotoLibraryPicker, APickerClosedWhileReadingGetsNothing)
{
    QDir().mkpath(AppPaths::picturesDir());
    writeLargePng(QDir(AppPaths::picturesDir()).filePath(QStringLiteral("scan.png")), QSize(5000, 3000));
    struct Row {
        const char* name;
        bool deleted;
    };
    for (const Row& row : std::vector<Row>{{"Cancel tapped", false}, {"the picker deleted", true}}) {
        SCOPED_TRACE(row.name);
        receiver.cancels = 0;
        QPointer<ImagePickerController> picker = presentPicker();
        ASSERT_TRUE(LibraryPicking::tapPicture(picker, 0));
        ASSERT_TRUE(ProgressHUD::isVisible());
        if (row.deleted) {
            delete picker.data();
        } else {
            picker->libraryView()->cancelButton()->click();
            EXPECT_EQ(receiver.cancels, 1);
        }
        EXPECT_FALSE(ProgressHUD::isVisible());

        EXPECT_TRUE(PictureWork::waitForIdle(60000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(receiver.results.isEmpty());
        if (picker) {
            EXPECT_FALSE(picker->isEditing());
            picker->dismiss(false);
        }
        clock.advance(1);
        EXPECT_FALSE(ProgressHUD::isVisible());
    }
}

// A fling from the top of a large library to its end: the screen the fling
// stops on is read first (the rows passed on the way are dropped before they
// are read), and the grid never holds more thumbnails than its bound, while
// scrolling nor after.
TEST_F(PhotoLibraryPicker, AFlingToTheEndShowsTheLastScreenSoonAndKeepsTheBound)
{
    // 3,000 names for one honest photo: hard links are made at once and
    // take the disk of one file, and every read decodes the whole photo.
    QDir().mkpath(AppPaths::picturesDir());
    const QString original = home.path() + "/photo.jpg";
    QImage photo(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(photo.save(original, "JPEG", 85));
    constexpr int kPictures = 3000;
    for (int i = 0; i < kPictures; ++i) {
        const QString name = QDir(AppPaths::picturesDir())
                                 .filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()), 0);
    }

    ImagePickerController* picker = presentPicker();
    ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
    PhotoLibraryGrid* grid = picker->libraryView()->grid();
    ASSERT_EQ(grid->pictures().size(), kPictures);
    int overBound = 0;
    const auto checkBound = [&] {
        if (grid->keptThumbnailCount() > grid->maxKeptThumbnails())
            ++overBound;
    };

    // A second of a fast fling at 60 frames a second, one step a frame.
    const double end = grid->contentSize().height() - grid->viewportSize().height();
    constexpr int kFrames = 60;
    for (int frame = 1; frame <= kFrames; ++frame) {
        grid->setContentOffset(QPointF(0, end * frame / kFrames));
        QCoreApplication::processEvents();
        checkBound();
    }
    QElapsedTimer sinceStop;
    sinceStop.start();
    const auto [first, last] = grid->visibleRange();
    ASSERT_EQ(last, kPictures - 1);
    ASSERT_TRUE(waitUntil([&] {
        checkBound();
        for (int index = first; index <= last; ++index)
            if (grid->thumbnail(index).isNull())
                return false;
        return true;
    }));
    EXPECT_LT(sinceStop.elapsed(), 2000) << "the last screen waited for the rows passed";
    EXPECT_EQ(overBound, 0) << "held more than " << grid->maxKeptThumbnails();
    EXPECT_LE(grid->maxKeptThumbnails(), PhotoLibraryGrid::kMaxKeptThumbnails);

    // Thumbnails already being made when the fling passed them still come;
    // they are held within the bound too.
    EXPECT_TRUE(PhotoLibrary::stopThumbnails(PhotoLibrary::kQuitWaitMs));
    QCoreApplication::processEvents();
    EXPECT_LE(grid->keptThumbnailCount(), grid->maxKeptThumbnails());
}

// A slow scroll through a library larger than the grid holds, waiting at
// every row for its thumbnails: they pile up to 240 and no further, and the
// screen's own are all there.
TEST_F(PhotoLibraryPicker, ASlowScrollThroughEveryRowHoldsAtMost240Thumbnails)
{
    QDir().mkpath(AppPaths::picturesDir());
    const QString original = home.path() + "/small.png";
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    ASSERT_TRUE(small.save(original));
    constexpr int kPictures = 400;
    for (int i = 0; i < kPictures; ++i) {
        const QString name = QDir(AppPaths::picturesDir()).filePath(QStringLiteral("IMG_%1.png").arg(i));
        ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()), 0);
    }
    ImagePickerController* picker = presentPicker();
    ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
    PhotoLibraryGrid* grid = picker->libraryView()->grid();
    ASSERT_EQ(grid->pictures().size(), kPictures);

    const auto screenRead = [grid] {
        const auto [first, last] = grid->visibleRange();
        for (int index = first; index <= last; ++index)
            if (grid->thumbnail(index).isNull())
                return false;
        return true;
    };
    const double rowPitch = grid->cellRect(grid->columnCount()).top() - grid->cellRect(0).top();
    const double end = grid->contentSize().height() - grid->viewportSize().height();
    ASSERT_GT(rowPitch, 0);
    int most = 0;
    for (double offset = 0;; offset = std::min(end, offset + rowPitch)) {
        grid->setContentOffset(QPointF(0, offset));
        ASSERT_TRUE(waitUntil([&] {
            most = std::max(most, grid->keptThumbnailCount());
            return screenRead();
        })) << "at "
            << offset;
        if (offset >= end)
            break;
    }
    ASSERT_TRUE(PhotoLibrary::stopThumbnails(PhotoLibrary::kQuitWaitMs));
    QCoreApplication::processEvents();
    most = std::max(most, grid->keptThumbnailCount());
    EXPECT_EQ(most, 240) << "the bound was reached and never passed";
    EXPECT_LE(grid->keptThumbnailCount(), 240);
    EXPECT_TRUE(screenRead()) << "those going are the farthest from the screen";
}

// The grid as a listing fills it: pictures found later take their place by
// age, and a thumbnail (read already, or being read) stays with its picture.
TEST_F(PhotoLibraryPicker, PicturesFoundLaterTakeTheirPlaceAndKeepTheirThumbnails)
{
    PhotoLibraryGrid grid;
    grid.resize(390, 600);
    grid.show();
    QDir().mkpath(AppPaths::picturesDir());
    const auto picture = [&](const char* name, QColor colour, qint64 modified) {
        const QString path = QDir(AppPaths::picturesDir()).filePath(QString::fromLatin1(name));
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path));
        return PhotoLibrary::ListedPicture{path, modified};
    };
    const auto a = picture("a.png", Qt::red, 10);
    const auto b = picture("b.png", Qt::green, 20);
    const auto c = picture("c.png", Qt::blue, 30);
    const auto d = picture("d.png", Qt::yellow, 40);
    const auto e = picture("e.png", Qt::magenta, 50);
    const auto colourAt = [&](int index) { return grid.thumbnail(index).pixelColor(5, 5); };

    // The second batch comes while the first one's thumbnails are read.
    grid.addPictures({c, a});
    grid.addPictures({d, b});
    EXPECT_EQ(grid.pictures(), (QStringList{d.path, c.path, b.path, a.path}));
    ASSERT_TRUE(waitUntil([&] {
        for (int index = 0; index < 4; ++index)
            if (grid.thumbnail(index).isNull())
                return false;
        return true;
    }));
    const QList<QColor> shown = {colourAt(0), colourAt(1), colourAt(2), colourAt(3)};
    EXPECT_EQ(shown, (QList<QColor>{Qt::yellow, Qt::blue, Qt::green, Qt::red}));

    // Those read already move along at once.
    grid.addPictures({e});
    EXPECT_EQ(grid.pictures().first(), e.path);
    EXPECT_TRUE(grid.thumbnail(0).isNull());
    EXPECT_EQ(colourAt(1), QColor(Qt::yellow));
    EXPECT_EQ(colourAt(4), QColor(Qt::red));
    ASSERT_TRUE(waitUntil([&] { return !grid.thumbnail(0).isNull(); }));
    EXPECT_EQ(colourAt(0), QColor(Qt::magenta));
}

// The user's pictures folder as the desktop names it, its subfolders and
// the app's own saves among them, newest first; hidden folders left out.
TEST_F(PhotoLibraryPicker, ShowsTheUsersPicturesFolderWithItsSubfolders)
{
    QTemporaryDir userHome;
    const Variable homeFolder("HOME", userHome.path());
    const Variable configFolder("XDG_CONFIG_HOME", userHome.path() + "/.config");
    const Variable testHome("VELUMO_HOME", QString());
    AppPaths::setHomeOverride({});
    struct HomeBack {
        QString path;
        ~HomeBack() { AppPaths::setHomeOverride(path); }
    } homeBack{home.path()};
    ASSERT_TRUE(QDir().mkpath(userHome.path() + "/.config"));
    {
        QFile dirs(userHome.path() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    }
    const QString pictures = userHome.path() + "/Bilder";
    ASSERT_EQ(AppPaths::picturesDir(), pictures + "/Velumo") << "the app saves into the user's pictures";

    const auto write = [&](const QString& relative, QColor colour, int minutesAgo) {
        const QString path = pictures + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path));
        setAge(path, minutesAgo);
        return path;
    };
    const QString old = write("old.png", Qt::red, 300);
    const QString sea = write("Holiday/sea.png", Qt::green, 200);
    const QString beach = write("Holiday/2024/beach.png", Qt::blue, 120);
    write(".cache/hidden.png", Qt::black, 1);
    QString saved;
    QString error;
    QImage drawing(50, 50, QImage::Format_RGB32);
    drawing.fill(Qt::white);
    ASSERT_TRUE(PhotoLibrary::writeImage(AppPaths::picturesDir(), drawing, &saved, &error)) << error.toStdString();

    ImagePickerController* picker = presentPicker();
    ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
    EXPECT_EQ(picker->libraryView()->grid()->pictures(), (QStringList{saved, beach, sea, old}));
    // A picture from a subfolder is picked like any other.
    ASSERT_TRUE(LibraryPicking::pickPicture(picker, 1));
    LibraryPicking::chooseButton(picker)->click();
    ASSERT_EQ(receiver.results.size(), 1);
    const QImage original = receiver.results[0].value(ImagePickerInfo::kOriginalImage).value<QImage>();
    EXPECT_EQ(original.pixelColor(30, 20), QColor(Qt::blue));
}

// Fifty thousand pictures (empty files: the listing needs their names and
// times) are listed while the window goes on: the picker opens at once and
// the event loop never stands still for long while the names come in.
TEST_F(PhotoLibraryPicker, FiftyThousandPicturesNeverHoldTheWindow)
{
    QDir().mkpath(AppPaths::picturesDir());
    constexpr int kPictures = 50001;
    for (int i = 0; i < kPictures; ++i) {
        const QByteArray name = QFile::encodeName(
            QDir(AppPaths::picturesDir()).filePath(QStringLiteral("IMG_%1.jpg").arg(i)));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << i;
        ::close(fd);
    }

    QElapsedTimer opening;
    opening.start();
    ImagePickerController* picker = presentPicker();
    const qint64 openedMs = opening.elapsed();
    qint64 longestStillMs = 0;
    QElapsedTimer sinceTurn;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker,
                     [&] { longestStillMs = std::max(longestStillMs, sinceTurn.restart()); });
    sinceTurn.start();
    ticker.start(1);
    ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
    ticker.stop();
    longestStillMs = std::max(longestStillMs, sinceTurn.elapsed());

    EXPECT_EQ(picker->libraryView()->grid()->pictures().size(), kPictures);
    std::cout << "opened in " << openedMs << " ms; longest the loop stood still " << longestStillMs << " ms"
              << std::endl;
    // Listed on the main thread, the picker took 5.8 to 9.5 s to open; in
    // the background it opens in 10 ms on a quiet machine and under 400 ms
    // with every core busy.
    EXPECT_LT(openedMs, 1000) << "the picker waited for the listing";
    EXPECT_LT(longestStillMs, 1000) << "the window stood still";
}

// A tapped picture that cannot be read says so on the banner, and the picker
// stays on the library to choose another.
TEST_F(PhotoLibraryPicker, AnUnreadablePictureSaysSoAndThePickerStaysOpen)
{
    QList<Banner::Message> banners;
    const Banner::Observer previous = Banner::setObserver([&](const Banner::Message& message) { banners << message; });
    struct Row {
        const char* name;
        const char* file;
        // Made before the picker lists the library; `after`, when given,
        // changes it once listed.
        std::function<void(const QString& path)> before;
        std::function<void(const QString& path)> after;
        const char* says;
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const std::vector<Row> rows = {
        {"not a picture",
         "notes.png",
         [&](const QString& path) { write(path, "no picture here"); },
         {},
         "could not be read as a picture"},
        {"past the size cap",
         "huge.jpg",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(PhotoLibrary::kMaxPictureFileBytes + 1));
         },
         {},
         "larger than 64 MB"},
        {"a FIFO by the time it is tapped", "late.jpg", [&](const QString& path) { write(path, "soon a FIFO"); },
         [](const QString& path) {
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
         },
         "could not be read as a picture"},
    };
    QDir().mkpath(AppPaths::picturesDir());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        banners.clear();
        const QString path = QDir(AppPaths::picturesDir()).filePath(QString::fromLatin1(row.file));
        row.before(path);
        ImagePickerController* picker = presentPicker();
        ASSERT_TRUE(LibraryPicking::waitForLibrary(picker));
        if (row.after)
            row.after(path);

        ASSERT_TRUE(LibraryPicking::tapPicture(picker, 0));
        const bool answered = waitUntil([&] { return !picker->isReadingPicture(); }, 5000);
        // A reader stuck on the FIFO is let go, so a failure ends here.
        if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
        ASSERT_TRUE(answered);

        EXPECT_EQ(app.root->presentedViewController(), picker) << "the picker stays";
        EXPECT_TRUE(picker->libraryView()->isVisible());
        EXPECT_FALSE(picker->isEditing());
        EXPECT_FALSE(ProgressHUD::isVisible());
        EXPECT_TRUE(receiver.results.isEmpty());
        EXPECT_EQ(receiver.cancels, 0);
        ASSERT_EQ(banners.size(), 1);
        EXPECT_EQ(banners[0].theme, Banner::Theme::Error);
        EXPECT_TRUE(banners[0].body.contains(QString::fromLatin1(row.says))) << banners[0].body.toStdString();

        Banner::hideAll();
        picker->dismiss(false);
        clock.advance(1);
        QFile::remove(path);
    }
    Banner::setObserver(previous);
}

// "Choose from Files…" opens the desktop's dialog (offscreen, Qt's own) in
// the user's pictures folder, or the home folder without one, lying over the
// app's window and no larger than it.
TEST_F(PhotoLibraryPicker, TheFilesDialogOpensInThePicturesFolderOverTheWindow)
{
    QTemporaryDir userHome;
    const Variable homeFolder("HOME", userHome.path());
    const Variable configFolder("XDG_CONFIG_HOME", userHome.path() + "/.config");
    const QString pictures = userHome.path() + "/Pictures";
    for (const DeviceProfile& device : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        for (const bool hasPictures : {true, false}) {
            SCOPED_TRACE(std::string(device.isTablet() ? "tablet" : "phone")
                         + (hasPictures ? ", Pictures" : ", no Pictures"));
            if (hasPictures)
                ASSERT_TRUE(QDir().mkpath(pictures));
            else
                ASSERT_TRUE(QDir(pictures).removeRecursively());
            open(device);
            ImagePickerController* picker = presentPicker();
            picker->libraryView()->otherFilesButton()->click();
            QFileDialog* dialog = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
                    dialog = candidate;
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->directory().canonicalPath(),
                      QDir(hasPictures ? pictures : userHome.path()).canonicalPath());
            const QRect window = app.window->frameGeometry();
            const QRect shown = dialog->frameGeometry();
            EXPECT_TRUE(window.contains(shown))
                << "window " << window.width() << "x" << window.height() << "+" << window.x() << "+" << window.y()
                << ", dialog " << shown.width() << "x" << shown.height() << "+" << shown.x() << "+" << shown.y();
            dialog->reject();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            picker->dismiss(false);
            clock.advance(1);
        }
    }
}

} // namespace
