#pragma once

#include <QTemporaryDir>

#include "platform/base/AppPaths.h"
#include "platform/storage/UserDefaults.h"

// A fresh data folder and an empty user-defaults store for one test.
class TempHome {
public:
    TempHome()
    {
        AppPaths::setHomeOverride(m_dir.path());
        UserDefaults::resetStandard(UserDefaults::standardFilePath());
    }
    // The store's last writes land before the folder goes.
    ~TempHome() { (void)UserDefaults::standard().flush(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
