// Text art: the 34 fonts, the sample-text rules, the font grid and the
// start-drawing step of the text page.
#include "DrawingTabTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "support/CaseName.h"
#include "tracing/drawing_tab/DrawingViewController.h"
#include "tracing/drawing_tab/TextEditViewController.h"
#include "tracing/drawing_tab/TextTypeCollectionViewCell.h"
#include "tracing/drawing_tab/TextTypeEnum.h"
#include "tracing/drawing_tab/TextViewController.h"

namespace {

// ---- the 34 fonts ----------------------------------------------------------

struct FontCase {
    // index is the case's position in TextType::allCases(); name is the exact string fontName must
    // return and the key under which Assets looks up the bundled face.
    int index;
    TextTypeEnum type;
    const char* name;
};

// gtest calls this to print a parameter in failure messages, so a failing case shows its font name
// rather than the struct's raw bytes.
inline void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontTableTest : public ::testing::TestWithParam<FontCase> {};

// Each case ties four things together: its position in allCases, its fontName string, a bundled
// asset under that name, and TextType::font being that asset at 30 pixels.
TEST_P(FontTableTest, EachCaseHasItsNameAndResolvesToItsBundledFace)
{
    const FontCase& c = GetParam();
    EXPECT_EQ(TextType::allCases().at(c.index), c.type);
    EXPECT_EQ(TextType::fontName(c.type), QString::fromUtf8(c.name));
    ASSERT_TRUE(Assets::hasFont(c.name)) << "bundled";
    const QFont font = TextType::font(c.type);
    EXPECT_EQ(font.pixelSize(), 30);
    EXPECT_EQ(font, Assets::font(c.name, 30));
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // QFontInfo reports the face Qt actually matched, while font.family() is the requested family;
    // comparing both with the general system font catches a name that silently resolves to the
    // system face.
    EXPECT_NE(QFontInfo(font).family(), QFontInfo(system).family()) << "not the fallback";
    EXPECT_NE(font.family(), system.family());
}

// The name generator gives each case "Case<index>", because gtest test names may only hold
// letters, digits and underscores and many font names have spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(
    AllCases, FontTableTest,
    ::testing::Values(
        FontCase{0, TextTypeEnum::DirectorsScriptBigCaps, "Directors ScriptBig Caps"},
        FontCase{1, TextTypeEnum::DiscoDeckShadowItalic, "Disco Deck Shadow Italic"},
        FontCase{2, TextTypeEnum::DiscoDuckItalic, "Disco Duck Italic"},
        FontCase{3, TextTypeEnum::Drosselmeyer, "Drosselmeyer"},
        FontCase{4, TextTypeEnum::Easilyamused, "Easily amused"}, FontCase{5, TextTypeEnum::Falkland, "Falkland"},
        FontCase{6, TextTypeEnum::FeldercarbCondensed, "Feldercarb Condensed"},
        FontCase{7, TextTypeEnum::FranktheArchitect, "Frank the Architect"},
        FontCase{8, TextTypeEnum::FreeAgentBoldCondItal, "Free Agent Bold CondItal"},
        FontCase{9, TextTypeEnum::genotypeRHBRK, "genotype RH BRK"}, FontCase{10, TextTypeEnum::GILB, "Gill Sans MT"},
        FontCase{11, TextTypeEnum::GoodKarmademo, "Good Karma demo"}, FontCase{12, TextTypeEnum::goodfisb, "Goodfish"},
        FontCase{13, TextTypeEnum::gotnohea, "Got No Heart"}, FontCase{14, TextTypeEnum::GreenFuz, "Green Fuz"},
        FontCase{15, TextTypeEnum::H652Script, "H652-Script"}, FontCase{16, TextTypeEnum::Harlequin, "Harlequin"},
        FontCase{17, TextTypeEnum::HelveticaLT83HeavyExtendedOblique, "Helvetica LT 83 Heavy Extended Oblique"},
        FontCase{18, TextTypeEnum::Herencia, "Herencia"},
        FontCase{19, TextTypeEnum::HobokenSerialXbold, "HobokenSerial"},
        FontCase{20, TextTypeEnum::HomemadeRobotShadow, "Homemade Robot Shadow"},
        FontCase{21, TextTypeEnum::IronMan, "IronMan"}, FontCase{22, TextTypeEnum::IsildurHigh, "Isildur High"},
        FontCase{23, TextTypeEnum::JettaItalic, "Jetta Italic"}, FontCase{24, TextTypeEnum::Karthago, "Karthago"},
        FontCase{25, TextTypeEnum::Katmandu, "Katmandu"},
        FontCase{26, TextTypeEnum::KingRichardInk, "King Richard Ink"},
        FontCase{27, TextTypeEnum::KnockoutMFInitials, "Knockout MF Initials"},
        FontCase{28, TextTypeEnum::Kolibri, "Kolibri"}, FontCase{29, TextTypeEnum::KONFUCT, "Konfuciuz Thin"},
        FontCase{30, TextTypeEnum::Kwokwi, "Kwokwi"},
        FontCase{31, TextTypeEnum::LiteraAntiqueRegular, "LiteraAntique-Regular"},
        FontCase{32, TextTypeEnum::LOCKERGN, "Lockergnome"}, FontCase{33, TextTypeEnum::LUXO, "Luxo"}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return "Case" + std::to_string(info.param.index); });

// Faces are keyed on family plus style name, so two cases sharing a family but differing in style
// still count apart; 34 keys for 34 cases means no two cases resolve to the same face.
TEST(FontTable, HasThirtyFourCasesWithDistinctFaces)
{
    ASSERT_EQ(TextType::allCases().size(), 34);
    QSet<QString> families;
    for (TextTypeEnum type : TextType::allCases())
        families.insert(TextType::font(type).family() + "/" + TextType::font(type).styleName());
    EXPECT_EQ(families.size(), 34);
}

// ---- sample-text rules -----------------------------------------------------

TEST(SampleTextRules, ClearOnlyTheSampleAndRestoreOnlyNothing)
{
    // text is what the view holds; whenBeginning and whenEnding are the expected results of
    // textWhenEditingBegins and textWhenEditingEnds for it.
    struct Row {
        QString text;
        QString whenBeginning;
        QString whenEnding;
    };
    // Only the exact sample "Write Here" is cleared on begin: with a trailing space it is kept.
    // Only the empty string is replaced by the sample on end: "   " stays as it is.
    const QList<Row> rows{
        {"Write Here", "", "Write Here"},
        {"", "", "Write Here"},
        {"   ", "   ", "   "},
        {"Write Here ", "Write Here ", "Write Here "},
        {"Hello", "Hello", "Hello"},
    };
    for (const Row& row : rows) {
        // Streaming the row's text labels which row failed, since all rows run inside one test.
        EXPECT_EQ(TextArtView::textWhenEditingBegins(row.text), row.whenBeginning) << row.text.toStdString();
        EXPECT_EQ(TextArtView::textWhenEditingEnds(row.text), row.whenEnding) << row.text.toStdString();
    }
}

// ---- the text page ---------------------------------------------------------

class TextPageTest : public DrawingTabTest {
protected:
    // Forcing the grid's layout right after the push makes the cells exist before a test inspects
    // them.
    TextViewController* pushTextPage()
    {
        auto* page = new TextViewController;
        push(page);
        page->textTypeCollectionView()->layoutIfNeeded();
        return page;
    }
    // Returns the items of visible cells whose shadow view has border width 2; every other visible
    // cell must have width 0, so a stray width fails instead of being skipped. Cells scrolled out
    // of view are not inspected.
    static QList<int> framedCells(TextViewController* page)
    {
        QList<int> framed;
        CollectionView* grid = page->textTypeCollectionView();
        // Laid out again because a selection may have moved or scrolled the grid since the page
        // was pushed.
        grid->layoutIfNeeded();
        for (const IndexPath& path : grid->indexPathsForVisibleItems()) {
            auto* cell = qobject_cast<TextTypeCollectionViewCell*>(grid->cellForItemAt(path));
            if (cell && borderWidth(cell->shadowView()) == 2)
                framed << path.item;
            else if (cell)
                EXPECT_EQ(borderWidth(cell->shadowView()), 0);
        }
        return framed;
    }
    // Null when the top controller is not a TextEditViewController, so tests can ASSERT_TRUE on
    // it.
    TextEditViewController* editorOnTop() const { return qobject_cast<TextEditViewController*>(top()); }
};

TEST_F(TextPageTest, FirstAppearanceShowsTheSampleInTheFirstFontCentred)
{
    TextViewController* page = pushTextPage();
    TextArtView* text = page->textTextView();
    EXPECT_EQ(text->text(), "Write Here");
    EXPECT_EQ(text->font(), TextType::font(TextTypeEnum::DirectorsScriptBigCaps));
    // The top inset must be half the spare height, clamped at 0, within a pixel: a view 300 high
    // with content 100 high gives 100. EXPECT_GT then proves the sample leaves spare room.
    EXPECT_NEAR(text->contentInsetTop(), std::max(0.0, (text->height() - text->contentHeight()) / 2.0), 1.0);
    EXPECT_GT(text->contentInsetTop(), 0);
    EXPECT_EQ(page->textTypeCollectionView()->numberOfItemsInSection(0), 34);
    EXPECT_EQ(framedCells(page), QList<int>{0});

    // Later appearances keep what the user typed.
    text->setText("Mine");
    // Pushing and popping another controller without animation, with time advanced for the
    // appearance steps, makes the page appear a second time.
    navigation->pushViewController(new ViewController, false);
    advance(0.1);
    navigation->popViewController(false);
    advance(0.1);
    EXPECT_EQ(text->text(), "Mine");
}

TEST_F(TextPageTest, SelectingAFontChangesTheTextAndFramesOnlyThatCell)
{
    TextViewController* page = pushTextPage();
    CollectionView* grid = page->textTypeCollectionView();
    // Selection takes effect in a delayed second step: straight after didSelectItemAt the case is
    // still the first font, and only after time advances do case, font and frame move to item 5.
    page->didSelectItemAt(grid, IndexPath::forItem(5));
    EXPECT_EQ(page->selectedTextTypeCase, TextTypeEnum::DirectorsScriptBigCaps) << "the second half is a later step";
    advance(0.5);
    EXPECT_EQ(page->selectedTextTypeCase, TextTypeEnum::Falkland);
    EXPECT_EQ(page->selectedTextType, TextType::font(TextTypeEnum::Falkland));
    EXPECT_EQ(page->textTextView()->font(), TextType::font(TextTypeEnum::Falkland));
    EXPECT_EQ(framedCells(page), QList<int>{5});

    // The last item is chosen so the grid has to scroll: after the delayed step its layout frame
    // must lie inside the grid's bounds.
    page->didSelectItemAt(grid, IndexPath::forItem(33));
    advance(0.5);
    EXPECT_EQ(page->selectedTextType, Assets::font("Luxo", 30));
    const auto luxo = grid->layoutAttributesForItemAt(IndexPath::forItem(33));
    ASSERT_TRUE(luxo);
    EXPECT_TRUE(grid->bounds().contains(luxo->frame)) << "scrolled into view";
    EXPECT_EQ(framedCells(page), QList<int>{33});
}

TEST_F(TextPageTest, FontCellsSplitTheScreenWidth)
{
    // The expected widths fit two columns on a phone (166.5 × 2 = 333 from 375) and three on a
    // tablet ((1024 − 52) / 3 = 324), each 40 high.
    EXPECT_EQ(TextViewController::fontCellSize(375, false), QSizeF(166.5, 40));
    EXPECT_EQ(TextViewController::fontCellSize(1024, true), QSizeF(324, 40));
    // In an 820-wide tablet window the delegate's size for item 0 follows the same split: (820 −
    // 52) / 3 = 256.
    makeWindow(DeviceProfile::tablet());
    TextViewController* page = pushTextPage();
    EXPECT_EQ(page->sizeForItemAt(page->textTypeCollectionView(), nullptr, IndexPath::forItem(0)),
              QSizeF((820 - 52) / 3.0, 40));
}

// edit runs on the text view before start-drawing is tapped; opens says whether the editor should
// appear, passed and remains are only read as the test uses them.
struct StartCase {
    const char* name;
    std::function<void(TextArtView*)> edit;
    bool opens;
    QString passed;  // what the editor gets when it opens
    QString remains; // what the text view shows afterwards
};

inline void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartDrawingTest : public TextPageTest, public ::testing::WithParamInterface<StartCase> {};

// Item 3, Drosselmeyer, is selected first and given 0.3 s to settle, so the editor is shown to
// receive the selected font and not the first one. Text that is only spaces or line breaks does
// not open the editor: a "Please enter text" banner appears, the page stays on top and editing
// resumes.
TEST_P(StartDrawingTest, HandsTheUntrimmedTextOnOrAsksForText)
{
    const StartCase& c = GetParam();
    TextViewController* page = pushTextPage();
    page->didSelectItemAt(page->textTypeCollectionView(), IndexPath::forItem(3));
    advance(0.3);
    c.edit(page->textTextView());
    page->startDrawingButton()->click();
    advance(0.5);
    EXPECT_EQ(page->textTextView()->text(), c.remains);
    if (c.opens) {
        TextEditViewController* editor = editorOnTop();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text, c.passed);
        // Qualified with TextEditViewControllerInputs so the inputs' font field is read and not
        // another member named font.
        EXPECT_EQ(editor->TextEditViewControllerInputs::font, TextType::font(TextTypeEnum::Drosselmeyer));
        EXPECT_TRUE(banners.isEmpty());
    } else {
        EXPECT_EQ(top(), page);
        EXPECT_EQ(bannerBodies(), QStringList{"Please enter text"});
        EXPECT_TRUE(page->textTextView()->isEditing()) << "the keyboard opens again";
    }
}

// "ClearedByEditing" focuses the view, which clears the sample, yet the editor still gets "Write
// Here". "BlankLinesKept" shows the text is passed untrimmed. "OnlySpaces" focuses first, and the
// spaces stay because only empty text is restored.
INSTANTIATE_TEST_SUITE_P(
    Texts, StartDrawingTest,
    ::testing::Values(StartCase{"Untouched", [](TextArtView*) {}, true, "Write Here", "Write Here"},
                      StartCase{"ClearedByEditing", [](TextArtView* v) { v->becomeFirstResponder(); }, true,
                                "Write Here", "Write Here"},
                      StartCase{"Typed",
                                [](TextArtView* v) {
                                    v->becomeFirstResponder();
                                    v->insertPlainText("Mia");
                                },
                                true, "Mia", "Mia"},
                      StartCase{"BlankLinesKept", [](TextArtView* v) { v->setText("\n\nLove\n\n"); }, true,
                                "\n\nLove\n\n", "\n\nLove\n\n"},
                      StartCase{"OnlySpaces",
                                [](TextArtView* v) {
                                    v->becomeFirstResponder();
                                    v->setText("   ");
                                },
                                false, "", "   "},
                      StartCase{"OnlyLineBreaks", [](TextArtView* v) { v->setText("\n\n"); }, false, "", "\n\n"}),
    CaseName());

TEST_F(TextPageTest, ADoubleTapOnStartDrawingOpensOneEditorAndWorksAgainAfterComingBack)
{
    // The page as the app shows it: the drawing tab's second page.
    auto* tab = new DrawingViewController;
    push(tab);
    tab->textButton()->click();
    advance(0.5);
    // The page is reached through the drawing tab's text button and read from its page container,
    // so the page under test is the one embedded in the tab.
    auto* page = qobject_cast<TextViewController*>(tab->pageContainer()->visiblePage());
    ASSERT_TRUE(page);

    page->startDrawingButton()->click();
    // The second click comes before any time passes, while the first push is still under way;
    // three controllers on the stack afterwards means only one editor was added above the tab.
    page->startDrawingButton()->click(); // while the editor slides in
    advance(0.5);
    ASSERT_TRUE(editorOnTop());
    EXPECT_EQ(stackCount(), 3) << "one editor";

    navigation->popViewController(false);
    advance(0.2);
    EXPECT_EQ(top(), tab);
    // The opening guard must be cleared on return, or it would keep blocking start-drawing after
    // the first editor closes.
    EXPECT_FALSE(page->isOpeningEditor());
    page->startDrawingButton()->click();
    advance(0.5);
    EXPECT_TRUE(editorOnTop()) << "start drawing works again once back";
    EXPECT_EQ(stackCount(), 3);
}

// Focusing clears the sample and resigning with the view still empty puts it back, following the
// rules tested above.
TEST_F(TextPageTest, TappingIntoTheTextClearsTheSample)
{
    TextViewController* page = pushTextPage();
    page->textTextView()->becomeFirstResponder();
    EXPECT_TRUE(page->textTextView()->text().isEmpty());
    page->textTextView()->resignFirstResponder();
    EXPECT_EQ(page->textTextView()->text(), "Write Here");
}

} // namespace
