#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

// Small controls shared by the tracing, camera and capture-result screens,
// drawn by hand so they look the same on every desktop style.

// A button with a tag and a selected state kept apart from Qt's checked
// state (a tap never flips it by itself; the screen decides).
class TracingButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look {
        Tool,    // icon over a small title (the tool bar)
        Text,    // title only (switch strips)
        Round,   // icon on a dark translucent disc (back, light, flash)
        Shutter, // white ring around a white disc
        Record,  // white ring around a red dot; a red square while selected
        Pill,    // icon and title on a filled rounded bar
    };

    explicit TracingButton(Look look, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Title colour of the normal state (Text and Tool looks); the Tool look
    // uses the selected colour while selected.
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    void setSelectedTitleColor(const QColor& color);

    // Icon names of the bundled assets; the selected one falls back to the
    // normal one.
    void setIconName(const QString& normal, const QString& selected = QString());
    QString currentIconName() const;
    void setIconTint(const QColor& tint);

    void setFillColor(const QColor& color);
    void setBorderColor(const QColor& color);
    void setFontSpec(const QString& family, double size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintIcon(QPainter& painter, const QRectF& rect, const QColor& tint);

    Look m_look;
    int m_tag = 0;
    bool m_selected = false;
    QColor m_titleColor = Qt::white;
    QColor m_selectedTitleColor;
    QString m_iconName;
    QString m_selectedIconName;
    QColor m_iconTint = Qt::white;
    QColor m_fillColor;
    QColor m_borderColor;
    QString m_fontFamily = QStringLiteral("Inter-Medium");
    double m_fontSize = 14;
};

// A horizontal slider with a continuous value (not whole steps), sending
// valueChanged while the knob moves. As any desktop slider it takes the
// keyboard focus and moves with the arrow keys (one step), PageUp and
// PageDown (one page), Home and End, and the wheel (kStepsPerWheelNotch
// steps a notch; up or right is more).
class TracingSlider : public QWidget {
    Q_OBJECT
public:
    explicit TracingSlider(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Clamped to the range; sends valueChanged when the value changes and
    // `notify` is set (a user's move always notifies).
    void setValue(double value, bool notify = false);
    void setRange(double minimum, double maximum);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

    void setTrackColors(const QColor& filled, const QColor& empty);

    // What a key or a wheel notch moves (in value units).
    void setSteps(double single, double page);
    double singleStep() const { return m_singleStep; }
    double pageStep() const { return m_pageStep; }

    // The value at a point of the track (the knob's centre there).
    double valueAt(double x) const;
    double knobCentreX() const;

    QSize sizeHint() const override { return QSize(200, 32); }

    static constexpr double kKnobDiameter = 24;
    static constexpr double kTrackHeight = 4;
    static constexpr int kStepsPerWheelNotch = 3;

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 1;
    double m_singleStep = 0.01;
    double m_pageStep = 0.1;
    // A touchpad's wheel comes in parts of a notch.
    int m_wheelRemainder = 0;
    QColor m_filled;
    QColor m_empty;
};

// A rounded rectangle of one colour, optionally with a soft outline.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(const QColor& color, double radius, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // Only the two top corners rounded (a sheet rising from the bottom).
    void setTopCornersOnly(bool topOnly);
    bool topCornersOnly() const { return m_topOnly; }
    double radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_radius;
    bool m_topOnly = false;
};
