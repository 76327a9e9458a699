// The floor for start-up: a bare Qt Widgets window of the app's size that
// ends as soon as it has been painted once. Built without the app's library,
// so nothing but QtWidgets is loaded.
#include <QApplication>
#include <QEvent>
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
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && !m_seen && widget && widget->isWindow()) {
            m_seen = true;
            QTimer::singleShot(0, this, [] { ::_exit(0); });
        }
        return false;
    }

private:
    bool m_seen = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new Probe(&app));
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(390, 844);
    window.setStyleSheet(QStringLiteral("background: white"));
    window.show();
    return app.exec();
}
