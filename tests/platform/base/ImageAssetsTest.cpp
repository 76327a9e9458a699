/*
 * Checks the named picture assets. Each name in kUsedImageNames must render through Assets::image
 * into a 24-point box at a device pixel ratio of 2, drawing some but not all pixels as counted by
 * opaquePixels. The ImageAssetsSet tests check that the bundled set holds only listed names, that
 * a tint recolours every opaque pixel, and that untinted line icons draw in black. They also cover
 * centring a square picture in a wide box, rendering at the picture's own size when no size is
 * given, one console report per unknown name, and rejecting names that carry folders or are empty.
 */
#include <gtest/gtest.h>

#include "platform/base/Assets.h"
#include "support/ConsoleCapture.h"

#include <QImage>
#include <QRegularExpression>

namespace {

// Every picture the screens ask for by name.
const char* const kUsedImageNames[] = {
    // named by the screens' own definitions
    "IntroductionRightArrowWhite",
    "radionGoldSelected",
    "radionGoldUnselected",
    "SettingsHistory",
    "SettingsRating",
    "SettingsShare",
    "SettingsSupport",
    "SettingsPrivacyPolicy",
    "SettingsTermsCondition",
    // title bar, tabs and tools
    "BackArrow",
    "Close",
    "ArrowRight",
    "Previous",
    "Next",
    "Checkmark",
    "TabDrawing",
    "TabAIDraw",
    "TabSettings",
    "Camera",
    "DrawingLight",
    "FlashOn",
    "FlashOff",
    "Opacity",
    "Zoom",
    "Move",
    "Rotate",
    "Scale",
    "Layers",
    "Shutter",
    "RecordStart",
    "RecordStop",
    "Gallery",
    "Retake",
    "Play",
    "Pause",
    "Share",
    "Download",
    "PlayCircle",
    "History",
    "Delete",
    "Regenerate",
    "EditPrompt",
    "Text",
    "EyeOpened",
    "EyeClosed",
    "CheckCircle",
    "InfoCircle",
    "ErrorCircle",
    "Star",
    // illustrations
    "IntroductionOne",
    "IntroductionTwo",
    "IntroductionThree",
    "RateUs",
    "RateUsNew",
    "PlaceholderImage",
};

// Counts every pixel with any coverage (alpha above 0), so anti-aliased edges count as drawn.
int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// Unites a 1x1 rectangle per covered pixel, giving the smallest rectangle around the drawing; it
// stays a null QRect when nothing is drawn.
QRect opaqueBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

class ImageAssets : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(ImageAssets, NameRendersAtDeviceScale)
{
    const QString name = GetParam();
    ASSERT_TRUE(Assets::hasImage(name));
    // The picture's own size in points, which the empty-size test relies on.
    EXPECT_FALSE(Assets::imageSize(name).isEmpty());

    const QPixmap pixmap = Assets::image(name, QSizeF(24, 24));
    ASSERT_FALSE(pixmap.isNull());
    // At ratio 2, the 24x24 point box becomes 48x48 device pixels.
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(48, 48));

    // Something is drawn, and not a solid block: a broken SVG renders nothing,
    // a wrong viewBox tends to fill or miss the square.
    const int drawn = opaquePixels(pixmap.toImage());
    // More than 48*48/50 = 46 of the 2304 pixels must be drawn (about 2%), and fewer than all of
    // them.
    EXPECT_GT(drawn, 48 * 48 / 50);
    EXPECT_LT(drawn, 48 * 48);
}

INSTANTIATE_TEST_SUITE_P(
    AllNamedImages, ImageAssets, ::testing::ValuesIn(kUsedImageNames),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // Characters other than letters and digits become underscores to form a valid gtest name.
        return QString::fromLatin1(info.param).replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
    });

TEST(ImageAssetsSet, EveryBundledPictureIsOneTheScreensUse)
{
    QStringList used;
    for (const char* name : kUsedImageNames)
        used << name;
    // The reverse direction of the parameterised test: every bundled picture must be in the list,
    // so a file no screen names fails here.
    for (const QString& name : Assets::imageNames())
        EXPECT_TRUE(used.contains(name)) << "unlisted picture " << name.toStdString();
}

TEST(ImageAssetsSet, TintRecoloursEveryDrawnPixel)
{
    const QColor tint(0x7B, 0x4F, 0xEA);
    const QImage image =
        Assets::image("TabSettings", QSizeF(24, 24), tint).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_GT(opaquePixels(image), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only fully opaque pixels are compared; partly covered edge pixels may blend with
            // transparency.
            if (qAlpha(pixel) == 255) {
                ASSERT_EQ(qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)), tint.rgb()) << "at " << x << "," << y;
            }
        }
    }
}

TEST(ImageAssetsSet, UntintedLineIconsAreBlack)
{
    const QImage image = Assets::image("Close", QSizeF(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    // (24, 24) is the centre of the 48x48 pixel image, which the cross of a close icon is expected
    // to cover.
    const QRgb centre = image.pixel(24, 24);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_EQ(qRgb(qRed(centre), qGreen(centre), qBlue(centre)), qRgb(0, 0, 0));
}

TEST(ImageAssetsSet, WideBoxKeepsTheAspectAndCentres)
{
    // A square icon in a 48x24 point box is drawn 24 points wide in the middle.
    const QImage image = Assets::image("Close", QSizeF(48, 24)).toImage();
    // 48x24 points at ratio 2 gives 96x48 pixels.
    ASSERT_EQ(image.size(), QSize(96, 48));
    const QRect bounds = opaqueBounds(image);
    // The square icon is 48 pixels wide and centred, so it spans from (96 - 48) / 2 = 24 to 72,
    // with its centre near 48.
    EXPECT_GE(bounds.left(), 24);
    EXPECT_LE(bounds.right(), 72);
    EXPECT_NEAR(bounds.center().x(), 48, 2);
}

TEST(ImageAssetsSet, EmptySizeUsesThePicturesOwnSize)
{
    const QSizeF own = Assets::imageSize("IntroductionOne");
    // Omitting the size asks for the picture's own size, so the device-independent size must equal
    // imageSize.
    const QPixmap pixmap = Assets::image("IntroductionOne");
    EXPECT_EQ(pixmap.deviceIndependentSize(), own);
}

TEST(ImageAssetsSet, UnknownNameIsNullAndReportedOnce)
{
    ConsoleCapture console;
    EXPECT_FALSE(Assets::hasImage("NoSuchIcon"));
    EXPECT_TRUE(Assets::image("NoSuchIcon", QSizeF(24, 24)).isNull());
    // A different size for the same name adds no line: the report is once per name, whatever size
    // or call is used.
    EXPECT_TRUE(Assets::image("NoSuchIcon", QSizeF(32, 32)).isNull());
    EXPECT_TRUE(Assets::icon("NoSuchIcon").isNull());
    EXPECT_TRUE(Assets::imageSize("NoSuchIcon").isEmpty());
    EXPECT_EQ(console.lines(), QStringList({"Image asset \"NoSuchIcon\" not found"}));
}

TEST(ImageAssetsSet, NamesCannotReachOutsideThePictureFolders)
{
    // Relative paths, folder prefixes and the empty name must all fail, so only plain names inside
    // the picture folders resolve.
    EXPECT_FALSE(Assets::hasImage("../fonts/Inter-Regular"));
    EXPECT_FALSE(Assets::hasImage("icons/Close"));
    EXPECT_FALSE(Assets::hasImage(""));
}
