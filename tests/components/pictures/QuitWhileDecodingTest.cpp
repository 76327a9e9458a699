// Quitting while pictures are being decoded, the way a real process ends:
// the test runs this program again as a child whose every decode never ends
// (a decode cannot be interrupted, and a hostile picture within every bound
// may take minutes), started in each place the app decodes on a worker. The
// child then lives in the application's own event loop until a signal ends
// it, and ends as the app does: its application object and statics go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSemaphore>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "components/pictures/GifImage.h"
#include "components/pictures/ImageLoader.h"
#include "platform/base/AppPaths.h"
#include "platform/media/ImageDecoding.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/PictureWork.h"
#include "platform/ui/Application.h"
#include "support/TempHome.h"
#include "support/TestChild.h"
#include "support/Wait.h"

namespace {

const char* const kChildVariable = "VELUMO_TEST_QUIT_WHILE_DECODING";
const char* const kChildFilter = "--gtest_filter=QuitWhileDecodingChild.*";
const char* const kDecodingMarker = "DECODING ";
// A bundled picture, read on the image loader's workers.
const char* const kBundledPicture = ":/catalogue/simple-drawings/envelope.png";
constexpr int kChildTimeoutMs = 30000;

std::atomic<int> decodesStarted{0};

void decodeForever()
{
    ++decodesStarted;
    static QSemaphore never;
    never.acquire();
}

// The child: one decode in each pool picture work runs in, none of which
// ever ends; then the app's event loop until a signal ends it.
TEST(QuitWhileDecodingChild, DecodesForeverThenRunsTheApp)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "runs only as the child of QuitWhileDecoding";
    AppPaths::setHomeOverride(qEnvironmentVariable("VELUMO_HOME"));
    // Before the parent hears that it may send one.
    Application::shared().quitOnTerminationSignals();
    const QString picked = AppPaths::dataDir() + QStringLiteral("/picked.png");
    QImage(40, 30, QImage::Format_RGB32).save(picked);
    ImageDecoding::setDecodeStartHookForTesting(decodeForever);

    ImageLoader::shared().loadImage(*ImageLoader::addressFromText(QString::fromLatin1(kBundledPicture)), qApp, {});
    PhotoLibrary::readPicture(picked, qApp, {});
    PhotoLibrary::readThumbnail(picked, 64, qApp, {});
    animatedImageFromGifAddress(QString::fromLatin1(kBundledPicture), qApp, {});
    const int decodes = 4;
    ASSERT_TRUE(waitUntil([] { return decodesStarted == decodes; }, kChildTimeoutMs));
    std::printf("%s%d\n", kDecodingMarker, decodes);
    std::fflush(stdout);

    EXPECT_EQ(Application::shared().run(), 0);
    std::fflush(stdout);
}

TEST(QuitWhileDecoding, EndsWithinTheQuitWaitAndLeavesTheDecodesBehind)
{
    TempHome home;
    QProcess child;
    startTestChild(child, QString::fromLatin1(kChildFilter), home.path(),
                   {{QString::fromLatin1(kChildVariable), QStringLiteral("1")}});
    ASSERT_FALSE(readTestChildUntil(child, kDecodingMarker, kChildTimeoutMs).isEmpty())
        << child.readAllStandardError().toStdString();

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGTERM), 0);
    const bool ended = child.waitForFinished(kChildTimeoutMs);
    const qint64 quitMs = clock.elapsed();
    RecordProperty("quit_ms", int(quitMs));
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    ASSERT_TRUE(ended) << "still running " << kChildTimeoutMs << " ms after SIGTERM";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    // The quit wait itself, and the rest of a quit on a busy machine.
    EXPECT_GE(quitMs, PictureWork::kQuitWaitMs);
    EXPECT_LT(quitMs, PictureWork::kQuitWaitMs + 5000);
    EXPECT_TRUE(errors.contains(QStringLiteral("Quitting without waiting further for 4 pictures still being read")))
        << errors.toStdString();
}

} // namespace
