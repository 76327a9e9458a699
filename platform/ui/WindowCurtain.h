#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

// A still picture of a window, laid over it while the window moves to another
// drawing surface. The first OpenGL content in a window on a raster surface
// (the browser engine's page, in a window not made OpenGL-capable when it was
// created, see WindowSurface.h) makes Qt replace the window's native window
// with an OpenGL one; until the new one has drawn, the screen shows what lies
// beneath (on X11 without a compositor: black). The curtain is a window of its own, shown above the
// app's before the change, with the app's last frame in it; where the new
// window has not drawn yet, its pixels are what the user sees. Clicks pass
// through it to the app and it never takes the focus.
//
// Main thread only. A curtain deletes itself once lifted, and goes with the
// window it covers or when the application quits.
class WindowCurtain final : public QWidget {
    Q_OBJECT
public:
    // Runs `work` (bound to `context`) under a curtain over `window`: the
    // curtain is put up and drawn first, `work` runs on a later turn, and the
    // curtain lifts once the window is on screen again and has been drawn on
    // its surface. Without anything to cover (the window is not on screen,
    // or its surface is already an OpenGL one) `work` runs on the next turn,
    // uncovered. When `context` goes first, `work` is dropped and the
    // curtain lifts.
    static void coverWhile(QWidget* window, QObject* context, std::function<void()> work);

    // Whether a change to an OpenGL surface would show on `window`.
    static bool needsCover(const QWidget* window);

    // The longest `work` waits for the curtain to be on screen, and the
    // longest the curtain stays up after `work`, whatever the window does.
    static constexpr double kLongestWaitToShow = 0.5;
    static constexpr double kLongestCover = 2.0;
    // How often the window is looked at while it is covered.
    static constexpr double kCheckInterval = 0.016;

    QWidget* coveredWindow() const { return m_window; }
    QPixmap picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WindowCurtain(QWidget* window, QObject* context, std::function<void()> work);
    void waitToShow();
    void runWork();
    void waitForRedraw();
    void lift();

    QPointer<QWidget> m_window;
    QPointer<QObject> m_context;
    bool m_hadContext = false;
    std::function<void()> m_work;
    QPixmap m_picture;
    bool m_painted = false;
    bool m_redrawn = false;
    bool m_lifted = false;
    double m_waited = 0;
};
