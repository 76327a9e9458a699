// The curtain laid over a window while it changes its drawing surface: it
// shows the window's own picture before the work runs, lets clicks through,
// and lifts only once the window is back on screen and drawn again (or at
// its limit), never leaving anything behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "ScreenTestSupport.h"
#include "platform/ui/WindowCurtain.h"

namespace {

// Returns the first visible WindowCurtain among the top-level widgets, or null. Hidden curtains
// still waiting for deletion are skipped.
WindowCurtain* curtainOnScreen()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* curtain = qobject_cast<WindowCurtain*>(top);
        if (curtain && curtain->isVisible())
            return curtain;
    }
    return nullptr;
}

// Writes the paints of the screen in the window and the curtain's leaving
// into one log.
class PaintLog : public QObject {
public:
    // The log is not owned and must outlive this filter.
    PaintLog(QWidget* screen, QStringList* log)
        : m_log(log)
    {
        screen->installEventFilter(this);
    }
    void watchCurtain(QWidget* curtain) { curtain->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A paint of anything that is not a curtain counts as a window paint, and a curtain's Hide
        // counts as its lifting. Returning false lets every event through unchanged.
        if (event->type() == QEvent::Paint && !qobject_cast<WindowCurtain*>(watched))
            *m_log << "window.paint";
        if (event->type() == QEvent::Hide && qobject_cast<WindowCurtain*>(watched))
            *m_log << "curtain.lifted";
        return false;
    }

private:
    QStringList* m_log;
};

class WindowCurtainTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A coloured screen with a label gives the window a picture that is not blank, so
        // comparing it with the curtain's picture means something.
        screen = new LoggingScreen("page", &log, QColor("#6a3fd0"));
        auto* label = new QLabel(QStringLiteral("Support"), screen);
        label->move(20, 40);
        window->setRootViewController(screen);
        advance(0.1);
    }

    // Splits the time into steps of about 10 ms and processes events after each one, so timers and
    // queued work see the clock move gradually. For example, 0.2 gives 20 steps of 0.01 s, and
    // anything under 0.02 gives one step.
    void advance(double seconds)
    {
        const int steps = std::max(1, int(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            clock.advance(seconds / steps);
            QCoreApplication::processEvents();
        }
    }

    LoggingScreen* screen = nullptr;
};

TEST_F(WindowCurtainTest, TheWindowsOwnPictureIsOnScreenBeforeTheWorkRunsAndClicksPassThrough)
{
    ASSERT_TRUE(WindowCurtain::needsCover(window));
    const QImage before = window->grab().toImage();
    bool ran = false;
    QPointer<WindowCurtain> seenByWork;
    WindowCurtain::coverWhile(window, screen, [&] {
        ran = true;
        seenByWork = curtainOnScreen();
    });
    // The work is deferred until the curtain has been drawn.
    EXPECT_FALSE(ran) << "the work waits for the curtain to be drawn";

    advance(0.1);
    ASSERT_TRUE(ran);
    ASSERT_NE(seenByWork, nullptr) << "no curtain over the window while the work ran";
    EXPECT_EQ(seenByWork->coveredWindow(), window);
    EXPECT_EQ(seenByWork->geometry(), window->geometry());
    // Both images are converted to RGB32 so that differences in format or alpha do not fail the
    // comparison.
    EXPECT_EQ(seenByWork->picture().toImage().convertToFormat(QImage::Format_RGB32),
              before.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(seenByWork->grab().toImage().convertToFormat(QImage::Format_RGB32)
                == before.convertToFormat(QImage::Format_RGB32))
        << "the curtain does not draw the window's picture";
    const Qt::WindowFlags flags = seenByWork->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput)) << "clicks would stop at the curtain";
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_NE(QApplication::activeWindow(), seenByWork.data());

    advance(0.2);
    // The curtain is removed with deferred deletion, so the posted deletes are flushed before the
    // QPointer is checked.
    runDeferredDeletes();
    EXPECT_EQ(seenByWork, nullptr) << "the curtain stayed after the window was drawn again";
    EXPECT_EQ(curtainOnScreen(), nullptr);
}

// While the window's native window is being replaced it is not on screen;
// the curtain waits for it to be back and drawn before it goes.
TEST_F(WindowCurtainTest, TheCurtainLiftsOnlyAfterTheWindowIsBackAndDrawn)
{
    QStringList events;
    PaintLog paints(screen, &events);
    WindowCurtain::coverWhile(window, screen, [&] {
        // Hiding the window inside the work stands for its native window being replaced. The
        // curtain is then watched so that its Hide is logged.
        window->hide();
        if (WindowCurtain* curtain = curtainOnScreen())
            paints.watchCurtain(curtain);
    });
    advance(1.0);
    ASSERT_FALSE(window->isVisible());
    ASSERT_NE(curtainOnScreen(), nullptr) << "lifted while the window was away";

    // Cleared so that only what follows the show is ordered.
    events.clear();
    window->show();
    advance(0.2);
    EXPECT_EQ(curtainOnScreen(), nullptr);
    ASSERT_TRUE(events.contains("curtain.lifted"));
    const qsizetype lifted = events.indexOf("curtain.lifted");
    EXPECT_GE(events.indexOf("window.paint"), 0) << events.join(", ").toStdString();
    // The window must be painted before the curtain lifts.
    EXPECT_LT(events.indexOf("window.paint"), lifted) << events.join(", ").toStdString();
}

TEST_F(WindowCurtainTest, AWindowThatNeverComesBackIsUncoveredAtTheLimit)
{
    WindowCurtain::coverWhile(window, screen, [&] { window->hide(); });
    advance(0.1);
    // 0.1 plus the limit minus 0.3 leaves the curtain 0.2 s short of its limit; the further 0.4 s
    // puts it 0.2 s past.
    advance(WindowCurtain::kLongestCover - 0.3);
    EXPECT_NE(curtainOnScreen(), nullptr);
    advance(0.4);
    EXPECT_EQ(curtainOnScreen(), nullptr);
    runDeferredDeletes();
}

TEST_F(WindowCurtainTest, GoingAwayEndsTheCurtain)
{
    struct Row {
        const char* name;
        bool closeScreen; // the screen that asked goes before its turn
        bool closeWindow; // the covered window goes while covered
    };
    const std::vector<Row> rows = {
        {"screen gone before its turn: the work is dropped", true, false},
        {"window gone while covered", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // QPointer becomes null when the owner is deleted, which makes the final delete of `owner`
        // a no-op in that row.
        QPointer<QWidget> owner = new QWidget;
        auto* extra = new Window(DeviceProfile::phone());
        extra->setRootViewController(new LoggingScreen("other", &log));
        extra->show();
        advance(0.1);
        bool ran = false;
        // `owner` is passed as the screen that asked for the cover.
        WindowCurtain::coverWhile(extra, owner, [&] { ran = true; });
        ASSERT_NE(curtainOnScreen(), nullptr);
        QPointer<WindowCurtain> curtain = curtainOnScreen();
        if (row.closeScreen)
            delete owner;
        if (row.closeWindow) {
            // A brief advance before the still-covered window is deleted.
            advance(0.05);
            delete extra;
            extra = nullptr;
        }
        advance(0.3);
        runDeferredDeletes();
        EXPECT_EQ(curtain, nullptr);
        // The work runs unless its owner was deleted before the work's turn.
        EXPECT_EQ(ran, !row.closeScreen);
        // `extra` is null in the window row, so this delete does nothing there.
        delete extra;
        delete owner;
    }
}

TEST_F(WindowCurtainTest, AWindowOffScreenIsNotCovered)
{
    auto* hidden = new Window(DeviceProfile::phone());
    bool ran = false;
    // A window that was never shown needs no cover.
    EXPECT_FALSE(WindowCurtain::needsCover(hidden));
    WindowCurtain::coverWhile(hidden, screen, [&] { ran = true; });
    EXPECT_EQ(curtainOnScreen(), nullptr);
    EXPECT_FALSE(ran) << "the work still runs on a later turn";
    advance(0.01);
    // The work runs on the next turn, without any curtain.
    EXPECT_TRUE(ran);
    delete hidden;
}

} // namespace
