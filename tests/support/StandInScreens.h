#pragma once

// Runs one test of this very program again in a child process whose offscreen
// platform stands in for the screens a JSON file of Qt's offscreen plugin
// describes, without any scale the user set, so a test can see how the app
// fits screens this machine does not have.

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

struct StandInChild {
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

inline StandInChild runOnStandInScreens(const QString& screensFile, const QString& gtestFilter,
                                        const QList<QPair<QString, QString>>& variables, int timeoutMs)
{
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
