/*
 * Checks the named colour assets. Every name the screens use must resolve to an opaque colour
 * other than kMissing, and must do so without writing to the console. Lookups are case-sensitive.
 * An unknown name yields kMissing and is reported once per distinct name. Text and background
 * pairs must keep a minimum contrast ratio, computed through luminance and contrast.
 */
#include <gtest/gtest.h>

#include "platform/base/Assets.h"
#include "support/ConsoleCapture.h"

#include <QColor>
#include <cmath>

namespace {

// Every colour asset the screens name.
const char* const kUsedColorNames[] = {
    "LightPurple", "DarkPurple", "GreyColor", "Color400", "Color900-0", "Color50", "Color100", "Color200",
};

// Relative luminance from 0 for black to 1 for white. Each 0..1 channel is linearised, then
// weighted so that green counts most and blue least.
double luminance(const QColor& color)
{
    // Values at or below 0.03928 are on the linear segment and are divided by 12.92; larger ones
    // go through the power curve.
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Ratio from 1 (equal luminance) to 21, with the lighter colour always on top. White against black
// gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour Assets::color gives for an unknown name, as UnknownNameIsLoudAndReportedOnce expects,
// so a used name must never resolve to it.
const QColor kMissing(255, 0, 255);

} // namespace

TEST(ColorAssets, EveryUsedNameResolvesToAnOpaqueColour)
{
    // Captured so the loop can end by requiring that resolving known names printed nothing.
    ConsoleCapture console;
    for (const char* name : kUsedColorNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Assets::hasColor(name));
        const QColor color = Assets::color(name);
        EXPECT_TRUE(color.isValid());
        EXPECT_EQ(color.alpha(), 255);
        EXPECT_NE(color.rgb(), kMissing.rgb());
    }
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST(ColorAssets, NamesAreCaseSensitiveLikeAnAssetCatalogue)
{
    EXPECT_FALSE(Assets::hasColor("lightpurple"));
    // A prefix of the asset "Color900-0" does not match either; only the exact spelling does.
    EXPECT_FALSE(Assets::hasColor("Color900"));
}

TEST(ColorAssets, UnknownNameIsLoudAndReportedOnce)
{
    ConsoleCapture console;
    EXPECT_EQ(Assets::color("NoSuchColour").rgb(), kMissing.rgb());
    // The repeated lookup still returns kMissing but adds no second line, so the expected list
    // holds one line per distinct name, in the order first asked.
    EXPECT_EQ(Assets::color("NoSuchColour").rgb(), kMissing.rgb());
    EXPECT_EQ(Assets::color("AnotherMissingColour").rgb(), kMissing.rgb());
    EXPECT_EQ(
        console.lines(),
        QStringList({"Color asset \"NoSuchColour\" not found", "Color asset \"AnotherMissingColour\" not found"}));
}

// The pairs the screens actually put together must stay readable.
TEST(ColorAssets, TextPairsOfThePaletteAreReadable)
{
    struct Pair {
        const char* what;
        QColor text;
        QColor background;
        double minimum;
    };
    // Minimums follow the role of the text: 7.0 for body and title text, 4.5 for titles on or in
    // LightPurple, 3.0 for unselected titles and 2.0 for placeholders.
    const Pair pairs[] = {
        {"row titles on white", Assets::color("DarkPurple"), Qt::white, 7.0},
        {"typed text on white", Assets::color("Color900-0"), Qt::white, 7.0},
        {"white chip title on LightPurple", Qt::white, Assets::color("LightPurple"), 4.5},
        {"selected title on white", Assets::color("LightPurple"), Qt::white, 4.5},
        {"unselected title on white", Assets::color("GreyColor"), Qt::white, 3.0},
        {"placeholder on white", Assets::color("Color400"), Qt::white, 2.0},
        {"DarkPurple on the lightest surface", Assets::color("DarkPurple"), Assets::color("Color50"), 7.0},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_GE(contrast(pair.text, pair.background), pair.minimum);
    }
}
