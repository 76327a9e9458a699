#include "shell/AppMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

#include "components/gallery/ComponentGallery.h"
#include "core/AppDelegate.h"
#include "platform/base/AppConfig.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/first_paint/FirstPaintProbe.h"
#include "platform/media/MediaPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "shell/ScreenRegistry.h"
#include "shell/ScreenshotTour.h"
#include "shell/WebEngineSetup.h"

namespace {

// Held until the process ends, after every store: the settings store writes
// its last changes when it goes, which is after main() has returned.
HomeLock& homeLock()
{
    static HomeLock lock(AppPaths::dataDir());
    return lock;
}

} // namespace

int velumoMain(int argc, char** argv)
{
    // Before anything can start a thread or a child process: the service keys
    // live in this process's memory only, and no child inherits them.
    AppConfig::takeKeysFromEnvironment();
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
    QCommandLineOption deviceOption("device", "Device to present as: phone (390x844) or tablet (820x1180).",
                                    "phone|tablet", "phone");
    QCommandLineOption configOption("config", "Settings file (INI).", "FILE");
    QCommandLineOption galleryOption("gallery", "Show the component gallery instead of the app.");
    parser.addOption(deviceOption);
    parser.addOption(configOption);
    parser.addOption(galleryOption);
    QCommandLineOption tourOption("screenshot-tour", "Write a PNG of every main screen to DIR.", "DIR");
    tourOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(tourOption);
    // The parser names the program after the application object, which does
    // not exist yet: the help names it as it was started.
    const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    QString help = parser.helpText();
    help.replace(QStringLiteral("<executable_name>"), program.isEmpty() ? QStringLiteral("velumo") : program);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "velumo: %s\n%s", qPrintable(parser.errorText()), qPrintable(help));
        return 2;
    }
    if (parser.isSet("help")) {
        std::printf("%s", qPrintable(help));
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
    AppPaths::makePrivate();
    AppConfig::load(parser.value(configOption));

    Console::quietLibraryChatter();
    prepareWebEngine();
    QApplication app(argc, argv);
    FirstPaintProbe::installIfRequested();
    MediaBackend::ensureSelected();
    if (parser.isSet(tourOption))
        return runScreenshotTour(parser.value(tourOption));

    // One process owns the home, claimed before any of its stores is opened.
    switch (homeLock().claim()) {
    case HomeLock::Claim::owned:
        break;
    case HomeLock::Claim::unguarded:
        Console::log(homeLock().message());
        break;
    case HomeLock::Claim::handedOver:
        Console::log(homeLock().message());
        return 0;
    case HomeLock::Claim::unanswered:
        Console::log(homeLock().message());
        return 1;
    }

    Assets::registerFonts();
    registerAllScreens();

    Application& application = Application::shared();
    // Before the first window: on a screen with no room for the device, the
    // window takes the height there is, or the interface is drawn smaller.
    application.fitWindowsToScreen(Device::current());
    if (parser.isSet(galleryOption)) {
        // The gallery of reusable components, outside the app's navigation.
        Window* window = application.createWindow(Device::current());
        window->setRootViewController(new NavigationController(new ComponentGallery));
        window->show();
        return app.exec();
    }

    // The platform makes the window before the launch callback runs.
    application.createWindow(Device::current());
    AppDelegate delegate;
    setAppDelegate(&delegate);
    application.setDelegate(&delegate);
    const int result = application.run();
    application.setDelegate(nullptr);
    return result;
}
