#include "platform/first_paint/FirstPaintProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class Probe final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            // The first widget painted inside a shown window: opaque screens
            // cover the window itself, which then gets no paint event.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window()->isVisible()) {
                m_seen = true;
                // The paint event is being handled now; its pixels reach the
                // screen when the event loop flushes the backing store, which
                // happens before the zero timer fires.
                QTimer::singleShot(0, this, [] {
                    std::fflush(stdout);
                    std::fflush(stderr);
                    ::_exit(0);
                });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

void FirstPaintProbe::installIfRequested()
{
    if (qEnvironmentVariableIntValue("VELUMO_EXIT_AFTER_FIRST_PAINT") != 1 || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(new Probe(QCoreApplication::instance()));
}
