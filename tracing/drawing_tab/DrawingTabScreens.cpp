/*
 * Registers the tab's screen classes with the storyboard under the names "Drawing" and "Text", and
 * keeps one process-wide tab handler that can be set and read. It also draws the tab's buttons.
 * DrawingTabButton paints itself in one of three looks (Filled, Outlined or Plain), centres its
 * title and optional icon together, and takes its size hint from the same measurements.
 */
#include "tracing/drawing_tab/DrawingTabScreens.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "platform/base/Assets.h"
#include "platform/ui/Storyboard.h"
#include "tracing/drawing_tab/DrawingCategoryDetailShowViewController.h"
#include "tracing/drawing_tab/DrawingCategoryDetailViewController.h"
#include "tracing/drawing_tab/DrawingLearnHowToDoPresentViewController.h"
#include "tracing/drawing_tab/DrawingLearnHowToDoViewController.h"
#include "tracing/drawing_tab/DrawingViewController.h"
#include "tracing/drawing_tab/PictureViewController.h"
#include "tracing/drawing_tab/TextEditViewController.h"
#include "tracing/drawing_tab/TextViewController.h"

void registerDrawingTabScreens()
{
    const QString drawing = QStringLiteral("Drawing");
    Storyboard::registerClass<DrawingViewController>(drawing);
    Storyboard::registerClass<PictureViewController>(drawing);
    Storyboard::registerClass<DrawingCategoryDetailViewController>(drawing);
    Storyboard::registerClass<DrawingCategoryDetailShowViewController>(drawing);
    Storyboard::registerClass<DrawingLearnHowToDoViewController>(drawing);
    Storyboard::registerClass<DrawingLearnHowToDoPresentViewController>(drawing);

    const QString text = QStringLiteral("Text");
    Storyboard::registerClass<TextViewController>(text);
    Storyboard::registerClass<TextEditViewController>(text);
}

namespace {
OpenAITabHandler& handlerSlot()
{
    // A function-local static is built on first use, so setting or reading the handler does not
    // depend on the order in which static objects are made.
    static OpenAITabHandler handler;
    return handler;
}
} // namespace

void setOpenAITabHandler(OpenAITabHandler handler)
{
    // Setting replaces the one stored handler, and anyone holding the returned reference sees the
    // new one.
    handlerSlot() = std::move(handler);
}

const OpenAITabHandler& openAITabHandler()
{
    return handlerSlot();
}

// ---------------------------------------------------------------------------

namespace {
constexpr double kIconSide = 20;
constexpr double kIconGap = 8;
constexpr double kHorizontalPadding = 20;
constexpr double kPressedDim = 0.85;
} // namespace

DrawingTabButton::DrawingTabButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Each look gets its default colours here: Plain and Outlined take the title colour, Filled
    // takes the fill, and Outlined also takes the border; the title colour of a Filled button is
    // not set here.
    if (look != Look::Filled)
        m_titleColor = Assets::color(QStringLiteral("LightPurple"));
    if (look == Look::Filled)
        m_fillColor = Assets::color(QStringLiteral("LightPurple"));
    if (look == Look::Outlined)
        m_borderColor = Assets::color(QStringLiteral("LightPurple"));
}

void DrawingTabButton::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    update();
}

void DrawingTabButton::setFillColor(const QColor& color)
{
    m_fillColor = color;
    update();
}

void DrawingTabButton::setBorderColor(const QColor& color)
{
    m_borderColor = color;
    update();
}

void DrawingTabButton::setIconName(const QString& name, bool trailing)
{
    m_iconName = name;
    m_iconTrailing = trailing;
    // Icon and font change the button's size, so they ask for a new layout as well as a repaint;
    // colour setters only repaint.
    updateGeometry();
    update();
}

void DrawingTabButton::setTitleFont(const QString& family, double size)
{
    m_fontFamily = family;
    m_fontSize = size;
    updateGeometry();
    update();
}

QSize DrawingTabButton::sizeHint() const
{
    const QFontMetricsF metrics(Assets::font(m_fontFamily, m_fontSize));
    double width = metrics.horizontalAdvance(text());
    if (!m_iconName.isEmpty())
        width += kIconSide + (text().isEmpty() ? 0 : kIconGap);
    if (m_look != Look::Plain)
        width += 2 * kHorizontalPadding;
    // The height is the taller of the font's line height and the icon, rounded up, plus 16.
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(metrics.height(), kIconSide))) + 16);
}

void DrawingTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const bool pressed = isDown();

    if (m_look != Look::Plain) {
        // A negative corner radius means a pill, rounded by half the height.
        const double radius = m_cornerRadius >= 0 ? m_cornerRadius : bounds.height() / 2.0;
        // The shape is inset by half of the 1.5 border width so the stroke stays inside the
        // button.
        const QRectF shape = bounds.adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath path;
        path.addRoundedRect(shape, radius, radius);
        if (m_fillColor.isValid()) {
            // The pressed fill is darkened by a factor of int(100 / 0.85) = 117, which leaves
            // about 85% of its brightness.
            painter.fillPath(path, pressed ? m_fillColor.darker(int(100 / kPressedDim)) : m_fillColor);
        }
        if (m_borderColor.isValid()) {
            painter.setPen(QPen(m_borderColor, 1.5));
            painter.drawPath(path);
        }
    }

    // A Plain button has no shape to darken, so pressing fades its title to alpha 160 instead.
    const QColor title = pressed && m_look == Look::Plain
        ? QColor(m_titleColor.red(), m_titleColor.green(), m_titleColor.blue(), 160)
        : m_titleColor;
    const QFont font = Assets::font(m_fontFamily, m_fontSize);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text());
    const bool hasIcon = !m_iconName.isEmpty();
    const double contentWidth = textWidth + (hasIcon ? kIconSide + (text().isEmpty() ? 0 : kIconGap) : 0);
    // Icon and text are centred as one block: text 60 wide with an icon makes 88, which in a
    // 200-wide button starts at 100 − 44 = 56.
    double x = bounds.center().x() - contentWidth / 2.0;
    const double centreY = bounds.center().y();

    auto drawIcon = [&](double left) {
        // The icon is asked for in the title colour, so it fades along with a pressed Plain title.
        const QPixmap icon = Assets::image(m_iconName, QSizeF(kIconSide, kIconSide), title);
        if (!icon.isNull())
            painter.drawPixmap(QRectF(left, centreY - kIconSide / 2.0, kIconSide, kIconSide), icon,
                               QRectF(icon.rect()));
    };
    if (hasIcon && !m_iconTrailing) {
        drawIcon(x);
        x += kIconSide + kIconGap;
    }
    painter.setFont(font);
    painter.setPen(title);
    // The text is left-aligned from x in a box one pixel wider than its measured width, and
    // centred vertically over the full height.
    painter.drawText(QRectF(x, bounds.top(), textWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasIcon && m_iconTrailing)
        drawIcon(x + textWidth + kIconGap);
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // A null label is ignored.
    if (!label)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    // Both text roles get the colour, so it shows whichever of the two the label is painted with.
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}
