/*
 * Builds each app folder from an override set by tests, else from VELUMO_HOME, else from the
 * platform's writable standard location, and creates the folder before returning it. The override
 * is process-wide state read on every call, so setting it redirects all later lookups at once.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {
namespace {
QString& homeOverride()
{
    static QString home;
    return home;
}

QString home()
{
    // An empty override defers to the environment variable, and an empty or unset variable leads
    // to the standard locations.
    if (!homeOverride().isEmpty())
        return homeOverride();
    return qEnvironmentVariable("VELUMO_HOME");
}

QString ensured(const QString& path)
{
    // The path is returned whether or not mkpath succeeds.
    QDir().mkpath(path);
    return path;
}

QString standard(QStandardPaths::StandardLocation location, const QString& sub = {})
{
    QString base = QStandardPaths::writableLocation(location);
    // When Qt reports no writable location, folders fall under ~/.velumo, with the subfolder still
    // appended.
    if (base.isEmpty())
        base = QDir::homePath() + "/.velumo";
    return sub.isEmpty() ? base : base + "/" + sub;
}
} // namespace

QString dataDir()
{
    const QString h = home();
    return ensured(h.isEmpty() ? standard(QStandardPaths::AppLocalDataLocation) : h + "/data");
}

QString configDir()
{
    const QString h = home();
    return ensured(h.isEmpty() ? standard(QStandardPaths::AppConfigLocation) : h + "/config");
}

QString cacheDir()
{
    const QString h = home();
    return ensured(h.isEmpty() ? standard(QStandardPaths::CacheLocation) : h + "/cache");
}

QString documentsDir()
{
    const QString h = home();
    return ensured(h.isEmpty() ? standard(QStandardPaths::AppLocalDataLocation, "Documents") : h + "/Documents");
}

QString picturesDir()
{
    const QString h = home();
    return ensured(h.isEmpty() ? standard(QStandardPaths::PicturesLocation, "Velumo") : h + "/Pictures");
}

void setHomeOverride(const QString& path)
{
    homeOverride() = path;
}

} // namespace AppPaths
