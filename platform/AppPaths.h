#pragma once

#include <QString>

// Where the app keeps its files. By default the XDG folders for the
// application name "Velumo"; VELUMO_HOME relocates all of them at once
// (tests and trials): $VELUMO_HOME/{data,config,cache,Documents,Pictures}.
namespace AppPaths {

QString dataDir();      // history database
QString configDir();    // user defaults, settings file
QString cacheDir();     // image cache
QString documentsDir(); // the recording "output.mp4"
QString picturesDir();  // the photo library ("Velumo" under the pictures folder)

// Tests: override the home folder for this process (empty = environment).
void setHomeOverride(const QString& home);

} // namespace AppPaths
