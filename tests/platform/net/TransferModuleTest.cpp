// The transfer module (libcurl behind the requests with a body) is loaded
// from beside the app only when it belongs to this build; otherwise such a
// request fails at once, saying why, and nothing is sent.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "platform/base/AppModule.h"
#include "platform/base/MainQueue.h"
#include "platform/net/BoundedReply.h"
#include "platform/net/NetworkLimits.h"
#include "platform/net/TransferModule.h"
#include "support/CaseName.h"
#include "support/LocalHttpServer.h"
#include "support/ModuleBytes.h"

namespace {

QByteArray builtModuleBytes()
{
    QFile file(QDir(AppModule::folder()).filePath(TransferModule::appFileName()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The app's module as a build from other sources would leave it: the same
// file with another build identifier.
QByteArray moduleOfAnotherBuild()
{
    return withAnotherBuildId(builtModuleBytes());
}

class BrokenTransferModule : public ::testing::TestWithParam<BrokenModuleCase> {
protected:
    ManualClock clock;
    LocalHttpServer server;
    QTemporaryDir appFolder;
    QObject context;
};

TEST_P(BrokenTransferModule, IsRefusedAndTheRequestFailsWithTheReasonSendingNothing)
{
    const BrokenModuleCase& c = GetParam();
    if (c.moduleBytes) {
        const QByteArray bytes = c.moduleBytes();
        ASSERT_FALSE(bytes.isEmpty());
        ASSERT_TRUE(putModule(appFolder.filePath(TransferModule::appFileName()), bytes));
    }
    server.route("POST", "/v1/generate", LocalHttpServer::json(200, "{}"));
    std::optional<BoundedAnswer> answer;
    {
        // The app's own module too, though it may have been loaded before.
        const ModuleFolder beside(appFolder.path());
        BoundedRequest request;
        request.url = server.url("/v1/generate");
        request.body = "{}";
        BoundedReply::send(request, {1024, NetworkLimits::deadlineSeconds}, &context,
                           [&answer](const BoundedAnswer& a) { answer = a; });
        ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return answer.has_value(); }, 10000));
    }
    EXPECT_EQ(answer->outcome, BoundedAnswer::Outcome::transportUnavailable);
    for (const QString& words : c.expectedWords)
        EXPECT_TRUE(answer->error.contains(words)) << answer->error.toStdString();
    EXPECT_TRUE(answer->body.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);

    // Back beside this build's module, the same request goes out.
    answer.reset();
    BoundedRequest again;
    again.url = server.url("/v1/generate");
    again.body = "{}";
    BoundedReply::send(again, {1024, NetworkLimits::deadlineSeconds}, &context,
                       [&answer](const BoundedAnswer& a) { answer = a; });
    ASSERT_TRUE(LocalHttpServer::waitUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(answer->outcome, BoundedAnswer::Outcome::answered) << answer->error.toStdString();
    EXPECT_EQ(server.requestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTransferModule,
    ::testing::Values(
        BrokenModuleCase{"MissingBesideTheApp", {}, {"is missing", "beside the app", "libvelumo_transfer"}},
        BrokenModuleCase{
            "FromAnotherBuild", &moduleOfAnotherBuild, {"was refused", "not built with this copy", "eeeeeeeeeeee"}},
        // An interrupted copy: the identifier is there, the code after it is not.
        BrokenModuleCase{"CutShortAfterItsIdentifier",
                         [] { return cutAfterBuildId(builtModuleBytes()); },
                         {"was refused", "cut short", "libvelumo_transfer"}}),
    CaseName());

} // namespace
