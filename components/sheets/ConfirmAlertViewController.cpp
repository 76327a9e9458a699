/*
 * Builds and drives a bottom confirmation sheet. viewDidLoad creates the widgets in code, then
 * setupView fills them from confirmAlertModel and parks the sheet below the screen, and
 * viewDidAppear slides it up. The sheet's place is one number, m_sheetOffset, which layoutSheet
 * adds to its resting top. Every motion runs through animateSheet, which hides the live sheet and
 * moves a painted copy of it instead. Each way out (background, Escape, either button) goes
 * through slideOutAndClose, whose m_closing flag lets only the first one through.
 */
#include "components/sheets/ConfirmAlertViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/ui/Animation.h"

namespace {

const QColor kDimColor(0, 0, 0, 102); // 40 % black over the calling screen
constexpr int kSheetPadding = 24;
constexpr int kSheetSpacing = 12;
constexpr int kButtonsTopGap = 12;
constexpr int kButtonHeight = 50;
constexpr int kMaxContentWidth = 520;
constexpr double kTitleFontSize = 20;
constexpr double kDescriptionFontSize = 16;
constexpr double kButtonFontSize = 16;

// Gives a filled pill-shaped button: the corner radius is half the button height (50 / 2 = 25 px),
// and a pressed button shows the fill darkened by factor 115. The arg calls fill %1 and %2 first,
// then %3, then %4.
QString filledButtonStyle(const QColor& fill, const QColor& text)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; }"
                          "QPushButton:pressed { background: %4; }")
        .arg(fill.name(), text.name())
        .arg(kButtonHeight / 2)
        .arg(fill.darker(115).name());
}

} // namespace

// The controller's own background is painted with the dim colour, so the calling screen shows
// through, darkened, around the sheet.
ConfirmAlertViewController::ConfirmAlertViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("ConfirmAlertViewController"));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    setBackgroundColor(kDimColor);
}

ConfirmAlertViewController::~ConfirmAlertViewController() = default;

void ConfirmAlertViewController::viewDidLoad()
{
    // buildInterface must come before setupView, which reads and fills the widgets it creates.
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

// What the interface file holds: a full-screen background button and the
// sheet with its labels and buttons.
void ConfirmAlertViewController::buildInterface()
{
    // Created before the sheet, so the sheet lies on top of it and, while the sheet is shown, only
    // taps outside the sheet reach this button.
    auto* background = new QPushButton(this);
    background->setObjectName(QStringLiteral("dismissBackground"));
    background->setFlat(true);
    background->setFocusPolicy(Qt::NoFocus);
    background->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    background->setGeometry(rect());
    connect(background, &QPushButton::clicked, this, &ConfirmAlertViewController::onClickDissmiss);
    m_backgroundButton = background;

    auto* sheet = new QWidget(this);
    sheet->setObjectName(QStringLiteral("presentView"));
    setViewBackgroundColor(sheet, Qt::white);
    m_presentView = sheet;

    auto* column = new QVBoxLayout(sheet);
    // The bottom margin adds the device's bottom safe-area inset; layoutSheet later replaces only
    // the left and right margins.
    column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding,
                               kSheetPadding + int(Device::current().bottomSafeAreaInset));
    column->setSpacing(kSheetSpacing);

    auto* title = new QLabel(sheet);
    title->setObjectName(QStringLiteral("alertTitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setFont(Assets::font(QStringLiteral("Inter-Bold"), kTitleFontSize));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("DarkPurple")));
    title->setPalette(titlePalette);
    column->addWidget(title);
    m_alertTitleLabel = title;

    auto* description = new QLabel(sheet);
    description->setObjectName(QStringLiteral("alertDescriptionLabel"));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    description->setFont(Assets::font(QStringLiteral("Inter-Regular"), kDescriptionFontSize));
    QPalette descriptionPalette = description->palette();
    descriptionPalette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("GreyColor")));
    description->setPalette(descriptionPalette);
    column->addWidget(description);
    m_alertDescriptionLabel = description;

    column->addSpacing(kButtonsTopGap);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kSheetSpacing);
    auto* no = new QPushButton(sheet);
    no->setObjectName(QStringLiteral("noButton"));
    no->setFixedHeight(kButtonHeight);
    no->setCursor(Qt::PointingHandCursor);
    no->setFocusPolicy(Qt::NoFocus);
    no->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kButtonFontSize));
    no->setStyleSheet(
        filledButtonStyle(Assets::color(QStringLiteral("Color100")), Assets::color(QStringLiteral("LightPurple"))));
    connect(no, &QPushButton::clicked, this, &ConfirmAlertViewController::didTapOnButtonNo);
    auto* yes = new QPushButton(sheet);
    yes->setObjectName(QStringLiteral("yesButton"));
    yes->setFixedHeight(kButtonHeight);
    yes->setCursor(Qt::PointingHandCursor);
    yes->setFocusPolicy(Qt::NoFocus);
    yes->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kButtonFontSize));
    yes->setStyleSheet(filledButtonStyle(Assets::color(QStringLiteral("LightPurple")), Qt::white));
    connect(yes, &QPushButton::clicked, this, &ConfirmAlertViewController::didTapOnButtonYes);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    m_noButton = no;
    m_yesButton = yes;
    applySharedLook(sheet);
}

void ConfirmAlertViewController::setupView()
{
    setRoundTopRadius(m_presentView, kSheetCornerRadius);
    // Without a model, the widgets keep their empty text. Each optional field both sets the text
    // and shows or hides its widget: the yes button follows buttonOneName and the no button
    // follows buttonTwoName.
    if (const ConfirmAlertModelPtr& model = confirmAlertModel) {
        m_alertTitleLabel->setText(model->alertTitle.value_or(QString()));
        m_alertTitleLabel->setVisible(model->alertTitle.has_value());
        m_alertDescriptionLabel->setText(model->alertDescription.value_or(QString()));
        m_alertDescriptionLabel->setVisible(model->alertDescription.has_value());
        m_yesButton->setVisible(model->buttonOneName.has_value());
        m_noButton->setVisible(model->buttonTwoName.has_value());
        m_yesButton->setText(model->buttonOneName.value_or(QString()));
        m_noButton->setText(model->buttonTwoName.value_or(QString()));
    }
    // Out of sight below until the slide-in.
    layoutSheet();
    // The first layoutSheet gives the sheet its real height at this width, which hiddenOffset
    // reads; only then can the offset be set and the sheet laid out again below the edge.
    m_sheetOffset = hiddenOffset();
    layoutSheet();
}

// This is the sheet height plus 100. For example, a 300 px sheet gets offset 400, so its top lands
// at height() − 300 + 400, which is 100 px below the bottom edge.
double ConfirmAlertViewController::hiddenOffset() const
{
    return (m_presentView ? m_presentView->height() : 0) + kHiddenExtraOffset;
}

// The sheet spans the full width and takes the height its layout needs at that width, so wrapped
// labels make it taller. Its top is the bottom edge minus that height, pushed down by the rounded
// offset.
void ConfirmAlertViewController::layoutSheet()
{
    if (!m_presentView)
        return;
    if (m_backgroundButton)
        m_backgroundButton->setGeometry(rect());
    const int w = width();
    // On a wide screen the content keeps a readable width inside the sheet.
    const int sideInset = std::max(kSheetPadding, (w - kMaxContentWidth) / 2);
    auto* column = m_presentView->layout();
    const QMargins margins = column->contentsMargins();
    column->setContentsMargins(sideInset, margins.top(), sideInset, margins.bottom());
    column->activate();
    const int sheetHeight = column->hasHeightForWidth() ? column->totalHeightForWidth(w)
                                                        : column->totalSizeHint().height();
    const int restingTop = height() - sheetHeight;
    m_presentView->setGeometry(0, restingTop + int(std::lround(m_sheetOffset)), w, sheetHeight);
}

void ConfirmAlertViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    // This is read before relaying out. The sheet counts as waiting below only with no animation
    // held, no close under way and an offset above 0; a new size can change its height, so its
    // offset is recomputed.
    const bool hidden = !m_sheetAnimation && !m_closing && m_sheetOffset > 0;
    layoutSheet();
    // A sheet still waiting below stays fully out of sight at the new size.
    if (hidden) {
        m_sheetOffset = hiddenOffset();
        layoutSheet();
    }
    if (m_sheetSnapshotView)
        m_sheetSnapshotView->setGeometry(rect());
}

void ConfirmAlertViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Once closing has begun the slide-in is skipped, so it cannot undo the slide-out.
    if (m_closing)
        return;
    animateSheet(0, kSlideInDuration, {});
}

// The sheet moves as a picture; the live sheet is back in place when the
// motion ends (also when it is cut short).
void ConfirmAlertViewController::animateSheet(double to, double duration, std::function<void()> completion)
{
    if (m_sheetAnimation && m_sheetAnimation->isRunning())
        m_sheetAnimation->cancel();
    if (!m_presentView)
        return;
    // The motion starts from the current offset, not from a fixed end.
    const double from = m_sheetOffset;
    const QPixmap picture = transitionSnapshot(m_presentView, false);
    // The resting top is fixed for the whole motion, while the painter reads the live
    // m_sheetOffset at each repaint.
    const int restingTop = m_presentView->y() - int(std::lround(m_sheetOffset));
    auto* view = new SnapshotView(this, false);
    view->setGeometry(rect());
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setPainter([this, picture, restingTop](QPainter& painter, const QRect&) {
        painter.drawPixmap(QPointF(0, restingTop + m_sheetOffset), picture);
    });
    view->show();
    view->raise();
    // Only the painted copy is seen while moving; the hidden live sheet cannot be clicked
    // mid-motion.
    m_presentView->hide();
    m_sheetSnapshotView = view;

    m_sheetAnimation = Animation::run(
        this, duration, Animation::Easing::EaseInOut,
        [this, from, to](double t) {
            m_sheetOffset = Animation::lerp(from, to, t);
            if (m_sheetSnapshotView)
                m_sheetSnapshotView->update();
        },
        [this, view, completion](bool) {
            // The copy is deleted, and the live sheet is laid out at the final offset and shown
            // before the caller's completion runs.
            delete view;
            if (m_presentView) {
                layoutSheet();
                m_presentView->show();
            }
            if (completion)
                completion();
        });
}

void ConfirmAlertViewController::slideOutAndClose(std::function<void()> action)
{
    // One answer per sheet: taps during the slide-out are ignored.
    if (m_closing)
        return;
    // Set before the motion, so viewDidAppear and viewDidLayoutSubviews leave the sheet alone from
    // here on.
    m_closing = true;
    animateSheet(hiddenOffset(), kSlideOutDuration, [this, action] {
        dismiss(false, [action] {
            if (action)
                action();
        });
    });
}

void ConfirmAlertViewController::onClickDissmiss()
{
    slideOutAndClose({});
}

bool ConfirmAlertViewController::pressEscape()
{
    onClickDissmiss();
    return true;
}

void ConfirmAlertViewController::didTapOnButtonYes()
{
    // The right-hand yes button carries button one's action; without a model, nothing runs after
    // closing.
    slideOutAndClose(confirmAlertModel ? confirmAlertModel->buttonOneActionBlock : std::function<void()>());
}

void ConfirmAlertViewController::didTapOnButtonNo()
{
    slideOutAndClose(confirmAlertModel ? confirmAlertModel->buttonTwoActionBlock : std::function<void()>());
}
