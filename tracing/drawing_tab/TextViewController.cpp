/*
 * Builds and lays out the text-art page: a rounded card holding the TextArtView, a section title,
 * a grid of font cells and a start-drawing button, all children of one white panel.
 * layoutInterface computes every geometry from the widget's size whenever subviews lay out, and
 * shrinks the card on short windows so the grid keeps a row. The controller is the grid's data
 * source and delegate. Selecting a cell records the case and its font, restyles the text view, and
 * reloads the grid so the chosen cell is marked. The sample text and first font go in on the first
 * appearance only. The start button ends editing, checks for text, then asks the navigator to open
 * the editor, guarded against double taps.
 */
#include "tracing/drawing_tab/TextViewController.h"

#include <QLabel>
#include <algorithm>

#include "components/base/ViewExtensions.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"
#include "tracing/drawing_tab/TextTypeCollectionViewCell.h"

namespace {
constexpr int kPanelTop = 14;
constexpr int kSideMargin = 16;
constexpr int kTextCardTop = 20;
constexpr int kTextCardHeight = 150;
// A short window takes height from the card down to this, enough for a line
// of text in the largest font.
constexpr int kMinTextCardHeight = 72;
constexpr double kTextCardRadius = 18;
constexpr int kTextInset = 8;
constexpr int kSectionTitleGap = 18;
constexpr int kSectionTitleHeight = 24;
constexpr int kGridGap = 8;
constexpr int kButtonHeight = 54;
constexpr int kBottomMargin = 16;
// The tab frame's bar lays its rounded top edge over the last 25 points of
// the page; the button stays clear of it.
constexpr int kTabBarOverlap = 25;
constexpr double kSectionTitleFontSize = 17;
constexpr double kButtonFontSize = 17;
constexpr double kFontCellHeight = 40;
constexpr double kGridSpacing = 10;
constexpr double kGridTopInset = 4;
// One whole row of fonts, with the gap under it that says more follow.
constexpr int kMinGridHeight = int(kGridTopInset + kFontCellHeight + kGridSpacing);
// What the grid's insets and gaps take from the screen width.
constexpr double kPhoneGridMargins = 42;  // 16 + 16 + one gap
constexpr double kTabletGridMargins = 52; // 16 + 16 + two gaps
// The masked corners of the panel: top left and top right only.
constexpr unsigned kTopCornersMask = ViewStyle::MinXMinYCorner | ViewStyle::MaxXMinYCorner;
} // namespace

TextViewController::TextViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("TextViewController"));
    // The selection starts on the first case so that the font and the case agree before any tap.
    // didSelectItemAt always changes the two together.
    selectedTextType = TextType::font(textTypeArray.first());
    selectedTextTypeCase = textTypeArray.first();
}

TextViewController::~TextViewController() = default;

void TextViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    // Runs after buildInterface, so the panel exists. Only its top corners are rounded, and its
    // children are clipped to that shape.
    ViewStyle* panel = ViewStyle::of(m_shadowView);
    panel->setCornerRadius(kPanelCornerRadius);
    panel->setClipsToBounds(true);
    panel->setMaskedCorners(kTopCornersMask);
}

void TextViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_shadowView = new QWidget(this);
    m_shadowView->setObjectName(QStringLiteral("shadowView"));
    setViewBackgroundColor(m_shadowView, Qt::white);

    auto* textCard = new QWidget(m_shadowView);
    textCard->setObjectName(QStringLiteral("textCard"));
    setFixRadius(textCard, kTextCardRadius);
    setViewBackgroundColor(textCard, Assets::color(QStringLiteral("Color50")));
    setBorderColor(textCard, Assets::color(QStringLiteral("Color200")));
    setBorderWidth(textCard, 1);

    m_textTextView = new TextArtView(textCard);
    m_textTextView->setObjectName(QStringLiteral("textTextView"));
    QPalette palette = m_textTextView->palette();
    palette.setColor(QPalette::Text, Assets::color(QStringLiteral("Color900-0")));
    m_textTextView->setPalette(palette);

    auto* sectionTitle = new QLabel(QStringLiteral("Choose a Font"), m_shadowView);
    sectionTitle->setObjectName(QStringLiteral("fontSectionLabel"));
    sectionTitle->setFont(Assets::font(QStringLiteral("Inter-Bold"), kSectionTitleFontSize));
    setLabelColor(sectionTitle, Assets::color(QStringLiteral("DarkPurple")));

    auto* layout = new FlowLayout;
    layout->setMinimumLineSpacing(kGridSpacing);
    layout->setMinimumInteritemSpacing(kGridSpacing);
    layout->setSectionInset(QMarginsF(kSideMargin, kGridTopInset, kSideMargin, kGridSpacing));
    m_textTypeCollectionView = new CollectionView(layout, m_shadowView);
    m_textTypeCollectionView->setObjectName(QStringLiteral("textTypeCollectionView"));
    m_textTypeCollectionView->setShowsHorizontalScrollIndicator(false);
    m_textTypeCollectionView->setDataSource(this);
    m_textTypeCollectionView->setDelegate(this);

    m_startDrawingButton = new DrawingTabButton(DrawingTabButton::Look::Filled, m_shadowView);
    m_startDrawingButton->setObjectName(QStringLiteral("startDrawingButton"));
    m_startDrawingButton->setText(QStringLiteral("Start Drawing"));
    m_startDrawingButton->setIconName(QStringLiteral("ArrowRight"), true);
    m_startDrawingButton->setTitleFont(QStringLiteral("Inter-Semibold"), kButtonFontSize);
    // The button calls the virtual handler, so a subclass override of didTapOnButtonStartDrawing
    // is what runs.
    connect(m_startDrawingButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonStartDrawing(); });

    // Places the new views against the current size; later size changes arrive through
    // viewDidLayoutSubviews.
    layoutInterface();
}

void TextViewController::layoutInterface()
{
    // Layout can be requested before buildInterface has run; without the panel there is nothing to
    // place.
    if (!m_shadowView)
        return;
    const int w = width();
    // The panel starts kPanelTop below the top. A window shorter than that gives it zero height
    // rather than a negative one.
    m_shadowView->setGeometry(0, kPanelTop, w, std::max(0, height() - kPanelTop));
    const int panelHeight = m_shadowView->height();

    // E.g. a panel 600 high: 600 - 25 - 16 - 54 = 505 for the button's top.
    const int buttonTop = panelHeight - kTabBarOverlap - kBottomMargin - kButtonHeight;
    m_startDrawingButton->setGeometry(kSideMargin, buttonTop, w - 2 * kSideMargin, kButtonHeight);

    // On a short window the card is shorter, so the grid above the button
    // keeps at least one whole row of fonts.
    const int aboveCard = kTextCardTop;
    // 18 + 24 + 8 + 54 + 8 = 112, where kMinGridHeight is int(4 + 40 + 10) = 54.
    const int belowCard = kSectionTitleGap + kSectionTitleHeight + kGridGap + kMinGridHeight + kGridGap;
    // With the button at 505: 505 - 20 - 112 = 373, clamped down to 150. With the button at 200:
    // 68, raised to 72, so on very short windows the grid rather than the card gives way.
    const int cardHeight = std::clamp(buttonTop - aboveCard - belowCard, kMinTextCardHeight, kTextCardHeight);
    // The card is reached through the text view's parent, since only the text view is kept in a
    // member.
    auto* textCard = m_textTextView->parentWidget();
    textCard->setGeometry(kSideMargin, kTextCardTop, w - 2 * kSideMargin, cardHeight);
    m_textTextView->setGeometry(textCard->rect().adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset));

    const int titleTop = kTextCardTop + cardHeight + kSectionTitleGap;
    // The title has no member and is found by the object name set in buildInterface; if the two
    // names differ, the title is simply not placed.
    if (auto* title = m_shadowView->findChild<QLabel*>(QStringLiteral("fontSectionLabel")))
        title->setGeometry(kSideMargin + 2, titleTop, w - 2 * kSideMargin, kSectionTitleHeight);

    const int gridTop = titleTop + kSectionTitleHeight + kGridGap;
    // The grid spans the full width, taking its side margins from the layout's section inset. A
    // negative height clamps to 0.
    m_textTypeCollectionView->setGeometry(0, gridTop, w, std::max(0, buttonTop - kGridGap - gridTop));
}

void TextViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void TextViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Back from the editor: start drawing may open it again.
    m_openingEditor = false;
}

void TextViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Only the first appearance fills the view; later appearances, such as returning from the
    // editor, keep the text the user left.
    if (!firstTimeTextUpdate)
        return;
    firstTimeTextUpdate = false;
    m_textTextView->setText(kSampleText);
    m_textTextView->setTextFont(TextType::font(textTypeArray.first()));
    // Centring measures the document, so it must follow setTextFont, which changes the content
    // height.
    m_textTextView->centreTextVertically();
}

void TextViewController::didTapOnButtonStartDrawing()
{
    // A second tap while the editor slides in would open a second editor.
    if (m_openingEditor)
        return;
    // Ends editing: an emptied text view gets its sample text back.
    m_textTextView->resignFirstResponder();
    // Read after resigning, so an emptied view already holds the sample text again.
    const QString text = m_textTextView->text();
    // trimmed() catches whitespace-only text, which textWhenEditingEnds leaves in place. The
    // sample "Write Here" itself passes this check and goes to the editor.
    if (text.trimmed().isEmpty()) {
        Util::showInfo(kEmptyTextMessage);
        // Editing starts again so the user can type; any sample text is cleared by the begin rule.
        m_textTextView->becomeFirstResponder();
        return;
    }
    // Set before navigating, and cleared only in viewWillAppear.
    m_openingEditor = true;
    // The optional font is always set here, since the constructor fills it and selection only
    // replaces it.
    commonNavigator().openTextEdit(text, selectedTextType, this);
}

QSizeF TextViewController::fontCellSize(double screenWidth, bool tablet)
{
    // E.g. a 1024-wide tablet gives (1024 - 52) / 3 = 324; a 390-wide phone gives (390 - 42) / 2 =
    // 174.
    if (tablet)
        return QSizeF((screenWidth - kTabletGridMargins) / 3.0, kFontCellHeight);
    return QSizeF((screenWidth - kPhoneGridMargins) / 2.0, kFontCellHeight);
}

int TextViewController::numberOfItemsInSection(CollectionView*, int)
{
    return int(textTypeArray.size());
}

CollectionViewCell* TextViewController::cellForItemAt(CollectionView* collectionView, const IndexPath& indexPath)
{
    auto* cell = dequeueCell<TextTypeCollectionViewCell>(collectionView, indexPath);
    // A missing cell, or an index past the end of the case list, is returned as dequeued, without
    // configuring it.
    if (!cell || indexPath.item >= textTypeArray.size())
        return cell;
    const TextTypeEnum type = textTypeArray.at(indexPath.item);
    // The case itself marks the cell: two fonts that both fall back to the
    // system font would otherwise both look chosen.
    cell->configure(type, type == selectedTextTypeCase);
    return cell;
}

std::optional<QSizeF> TextViewController::sizeForItemAt(CollectionView*, FlowLayout*, const IndexPath&)
{
    // The size follows the device's screen width, not this view's width.
    const DeviceProfile& device = Device::current();
    return fontCellSize(device.screenSize.width(), device.isTablet());
}

void TextViewController::didSelectItemAt(CollectionView* collectionView, const IndexPath& indexPath)
{
    if (indexPath.item >= textTypeArray.size())
        return;
    // Scrolls at once for feedback; the deferred block below scrolls again after its reload.
    collectionView->scrollToItem(indexPath, ScrollPosition::Center, true);
    const TextTypeEnum type = textTypeArray.at(indexPath.item);
    // type and indexPath are captured by value, so the deferred block does not depend on what the
    // grid holds when it runs.
    MainQueue::async(this, [this, type, indexPath] {
        selectedTextTypeCase = type;
        selectedTextType = TextType::font(type);
        m_textTextView->setTextFont(*selectedTextType);
        m_textTextView->centreTextVertically();
        // Reloading re-runs cellForItemAt, which moves the chosen mark to the new case.
        m_textTypeCollectionView->reloadData();
        m_textTypeCollectionView->scrollToItem(indexPath, ScrollPosition::Center, true);
    });
}
