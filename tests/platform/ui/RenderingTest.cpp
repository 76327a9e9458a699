// What the window actually paints: the root screen, the snapshots moving
// during a push, and the dimmed presenter behind a sheet.
#include <gtest/gtest.h>

#include <QImage>

#include "ScreenTestSupport.h"

namespace {

// Channels within a small tolerance (antialiasing, dimming rounding).
::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 12)
{
    // Each of red, green and blue must be within `tolerance` of the expected value, and alpha is
    // never compared. For example, with the default of 12, (250, 5, 5) passes as red but (230, 5,
    // 5) does not.
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    // The message names both colours in #rrggbb form, so a failed expectation shows what was
    // actually painted.
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

class Rendering : public ScreenTest {
protected:
    // Takes device-independent coordinates and scales them by the grab's pixel ratio; on a 2x
    // screen (5, 400) reads image pixel (10, 800). It grabs the window again on every call, so it
    // shows the state after the clock's latest advance.
    QColor pixel(int x, int y)
    {
        const QPixmap picture = window->grab();
        const qreal ratio = picture.devicePixelRatio();
        return picture.toImage().pixelColor(int(x * ratio), int(y * ratio));
    }
};

TEST_F(Rendering, TheRootScreenFillsTheWindow)
{
    window->setRootViewController(new LoggingScreen("A", &log, Qt::red));
    const QPixmap picture = window->grab();
    const QImage image = picture.toImage();
    // The device-independent size is the phone profile's 390x844 at any screen scale.
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(390, 844));
    // These corners are raw image pixels with no ratio scaling, which is enough because the whole
    // window should be one colour.
    EXPECT_TRUE(near(image.pixelColor(1, 1), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(image.width() - 2, image.height() - 2), Qt::red));
}

TEST_F(Rendering, APushSlidesTheNewScreenInFromTheRight)
{
    auto* nav = new NavigationController(new LoggingScreen("A", &log, Qt::red));
    window->setRootViewController(nav);
    nav->pushViewController(new LoggingScreen("B", &log, Qt::blue), true);
    // The manual clock stops the push animation exactly half-way through its duration.
    clock.advance(NavigationController::kPushDuration / 2);
    // Half-way: the old screen still shows at the left, the new one at the
    // right, both painted from their snapshots.
    EXPECT_TRUE(near(pixel(5, 400), Qt::red, 40));
    EXPECT_TRUE(near(pixel(385, 400), Qt::blue));
    // A further full duration is past the end of the push, so by now the new screen also covers
    // the left edge.
    clock.advance(NavigationController::kPushDuration);
    EXPECT_TRUE(near(pixel(5, 400), Qt::blue));
}

TEST_F(Rendering, ASheetDimsThePresenterAboveTheCard)
{
    auto* root = new LoggingScreen("A", &log, Qt::white);
    window->setRootViewController(root);
    root->present(new LoggingScreen("P", &log, Qt::green), true);
    // After one full present duration the sheet is at rest.
    clock.advance(ViewController::kPresentDuration);
    // x = 195 is the centre of the 390-wide window; y = 20 lies above the card and y = 500 lies on
    // it.
    const QColor above = pixel(195, 20);
    // A white presenter that was not dimmed would have a lightness of 255. Between 60 and 200
    // means dimmed but not blacked out.
    EXPECT_LT(above.lightness(), 200) << "the presenter shows dimmed above the card";
    EXPECT_GT(above.lightness(), 60);
    EXPECT_TRUE(near(pixel(195, 500), Qt::green));
}

TEST_F(Rendering, OverFullScreenLetsThePresenterShowThrough)
{
    auto* root = new LoggingScreen("A", &log, Qt::red);
    window->setRootViewController(root);
    auto* over = new LoggingScreen("P", &log);
    // A fully transparent background means that any colour seen through it belongs to the
    // presenter.
    over->setBackgroundColor(QColor(0, 0, 0, 0));
    over->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
    over->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
    root->present(over, true);
    // After the cross-dissolve, red at the centre shows that the presenter was not taken off
    // screen under an OverFullScreen presentation.
    clock.advance(1);
    EXPECT_TRUE(near(pixel(195, 400), Qt::red));
}

} // namespace
