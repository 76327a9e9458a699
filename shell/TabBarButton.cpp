/*
 * Paints the tab bar's buttons and runs a half-turn flip on a view. A button draws everything in
 * paintEvent from its selected flag, and it is repainted only when that flag changes. A flip
 * covers the view with a snapshot widget that an animation turns by writing m_angle and asking for
 * a repaint. When the animation ends, the flip deletes the cover and then itself. flip() first
 * ends a flip already running on the same view, which it finds through running() as the view's
 * direct ButtonFlip child.
 */
#include "shell/TabBarButton.h"

#include <QPainter>
#include <QTransform>

#include "platform/base/Assets.h"
#include "platform/ui/Animation.h"

namespace {
constexpr int kPillWidth = 56;
constexpr int kPillHeight = 32;
constexpr int kTitleGap = 4;
constexpr int kMinWidth = 72;
constexpr int kHeight = 56;
} // namespace

TabBarButton::TabBarButton(const QString& iconName, const QString& title, int tag, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_tag(tag)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // An expanding width lets the buttons widen to fill the bar, while the height stays at the
    // hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TabBarButton::setSelected(bool selected)
{
    // Returning on an unchanged value avoids a needless repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize TabBarButton::sizeHint() const
{
    return QSize(kMinWidth, kHeight);
}

void TabBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Assets::color(QStringLiteral("LightPurple"));
    const QColor colour = m_selected ? accent : Assets::color(QStringLiteral("GreyColor"));
    const QFont font = Assets::font(m_selected ? QStringLiteral("Inter-Semibold") : QStringLiteral("Inter-Medium"),
                                    kTitleFontSize);
    const int titleHeight = QFontMetrics(font).height();
    // Centres the pill, the gap and the title vertically as one block. For example, a height of 56
    // and a title height of 15 give top = (56 − 32 − 4 − 15) / 2 = 2, by integer division.
    const int top = (height() - kPillHeight - kTitleGap - titleHeight) / 2;

    // Centred horizontally: on a button 72 wide, the pill's left edge is (72 − 56) / 2 = 8.
    const QRectF pill((width() - kPillWidth) / 2.0, top, kPillWidth, kPillHeight);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Assets::color(QStringLiteral("Color100")));
        painter.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
    }
    // The icon is tinted with the same colour as the title, so selection recolours both.
    const QPixmap icon = Assets::image(m_iconName, QSizeF(kIconSize, kIconSize), colour);
    // The icon sits on the pill's centre whether or not the pill is drawn, so it does not move
    // when selection changes.
    painter.drawPixmap(QRectF(pill.center() - QPointF(kIconSize / 2, kIconSize / 2), QSizeF(kIconSize, kIconSize)),
                       icon, QRectF(icon.rect()));

    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(0, pill.bottom() + kTitleGap, width(), titleHeight), Qt::AlignCenter, text());
}

// ---- ButtonFlip -------------------------------------------------------------

ButtonFlip* ButtonFlip::flip(QWidget* view, Direction direction, double seconds)
{
    if (!view)
        return nullptr;
    // Ending the previous flip first means its cover is removed before a new snapshot is taken.
    if (ButtonFlip* previous = running(view))
        previous->finish();
    auto* flip = new ButtonFlip(view, direction, seconds);
    flip->start();
    return flip;
}

ButtonFlip* ButtonFlip::running(const QWidget* view)
{
    // A flip sets its parent to null when its animation ends, so a finished flip waiting for
    // deletion is not returned.
    return view ? view->findChild<ButtonFlip*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ButtonFlip::ButtonFlip(QWidget* view, Direction direction, double seconds)
    : QObject(view)
    , m_view(view)
    , m_direction(direction)
    , m_duration(seconds)
{
}

void ButtonFlip::start()
{
    m_picture = SnapshotView::snapshot(m_view, false);
    auto* cover = new SnapshotView(m_view, false);
    cover->setGeometry(m_view->rect());
    // Clicks pass through the cover to the view beneath while it turns.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    // This colour fills the strip that the picture leaves bare as it narrows during the turn;
    // white is used when the view has no parent.
    const QColor backdrop = m_view->parentWidget() ? m_view->parentWidget()->palette().color(QPalette::Window)
                                                   : Qt::white;
    cover->setPainter([this, backdrop](QPainter& painter, const QRect& rect) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect, backdrop);
        // The far side of the turn shows the same face, not its mirror.
        double angle = m_angle;
        // Folds the angle back into −90…90. For example, 120 becomes −60 and −150 becomes 30.
        if (angle > 90)
            angle -= 180;
        else if (angle < -90)
            angle += 180;
        const QPointF centre = QRectF(rect).center();
        QTransform turn;
        // Translating to the centre and back makes the turn pivot on the cover's middle rather
        // than its top-left corner.
        turn.translate(centre.x(), centre.y());
        turn.rotate(angle, Qt::YAxis);
        turn.translate(-centre.x(), -centre.y());
        painter.setTransform(turn);
        painter.drawPixmap(QRectF(rect), m_picture, QRectF(m_picture.rect()));
    });
    cover->show();
    cover->raise();
    m_snapshotView = cover;

    // m_angle runs from 0 to this value as t goes from 0 to 1: to −180 for FromRight, to 180 for
    // FromLeft.
    const double turn = m_direction == Direction::FromRight ? -180.0 : 180.0;
    m_animation = Animation::run(
        this, m_duration, Animation::Easing::EaseInOut,
        [this, turn](double t) {
            m_angle = turn * t;
            if (m_snapshotView)
                m_snapshotView->update();
        },
        [this](bool) {
            // The QPointer is null if the cover was already destroyed, so it is not deleted twice.
            if (m_snapshotView)
                delete m_snapshotView.data();
            deleteLater();
            // Found no more while it waits for deletion.
            setParent(nullptr);
        });
}

void ButtonFlip::finish()
{
    // Without an animation there is nothing to end.
    if (m_animation)
        m_animation->finish();
}
