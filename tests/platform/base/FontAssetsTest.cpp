/*
 * Checks the font names the screens use against the bundled font files. The parameterised
 * FontAssets suite registers the fonts once. For each FontCase it compares what Assets::font
 * resolves to, both as QFontInfo and as the raw font actually drawn, with the family and style
 * read directly from the file Assets::fontFile names. It also checks glyph coverage. The
 * FontAssetsSet tests cover the set as a whole: 34 distinct text-art faces and files, strictly
 * ascending interface weights, case-insensitive names, a system-font fallback for unknown names,
 * and how the size argument becomes a pixel size.
 */
#include <gtest/gtest.h>

#include "platform/base/Assets.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

namespace {

// textArt marks faces that must live under ":/fonts/textart/" and that count toward the 34
// distinct text-art faces.
struct FontCase {
    const char* name;
    bool textArt;
};

// The interface faces, then the 34 text-art fonts in their fixed order.
const FontCase kFontCases[] = {
    {"Inter-Regular", false},
    {"Inter-Medium", false},
    {"Inter-Semibold", false},
    {"Inter-Bold", false},
    {"Kalam-Bold", false},
    {"Directors ScriptBig Caps", true},
    {"Disco Deck Shadow Italic", true},
    {"Disco Duck Italic", true},
    {"Drosselmeyer", true},
    {"Easily amused", true},
    {"Falkland", true},
    {"Feldercarb Condensed", true},
    {"Frank the Architect", true},
    {"Free Agent Bold CondItal", true},
    {"genotype RH BRK", true},
    {"Gill Sans MT", true},
    {"Good Karma demo", true},
    {"Goodfish", true},
    {"Got No Heart", true},
    {"Green Fuz", true},
    {"H652-Script", true},
    {"Harlequin", true},
    {"Helvetica LT 83 Heavy Extended Oblique", true},
    {"Herencia", true},
    {"HobokenSerial", true},
    {"Homemade Robot Shadow", true},
    {"IronMan", true},
    {"Isildur High", true},
    {"Jetta Italic", true},
    {"Karthago", true},
    {"Katmandu", true},
    {"King Richard Ink", true},
    {"Knockout MF Initials", true},
    {"Kolibri", true},
    {"Konfuciuz Thin", true},
    {"Kwokwi", true},
    {"LiteraAntique-Regular", true},
    {"Lockergnome", true},
    {"Luxo", true},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

// What the bundled file itself says it is, read straight from its bytes so
// the check does not go through the name table under test.
struct FileFace {
    QString family;
    QString style;
};

// Returns an empty FileFace when the file can't be opened, which the caller rejects through its
// empty family.
FileFace faceOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // QRawFont parses the file's bytes itself, so family and style come from the file rather than
    // from a lookup by name.
    const QRawFont raw(file.readAll(), 30);
    return {raw.familyName(), raw.styleName()};
}

// Qt tells apart two copies of a family from different foundries by a
// " [foundry]" suffix (the system may carry the same open font).
std::string familyOf(const QFontInfo& info)
{
    // Only a bracketed suffix at the very end is removed, so "Luxo [abc]" compares as "Luxo".
    return info.family().remove(QRegularExpression(QStringLiteral(" \\[[^\\]]*\\]$"))).toStdString();
}

class FontAssets : public ::testing::TestWithParam<FontCase> {
protected:
    // Runs once before the first parameterised case, so every case sees the fonts already
    // registered.
    static void SetUpTestSuite() { Assets::registerFonts(); }
};

} // namespace

TEST_P(FontAssets, NameResolvesToItsBundledFace)
{
    const FontCase& c = GetParam();
    ASSERT_TRUE(Assets::hasFont(c.name));

    const QString file = Assets::fontFile(c.name);
    // Every known name must map into the bundled resources; text-art names must map further into
    // their own folder.
    ASSERT_TRUE(file.startsWith(":/fonts/")) << file.toStdString();
    if (c.textArt) {
        EXPECT_TRUE(file.startsWith(":/fonts/textart/")) << file.toStdString();
    }
    const FileFace expected = faceOfFile(file);
    ASSERT_FALSE(expected.family.isEmpty()) << "unreadable font file " << file.toStdString();

    const QFont font = Assets::font(c.name, 30);
    // QFontInfo reports the face the font matcher actually chose, so a fallback to another family
    // or style shows up in the comparisons below.
    const QFontInfo info(font);
    EXPECT_EQ(familyOf(info), expected.family.toStdString());
    EXPECT_EQ(info.styleName().toStdString(), expected.style.toStdString());
    // Checks that the size argument is applied as a pixel size, not a point size.
    EXPECT_EQ(info.pixelSize(), 30);

    // The glyphs drawn are the file's own, not a look-alike the system found.
    const QRawFont drawn = QRawFont::fromFont(font);
    EXPECT_EQ(drawn.familyName().toStdString(), expected.family.toStdString());
    EXPECT_EQ(drawn.styleName().toStdString(), expected.style.toStdString());
}

// What people type into a text-art line besides letters: a face without these
// leaves Qt to draw them in some other face, visibly out of style.
TEST_P(FontAssets, CoversLettersDigitsAndCommonPunctuation)
{
    const FontCase& c = GetParam();
    const QRawFont drawn = QRawFont::fromFont(Assets::font(c.name, 30));
    ASSERT_TRUE(drawn.isValid());
    // The space is included, so a face lacking a space glyph also fails.
    const QString needed = QStringLiteral("ABCXYZabcxyz0123456789 '\".,!?-:;&()[]/");
    QString missing;
    // Every missing character is collected instead of stopping at the first, so one failure lists
    // them all.
    for (const QChar ch : needed) {
        if (!drawn.supportsCharacter(ch))
            missing += ch;
    }
    EXPECT_TRUE(missing.isEmpty()) << "missing in " << c.name << ": " << missing.toStdString();
}

INSTANTIATE_TEST_SUITE_P(AllNamedFonts, FontAssets, ::testing::ValuesIn(kFontCases),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
                             return name.toStdString();
                         });

TEST(FontAssetsSet, TextArtFontsAreThirtyFourDistinctFaces)
{
    QSet<QString> faces;
    QSet<QString> files;
    int count = 0;
    for (const FontCase& c : kFontCases) {
        if (!c.textArt)
            continue;
        // count pins how many text-art entries the table holds. The two sets catch names that
        // share a face or a file, since a duplicate shrinks a set below 34.
        ++count;
        const QFontInfo info(Assets::font(c.name, 30));
        // Keying on family plus style keeps two styles of one family apart while still collapsing
        // two names that give the same face.
        faces.insert(QString::fromStdString(familyOf(info)) + "/" + info.styleName());
        files.insert(Assets::fontFile(c.name));
    }
    EXPECT_EQ(count, 34);
    EXPECT_EQ(faces.size(), 34);
    EXPECT_EQ(files.size(), 34);
}

TEST(FontAssetsSet, InterfaceWeightsAscend)
{
    // Weights come from the matched faces, so a name resolving to the wrong weight's file breaks
    // the strict order.
    const int regular = QFontInfo(Assets::font("Inter-Regular", 14)).weight();
    const int medium = QFontInfo(Assets::font("Inter-Medium", 14)).weight();
    const int semibold = QFontInfo(Assets::font("Inter-Semibold", 14)).weight();
    const int bold = QFontInfo(Assets::font("Inter-Bold", 14)).weight();
    EXPECT_LT(regular, medium);
    EXPECT_LT(medium, semibold);
    EXPECT_LT(semibold, bold);
}

TEST(FontAssetsSet, NamesMatchWithoutRegardToCase)
{
    EXPECT_TRUE(Assets::hasFont("inter-semibold"));
    // An upper-cased name reaches the same file and the same matched family.
    EXPECT_EQ(Assets::fontFile("LUXO"), Assets::fontFile("Luxo"));
    EXPECT_EQ(familyOf(QFontInfo(Assets::font("LUXO", 30))), familyOf(QFontInfo(Assets::font("Luxo", 30))));
}

TEST(FontAssetsSet, UnknownNameGivesTheSystemFontAtThatSize)
{
    EXPECT_FALSE(Assets::hasFont("Comic Papyrus"));
    EXPECT_TRUE(Assets::fontFile("Comic Papyrus").isEmpty());

    // The fallback keeps the requested size even though the family is the system's.
    const QFont font = Assets::font("Comic Papyrus", 30);
    EXPECT_EQ(font.family().toStdString(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString());
    EXPECT_EQ(font.pixelSize(), 30);
}

TEST(FontAssetsSet, PointsAreDeviceIndependentPixels)
{
    EXPECT_EQ(Assets::font("Inter-Regular", 14).pixelSize(), 14);
    // Fractional sizes are rounded to whole pixels, so 16.6 gives 17. Zero is raised to the
    // smallest size, 1.
    EXPECT_EQ(Assets::font("Inter-Regular", 16.6).pixelSize(), 17);
    EXPECT_EQ(Assets::font("Inter-Regular", 0).pixelSize(), 1);
}
