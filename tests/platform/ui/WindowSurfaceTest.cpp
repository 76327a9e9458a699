// The kind of native window a top-level gets: one made OpenGL-capable before
// it is created keeps its native window when a widget drawn with OpenGL joins
// it, where Qt replaces a raster one (the window blinks and changes its id).
#include <gtest/gtest.h>

#include <QOpenGLWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include "ScreenTestSupport.h"
#include "platform/ui/WindowSurface.h"
#include "support/CaseName.h"

namespace {

struct JoinCase {
    const char* name;
    bool prepared;
    bool keepsNativeWindow;
};

class WindowSurfaceTest : public ::testing::TestWithParam<JoinCase> {
protected:
    void TearDown() override { runDeferredDeletes(); }
};

// The offscreen platform draws nothing with OpenGL, but Qt replaces a raster
// native window there all the same when a texture child joins: the same step
// that unmaps and maps the window on a desktop.
TEST_P(WindowSurfaceTest, AWidgetDrawnWithOpenGLJoiningAShownWindow)
{
    const JoinCase& c = GetParam();
    auto window = std::make_unique<Window>(DeviceProfile::phone());
    // A Window prepares itself only on X11 with working OpenGL: not here.
    ASSERT_FALSE(WindowSurface::openGLAvailable());
    if (c.prepared)
        ASSERT_TRUE(WindowSurface::prepareForOpenGL(window.get()));
    auto* layout = new QVBoxLayout(window.get());
    window->show();
    QCoreApplication::processEvents();
    const WId before = window->winId();
    const QPointer<QWindow> handleBefore = window->windowHandle();
    EXPECT_EQ(handleBefore->surfaceType() == QSurface::OpenGLSurface, c.prepared);

    // Qt decides as the widget joins.
    auto* page = new QOpenGLWidget(window.get());
    layout->addWidget(page);
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::OpenGLSurface);
    EXPECT_EQ(window->winId() == before, c.keepsNativeWindow);
    EXPECT_EQ(window->windowHandle() == handleBefore.data(), c.keepsNativeWindow);
    // Gone before it is drawn: without OpenGL, Qt 6.4 cannot draw a window
    // it has moved to an OpenGL surface (it crashes in its first flush).
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowSurfaceTest,
                         ::testing::Values(JoinCase{"prepared before it was created", true, true},
                                           JoinCase{"left as Qt makes it", false, false}),
                         CaseName());

TEST(WindowSurface, OnlyATopLevelNotYetCreatedCanBePrepared)
{
    QWidget shown;
    shown.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowSurface::prepareForOpenGL(&shown));
    EXPECT_EQ(shown.windowHandle()->surfaceType(), QSurface::RasterSurface);

    QWidget parent;
    auto* child = new QWidget(&parent);
    EXPECT_FALSE(WindowSurface::prepareForOpenGL(child));
    EXPECT_FALSE(child->testAttribute(Qt::WA_NativeWindow)) << "a child made native gets a window of its own";
    EXPECT_FALSE(WindowSurface::prepareForOpenGL(nullptr));
}

} // namespace
