/*
 * Builds a title bar's widgets from a builder registered under the interface name
 * "CustomNavigationBar", and keeps the bar's outlets and settings in step with them. The builder
 * creates a NavigationBarContent with a left button, a centred title label and a right button,
 * hands them to the bar through friend access, and wires their clicks to the bar's tap handlers.
 * Both constructors register the builder before calling finishCreation. Each setter stores its
 * value first and touches a widget only when the outlet is still alive. Text and image changes on
 * the right button lay the bar out again, because they can widen that button.
 */
#include "components/base/CustomNavigationBar.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "components/base/ViewExtensions.h"
#include "platform/base/Assets.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {

constexpr int kSideMargin = 8;
constexpr int kButtonSize = 44;
constexpr int kIconSize = 24;
constexpr double kTitleFontSize = 18;
constexpr double kRightFontSize = 16;

// Lays the bar out like its interface: buttons at the sides, the title
// centred on the bar whatever the buttons' widths.
class NavigationBarContent : public QWidget {
public:
    QPointer<QPushButton> left;
    QPointer<QLabel> title;
    QPointer<QPushButton> right;

    // Worked example for a 390 x 56 bar whose right button hints 70 wide: buttonTop is (56 - 44) /
    // 2 = 6, the left button sits at (8, 6, 44, 44), and the right button at (390 - 8 - 70 = 312,
    // 6, 70, 44). The title then takes side = 8 + 70 + 8 = 86 on both edges, so it spans x 86,
    // width 218.
    void relayout()
    {
        const int w = width();
        const int h = height();
        const int buttonTop = (h - kButtonSize) / 2;
        if (left)
            left->setGeometry(kSideMargin, buttonTop, kButtonSize, kButtonSize);
        int rightWidth = kButtonSize;
        if (right) {
            // The right button is never narrower than the square button size, even when its hint
            // is smaller.
            rightWidth = std::max(kButtonSize, right->sizeHint().width());
            right->setGeometry(w - kSideMargin - rightWidth, buttonTop, rightWidth, kButtonSize);
        }
        if (title) {
            // Both title margins use the same side width, so the title stays centred on the bar.
            // Width is clamped at 0 for very narrow bars.
            const int side = kSideMargin + std::max(kButtonSize, rightWidth) + kSideMargin;
            title->setGeometry(side, 0, std::max(0, w - 2 * side), h);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
};

// The pressed state shows the same colour lightened by 150%.
QString buttonStyle(const QColor& text)
{
    return QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 0 6px; }"
                          "QPushButton:pressed { color: %2; }")
        .arg(text.name(), text.lighter(150).name());
}

} // namespace

struct CustomNavigationBarInterface {
    static QWidget* build(ViewFromXIB* owner)
    {
        // When the owner is not a CustomNavigationBar, the cast yields null. The content is still
        // built, but no outlets are set and no clicks are connected.
        auto* bar = qobject_cast<CustomNavigationBar*>(owner);
        auto* content = new NavigationBarContent;
        content->resize(CustomNavigationBar::kDesignedWidth, CustomNavigationBar::kDesignedHeight);

        auto* left = new QPushButton(content);
        left->setObjectName(QStringLiteral("leftButton"));
        left->setCursor(Qt::PointingHandCursor);
        left->setFocusPolicy(Qt::NoFocus);
        left->setIcon(Assets::icon(QStringLiteral("BackArrow"), QSizeF(kIconSize, kIconSize),
                                   Assets::color(QStringLiteral("DarkPurple"))));
        left->setIconSize(QSize(kIconSize, kIconSize));
        left->setStyleSheet(buttonStyle(Assets::color(QStringLiteral("DarkPurple"))));

        auto* title = new QLabel(content);
        title->setObjectName(QStringLiteral("navigationTitleLabel"));
        title->setAlignment(Qt::AlignCenter);
        title->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitleFontSize));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("DarkPurple")));
        title->setPalette(palette);

        auto* right = new QPushButton(content);
        right->setObjectName(QStringLiteral("rightButton"));
        right->setCursor(Qt::PointingHandCursor);
        right->setFocusPolicy(Qt::NoFocus);
        right->setIconSize(QSize(kIconSize, kIconSize));
        right->setFont(Assets::font(QStringLiteral("Inter-Medium"), kRightFontSize));
        right->setStyleSheet(buttonStyle(Assets::color(QStringLiteral("LightPurple"))));

        content->left = left;
        content->title = title;
        content->right = right;
        if (bar) {
            bar->m_leftButton = left;
            bar->m_navigationTitleLabel = title;
            bar->m_rightButton = right;
            QObject::connect(left, &QPushButton::clicked, bar, &CustomNavigationBar::didTapOnButtonLeft);
            QObject::connect(right, &QPushButton::clicked, bar, &CustomNavigationBar::didTapOnButtonRight);
        }
        applySharedLook(content);
        return content;
    }
};

void CustomNavigationBar::registerInterfaceOnce()
{
    // A function-local static, so the registration runs once per process, whichever constructor
    // comes first.
    static const bool registered = [] {
        ViewFromXIB::registerInterface(QStringLiteral("CustomNavigationBar"), &CustomNavigationBarInterface::build);
        return true;
    }();
    Q_UNUSED(registered);
}

CustomNavigationBar::CustomNavigationBar(QWidget* parent)
    : ViewFromXIB(parent)
{
    registerInterfaceOnce();
    finishCreation();
}

CustomNavigationBar::CustomNavigationBar(const QRect& frame, QWidget* parent)
    : ViewFromXIB(frame, parent)
{
    registerInterfaceOnce();
    finishCreation();
}

CustomNavigationBar::~CustomNavigationBar() = default;

void CustomNavigationBar::setTitle(const QString& title)
{
    m_title = title;
    if (m_navigationTitleLabel)
        m_navigationTitleLabel->setText(title);
}

// Assigning false leaves the left button's visibility as it was; it does not hide it.
void CustomNavigationBar::setIsBackButton(bool isBackButton)
{
    m_isBackButton = isBackButton;
    if (isBackButton && m_leftButton)
        m_leftButton->setVisible(true);
}

void CustomNavigationBar::setRightText(std::optional<QString> text)
{
    m_rightText = std::move(text);
    if (m_rightButton) {
        m_rightButton->setText(m_rightText.value_or(QString()));
        // A longer title needs a wider button.
        if (auto* content = dynamic_cast<NavigationBarContent*>(customView()))
            content->relayout();
    }
}

void CustomNavigationBar::setRightImage(std::optional<QPixmap> image)
{
    m_rightImage = std::move(image);
    if (m_rightButton) {
        m_rightButton->setIcon(m_rightImage ? QIcon(*m_rightImage) : QIcon());
        if (auto* content = dynamic_cast<NavigationBarContent*>(customView()))
            content->relayout();
    }
}

void CustomNavigationBar::didTapOnButtonLeft()
{
    // A set block replaces the default action entirely.
    if (leftButtonBlock) {
        leftButtonBlock();
        return;
    }
    ViewController* screen = nullptr;
    // The nearest ViewController among the ancestors is the screen; without one, the tap does
    // nothing.
    for (QWidget* widget = parentWidget(); widget && !screen; widget = widget->parentWidget())
        screen = qobject_cast<ViewController*>(widget);
    if (!screen)
        return;
    if (m_isBackButton) {
        // A back button on a screen with no navigation controller does nothing.
        if (NavigationController* navigation = screen->navigationController())
            navigation->popViewController(true);
    } else {
        screen->dismiss(true);
    }
}

void CustomNavigationBar::didTapOnButtonRight()
{
    // The right button has no default action; without a block, a tap is ignored.
    if (rightButtonBlock)
        rightButtonBlock();
}
