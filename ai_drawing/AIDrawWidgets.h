#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "components/base/SpokeSpinner.h"

// Small painted widgets shared by the AI drawing screens: a spinner for
// pictures that are still loading and a button that paints its own pill or
// round look (so its alpha can follow the enabled state the screens set).

// The spinner of the AI drawing screens: the shared spoke spinner in the
// accent colour, with slim spokes that fade to a fifth, brought to the front
// when it starts.
class AIDrawActivityIndicator : public SpokeSpinner {
    Q_OBJECT
public:
    explicit AIDrawActivityIndicator(QWidget* parent = nullptr);

    static constexpr int kSpokeCount = kSpokes;
    static constexpr double kStepInterval = kStepSeconds;
};

// A button with the app's look.
//  - Pill: a rounded capsule, filled or outlined, with an optional leading icon.
//  - Round: a circle with an icon in the middle.
//  - Plain: a title (and icon) without a background.
class AIDrawButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Pill, Round, Plain };

    explicit AIDrawButton(Look look, QWidget* parent = nullptr);

    Look look() const { return m_look; }

    void setFillColor(const QColor& color);
    QColor fillColor() const { return m_fill; }
    void setBorderColor(const QColor& color);
    void setTitleColor(const QColor& color);
    QColor titleColor() const { return m_titleColor; }
    // A bundled icon, tinted with the title colour unless a tint is given.
    void setIconName(const QString& name, const QColor& tint = {});
    QString iconName() const { return m_iconName; }
    void setIconPointSize(int size);
    void setTitleFont(const QString& face, double size);
    // Drop shadow under the fill (round buttons floating over content).
    void setFloating(bool floating);

    // The whole button is painted at this opacity (1.0 opaque).
    void setAlpha(double alpha);
    double alpha() const { return m_alpha; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Look m_look;
    QColor m_fill;
    QColor m_border;
    QColor m_titleColor;
    QString m_iconName;
    QColor m_iconTint;
    int m_iconSize = 20;
    bool m_floating = false;
    double m_alpha = 1.0;
    // Reached with Tab (a focus the window hands on by itself shows nothing).
    bool m_keyboardFocus = false;
};

// A white card with rounded corners and a soft shadow, painted by itself
// (children are not clipped, so a shadow stays visible).
class AIDrawCardView : public QWidget {
    Q_OBJECT
public:
    explicit AIDrawCardView(QWidget* parent = nullptr);

    void setFillColor(const QColor& color);
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_radius; }
    // Only the two top corners rounded (panels that run to the bottom edge).
    void setTopCornersOnly(bool topOnly);
    void setShadowVisible(bool visible);
    // The selection frame: drawn inside the card's edge.
    void setBorderWidth(double width);
    double borderWidth() const { return m_borderWidth; }
    void setBorderColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::white;
    double m_radius = 16;
    bool m_topOnly = false;
    bool m_shadow = true;
    double m_borderWidth = 0;
    QColor m_borderColor;
};

namespace AIDrawLook {
// Colours of the AI drawing screens, by asset name.
QColor page();      // screen background
QColor accent();    // LightPurple
QColor heading();   // DarkPurple
QColor secondary(); // GreyColor
QColor tint();      // Color100: soft fills
QColor line();      // Color200: borders

// The width of a card in the AI drawing grids (the categories and the
// history): three columns on a tablet, two on a phone, with the grids' margins.
double gridCardWidth();

// A label colour set through the palette (labels inside cells keep it).
void setTextColor(QWidget* widget, const QColor& color);
} // namespace AIDrawLook
