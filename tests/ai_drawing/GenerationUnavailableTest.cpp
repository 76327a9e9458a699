// Generating a picture on a copy of the app that cannot generate (no service
// address, or no transfer module): the user is told image generation is not
// available here, not asked to try again, and nothing is sent.
#include "AIDrawTestSupport.h"

#include <QTemporaryDir>

#include "ai_drawing/AIDrawRegenerateViewController.h"
#include "core/APIManager.h"
#include "platform/base/AppConfig.h"
#include "platform/base/AppModule.h"
#include "platform/ui/ProgressHUD.h"

namespace {

// A copy of the app that cannot generate at all keeps saying why once the
// banner has gone, and Regenerate is off: trying again cannot help. A failure
// of the service itself leaves Regenerate on.
struct EmptyPagerCase {
    const char* name;
    const char* serviceAddress; // null: the local server
    bool withoutModule;
    QString said;
    bool regenerateOn;
};

TEST_F(AIDrawScreenTest, AnEmptyPagerKeepsSayingWhyAndRegenerateIsOffWithoutAService)
{
    const EmptyPagerCase cases[] = {
        {"no address", "", false, APIManager::kServiceNotConfiguredMessage, false},
        {"not a web address", "ftp://images.velumo.test", false, APIManager::kServiceAddressInvalidMessage, false},
        {"no transfer module", nullptr, true, APIManager::kTransportUnavailableMessage, false},
        {"the service refuses", nullptr, false, QStringLiteral("Prompt rejected."), true},
    };
    server.route("POST", kGenerationPath, [](const LocalHttpServer::Request&) {
        return LocalHttpServer::json(400, R"({"status":1,"detail":"Prompt rejected."})");
    });
    const AppConfig saved = AppConfig::current();
    const QString buildFolder = AppModule::folder();
    for (const EmptyPagerCase& c : cases) {
        SCOPED_TRACE(c.name);
        banners.clear();
        AppConfig config = saved;
        if (c.serviceAddress)
            config.apiBaseUrl = QString::fromLatin1(c.serviceAddress);
        AppConfig::setCurrent(config);
        QTemporaryDir appWithoutModules;
        if (c.withoutModule)
            AppModule::setFolder(appWithoutModules.path());

        auto* screen = new AIDrawRegenerateViewController;
        screen->promptText = QStringLiteral("a lighthouse at dusk");
        navigation->pushViewController(screen, false);
        const bool answered = waitFor([] { return !ProgressHUD::isVisible(); });
        AppModule::setFolder(buildFolder);
        AppConfig::setCurrent(saved);
        ASSERT_TRUE(answered);
        advance(5.0); // the banner has come and gone

        EXPECT_EQ(bannerBodies(), QStringList{c.said});
        if (!c.regenerateOn)
            EXPECT_TRUE(generationRequests().isEmpty()) << "nothing is sent";
        ASSERT_NE(screen->resultMessageLabel(), nullptr);
        EXPECT_TRUE(screen->resultMessageLabel()->isVisibleTo(screen));
        EXPECT_EQ(screen->resultMessageLabel()->text(), c.said);
        EXPECT_FALSE(screen->resultMessageLabel()->geometry().intersected(screen->rect()).isEmpty());
        EXPECT_EQ(screen->regenerateButton()->isEnabled(), c.regenerateOn);
        EXPECT_FALSE(screen->continueButton()->isEnabled());
        navigation->popViewController(false);
        advance(0.5);
    }
}

// The message gives way to the first picture.
TEST_F(AIDrawScreenTest, TheFirstPictureReplacesTheEmptyPagersMessage)
{
    int asked = 0;
    server.route("POST", kGenerationPath, [this, &asked](const LocalHttpServer::Request&) {
        if (++asked == 1)
            return LocalHttpServer::json(500, R"({"status":1,"detail":"Busy."})");
        return LocalHttpServer::json(200, QByteArray(R"({"status":0,"url":")") + imageUrl(1).toUtf8() + "\"}");
    });
    auto* screen = new AIDrawRegenerateViewController;
    screen->promptText = QStringLiteral("a lighthouse at dusk");
    navigation->pushViewController(screen, false);
    ASSERT_TRUE(waitFor([] { return !ProgressHUD::isVisible(); }));
    advance(0.1);
    EXPECT_TRUE(screen->resultMessageLabel()->isVisibleTo(screen));
    ASSERT_TRUE(screen->regenerateButton()->isEnabled());
    screen->regenerateButton()->click();
    ASSERT_TRUE(waitFor([&] { return !screen->rodaruArtArray.isEmpty(); }));
    EXPECT_FALSE(screen->resultMessageLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->indexLabel()->text(), "1/1");
}

} // namespace
