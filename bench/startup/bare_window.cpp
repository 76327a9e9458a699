// The floor for start-up: a bare Qt Widgets window of the app's size. It ends
// at the same event as the app, through the same first-paint probe, compiled
// in on its own so nothing but QtWidgets is loaded.
#include "platform/first_paint/FirstPaintProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaintProbe::installIfRequested();
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(390, 844);
    window.setStyleSheet(QStringLiteral("background: white"));
    window.show();
    return app.exec();
}
