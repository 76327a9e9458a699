#include <gtest/gtest.h>

#include "platform/base/Assets.h"

#include <QFontDatabase>
#include <cstdlib>

namespace {

// Families of text-art faces that no system font shares, so their presence
// in the font database can only come from the app's own files.
const char* const kTextArtOnly[][2] = {
    {"Luxo", "Radis Sans"},
    {"Isildur High", "Klaudia"},
    {"Kolibri", "Kristi"},
};

bool databaseHas(const char* family)
{
    return QFontDatabase::families().contains(QLatin1String(family));
}

// Start-up registers the interface faces only; each text-art face joins the
// font database when it is first asked for, and only that one. Checked in a
// fresh process: the font database is process-wide and other tests fill it.
void checkTextArtFacesWaitForTheirFirstUse()
{
    Assets::registerFonts();
    for (const auto& face : kTextArtOnly) {
        if (databaseHas(face[1]))
            std::exit(10);
    }
    if (!Assets::hasFont(QStringLiteral("Inter-Bold")))
        std::exit(11);

    const QFont luxo = Assets::font(QStringLiteral("Luxo"), 20);
    if (!databaseHas("Radis Sans") || luxo.family() != QLatin1String("Radis Sans"))
        std::exit(12);
    if (databaseHas("Klaudia") || databaseHas("Kristi"))
        std::exit(13);

    if (!Assets::hasFont(QStringLiteral("Isildur High")) || !databaseHas("Klaudia"))
        std::exit(14);
    std::exit(0);
}

} // namespace

TEST(FontRegistration, TextArtFacesWaitForTheirFirstUse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkTextArtFacesWaitForTheirFirstUse(), ::testing::ExitedWithCode(0), "");
}
