// Recording on a copy of the app whose recorder module is missing: the user
// is told recording is not available here, not asked to try again.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TracingTestSupport.h"
#include "platform/base/AppModule.h"
#include "platform/media/MovieRecorder.h"
#include "platform/media/RecorderModule.h"
#include "support/Wait.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {

TEST_F(TracingScreenTest, WithoutItsRecorderTheScreenSaysRecordingIsNotAvailable)
{
    const QString buildFolder = AppModule::folder();
    QTemporaryDir appWithoutModules;
    AppModule::setFolder(appWithoutModules.path());

    DrawingMainViewController* screen = pushOnVideoControls();
    screen->cameraVideoButton->click();
    EXPECT_TRUE(waitUntil([&] {
        advance(0.05);
        return !banners.isEmpty();
    }));
    AppModule::setFolder(buildFolder);
    ASSERT_EQ(banners.size(), 1);
    EXPECT_EQ(banners[0].theme, Banner::Theme::Error);
    EXPECT_EQ(banners[0].body, RecorderModule::kUnavailableMessage);
    EXPECT_FALSE(banners[0].body.contains("try again"));
    EXPECT_FALSE(screen->isRecording());
}

} // namespace
