// Modules the app must not load, for tests of its refusal: a module file as
// a build from other sources would leave it, and the rows of such tables.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/base/AppModule.h"

// Points the module folder elsewhere for one test; TestMain's folder (the
// build's) comes back after it.
class ModuleFolder {
public:
    explicit ModuleFolder(const QString& folder)
        : m_previous(AppModule::folder())
    {
        AppModule::setFolder(folder);
    }
    ~ModuleFolder() { AppModule::setFolder(m_previous); }

private:
    QString m_previous;
};

// `bytes` (a module built with this copy of the app) with its build
// identifier replaced by another; nothing when the identifier is not there.
inline QByteArray withAnotherBuildId(QByteArray bytes)
{
    const QByteArray ours = QByteArray(AppModule::kBuildIdMarker) + AppModule::buildId().toLatin1();
    const qsizetype at = bytes.indexOf(ours);
    if (at < 0)
        return {};
    bytes.replace(at + qstrlen(AppModule::kBuildIdMarker), AppModule::buildId().size(), QByteArray(64, 'e'));
    return bytes;
}

// One row of a table of modules the app must refuse.
struct BrokenModuleCase {
    const char* name;
    // The module file put beside the app; empty: none.
    std::function<QByteArray()> moduleBytes;
    // Words the refusal must carry.
    QStringList expectedWords;
};
