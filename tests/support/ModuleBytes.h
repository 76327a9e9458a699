// Modules the app must not load, for tests of its refusal: a module file as
// a build from other sources would leave it, and the rows of such tables.
#pragma once

#include <QByteArray>
#include <QFile>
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

// `bytes` (a module built with this copy of the app) cut just after its
// build identifier, as an interrupted copy or a full disk leaves it: the
// identifier is whole, the segments after it are not. Nothing when the
// identifier is not there.
inline QByteArray cutAfterBuildId(const QByteArray& bytes)
{
    const QByteArray ours = QByteArray(AppModule::kBuildIdMarker) + AppModule::buildId().toLatin1();
    const qsizetype at = bytes.indexOf(ours);
    if (at < 0)
        return {};
    return bytes.left(at + ours.size() + 1);
}

// Puts `bytes` at `path` as a build leaves a module: readable by all,
// writable by its owner only, whatever the umask.
inline bool putModule(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// One row of a table of modules the app must refuse.
struct BrokenModuleCase {
    const char* name;
    // The module file put beside the app; empty: none.
    std::function<QByteArray()> moduleBytes;
    // Words the refusal must carry.
    QStringList expectedWords;
};
