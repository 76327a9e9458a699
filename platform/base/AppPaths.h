#pragma once

#include <QFileDevice>
#include <QString>

// Where the app keeps its files. By default the XDG folders for the
// application name "Velumo"; VELUMO_HOME relocates all of them at once
// (tests and trials): $VELUMO_HOME/{data,config,cache,Documents,Pictures}.
//
// The data, config, cache and Documents folders are private to the user
// (0700, files 0600): they hold prompts, settings and recordings. The
// pictures folder is the photo library, which other programs read.
namespace AppPaths {

QString dataDir();      // history database
QString configDir();    // user defaults, settings file
QString cacheDir();     // image cache
QString documentsDir(); // the recording "output.mp4"
QString picturesDir();  // the photo library ("Velumo" under the pictures folder)
// The user's pictures folder as the desktop names it (xdg-user-dirs), which
// holds picturesDir(); under VELUMO_HOME, the same folder as picturesDir().
// Where the desktop names none (or the home folder itself, as xdg-user-dirs
// does for a folder the user turned off), picturesDir(). Not created.
QString userPicturesDir();

inline constexpr QFileDevice::Permissions privateFolderPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions privateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The photo library keeps the modes usual for pictures (0755, files 0644).
inline constexpr QFileDevice::Permissions picturesFolderPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;
inline constexpr QFileDevice::Permissions picturesFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Once at start-up, before any file is written: everything the process
// creates from then on is private to the user (umask 077), and private
// folders left readable by earlier versions are closed, with all they hold.
// Whatever must stay readable by others (the photo library) sets its modes
// itself.
void makePrivate();

// Creates the folder and any missing parent with exactly these permissions
// (whatever the umask). Folders that exist already are left as they are.
[[nodiscard]] bool ensureFolder(const QString& path, QFileDevice::Permissions permissions);

// Tests: override the home folder for this process (empty = environment).
void setHomeOverride(const QString& home);

} // namespace AppPaths
