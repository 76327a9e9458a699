#pragma once

// Runs one test of this very program again in a child process whose offscreen
// platform stands in for the given screens (Qt's offscreen plugin reads them
// from a JSON file), without any scale the user set, so a test can see how
// the app fits screens this machine does not have.

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

struct StandInChild {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

// One screen: its place and size in device pixels, and device pixels a point.
struct StandInScreen {
    QString name;
    QRect pixels;
    double ratio = 1;
};

inline StandInChild runOnStandInScreens(const QList<StandInScreen>& screens, const QString& gtestFilter,
                                        const QList<QPair<QString, QString>>& variables, int timeoutMs)
{
    QTemporaryDir folder;
    const QString screensFile = folder.filePath(QStringLiteral("screens.json"));
    {
        QString described;
        for (const StandInScreen& screen : screens)
            described += QStringLiteral(R"(%1{"name":"%2","x":%3,"y":%4,"width":%5,"height":%6,)"
                                        R"("logicalDpi":%7,"logicalBaseDpi":96,"dpr":%8})")
                             .arg(described.isEmpty() ? "" : ",")
                             .arg(screen.name)
                             .arg(screen.pixels.x())
                             .arg(screen.pixels.y())
                             .arg(screen.pixels.width())
                             .arg(screen.pixels.height())
                             .arg(int(96 * screen.ratio))
                             .arg(screen.ratio);
        QFile file(screensFile);
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly)
            || file.write(QStringLiteral(R"({"screens":[%1]})").arg(described).toUtf8()) < 0) {
            StandInChild failed;
            failed.output = QStringLiteral("the stand-in screens could not be written to ") + screensFile;
            return failed;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("QT_SCALE_FACTOR")) || name == QLatin1String("QT_SCREEN_SCALE_FACTORS")
            || name == QLatin1String("QT_ENABLE_HIGHDPI_SCALING"))
            environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", QStringLiteral("offscreen:configfile=%1").arg(screensFile));
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    // The child's own report must not take the place of this one's.
    environment.remove("GTEST_OUTPUT");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {gtestFilter});
    StandInChild result;
    result.finished = child.waitForFinished(timeoutMs);
    if (!result.finished) {
        child.kill();
        child.waitForFinished();
    }
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAll());
    return result;
}
