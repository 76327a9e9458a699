#include "shell/AppMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "core/AppDelegate.h"
#include "platform/AppConfig.h"
#include "platform/Application.h"
#include "platform/Assets.h"
#include "platform/Device.h"
#include "shell/ScreenRegistry.h"

int velumoMain(int argc, char** argv)
{
    QCoreApplication::setApplicationName("Velumo");
    QCoreApplication::setApplicationVersion(VELUMO_VERSION);

    // The command line is read before any window system is touched, so
    // --help and --version work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    parser.setApplicationDescription("Velumo: trace any picture over the live camera.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption deviceOption("device", "Device to present as: phone (390x844) or tablet (820x1180).", "phone|tablet", "phone");
    QCommandLineOption configOption("config", "Settings file (INI).", "FILE");
    parser.addOption(deviceOption);
    parser.addOption(configOption);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "velumo: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet("help")) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.isSet("version")) {
        std::printf("Velumo %s\n", VELUMO_VERSION);
        return 0;
    }

    const QString device = parser.value(deviceOption).toLower();
    if (device != "phone" && device != "tablet") {
        std::fprintf(stderr, "velumo: --device must be phone or tablet, not \"%s\"\n", qPrintable(device));
        return 2;
    }
    Device::setCurrent(device == "tablet" ? DeviceProfile::tablet() : DeviceProfile::phone());
    AppConfig::load(parser.value(configOption));

    QApplication app(argc, argv);

    Assets::registerFonts();
    registerAllScreens();

    // The platform makes the window before the launch callback runs.
    Application& application = Application::shared();
    application.createWindow(Device::current());
    AppDelegate delegate;
    setAppDelegate(&delegate);
    application.setDelegate(&delegate);
    const int result = application.run();
    application.setDelegate(nullptr);
    return result;
}
