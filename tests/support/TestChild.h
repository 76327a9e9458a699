#pragma once

// Runs one test of this very program again in a child process on its own
// data folder, on the offscreen platform: for what only a whole process
// shows (a quit, a signal, what is left on disk after it).

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline void startTestChild(QProcess& child, const QString& gtestFilter, const QString& home,
                           const QList<QPair<QString, QString>>& variables = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    environment.insert("VELUMO_HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The child's own report must not take the place of this one's.
    environment.remove("GTEST_OUTPUT");
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({gtestFilter});
    child.start();
}

// The child's standard output up to and including the line that carries
// `marker`; empty when the child ends or falls silent for timeoutMs first.
inline QByteArray readTestChildUntil(QProcess& child, const QByteArray& marker, int timeoutMs)
{
    if (!child.waitForStarted(timeoutMs))
        return {};
    QByteArray output;
    while (!output.contains(marker)) {
        if (!child.waitForReadyRead(timeoutMs))
            return {};
        output += child.readAllStandardOutput();
    }
    return output;
}
