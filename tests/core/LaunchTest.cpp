/*
 * Runs the app delegate's launch sequence several times within one test and checks which screen
 * becomes the window root, how launches are counted in user defaults and how a stored auth token
 * is installed. SetUp registers an intro screen and a main screen whose object names identify the
 * root after each launch. Each launch() reloads the defaults store and uses a new delegate, so
 * only stored defaults carry over between launches.
 */
#include <gtest/gtest.h>

#include "core/APIManager.h"
#include "core/AppDelegate.h"
#include "core/DefaultsKey.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "support/ConsoleCapture.h"
#include "support/TempHome.h"

namespace {

class IntroScreen : public ViewController {};
class MainScreen : public ViewController {};

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Storyboard::clear();
        Storyboard::registerScreen(
            "Introduction", "Intro",
            [] {
                auto* vc = new IntroScreen;
                vc->setObjectName("intro");
                return vc;
            },
            true);
        Storyboard::registerScreen(
            "Main", "Nav",
            [] {
                auto* vc = new MainScreen;
                vc->setObjectName("main");
                return vc;
            },
            true);
        Application::shared().reset();
        Application::shared().createWindow(DeviceProfile::phone());
    }
    void TearDown() override
    {
        Application::shared().reset();
        Storyboard::clear();
    }

    // One process launch: a new delegate runs the launch sequence.
    QString launch()
    {
        // Reloading first makes each launch read back what the previous launch or the test wrote,
        // as a new process would.
        UserDefaults::standard().reload();
        AppDelegate delegate;
        setAppDelegate(&delegate);
        delegate.didFinishLaunching();
        ViewController* root = Application::shared().window()->rootViewController();
        const QString name = root ? root->objectName() : QString();
        // The delegate is unregistered before it goes out of scope, so no global pointer is left
        // to a destroyed object.
        setAppDelegate(nullptr);
        return name;
    }

    TempHome home;
};

TEST_F(LaunchTest, FirstRunShowsOnboardingAndCountsTheLaunch)
{
    // The count grows by one per launch, and the intro shows again while no skip flag is stored.
    EXPECT_EQ(launch(), "intro");
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT), std::optional<qint64>(1));
    EXPECT_EQ(launch(), "intro");
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT), std::optional<qint64>(2));
}

TEST_F(LaunchTest, AnyStoredSkipFlagPicksTheMainFrame)
{
    // Only the presence of a boolean matters: false picks the main screen just as true does, while
    // an integer under the same key does not count.
    for (bool flag : {true, false}) {
        UserDefaults::standard().setBool(flag, keyText(DefaultsKey::KSKIPINTRO));
        EXPECT_EQ(launch(), "main") << flag;
    }
    UserDefaults::standard().setInteger(1, keyText(DefaultsKey::KSKIPINTRO));
    EXPECT_EQ(launch(), "intro") << "a number is not a flag";
}

TEST_F(LaunchTest, LaunchCountStoredAsTextStartsAgainAtOne)
{
    // A count stored as text is not read as a number, so the launch starts again from nothing and
    // writes 1.
    UserDefaults::standard().setObject(QString("9"), keyText(DefaultsKey::KAPPLAUNCHCOUNT));
    launch();
    EXPECT_EQ(UserDefaultsData::getInt(DefaultsKey::KAPPLAUNCHCOUNT), std::optional<qint64>(1));
}

TEST_F(LaunchTest, StoredTokenIsInstalledUntrimmedAndNeverLogged)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool installed;
    };
    // A token of only whitespace is not installed, while a padded token is installed as stored,
    // spaces included, after "Bearer ".
    const Case cases[] = {
        {"none", std::nullopt, false},
        {"blank", QString(" \n\t "), false},
        {"padded", QString("  tok-123 "), true},
    };
    for (const Case& c : cases) {
        TempHome local;
        if (c.stored)
            UserDefaults::standard().setObject(*c.stored, keyText(DefaultsKey::KAUTHTOKEN));
        ConsoleCapture console;
        launch();
        const auto& header = APIManager::shared().header();
        if (c.installed)
            EXPECT_EQ(header.value("authorization"), QString("Bearer ") + *c.stored) << c.name;
        else
            EXPECT_FALSE(header.contains("authorization")) << c.name;
        // Whatever was stored, the token text must never reach the console.
        if (c.stored)
            EXPECT_FALSE(console.contains("tok-123")) << c.name;
    }
}

} // namespace
