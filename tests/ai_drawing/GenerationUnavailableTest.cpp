// Generating a picture on a copy of the app whose transfer module is missing:
// the user is told image generation is not available here, not asked to try
// again, and nothing is sent.
#include "AIDrawTestSupport.h"

#include <QTemporaryDir>

#include "ai_drawing/AIDrawRegenerateViewController.h"
#include "core/APIManager.h"
#include "platform/base/AppModule.h"
#include "platform/ui/ProgressHUD.h"

namespace {

TEST_F(AIDrawScreenTest, WithoutItsTransferModuleGeneratingSaysItIsNotAvailable)
{
    answerWithImages();
    const QString buildFolder = AppModule::folder();
    QTemporaryDir appWithoutModules;
    AppModule::setFolder(appWithoutModules.path());

    auto* screen = new AIDrawRegenerateViewController;
    screen->promptText = QStringLiteral("a lighthouse at dusk");
    navigation->pushViewController(screen, false);
    const bool answered = waitFor([] { return !ProgressHUD::isVisible(); });
    AppModule::setFolder(buildFolder);
    ASSERT_TRUE(answered);
    advance(0.1);

    const QStringList shown = bannerBodies();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0), APIManager::kTransportUnavailableMessage);
    EXPECT_FALSE(shown.at(0).contains("try"));
    EXPECT_TRUE(generationRequests().isEmpty());
    EXPECT_TRUE(screen->rodaruArtArray.isEmpty());
}

} // namespace
