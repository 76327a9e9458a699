#pragma once

#include <QTemporaryDir>

#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"

// A fresh data folder and an empty user-defaults store for one test.
class TempHome {
public:
    TempHome()
    {
        AppPaths::setHomeOverride(m_dir.path());
        UserDefaults::resetStandard(AppPaths::configDir() + "/preferences.plist");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
