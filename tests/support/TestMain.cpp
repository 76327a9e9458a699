// Entry point of every test program: one QApplication (offscreen unless a
// platform is forced), and a fresh, private data folder for the process so no
// test touches the user's files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "platform/base/AppModule.h"
#include "platform/base/AppPaths.h"
#include "platform/storage/UserDefaults.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELUMO_CAMERA", "synthetic");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velumo");
    AppModule::setFolder(QStringLiteral(VELUMO_MODULE_DIR));

    QTemporaryDir home;
    AppPaths::setHomeOverride(home.path());
    UserDefaults::resetStandard(UserDefaults::standardFilePath());

    return RUN_ALL_TESTS();
}
