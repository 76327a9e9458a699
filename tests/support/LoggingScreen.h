#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <utility>

#include "platform/ui/ViewController.h"

// A screen that fills itself with a colour and writes its lifecycle steps
// into a shared log as "<name>.<step>", so a test can compare the order of
// steps across screens.
class LoggingScreen : public ViewController {
public:
    // Which steps reach the log: all of them, or only the appearance steps
    // (for tests that load their screens before they start watching).
    enum class Steps { all, appearanceOnly };

    LoggingScreen(QString name, QStringList* log, QColor colour = Qt::white, Steps steps = Steps::all)
        : m_name(std::move(name))
        , m_log(log)
        , m_steps(steps)
    {
        setObjectName(m_name);
        setBackgroundColor(colour);
    }

    void viewDidLoad() override
    {
        if (m_steps == Steps::all)
            record("viewDidLoad");
    }
    void viewWillAppear(bool) override { record("viewWillAppear"); }
    void viewDidAppear(bool) override { record("viewDidAppear"); }
    void viewWillDisappear(bool) override { record("viewWillDisappear"); }
    void viewDidDisappear(bool) override { record("viewDidDisappear"); }

private:
    void record(const char* step)
    {
        if (m_log)
            m_log->append(m_name + "." + step);
    }
    QString m_name;
    QStringList* m_log;
    Steps m_steps;
};
