/*
 * Builds the photo-choice flow. ImagePickerActions::build lists the entries, and
 * ImagePicker::present hands them to an ImagePickerActionSheet. The sheet lays them out on two
 * cards, main actions and Cancel, either along the bottom or as a popover with an arrow by the
 * source view. A chosen action reaches the handler only after the sheet is dismissed; camera and
 * library then present an ImagePickerController, whose delegate callbacks dismiss it and pass the
 * edited picture, or none, on to ImagePicker's own delegate.
 */
#include "components/sheets/ImagePicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "platform/base/Assets.h"
#include "platform/base/Device.h"

namespace {

const QColor kDim(0, 0, 0, 102);
const QColor kPopoverDim(0, 0, 0, 46);
const QColor kCardColor(255, 255, 255, 245);
const QColor kSeparator(60, 60, 67, 60);
const QColor kActionBlue(0, 122, 255);
const QColor kDestructiveRed(255, 59, 48);
constexpr int kCardRadius = 14;
constexpr int kCardGap = 8;
constexpr int kActionFontSize = 18;

QString buttonStyle(const ImagePickerAction& action, bool bottomSeparator)
{
    // Destructive entries are red and all others, Cancel included, are blue; the separator is a 1
    // px bottom border.
    const QColor color = action.style == ImagePickerAction::Style::Destructive ? kDestructiveRed : kActionBlue;
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: none; %2 }"
                          "QPushButton:pressed { background: rgba(0,0,0,20); }")
        .arg(color.name(), bottomSeparator ? QStringLiteral("border-bottom: 1px solid rgba(60,60,67,60);") : QString());
}

// A rounded white card the actions sit on.
class ActionCard : public QWidget {
public:
    explicit ActionCard(QWidget* parent)
        : QWidget(parent)
    {
        // Zero margins and spacing make each card exactly its rows stacked, which layoutCards
        // relies on when it sizes a card as row count × kRowHeight.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        painter.fillPath(path, kCardColor);
    }
};

} // namespace

namespace ImagePickerActions {

QList<ImagePickerAction> build(bool cameraAvailable, bool libraryAvailable, bool showView, bool showRemove)
{
    using Kind = ImagePickerAction::Kind;
    using Style = ImagePickerAction::Style;
    QList<ImagePickerAction> actions;
    if (cameraAvailable)
        actions.append({Kind::Camera, QString::fromLatin1(kCamera), Style::Default});
    if (libraryAvailable)
        actions.append({Kind::Library, QString::fromLatin1(kLibrary), Style::Default});
    if (showView)
        actions.append({Kind::ViewPhoto, QString::fromLatin1(kViewPhoto), Style::Default});
    if (showRemove)
        actions.append({Kind::RemovePhoto, QString::fromLatin1(kRemovePhoto), Style::Destructive});
    // Cancel is always appended, so the list is never empty. For example, no camera, a library, no
    // view and remove asked for give Library, Remove Profile Photo (destructive), Cancel.
    actions.append({Kind::Cancel, QString::fromLatin1(kCancel), Style::Cancel});
    return actions;
}

} // namespace ImagePickerActions

// ---------------------------------------------------------------------------

ImagePickerActionSheet::ImagePickerActionSheet(QList<ImagePickerAction> actions, QWidget* sourceView, bool asPopover,
                                               Handler handler)
    : m_actions(std::move(actions))
    , m_sourceView(sourceView)
    , m_asPopover(asPopover)
    , m_handler(std::move(handler))
{
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

void ImagePickerActionSheet::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The dim (phone) or nothing (popover) is painted by the sheet itself.
    setBackgroundColor(Qt::transparent);
    setAttribute(Qt::WA_TranslucentBackground);

    m_card = new ActionCard(this);
    m_cancelCard = new ActionCard(this);
    QList<ImagePickerAction> mainActions;
    std::optional<ImagePickerAction> cancel;
    // Only the first Cancel-style action goes on the separate cancel card; any further one joins
    // the main card at its place in the list.
    for (const ImagePickerAction& action : m_actions) {
        if (action.style == ImagePickerAction::Style::Cancel && !cancel)
            cancel = action;
        else
            mainActions.append(action);
    }
    auto addButton = [this](QWidget* card, const ImagePickerAction& action, bool separator) {
        auto* button = new QPushButton(action.title, card);
        button->setFixedHeight(kRowHeight);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(Assets::font(
            action.style == ImagePickerAction::Style::Cancel ? "Inter-Semibold" : "Inter-Regular", kActionFontSize));
        button->setStyleSheet(buttonStyle(action, separator));
        card->layout()->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, action] { close(action); });
        m_buttons.append(button);
    };
    // Every main row but the last gets a separator: with three rows, rows 0 and 1.
    for (int i = 0; i < mainActions.size(); ++i)
        addButton(m_card, mainActions.at(i), i + 1 < mainActions.size());
    if (cancel)
        addButton(m_cancelCard, *cancel, false);
    m_cancelCard->setVisible(cancel.has_value());
    m_card->setVisible(!mainActions.isEmpty());
    layoutCards();
}

QRect ImagePickerActionSheet::cardGeometry() const
{
    if (!m_card)
        return QRect();
    // The main card joined with the cancel card when that is shown, so the gap between them is
    // covered too; before viewDidLoad this is an empty rect.
    return m_card->geometry().united(m_cancelCard->isVisible() ? m_cancelCard->geometry() : m_card->geometry());
}

void ImagePickerActionSheet::layoutCards()
{
    if (!m_card)
        return;
    const int mainRows = int(m_card->layout()->count());
    const int mainHeight = mainRows * kRowHeight;
    // isVisibleTo rather than isVisible, since this first runs from viewDidLoad, before the sheet
    // itself is on screen.
    const int cancelHeight = m_cancelCard->isVisibleTo(this) ? kRowHeight : 0;

    if (!m_asPopover) {
        const QMargins safe = safeAreaInsets();
        const int width = this->width() - 2 * kCardWidthOnPhoneMargin;
        // For example, with height 800, safe inset 34, a Cancel row and three main rows, the
        // cancel card starts at 800 − 34 − 8 − 57 = 701 and the main card at 701 − 8 − 171 = 522.
        int y = height() - safe.bottom() - kCardWidthOnPhoneMargin - cancelHeight;
        m_cancelCard->setGeometry(kCardWidthOnPhoneMargin, y, width, cancelHeight);
        y -= (cancelHeight > 0 ? kCardGap : 0) + mainHeight;
        m_card->setGeometry(kCardWidthOnPhoneMargin, y, width, mainHeight);
        update();
        return;
    }

    // Popover: beside the source view, below it when there is room (arrow
    // up), otherwise above it (arrow down).
    const int total = mainHeight + (cancelHeight > 0 ? kCardGap + cancelHeight : 0);
    // With no source view in this window, the sheet's centre is used as the anchor.
    QRect source(width() / 2, height() / 2, 0, 0);
    if (m_sourceView && m_sourceView->window() == window())
        source = QRect(mapFromGlobal(m_sourceView->mapToGlobal(QPoint(0, 0))), m_sourceView->size());
    // Centres the popover on the source, at least 8 px from either edge; qMax keeps the upper
    // bound no smaller than the lower one on a screen narrower than the popover.
    const int x = qBound(kCardGap, source.center().x() - kPopoverWidth / 2,
                         qMax(kCardGap, width() - kPopoverWidth - kCardGap));
    int y = source.bottom() + 1 + kArrowSize;
    // The popover goes below the source only if the whole stack ends 8 px above the bottom;
    // otherwise it goes above, but never closer than 8 px to the top.
    m_arrowUp = y + total <= height() - kCardGap;
    if (!m_arrowUp)
        y = source.top() - kArrowSize - total;
    y = qMax(kCardGap, y);
    // This keeps the arrow off the rounded corners: for x = 100 it stays between 127 and 377.
    m_arrowX = qBound(x + kCardRadius + kArrowSize, source.center().x(), x + kPopoverWidth - kCardRadius - kArrowSize);
    m_card->setGeometry(x, y, kPopoverWidth, mainHeight);
    // The cancel card follows the main card, with a gap only when the main card has rows.
    m_cancelCard->setGeometry(x, y + mainHeight + (mainHeight > 0 ? kCardGap : 0), kPopoverWidth, cancelHeight);
    update();
}

void ImagePickerActionSheet::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutCards();
}

void ImagePickerActionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_asPopover) {
        painter.fillRect(rect(), kDim);
        return;
    }
    // A light dim lifts the white popover off a white screen.
    painter.fillRect(rect(), kPopoverDim);
    if (!m_card || !m_card->isVisible())
        return;
    // The popover's arrow, pointing at the source view.
    const QRect card = m_card->geometry();
    QPainterPath arrow;
    if (m_arrowUp) {
        // The base sits one pixel inside the card's top edge, so arrow and card join without a
        // seam.
        arrow.moveTo(m_arrowX - kArrowSize, card.top() + 1);
        arrow.lineTo(m_arrowX, card.top() - kArrowSize);
        arrow.lineTo(m_arrowX + kArrowSize, card.top() + 1);
    } else {
        // Pointing down, the arrow hangs from the lowest visible card.
        const QRect last = m_cancelCard->isVisible() ? m_cancelCard->geometry() : card;
        arrow.moveTo(m_arrowX - kArrowSize, last.bottom());
        arrow.lineTo(m_arrowX, last.bottom() + kArrowSize);
        arrow.lineTo(m_arrowX + kArrowSize, last.bottom());
    }
    arrow.closeSubpath();
    painter.fillPath(arrow, kCardColor);
}

void ImagePickerActionSheet::mouseReleaseEvent(QMouseEvent* event)
{
    // Only releases outside both cards and their gap close the sheet; the buttons take clicks on
    // the cards.
    if (!cardGeometry().contains(event->position().toPoint()))
        tapOutside();
}

void ImagePickerActionSheet::chooseAction(const QString& title)
{
    // The first action with that title wins; an unknown title does nothing.
    for (const ImagePickerAction& action : m_actions)
        if (action.title == title) {
            close(action);
            return;
        }
}

bool ImagePickerActionSheet::pressEscape()
{
    tapOutside();
    return true;
}

void ImagePickerActionSheet::tapOutside()
{
    // No action is passed, so the handler is not called at all, unlike the Cancel button, which
    // reports Cancel.
    close(std::nullopt);
}

void ImagePickerActionSheet::close(std::optional<ImagePickerAction> chosen)
{
    // Only the first close counts; later taps, Escape or chooseAction calls return here.
    if (std::exchange(m_closing, true))
        return;
    // As with the system sheet, an action runs once the sheet has gone.
    Handler handler = m_handler;
    dismiss(true, [handler, chosen] {
        if (chosen && handler)
            handler(*chosen);
    });
}

// ---------------------------------------------------------------------------

ImagePicker::ImagePicker(ViewController* presentationController, ImagePickerDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_presentationController(presentationController)
    , m_delegate(delegate)
{
    // Only a delegate that is also a QObject can be tracked; the QPointer then turns null once it
    // is destroyed.
    m_delegateLife = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateLife != nullptr;
    pickerController();
}

ImagePicker::~ImagePicker()
{
    // A picker never shown is ours to delete; a shown one belongs to its
    // presentation.
    if (m_pickerController && !m_pickerController->parent())
        delete m_pickerController.data();
}

ImagePickerController* ImagePicker::pickerController()
{
    // A presentation keeps the picker it shows; the next presentation gets a
    // fresh one with the same settings.
    if (!m_pickerController) {
        auto* picker = new ImagePickerController;
        picker->setDelegate(this);
        picker->setAllowsEditing(true);
        m_pickerController = picker;
    }
    return m_pickerController;
}

ImagePickerDelegate* ImagePicker::delegate() const
{
    // A tracked delegate that has been destroyed yields null; an untracked one is returned as
    // given.
    if (m_delegateIsObject && !m_delegateLife)
        return nullptr;
    return m_delegate;
}

void ImagePicker::present(QWidget* sourceView, bool showRemove, std::function<void()> removeAction, bool showView,
                          std::function<void()> viewAction)
{
    using Source = ImagePickerController::SourceType;
    const QList<ImagePickerAction> actions = ImagePickerActions::build(
        ImagePickerController::isSourceTypeAvailable(Source::Camera),
        ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary), showView, showRemove);
    ViewController* presenter = m_presentationController;
    if (!presenter)
        return;

    // The handler can outlive this object, so camera and library are skipped once it is gone,
    // while the view and remove closures still run from their own copies.
    const QPointer<ImagePicker> self(this);
    auto handler = [self, removeAction, viewAction](const ImagePickerAction& action) {
        switch (action.kind) {
        case ImagePickerAction::Kind::Camera:
            if (self)
                self->presentPicker(Source::Camera);
            break;
        case ImagePickerAction::Kind::Library:
            if (self)
                self->presentPicker(Source::PhotoLibrary);
            break;
        case ImagePickerAction::Kind::ViewPhoto:
            if (viewAction)
                viewAction();
            break;
        case ImagePickerAction::Kind::RemovePhoto:
            if (removeAction)
                removeAction();
            break;
        case ImagePickerAction::Kind::Cancel:
            break;
        }
    };
    // Tablets get the popover form, anchored to sourceView.
    auto* sheet = new ImagePickerActionSheet(actions, sourceView, Device::current().isTablet(), handler);
    m_sheet = sheet;
    presenter->present(sheet, true);
}

void ImagePicker::presentPicker(ImagePickerController::SourceType source)
{
    ViewController* presenter = m_presentationController;
    if (!presenter)
        return;
    ImagePickerController* picker = pickerController();
    // A picker that has loaded its view or has a parent was taken by an earlier presentation.
    // clear only drops the reference, and the next pickerController call builds a new one.
    if (picker->isViewLoaded() || picker->parent()) {
        // Used up by an earlier presentation: start over with a fresh one.
        m_pickerController.clear();
        picker = pickerController();
    }
    picker->setSourceType(source);
    presenter->present(picker, true);
}

void ImagePicker::imagePickerControllerDidCancel(ImagePickerController* picker)
{
    // Both callbacks dismiss the picker before telling the delegate.
    picker->dismiss(true);
    tell(std::nullopt);
}

void ImagePicker::imagePickerControllerDidFinishPicking(ImagePickerController* picker, const QVariantMap& info)
{
    picker->dismiss(true);
    const QVariant edited = info.value(ImagePickerInfo::kEditedImage);
    // Only a non-null QImage under the edited-image key counts; no other entry of info is used as
    // a fallback.
    if (edited.metaType() == QMetaType::fromType<QImage>() && !edited.value<QImage>().isNull())
        tell(edited.value<QImage>());
    else
        tell(std::nullopt);
}

void ImagePicker::tell(const std::optional<QImage>& image)
{
    // Does nothing when there is no delegate or a tracked one has been destroyed.
    if (ImagePickerDelegate* receiver = delegate())
        receiver->didSelect(image);
}
