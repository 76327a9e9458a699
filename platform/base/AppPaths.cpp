#include "platform/base/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

namespace AppPaths {
namespace {

constexpr QFileDevice::Permissions kOthersPermissions = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QString& homeOverride()
{
    static QString home;
    return home;
}

QString home()
{
    if (!homeOverride().isEmpty())
        return homeOverride();
    return qEnvironmentVariable("VELUMO_HOME");
}

QString privateFolder(const QString& path)
{
    // A folder that cannot be made fails the write that needs it, with its own message.
    (void)ensureFolder(path, privateFolderPermissions);
    return path;
}

QString standard(QStandardPaths::StandardLocation location, const QString& sub = {})
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::homePath() + "/.velumo";
    return sub.isEmpty() ? base : base + "/" + sub;
}

// Closes a private folder that others can still read, and everything in it.
// A folder that is private already was either made so by an earlier start or
// made under the private umask, so its contents need no walk.
void closeToOthers(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !(info.permissions() & kOthersPermissions))
        return;
    QFile::setPermissions(folder, privateFolderPermissions);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // A link points somewhere that is not the app's to change.
        if (entry.isSymLink())
            continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? privateFolderPermissions : privateFilePermissions);
    }
}

} // namespace

QString dataDir()
{
    const QString h = home();
    return privateFolder(h.isEmpty() ? standard(QStandardPaths::AppLocalDataLocation) : h + "/data");
}

QString configDir()
{
    const QString h = home();
    return privateFolder(h.isEmpty() ? standard(QStandardPaths::AppConfigLocation) : h + "/config");
}

QString cacheDir()
{
    const QString h = home();
    return privateFolder(h.isEmpty() ? standard(QStandardPaths::CacheLocation) : h + "/cache");
}

QString documentsDir()
{
    const QString h = home();
    return privateFolder(h.isEmpty() ? standard(QStandardPaths::AppLocalDataLocation, "Documents") : h + "/Documents");
}

QString picturesDir()
{
    const QString h = home();
    const QString path = h.isEmpty() ? standard(QStandardPaths::PicturesLocation, "Velumo") : h + "/Pictures";
    (void)ensureFolder(path, picturesFolderPermissions);
    return path;
}

QString userPicturesDir()
{
    if (!home().isEmpty())
        return picturesDir();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty() || QDir(pictures) == QDir::home())
        return picturesDir();
    return QDir::cleanPath(pictures);
}

void makePrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
    for (const QString& folder : {dataDir(), configDir(), cacheDir(), documentsDir()})
        closeToOthers(folder);
}

bool ensureFolder(const QString& path, QFileDevice::Permissions permissions)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;

    QStringList missing;
    QString level = absolute;
    while (!QFileInfo::exists(level)) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& folder : std::as_const(missing)) {
        if (QDir().mkdir(folder))
            QFile::setPermissions(folder, permissions);
        else if (!QFileInfo(folder).isDir()) // made meanwhile by someone else is fine too
            return false;
    }
    return QFileInfo(absolute).isDir();
}

void setHomeOverride(const QString& path)
{
    homeOverride() = path;
}

} // namespace AppPaths
