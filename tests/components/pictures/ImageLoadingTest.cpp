// Loading an image view's picture from an address: placeholders, refused
// addresses, reused views that must ignore late answers, the caches, the
// size bound, and the aspect-fit mask.
#include "support/ComponentsTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/pictures/ImageLoader.h"
#include "components/pictures/ImageView.h"
#include "platform/net/NetworkLimits.h"
#include "support/ConsoleCapture.h"
#include "support/LocalHttpServer.h"
#include "support/MemoryCap.h"
#include "support/TempHome.h"

namespace {

// Cache entries here are FIFOs and links to /dev/zero: a regression that
// reads one without end fails its test on an allocation instead of taking
// the machine.
[[maybe_unused]] const ::testing::Environment* const kCappedAddressSpace = ::testing::AddGlobalTestEnvironment(
    new MemoryCap::Environment(MemoryCap::kTestHeadroom));

// Builds a 4 x 4 picture of one colour, small enough to decode at once and compared pixel by pixel
// through QImage equality, so a view showing it can be told apart from one showing the
// placeholder.
QImage solidImage(const QColor& colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Counts the loader's finished loads while it lives.
class FinishedLoads {
public:
    // The connection uses m_context as its context object, so Qt removes it when this counter is
    // destroyed and the lambda never touches a dead object. Successful and failed loads count
    // alike, since the bool is ignored.
    FinishedLoads()
    {
        QObject::connect(&ImageLoader::shared(), &ImageLoader::loadFinished, &m_context,
                         [this](const QUrl&, bool) { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// Samples the middle pixel, (4, 4) for an 8 x 8 picture, and forces the alpha byte to opaque so
// the result compares equal to a qRgb value whatever alpha the decoded format carries.
QRgb centreColour(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2) | 0xff000000;
}

// Every test gets its own home, server and view, built in the order listed. The loader is shared
// across tests, so SetUp empties its memory cache; otherwise a picture kept by an earlier test
// could be shown at once and hide a request.
class ImageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { ImageLoader::shared().clearMemoryCache(); }

    TempHome home;
    LocalHttpServer server;
    ImageView view;
    // Gray, a colour no served picture in these tests uses, so an equality check against it shows
    // the placeholder is what the view holds.
    const QImage placeholder = solidImage(Qt::gray);
};

// name becomes the instance's test name and its printed form; text is the address handed to the
// view.
struct RefusedAddress {
    const char* name;
    const char* text;
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RefusedAddress& address, std::ostream* os)
{
    *os << address.name;
}

class RefusedAddressTest : public ImageLoadingTest, public ::testing::WithParamInterface<RefusedAddress> {};

// The view shows blue first, so seeing the placeholder right after the call proves it was swapped
// in within the call. The wait with a predicate that never holds simply lets 50 ms of events run,
// giving a wrongly queued completion its chance to fire. The server's request count of zero shows
// nothing was fetched.
TEST_P(RefusedAddressTest, ShowsThePlaceholderAtOnceAndNeverCompletes)
{
    view.setImage(solidImage(Qt::blue));
    bool completed = false;
    view.loadImageWithCompletion(QString::fromUtf8(GetParam().text), placeholder,
                                 [&](const QImage&) { completed = true; });
    EXPECT_EQ(view.image(), placeholder);
    EXPECT_FALSE(view.isLoading());
    LocalHttpServer::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(completed);
    EXPECT_EQ(view.image(), placeholder);
    EXPECT_EQ(server.requestCount(), 0);
}

// Test names may hold only letters, digits and underscores, hence names such as no_scheme; the
// last lambda turns each name into the instance's suffix.
INSTANTIATE_TEST_SUITE_P(Addresses, RefusedAddressTest,
                         ::testing::Values(RefusedAddress{"empty", ""},
                                           RefusedAddress{"malformed", "http://exa mple.com/a b.png"},
                                           RefusedAddress{"no_scheme", "not an address"},
                                           RefusedAddress{"no_host", "http:///a.png"},
                                           RefusedAddress{"ftp", "ftp://127.0.0.1/a.png"},
                                           RefusedAddress{"local_file", "file:///etc/passwd"},
                                           RefusedAddress{"script", "javascript:alert(1)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With std::nullopt instead of a placeholder the blue picture is dropped at once and the view is
// empty while loading; the picture the completion receives is the one the view then holds.
TEST_F(ImageLoadingTest, WithoutAPlaceholderTheViewIsClearedUntilThePictureArrives)
{
    server.route("GET", "/red.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png"));
    view.setImage(solidImage(Qt::blue));
    QImage delivered;
    view.loadImageWithCompletion(server.url("/red.png").toString(), std::nullopt,
                                 [&](const QImage& image) { delivered = image; });
    EXPECT_TRUE(view.image().isNull());
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return !delivered.isNull(); }));
    EXPECT_EQ(centreColour(view.image()), qRgb(255, 0, 0));
    EXPECT_EQ(delivered, view.image());
}

// Two ways to fail: a path with no route at all and a route whose body is not a picture. Waiting
// until both loads report finished, instead of waiting a fixed time, makes the absent completion
// meaningful.
TEST_F(ImageLoadingTest, AFailedDownloadLeavesThePlaceholderAndCallsNothing)
{
    server.route("GET", "/broken.png", LocalHttpServer::text(200, "this is no picture", "image/png"));
    FinishedLoads finished;
    bool completed = false;
    view.loadImageWithCompletion(server.url("/missing.png").toString(), placeholder,
                                 [&](const QImage&) { completed = true; });
    // A second view because one view holds one load; loading the second address into the first
    // view would drop the first load.
    ImageView second;
    second.loadImageWithCompletion(server.url("/broken.png").toString(), placeholder,
                                   [&](const QImage&) { completed = true; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(completed);
    EXPECT_EQ(view.image(), placeholder);
    EXPECT_EQ(second.image(), placeholder);
}

// The cell scrolled away and was reused for B while A was still on its way:
// A's late answer must not replace B.
TEST_F(ImageLoadingTest, AReusedViewIgnoresTheLateAnswerForItsPreviousAddress)
{
    const QUrl addressA = server.url("/a.png");
    const QUrl addressB = server.url("/b.png");
    QStringList completions;
    bool bShown = false;
    // The server holds A back until B has been shown, reusing the view for B
    // while it holds.
    server.route("GET", "/a.png", [&](const LocalHttpServer::Request&) {
        // Runs when A's request reaches the server, so B's load begins on the same view while A is
        // still outstanding.
        view.loadImageWithCompletion(addressB.toString(), placeholder, [&](const QImage&) {
            completions << "B";
            bShown = true;
        });
        // Holds A's answer until B's completion has run, up to 10 s, so A's picture always arrives
        // after B is already shown.
        LocalHttpServer::waitUntil([&] { return bShown; }, 10000);
        return LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png");
    });
    server.route("GET", "/b.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::green), "image/png"));
    bool aFinished = false;
    // Set once loadFinished names A, success or failure, and kept true by the ||. The view is the
    // context, so the connection ends with it.
    QObject::connect(&ImageLoader::shared(), &ImageLoader::loadFinished, &view,
                     [&](const QUrl& url, bool) { aFinished = aFinished || url == addressA; });

    view.loadImageWithCompletion(addressA.toString(), placeholder, [&](const QImage&) { completions << "A"; });
    // Waits for A and not B: B is shown before A's answer leaves the server, and the point is that
    // A's answer has come in and been dropped.
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return aFinished; }, 10000));

    // Only B's completion ran, and the view still names B, shows green and has no load pending.
    EXPECT_EQ(completions, QStringList{"B"});
    EXPECT_EQ(view.address(), addressB.toString());
    EXPECT_EQ(centreColour(view.image()), qRgb(0, 255, 0));
    EXPECT_FALSE(view.isLoading());
}

// The handler replaces the picture while the request is in flight; release confirms that happened
// before the red answer was sent.
TEST_F(ImageLoadingTest, SettingAPictureDirectlyDropsAPendingLoad)
{
    bool release = false;
    server.route("GET", "/slow.png", [&](const LocalHttpServer::Request&) {
        view.setImage(solidImage(Qt::blue));
        release = true;
        return LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png");
    });
    bool finished = false;
    // A slot taking no arguments is allowed for a signal with two; any finished load ends the
    // wait.
    QObject::connect(&ImageLoader::shared(), &ImageLoader::loadFinished, &view, [&] { finished = true; });
    view.loadImage(server.url("/slow.png").toString(), placeholder);
    // The view keeps the blue picture set during the download instead of the red one that arrived.
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished; }));
    EXPECT_TRUE(release);
    EXPECT_EQ(centreColour(view.image()), qRgb(0, 0, 255));
}

// Three loads of one address: the first downloads, the second must come from memory, the third,
// after memory is emptied, from the disk cache; one request in all.
TEST_F(ImageLoadingTest, APictureShownBeforeComesFromMemoryAtOnceAndLaterFromDisk)
{
    server.route("GET", "/cat.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png"));
    const QString address = server.url("/cat.png").toString();
    bool loaded = false;
    view.loadImageWithCompletion(address, placeholder, [&](const QImage&) { loaded = true; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return loaded; }));

    ImageView reused;
    bool again = false;
    reused.loadImageWithCompletion(address, placeholder, [&](const QImage&) { again = true; });
    // Checked with no wait in between, so the completion must have run inside the load call
    // itself.
    EXPECT_TRUE(again) << "a picture in memory is shown in the same turn";
    EXPECT_EQ(centreColour(reused.image()), qRgb(255, 0, 0));

    // Emptying only the memory cache leaves the disk copy as the one place the picture can come
    // from without asking the server.
    ImageLoader::shared().clearMemoryCache();
    ImageView afterRestart;
    bool fromDisk = false;
    afterRestart.loadImageWithCompletion(address, placeholder, [&](const QImage&) { fromDisk = true; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return fromDisk; }));
    EXPECT_EQ(centreColour(afterRestart.image()), qRgb(255, 0, 0));
    EXPECT_EQ(server.requestCount(), 1) << "shown three times, downloaded once";
}

// Both answers carry a 64 x 64 red JPEG that never arrives whole; each must end as a failed load,
// leave the placeholder and leave nothing cached.
TEST_F(ImageLoadingTest, APictureThatDidNotArriveWholeIsNeitherShownNorCached)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));

    // Qt fails the first only as "Connection closed" (RemoteHostClosedError),
    // after handing over the half that came, which a decoder would show as the
    // front half; the second it inflates whole and reports nothing wrong,
    // though the gzip trailer that vouches for those bytes never came.
    LocalHttpServer::Response halfJpeg = LocalHttpServer::text(200, jpeg.left(jpeg.size() / 2), "image/jpeg");
    // The response announces the full length while its body holds only the first half.
    halfJpeg.announcedLength = jpeg.size();
    LocalHttpServer::Response cutGzip = LocalHttpServer::gzipped(200, jpeg, "image/jpeg");
    // A gzip stream ends in an 8-byte trailer, a CRC-32 and the uncompressed length; chopping 8
    // bytes removes exactly that.
    cutGzip.body.chop(8);
    for (const auto& [name, answer] :
         {std::pair{"shorter than announced", halfJpeg}, std::pair{"gzip cut short", cutGzip}}) {
        SCOPED_TRACE(name);
        ImageLoader::shared().clearMemoryCache();
        // A fresh path per round, from the request count: the first round asks for /0.jpg, and
        // after its failed and its good request the second asks for /2.jpg, so no entry from the
        // first round can answer.
        const QString path = QStringLiteral("/%1.jpg").arg(server.requestCount());
        server.route("GET", path.toUtf8(), answer);
        FinishedLoads finished;
        bool completed = false;
        ImageView first;
        first.loadImageWithCompletion(server.url(path).toString(), placeholder,
                                      [&](const QImage&) { completed = true; });
        // Waits for the one failed load to report before checking that no completion ran.
        ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished.count() == 1; }));
        EXPECT_FALSE(completed);
        EXPECT_EQ(first.image(), placeholder);

        // Nothing was cached: the next load asks the server again and shows the whole picture.
        const int asked = server.requestCount();
        // The same path now answers with the whole JPEG; exactly one more request below shows the
        // broken answer left no cache entry behind.
        server.route("GET", path.toUtf8(), LocalHttpServer::text(200, jpeg, "image/jpeg"));
        ImageView again;
        bool loaded = false;
        again.loadImageWithCompletion(server.url(path).toString(), placeholder, [&](const QImage&) { loaded = true; });
        ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return loaded; }));
        EXPECT_EQ(server.requestCount(), asked + 1);
        const QImage shown = again.image();
        // The bottom row is what a half-received JPEG lacks, so red there shows the whole file was
        // decoded.
        EXPECT_GT(qRed(shown.pixel(shown.width() / 2, shown.height() - 1)), 200) << "the bottom is not red";
    }
}

// Both views ask before any answer arrives; one request serves both completions.
TEST_F(ImageLoadingTest, ViewsAskingForTheSameAddressShareOneDownload)
{
    server.route("GET", "/shared.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png"));
    ImageView first;
    ImageView second;
    int completions = 0;
    first.loadImageWithCompletion(server.url("/shared.png").toString(), placeholder,
                                  [&](const QImage&) { ++completions; });
    second.loadImageWithCompletion(server.url("/shared.png").toString(), placeholder,
                                   [&](const QImage&) { ++completions; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return completions == 2; }));
    EXPECT_EQ(server.requestCount(), 1);
}

// A 9000 x 12 picture is wider than the loader's bound, so it arrives with its width at the bound
// and its height scaled in proportion, never above the original 12.
TEST_F(ImageLoadingTest, AHugePictureIsDecodedScaledDown)
{
    server.route("GET", "/wide.png", LocalHttpServer::text(200, pngBytes(QSize(9000, 12), Qt::red), "image/png"));
    bool loaded = false;
    view.loadImageWithCompletion(server.url("/wide.png").toString(), placeholder,
                                 [&](const QImage&) { loaded = true; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return loaded; }));
    EXPECT_EQ(view.image().width(), ImageLoader::kMaxImageDimension);
    EXPECT_LE(view.image().height(), 12);
}

// A palette line drawing, as the bundled drawings are: a one-pixel black
// line down a transparent 40 x 40 picture. Shown at a quarter of its size,
// the line covers a quarter of a pixel column: a faint line, as at any other
// size, where mapping the averaged pixels back onto a palette drops it.
QImage paletteLineDrawing()
{
    // Palette index 0 is fully transparent and index 1 opaque black; filling with 0 clears the
    // picture before the line is drawn.
    QImage image(40, 40, QImage::Format_Indexed8);
    image.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 0)});
    image.fill(0);
    // Column 20 of 40; at a quarter size it falls in column 5 of 10.
    for (int y = 0; y < image.height(); ++y)
        image.setPixel(20, y, 1);
    return image;
}

// About a quarter covered: neither dropped nor drawn whole.
bool showsTheLineFaintly(const QImage& image, int column)
{
    // Composites over white, so a dropped line reads 255 and a fully drawn one near 0. A
    // quarter-covered column is about 255 x 0.75, roughly 191, inside the open range 120 to 235.
    QImage overWhite(image.size(), QImage::Format_RGB32);
    overWhite.fill(Qt::white);
    QPainter(&overWhite).drawImage(0, 0, image);
    const int grey = qGray(overWhite.pixel(column, image.height() / 2));
    return grey > 120 && grey < 235;
}

// Asks the loader directly for a 10 x 10 fit, so the scaling under test is the loader's and not
// the view's painting.
TEST_F(ImageLoadingTest, APaletteDrawingFittedIntoACellKeepsItsThinLines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(paletteLineDrawing().save(&buffer, "PNG"));
    server.route("GET", "/line.png", LocalHttpServer::text(200, bytes, "image/png"));
    QImage fitted;
    QObject context;
    // context only bounds the callback's lifetime; it lives until the end of the test.
    ImageLoader::shared().loadImage(
        server.url("/line.png"), &context, [&](const QImage& image) { fitted = image; }, QSize(10, 10));
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return !fitted.isNull(); }));
    ASSERT_EQ(fitted.size(), QSize(10, 10));
    // On failure, prints the alpha at the line's column to show how much of the line survived.
    EXPECT_TRUE(showsTheLineFaintly(fitted, 5)) << qAlpha(fitted.pixel(5, 5));
}

// The same drawing scaled by the view while painting into 10 x 10 over white, with no loader
// involved.
TEST(ImageViewScaling, APaletteDrawingShownSmallKeepsItsThinLines)
{
    ImageView view;
    view.resize(10, 10);
    view.setImage(paletteLineDrawing());
    QImage rendered(10, 10, QImage::Format_RGB32);
    rendered.fill(Qt::white);
    view.render(&rendered);
    EXPECT_TRUE(showsTheLineFaintly(rendered, 5)) << qGray(rendered.pixel(5, 5));
}

// Downloads a server drags out or overfills: each ends as a failed load that
// leaves the placeholder, well before the server would have finished.
struct HostileDownload {
    const char* name;
    // Builds the response from the real picture bytes, so each case can rely on the picture's
    // actual size.
    std::function<LocalHttpServer::Response(const QByteArray& picture)> answer;
};

void PrintTo(const HostileDownload& download, std::ostream* os)
{
    *os << download.name;
}

// The loader is shared, so its download size bound and deadline, lowered by each case, are put
// back after it; otherwise later tests would run under the lowered values.
class HostileDownloadTest : public ImageLoadingTest, public ::testing::WithParamInterface<HostileDownload> {
protected:
    void TearDown() override
    {
        ImageLoader::shared().setMaxDownloadBytes(ImageLoader::kMaxDownloadBytes);
        ImageLoader::shared().setDownloadDeadline(NetworkLimits::deadlineSeconds);
    }
};

// With the size bound one byte below the picture, e.g. 1023 for a 1024-byte PNG, the whole picture
// is always too large; the 0.3 s deadline ends whatever the size bound does not.
TEST_P(HostileDownloadTest, EndsAsAFailureThatLeavesThePlaceholder)
{
    const QByteArray picture = pngBytes(QSize(64, 64), Qt::red);
    server.route("GET", "/picture.png", GetParam().answer(picture));
    ImageLoader::shared().setMaxDownloadBytes(picture.size() - 1);
    ImageLoader::shared().setDownloadDeadline(0.3);
    FinishedLoads finished;
    bool completed = false;
    view.loadImageWithCompletion(server.url("/picture.png").toString(), placeholder,
                                 [&](const QImage&) { completed = true; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(completed);
    EXPECT_EQ(view.image(), placeholder);
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileDownloadTest,
                         ::testing::Values(HostileDownload{"LengthOverTheSizeLimit",
                                                           [](const QByteArray& picture) {
                                                               // Sends the picture with its length, which already
                                                               // exceeds the size bound.
                                                               return LocalHttpServer::text(200, picture, "image/png");
                                                           }},
                                           HostileDownload{"EndlessBodyWithoutLength",
                                                           [](const QByteArray& picture) {
                                                               return LocalHttpServer::stream(picture, -1, "image/png");
                                                           }},
                                           HostileDownload{"OneByteNowAndThen",
                                                           [](const QByteArray& picture) {
                                                               // The whole picture, too slowly: the deadline ends it,
                                                               // not the size.
                                                               auto answer = LocalHttpServer::trickle(picture, 100,
                                                                                                      "image/png");
                                                               // Without a Content-Length header nothing reveals
                                                               // the size before the bytes come.
                                                               answer.sendContentLength = false;
                                                               return answer;
                                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cache entries that are no files: something put a link to /dev/zero or a
// FIFO where a picture is kept. Each load ends at once, the entry is set
// aside with a console line and the picture is asked for again (here the
// server has it or not), and other pictures load as before.
TEST_F(ImageLoadingTest, ACacheEntryThatIsNoFileIsSetAsideAtOnce)
{
    // fifo picks a FIFO or a link to /dev/zero; served says whether the server can answer for the
    // address afterwards.
    struct Row {
        const char* name;
        bool fifo;
        bool served;
    };
    const std::vector<Row> rows = {{"a link to /dev/zero, not served", false, false},
                                   {"a FIFO, not served", true, false},
                                   {"a link to /dev/zero, served again", false, true},
                                   {"a FIFO, served again", true, true}};
    // The cache directory must exist before entries can be placed in it.
    QDir().mkpath(ImageLoader::diskCacheDir());
    // Captures console lines for the whole loop, so each row checks that its own entry path was
    // reported.
    ConsoleCapture console;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImageLoader::shared().clearMemoryCache();
        // A fresh path per row from the request count, so each row has its own cache entry.
        const QByteArray path = QByteArray("/") + QByteArray::number(server.requestCount()) + ".png";
        if (row.served)
            server.route("GET", path, LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png"));
        const QUrl address = server.url(QString::fromLatin1(path));
        // The entry is placed at exactly the path the loader uses for this address. Opening a FIFO
        // for reading blocks until a writer appears, and /dev/zero never runs out, so reading
        // either as a picture would not end.
        const QString entry = ImageLoader::diskCachePath(address);
        if (row.fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), entry));

        FinishedLoads finished;
        ImageView shown;
        shown.loadImage(address.toString(), placeholder);
        QElapsedTimer clock;
        clock.start();
        // A generous 5 s wait, so that a slow load shows up as a timing failure below rather than
        // as a timeout.
        const bool ended = LocalHttpServer::waitUntil([&] { return finished.count() == 1; }, 5000);
        // A worker stuck opening the FIFO is let go, so a failure ends here.
        if (const int fd = ::open(QFile::encodeName(entry).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
        // Asserted only after the FIFO has been opened for writing, so a worker stuck on it is
        // released even when this assertion fails.
        ASSERT_TRUE(ended);
        // The whole load, setting aside included, must end within a second.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(console.contains(entry)) << console.lines().join("\n").toStdString();
        if (row.served) {
            // Served again: the picture is shown and the entry is now a regular file, no longer a
            // link.
            EXPECT_EQ(centreColour(shown.image()), qRgb(255, 0, 0));
            EXPECT_TRUE(QFileInfo(entry).isFile() && !QFileInfo(entry).isSymLink()) << "kept as a file now";
        } else {
            EXPECT_EQ(shown.image(), placeholder);
            // exists() follows links and reports false for a link to nothing, so isSymLink is
            // checked too; neither may remain.
            EXPECT_FALSE(QFileInfo(entry).exists() || QFileInfo(entry).isSymLink());
        }
    }

    // After all rows, an unrelated address still loads normally.
    server.route("GET", "/other.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::blue), "image/png"));
    ImageView other;
    bool loaded = false;
    other.loadImageWithCompletion(server.url("/other.png").toString(), placeholder,
                                  [&](const QImage&) { loaded = true; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return loaded; }));
    EXPECT_EQ(centreColour(other.image()), qRgb(0, 0, 255));
}

// The same bundled picture through both resource spellings; the memory cache is emptied between
// them so each spelling is read from the resource and not from memory.
TEST_F(ImageLoadingTest, BundledPicturesLoadByEitherResourceSpelling)
{
    for (const QString& address :
         {QStringLiteral(":/catalogue/animals/dog.png"), QStringLiteral("qrc:/catalogue/animals/dog.png")}) {
        ImageLoader::shared().clearMemoryCache();
        ImageView bundled;
        bool loaded = false;
        bundled.loadImageWithCompletion(address, placeholder, [&](const QImage&) { loaded = true; });
        ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return loaded; })) << address.toStdString();
        EXPECT_FALSE(bundled.image().isNull());
    }
    ImageView missing;
    FinishedLoads finished;
    // A resource that does not exist ends as a finished load and leaves the placeholder.
    missing.loadImage(QStringLiteral(":/catalogue/no-such-picture.png"), placeholder);
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(missing.image(), placeholder);
}

// The view is destroyed before the answer comes; the loader still finishes the load, but the
// completion is not called.
TEST_F(ImageLoadingTest, AViewThatIsGoneHearsNothing)
{
    server.route("GET", "/late.png", LocalHttpServer::text(200, pngBytes(QSize(8, 8), Qt::red), "image/png"));
    FinishedLoads finished;
    bool completed = false;
    {
        ImageView shortLived;
        shortLived.loadImageWithCompletion(server.url("/late.png").toString(), placeholder,
                                           [&](const QImage&) { completed = true; });
    }
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(completed);
}

// --- masking to the picture's own rectangle ---

struct FitCase {
    // image is the picture's size, bounds the view's rectangle and expected where the whole
    // picture lands in it.
    const char* name;
    QSizeF image;
    QRectF bounds;
    QRectF expected;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class AspectFitTest : public ::testing::TestWithParam<FitCase> {};

// The picture is scaled by the smaller of the two axis ratios and centred. A 50 x 50 square in 200
// x 100 scales by min(4, 2) = 2 to 100 x 100, left at (200 - 100) / 2 = 50; 400 x 100 in 200 x 200
// scales by 0.5 to 200 x 50, top at (200 - 50) / 2 = 75.
TEST_P(AspectFitTest, PlacesThePictureWholeAndCentred)
{
    EXPECT_EQ(aspectFitRect(GetParam().image, GetParam().bounds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, AspectFitTest,
    ::testing::Values(FitCase{"square_in_wide_view", {50, 50}, {0, 0, 200, 100}, {50, 0, 100, 100}},
                      FitCase{"wide_in_square_view", {400, 100}, {0, 0, 200, 200}, {0, 75, 200, 50}},
                      FitCase{"same_aspect_fills", {30, 60}, {0, 0, 100, 200}, {0, 0, 100, 200}},
                      FitCase{"tall_in_tall_view", {10, 40}, {0, 0, 100, 200}, {25, 0, 50, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// Radius 10, first on a view with no picture, which leaves the mask empty, then on a 4 x 4 picture
// in a 200 x 100 view, which fits to the 100 x 100 square at x = 50.
TEST(RoundedImageMask, CutsTheViewToThePictureWithRoundedCorners)
{
    ImageView view;
    view.resize(200, 100);
    applyRoundedImageMask(&view, 10);
    EXPECT_TRUE(view.maskPath().isEmpty()) << "nothing happens without a picture";

    view.setImage(solidImage(Qt::red));
    applyRoundedImageMask(&view, 10);
    EXPECT_EQ(view.maskPath().boundingRect(), QRectF(50, 0, 100, 100));

    // Rendered into a transparent picture, so pixels the mask cuts away keep alpha 0.
    QImage rendered(200, 100, QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    view.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(rendered.pixel(40, 50)), 0) << "outside the picture";
    // The square's top-left corner lies outside the radius-10 arc.
    EXPECT_EQ(qAlpha(rendered.pixel(50, 0)), 0) << "a rounded corner";
    EXPECT_EQ(rendered.pixel(100, 50) | 0xff000000, qRgb(255, 0, 0));
}

} // namespace
