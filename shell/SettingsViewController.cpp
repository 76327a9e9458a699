/*
 * Shows the settings tab: a title label over a table that lists the rows from allSettings. The
 * controller is the table's data source and delegate. viewDidLoad builds both widgets and then
 * wires the table. viewWillAppear reloads the rows, and a tap is routed through didSelect to that
 * row's action. Layout keeps the list at most 640 wide, centred under the title.
 */
#include "shell/SettingsViewController.h"

#include <QLabel>

#include "ai_drawing/AIDrawHistoryViewController.h"
#include "components/base/ViewExtensions.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "shell/AppWebPages.h"
#include "shell/SettingsTableViewCell.h"

namespace {
constexpr int kTitleSideMargin = 20;
constexpr int kTitleTopGap = 10;
constexpr int kTitleHeight = 34;
constexpr int kTitleBottomGap = 8;
constexpr double kTitleFontSize = 26;
constexpr int kMaxListWidth = 640;
} // namespace

SettingsViewController::SettingsViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("SettingsViewController"));
}

SettingsViewController::~SettingsViewController()
{
    // The pointer is checked first because the table may already be gone. Clearing both links
    // stops a surviving table from calling back into this controller after it is destroyed.
    if (m_settingsTableView) {
        m_settingsTableView->setDataSource(nullptr);
        m_settingsTableView->setDelegate(nullptr);
    }
}

void SettingsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

void SettingsViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    auto* title = new QLabel(QStringLiteral("Settings"), this);
    title->setObjectName(QStringLiteral("settingsTitleLabel"));
    title->setFont(Assets::font(QStringLiteral("Inter-Bold"), kTitleFontSize));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("DarkPurple")));
    title->setPalette(palette);
    m_titleLabel = title;

    auto* table = new TableView(this);
    table->setObjectName(QStringLiteral("settingsTableView"));
    table->setBackgroundColor(QColor());
    m_settingsTableView = table;
    applySharedLook(this);
    // Layout runs once as soon as the widgets exist, so they have a geometry before the first
    // layout pass.
    viewDidLayoutSubviews();
}

// The title at the top left like the other tabs; on a wide screen the list
// keeps a comfortable width in the middle.
void SettingsViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    if (!m_titleLabel || !m_settingsTableView)
        return;
    // A 1000-wide view gives a 640 list starting at 180; a 390-wide view gives a 390 list starting
    // at 0.
    const int listWidth = std::min(width(), kMaxListWidth);
    const int left = (width() - listWidth) / 2;
    const int top = safeAreaInsets().top() + kTitleTopGap;
    m_titleLabel->setGeometry(left + kTitleSideMargin, top, listWidth - 2 * kTitleSideMargin, kTitleHeight);
    const int tableTop = top + kTitleHeight + kTitleBottomGap;
    // Clamping to 0 keeps the table height valid when the view is shorter than the title area.
    m_settingsTableView->setGeometry(left, tableTop, listWidth, std::max(0, height() - tableTop));
}

void SettingsViewController::setupView()
{
    m_settingsTableView->setDataSource(this);
    m_settingsTableView->setDelegate(this);
    // The header and footer are blank spacers that add room above the first row and below the
    // last.
    auto* header = new QWidget;
    header->setFixedHeight(kTableHeaderHeight);
    m_settingsTableView->setTableHeaderView(header);
    auto* footer = new QWidget;
    footer->setFixedHeight(kTableFooterHeight);
    m_settingsTableView->setTableFooterView(footer);
}

void SettingsViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The rows are read again on each appearance, then the table reloads.
    m_settingsArray = allSettings();
    m_settingsTableView->reloadData();
}

int SettingsViewController::numberOfRowsInSection(TableView*, int)
{
    return int(m_settingsArray.size());
}

TableViewCell* SettingsViewController::cellForRowAt(TableView* tableView, const IndexPath& indexPath)
{
    auto* cell = dequeueCell<SettingsTableViewCell>(tableView);
    // A failed dequeue is passed on as null.
    if (!cell)
        return nullptr;
    // A row out of range leaves the cell unconfigured, but the cell is still returned.
    if (indexPath.row() >= 0 && indexPath.row() < m_settingsArray.size())
        cell->configure(m_settingsArray.at(indexPath.row()));
    return cell;
}

std::optional<double> SettingsViewController::heightForRowAt(TableView*, const IndexPath&)
{
    // Every row has the same fixed height, whatever its contents.
    return SettingsTableViewCell::kRowHeight;
}

void SettingsViewController::didSelectRowAt(TableView*, const IndexPath& indexPath)
{
    // A tap on a row outside the list is ignored.
    if (indexPath.row() >= 0 && indexPath.row() < m_settingsArray.size())
        didSelect(m_settingsArray.at(indexPath.row()));
}

void SettingsViewController::didSelect(SettingsEnum row)
{
    // Every row has its own case: two open other screens, one shares the app, and the last three
    // open web pages.
    switch (row) {
    case SettingsEnum::AIHistory:
        pushAIDrawHistory(this, QStringLiteral("AIDraw"));
        break;
    case SettingsEnum::RateUs:
        commonNavigator().showRateUs({}, this);
        break;
    case SettingsEnum::Share:
        Util::shareApp(this);
        break;
    case SettingsEnum::Support:
        commonNavigator().openWebPage(contactURL(), this);
        break;
    case SettingsEnum::PrivacyPolicy:
        commonNavigator().openWebPage(privacyPolicyURL(), this);
        break;
    case SettingsEnum::TermsAndCondition:
        commonNavigator().openWebPage(termsConditionsURL(), this);
        break;
    }
}
