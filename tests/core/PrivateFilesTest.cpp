/*
 * Tests that AppPaths::makePrivate narrows existing data, config, cache and Documents folders to
 * 0700 and their files to 0600, and that files and folders the store, QSaveFile and mkpath make
 * afterwards come out private too, while the photo library keeps 0755 and 0644. The fixture sets
 * the umask to 022 first so a private mode can only come from the app's own code, and restores the
 * previous mask when it is destroyed. Modes are read with lstat and compared as four-digit octal
 * text so a failing check prints readable permissions.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <sys/stat.h>

#include "core/history_store/DBManager.h"
#include "platform/base/AppPaths.h"
#include "platform/media/PhotoLibrary.h"
#include "support/TempHome.h"

namespace {

// Masking with 07777 keeps the permission bits with setuid, setgid and sticky and drops the file
// type; lstat reports a symlink itself, not its target, and a failed call gives 0, which prints as
// 0000.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Pads to four octal digits so modes compare as text, e.g. 0600 (decimal 384) gives "0600" and 0
// gives "0000".
std::string octal(mode_t mode)
{
    return QString::number(mode, 8).rightJustified(4, '0').toStdString();
}

// Starts from the usual umask, as the app's process does, and gives the
// test program its own umask back afterwards.
class PrivateFilesTest : public ::testing::Test {
protected:
    PrivateFilesTest()
        : m_previousMask(::umask(022))
    {
    }
    ~PrivateFilesTest() override { ::umask(m_previousMask); }

    QString at(const QString& relative) const { return home.path() + "/" + relative; }

    TempHome home;

private:
    mode_t m_previousMask;
};

struct Entry {
    const char* path; // under the home folder
    bool folder;
    mode_t before;
    mode_t after;
};

TEST_F(PrivateFilesTest, StartUpClosesWhatEarlierVersionsLeftOpenButNotThePhotoLibrary)
{
    // Private folders end at 0700 and files at 0600 whatever mode they start with, even 0600 or
    // 0664, while Pictures and its photo keep 0755 and 0644.
    const Entry entries[] = {
        {"data", true, 0755, 0700},
        {"data/Velumo.sqlite", false, 0644, 0600},
        {"data/Velumo.sqlite-wal", false, 0644, 0600},
        {"data/Velumo.sqlite-shm", false, 0644, 0600},
        {"data/RemoteConfig.plist", false, 0644, 0600},
        {"config", true, 0755, 0700},
        {"config/preferences.plist", false, 0600, 0600},
        {"config/velumo.conf", false, 0664, 0600},
        {"cache", true, 0755, 0700},
        {"cache/images", true, 0755, 0700},
        {"cache/images/3f2a.png", false, 0644, 0600},
        {"Documents", true, 0775, 0700},
        {"Documents/output.mp4", false, 0644, 0600},
        {"Pictures", true, 0755, 0755},
        {"Pictures/IMG_20240305_100000.jpg", false, 0644, 0644},
    };
    for (const Entry& entry : entries) {
        const QString path = at(entry.path);
        if (entry.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // chmod after creation makes the starting mode exact instead of what the 022 umask left.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), entry.before), 0);
    }

    AppPaths::makePrivate();

    for (const Entry& entry : entries)
        EXPECT_EQ(octal(modeOf(at(entry.path))), octal(entry.after)) << entry.path;
}

TEST_F(PrivateFilesTest, WhatTheAppMakesLaterIsPrivateExceptPicturesAndMovies)
{
    AppPaths::makePrivate();

    // The history store and the journals SQLite makes beside it.
    const QString storePath = AppPaths::dataDir() + "/Velumo.sqlite";
    DBManager store(storePath);
    ASSERT_TRUE(store.saveArtImage("1", "https://img/a.png", "a private prompt"));
    for (const QString& file : {storePath, storePath + "-wal", storePath + "-shm"})
        EXPECT_EQ(octal(modeOf(file)), "0600") << file.toStdString();

    // Files written whole, as the settings and the remote configuration are.
    QSaveFile saved(AppPaths::dataDir() + "/RemoteConfig.plist");
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("<plist/>");
    ASSERT_TRUE(saved.commit());
    EXPECT_EQ(octal(modeOf(saved.fileName())), "0600");
    // mkpath may create both images and thumbnails; only the leaf folder's mode is checked.
    ASSERT_TRUE(QDir().mkpath(AppPaths::cacheDir() + "/images/thumbnails"));
    EXPECT_EQ(octal(modeOf(AppPaths::cacheDir() + "/images/thumbnails")), "0700");

    // The photo library, with every folder it had to make, keeps the usual
    // modes: other programs show and back up what the user saved.
    const QString library = at("Shared/Pictures/Velumo");
    QString picture;
    QString error;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(PhotoLibrary::writeImage(library, image, &picture, &error)) << error.toStdString();
    QString movie;
    // The store file serves here only as an existing file to copy; the copy's mode is what is
    // checked.
    ASSERT_TRUE(PhotoLibrary::copyVideo(library, storePath, &movie, &error)) << error.toStdString();
    for (const QString& folder : {at("Shared"), at("Shared/Pictures"), library})
        EXPECT_EQ(octal(modeOf(folder)), "0755") << folder.toStdString();
    EXPECT_EQ(octal(modeOf(picture)), "0644");
    EXPECT_EQ(octal(modeOf(movie)), "0644");
    EXPECT_EQ(octal(modeOf(AppPaths::picturesDir())), "0755");
}

} // namespace
