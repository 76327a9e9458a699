#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

// A small time-driven animation: a step callback gets the eased progress
// (0 to 1) on every frame, and one completion runs exactly once when the
// animation ends: `finished` is true when it reached its end (also through
// finish()), false when it was cancelled part-way.
//
// The animation is a child of its context object. When the context is
// destroyed first, the animation goes with it and neither step nor completion
// runs again, so a screen that has gone away is never touched.
//
// Frames come from a real timer (about 60 per second). While a ManualClock is
// installed (tests), frames are main-queue steps 1/60 s apart, so advancing
// the clock past the duration always ends the animation.
class Animation : public QObject {
    Q_OBJECT
public:
    enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

    using Step = std::function<void(double t)>;
    using Completion = std::function<void(bool finished)>;

    // Starts at once: step(0) runs before run() returns; step(1) and the
    // completion run on a later frame (a duration of 0 or less ends on the
    // next main-queue turn). Returns a weak handle to cut it short.
    static QPointer<Animation> run(QObject* context, double seconds, Easing easing, Step step,
                                   Completion completion = {});
    static QPointer<Animation> run(QObject* context, double seconds, Easing easing, Step step,
                                   std::function<void()> completion);

    // Jumps to the end: step(1), then completion(true). Nothing once ended.
    void finish();
    // Stops where it is: completion(false). Nothing once ended.
    void cancel();

    bool isRunning() const { return m_running; }
    double duration() const { return m_duration; }
    // Eased progress of the last frame.
    double progress() const { return m_progress; }

    // Ends (finish or cancel) every running animation whose context is
    // `context`.
    static void finishAll(QObject* context);
    static void cancelAll(QObject* context);

    static double ease(Easing easing, double t);
    static double lerp(double from, double to, double t) { return from + (to - from) * t; }

    // Frame interval while the manual clock drives animations.
    static constexpr double kFrameInterval = 1.0 / 60.0;

private:
    Animation(QObject* context, double seconds, Easing easing, Step step, Completion completion);
    void start();
    void frame();
    void scheduleManualFrame();
    double elapsedSeconds() const;
    void end(bool finished);

    double m_duration = 0;
    Easing m_easing = Easing::EaseInOut;
    Step m_step;
    Completion m_completion;
    bool m_running = false;
    double m_progress = 0;
    qint64 m_startMs = 0; // manual clock: elapsed ms at start
    class QElapsedTimer* m_elapsed = nullptr;
    class QTimer* m_timer = nullptr;
};

// A layer that paints snapshots while something moves: transitions grab the
// outgoing and incoming widgets once (snapshot()) and move the pictures, not
// the live widget trees; the real widgets take over when the motion ends.
class SnapshotView : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& painter, const QRect& rect)>;

    // An opaque view covers everything under it (nothing beneath is
    // repainted while it moves); a clear one lets the widgets beneath show.
    SnapshotView(QWidget* parent, bool opaque);
    void setPainter(Painter painter) { m_painter = std::move(painter); }

    // A picture of `widget` as it looks now. With withBackground, areas the
    // widget leaves unpainted get its palette's window colour (a screen
    // sliding over another must not show through).
    static QPixmap snapshot(QWidget* widget, bool withBackground = true);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
};
