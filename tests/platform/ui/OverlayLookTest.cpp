// How the platform's own overlays look: their text is set in the app's
// interface face, and their fades show the screen beneath, never black.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

#include "ScreenTestSupport.h"
#include "platform/base/Assets.h"
#include "platform/services/AdsSdk.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/ShareSheet.h"
#include "support/TempHome.h"

namespace {

// Searches only the window's direct children, so it finds an overlay layered straight onto the
// window and not a widget of the same name nested deeper.
QWidget* layerNamed(Window* window, const char* name)
{
    return window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

// Title, body and button are all set so that every banner text widget the font test looks up is
// built.
Banner::Message bannerWithButton()
{
    Banner::Message m;
    m.title = "Saved";
    m.body = "Your drawing is in the gallery.";
    m.buttonTitle = "Open";
    m.dropShadow = false;
    return m;
}

// The root screen is white, so anything that shows through a fade should read as near white in a
// window grab.
class OverlayLook : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        screen = new LoggingScreen("A", &log, Qt::white);
        window->setRootViewController(screen);
        // The prompt count is reset so that earlier prompts cannot make requestReview refuse to
        // show.
        ReviewPrompt::resetCount();
    }
    void TearDown() override
    {
        // Closes any prompt still open before the base fixture tears the window down.
        ReviewPrompt::dismiss();
        ScreenTest::TearDown();
    }

    // Each channel must exceed 225 of 255: (230, 230, 230) passes, while (230, 230, 200) fails on
    // blue.
    static bool isNearWhite(QRgb pixel) { return qRed(pixel) > 225 && qGreen(pixel) > 225 && qBlue(pixel) > 225; }

    TempHome home;
    LoggingScreen* screen = nullptr;
};

TEST_F(OverlayLook, OverlayTextIsSetInTheInterfaceFace)
{
    // QFontInfo gives the family actually resolved, the same kind of name widget->fontInfo()
    // reports. Without the asset this would be a fallback family, so the assertion that follows
    // keeps a fallback-to-fallback match from passing.
    const QString interfaceFace = QFontInfo(Assets::font(QStringLiteral("Inter-Regular"), 15)).family();
    ASSERT_TRUE(Assets::hasFont(QStringLiteral("Inter-Regular")));

    // All four overlays are open at once, so a single loop checks them all.
    Banner::show(bannerWithButton());
    ShareSheet::present(screen, QUrl("https://example.com/page"));
    ReviewPrompt::requestReview();
    std::shared_ptr<FullScreenAd> advert;
    HouseAdsSdk().load(FullScreenAd::Kind::Interstitial, "unit",
                       [&](FullScreenAdPtr ad, const QString&) { advert = ad; });
    // The advert only arrives after the clock moves, so it is advanced before checking that the
    // load callback has run.
    clock.advance(1);
    ASSERT_NE(advert, nullptr);
    advert->present(screen);

    struct Row {
        const char* overlay;
        const char* widget;
    };
    // Each row pairs an overlay, found anywhere under the window, with a widget inside it. When
    // both names are the same, as for houseAd, the overlay itself is the widget checked.
    const std::vector<Row> rows = {
        {"bannerLayer", "bannerTitle"},
        {"bannerLayer", "bannerBody"},
        {"bannerLayer", "bannerButton"},
        {"ShareSheetViewController", "sharePreview"},
        {"ShareSheetViewController", "shareTitle"},
        {"ShareSheetViewController", "shareDetail"},
        {"ShareSheetViewController", "shareCopyButton"},
        {"ShareSheetViewController", "shareCancelButton"},
        {"reviewPrompt", "reviewTitle"},
        {"reviewPrompt", "reviewMessage"},
        {"reviewPrompt", "reviewNotNow"},
        {"reviewPrompt", "reviewSubmit"},
        {"houseAd", "houseAd"},
        {"houseAd", "houseAdClose"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.overlay) + " / " + row.widget);
        QWidget* overlay = window->findChild<QWidget*>(row.overlay);
        ASSERT_NE(overlay, nullptr);
        QWidget* widget = overlay->objectName() == row.widget ? overlay : overlay->findChild<QWidget*>(row.widget);
        ASSERT_NE(widget, nullptr);
        // What the widget is really drawn with, style sheets included.
        widget->ensurePolished();
        EXPECT_EQ(widget->fontInfo().family(), interfaceFace);
    }
}

TEST_F(OverlayLook, AFadingBannerShowsTheScreenAtItsCorners)
{
    Banner::show(bannerWithButton());
    QWidget* layer = layerNamed(window, "bannerLayer");
    ASSERT_NE(layer, nullptr);
    QWidget* card = layer->findChild<QWidget*>("bannerCard");
    ASSERT_NE(card, nullptr);
    // Card rectangle in window coordinates, so its corners can be read straight from the window
    // grab. QRect's right and bottom corners are its last pixels, not one past them.
    const QRect cardInWindow(card->mapTo(window, QPoint(0, 0)), card->size());

    struct Moment {
        const char* name;
        double seconds; // from the start of the banner
    };
    // Times are absolute from the banner's start. The fade-out begins after one kShowDuration of
    // fading in plus kDuration on screen, so its midpoint adds half of another kShowDuration.
    const std::vector<Moment> moments = {
        {"fading in", Banner::kShowDuration / 2},
        {"fading out", Banner::kShowDuration + Banner::kDuration + Banner::kShowDuration / 2},
    };
    double elapsed = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        // Only the gap since the previous moment is advanced, because the clock keeps the time
        // already spent.
        clock.advance(moment.seconds - elapsed);
        elapsed = moment.seconds;
        ASSERT_TRUE(Banner::isShowing());
        ASSERT_TRUE(card->isHidden()) << "the picture of the card is what fades";
        const QImage shot = window->grab().toImage();
        const std::vector<QPoint> corners = {cardInWindow.topLeft(), cardInWindow.topRight(), cardInWindow.bottomLeft(),
                                             cardInWindow.bottomRight()};
        for (const QPoint& corner : corners)
            EXPECT_TRUE(isNearWhite(shot.pixel(corner))) << "corner at " << corner.x() << "," << corner.y() << " is "
                                                         << QColor(shot.pixel(corner)).name().toStdString();
        // The card itself is there, half drawn.
        EXPECT_FALSE(isNearWhite(shot.pixel(cardInWindow.center())));
    }
}

TEST_F(OverlayLook, AClosingReviewPromptFadesOverTheScreenNotBlack)
{
    ReviewPrompt::requestReview();
    QWidget* prompt = layerNamed(window, "reviewPrompt");
    ASSERT_NE(prompt, nullptr);
    // Pixel (5, 5) sits near the window's corner, where the screen is seen through the open
    // prompt's dim.
    const QColor open = window->grab().toImage().pixelColor(5, 5);
    prompt->findChild<QPushButton*>("reviewNotNow")->click();
    // 0.1 s into the closing fade; the prompt must still be up for the comparison to mean
    // anything.
    clock.advance(0.1);
    ASSERT_FALSE(prompt->isHidden());
    const QColor fading = window->grab().toImage().pixelColor(5, 5);
    // Half of a light dim over white: lighter than the open prompt's dim.
    EXPECT_GE(fading.lightness(), open.lightness())
        << fading.name().toStdString() << " vs " << open.name().toStdString();
    // Lightness runs from 0 to 255, so above 200 rules out a fade through black.
    EXPECT_GT(fading.lightness(), 200);
}

} // namespace
