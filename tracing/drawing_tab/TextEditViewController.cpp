#include "tracing/drawing_tab/TextEditViewController.h"

#include <algorithm>

#include <QPainter>

#include "components/base/CustomNavigationBar.h"
#include "components/base/ViewExtensions.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "platform/base/Assets.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "tracing/drawing_tab/TextTypeEnum.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kAreaTopGap = 12;
constexpr double kCardRadius = 24;
constexpr int kTextInset = 12;
} // namespace

TextEditViewController::TextEditViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("TextEditViewController"));
}

TextEditViewController::~TextEditViewController()
{
    // The save's second half will not run for a screen that is gone; the
    // progress indicator must not stay behind.
    if (m_saving)
        Util::hideLoader();
}

void TextEditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    registerForKeyboard();
}

void TextEditViewController::buildInterface()
{
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));

    m_customNavigationBar = new CustomNavigationBar(this);
    m_customNavigationBar->setObjectName(QStringLiteral("customNavigationBar"));
    m_customNavigationBar->setIsBackButton(true);
    m_customNavigationBar->setTitle(QStringLiteral("Edit Text"));
    m_customNavigationBar->setRightText(QStringLiteral("Save"));
    const QPointer<TextEditViewController> weakSelf(this);
    m_customNavigationBar->rightButtonBlock = [weakSelf] {
        if (weakSelf)
            weakSelf->didTapOnButtonSave();
    };

    // The card sits behind the text area without being part of it, so the
    // picture keeps a clear background.
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("textCard"));
    setFixRadius(card, kCardRadius);
    setViewBackgroundColor(card, Qt::white);
    setBorderColor(card, Assets::color(QStringLiteral("Color200")));
    setBorderWidth(card, 1);

    m_shadowView = new QWidget(this);
    m_shadowView->setObjectName(QStringLiteral("shadowView"));
    m_textTextView = new TextArtView(m_shadowView);
    m_textTextView->setObjectName(QStringLiteral("textTextView"));
    QPalette palette = m_textTextView->palette();
    palette.setColor(QPalette::Text, Assets::color(QStringLiteral("Color900-0")));
    m_textTextView->setPalette(palette);

    layoutInterface();
}

void TextEditViewController::layoutInterface()
{
    if (!m_shadowView)
        return;
    const int w = width();
    const int top = safeAreaInsets().top();
    m_customNavigationBar->setGeometry(0, top, w, CustomNavigationBar::kDesignedHeight);
    const int areaTop = top + CustomNavigationBar::kDesignedHeight + kAreaTopGap;
    const int areaBottom = height() - int(std::lround(m_textBottomConstraint));
    const QRect area(kSideMargin, areaTop, w - 2 * kSideMargin, std::max(0, areaBottom - areaTop));
    m_shadowView->setGeometry(area);
    if (auto* card = findChild<QWidget*>(QStringLiteral("textCard"), Qt::FindDirectChildrenOnly))
        card->setGeometry(area);
    m_textTextView->setGeometry(m_shadowView->rect().adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset));
}

void TextEditViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    layoutInterface();
}

void TextEditViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    registerForKeyboard();
}

void TextEditViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    const quint64 generation = ++m_focusGeneration;
    MainQueue::asyncAfter(kFocusDelay, this, [this, generation] {
        if (generation == m_focusGeneration)
            m_textTextView->becomeFirstResponder();
    });
    m_textTextView->setText(text.value_or(QString()));
    if (TextEditViewControllerInputs::font)
        m_textTextView->setTextFont(*TextEditViewControllerInputs::font);
    m_textTextView->centreTextVertically();
}

void TextEditViewController::registerForKeyboard()
{
    if (m_keyboardObserver)
        return;
    m_keyboardObserver = new KeyboardObserver(this);
    auto changed = [this](QRect frame) { keyboardNotification({frame, kDefaultKeyboardDuration, 0}); };
    connect(m_keyboardObserver, &KeyboardObserver::frameChanged, this, changed);
    connect(m_keyboardObserver, &KeyboardObserver::willShow, this, changed);
    connect(m_keyboardObserver, &KeyboardObserver::willHide, this, [this] {
        keyboardNotification({QRect(), kDefaultKeyboardDuration, 0});
    });
}

void TextEditViewController::unregisterFromKeyboard()
{
    delete m_keyboardObserver.data();
}

double TextEditViewController::bottomConstantFor(const QRect& keyboardEndFrame)
{
    const DeviceProfile& device = Device::current();
    // No frame at all is no keyboard: a zero rectangle would otherwise read
    // as a keyboard of no height at the top of the screen.
    if (keyboardEndFrame.isEmpty() || keyboardEndFrame.y() >= device.screenSize.height())
        return kHiddenKeyboardConstant;
    const double keyboard = keyboardEndFrame.height() - (hasNotch() ? kNotchAdjustment : 0);
    return keyboard + (device.isTablet() ? kTabletKeyboardMargin : kPhoneKeyboardMargin);
}

void TextEditViewController::keyboardNotification(const KeyboardChange& change)
{
    const double from = m_textBottomConstraint;
    m_textBottomConstraint = bottomConstantFor(change.endFrame);
    const double to = m_textBottomConstraint;
    const QPointer<TextEditViewController> weakSelf(this);
    Animation::run(
        this, change.duration, Animation::Easing::EaseInOut,
        [this, from, to](double t) {
            // The area follows the keyboard; the target stays the stored value.
            const double target = m_textBottomConstraint;
            m_textBottomConstraint = Animation::lerp(from, to, t);
            layoutInterface();
            m_textBottomConstraint = target;
        },
        [this](bool) {
            layoutInterface();
            const double fromInset = m_textTextView->contentInsetTop();
            const double toInset = std::max(0.0, (m_textTextView->height() - m_textTextView->contentHeight()) / 2.0);
            const QPointer<TextArtView> view = m_textTextView;
            Animation::run(view, kRecentreDuration, Animation::Easing::EaseInOut, [view, fromInset, toInset](double t) {
                if (view)
                    view->setContentInsetTop(Animation::lerp(fromInset, toInset, t));
            });
        });
}

void TextEditViewController::didTapOnButtonSave()
{
    unregisterFromKeyboard();
    // A focus step still waiting would clear "Write Here" while the save
    // waits, and the save would then refuse an empty text.
    ++m_focusGeneration;
    m_textTextView->resignFirstResponder();
    Util::showLoader();
    m_saving = true;
    MainQueue::asyncAfter(kSaveDelay, this, [this] { finishSave(); });
}

bool TextEditViewController::pressEnter()
{
    return m_customNavigationBar && pressIfShown(m_customNavigationBar->rightButton());
}

void TextEditViewController::finishSave()
{
    m_saving = false;
    Util::hideLoader();
    if (m_textTextView->isEditing())
        m_textTextView->resignFirstResponder();
    if (m_textTextView->text().trimmed().isEmpty()) {
        Util::showInfo(kEmptyTextMessage);
        m_textTextView->becomeFirstResponder();
        // Typing goes on, so the area must follow the keyboard again.
        registerForKeyboard();
        return;
    }
    const QImage picture = renderTextArea();
    if (picture.isNull()) {
        Util::showError(kNoPictureMessage);
        registerForKeyboard();
        return;
    }
    commonNavigator().openDrawing(picture, nullptr, nullptr, nullptr, this);
}

QImage TextEditViewController::renderTextArea() const
{
    if (!m_shadowView || m_shadowView->size().isEmpty())
        return QImage();
    // The picture is enlarged on the tracing screen: it is made at least as
    // finely as the phones the screen was drawn for, and finer where the
    // display itself is, so its edges stay sharp when the user scales it up.
    const double scale = std::max(
        {kMinimumTextPictureScale, Device::current().scale, m_shadowView->devicePixelRatioF()});
    const QSize pixels(int(std::lround(m_shadowView->width() * scale)),
                       int(std::lround(m_shadowView->height() * scale)));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return QImage();
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Children only: the screen's own background stays out of the picture.
    m_shadowView->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return picture;
}
