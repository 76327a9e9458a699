#pragma once

#include <QColor>
#include <QWidget>

class RepeatingTimer;

// A spinning wheel that says "loading". Hidden while stopped.
class PageLoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PageLoadingIndicator(QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    void setColor(const QColor& color);
    QSize sizeHint() const override;

    static constexpr int kSpokes = 12;
    static constexpr double kTurnSeconds = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RepeatingTimer* m_timer = nullptr;
    QColor m_color;
    int m_phase = 0;
    bool m_animating = false;
};
