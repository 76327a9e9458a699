#pragma once

#include <QColor>
#include <QWidget>

class RepeatingTimer;

// A spinner of twelve round-capped spokes around the middle of the widget,
// the leading spoke darkest and the ones behind it fading. It turns one spoke
// every twelfth of a second (a full turn a second) and is hidden while
// stopped. How thick the spokes are and how quickly they fade is the look of
// each place that uses it.
class SpokeSpinner : public QWidget {
    Q_OBJECT
public:
    struct Look {
        // Spoke width as a share of the radius (never under 2 px).
        double thicknessPerRadius = 0;
        // Opacity a spoke loses for each step it trails the leading one.
        double fadePerStep = 0;
        // Starting also brings the spinner in front of its siblings.
        bool raiseOnStart = false;
    };

    SpokeSpinner(const Look& look, const QColor& color, QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    static constexpr int kSpokes = 12;
    static constexpr double kStepSeconds = 1.0 / kSpokes;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QColor m_color;
    RepeatingTimer* m_timer = nullptr;
    bool m_animating = false;
    int m_step = 0;
};
