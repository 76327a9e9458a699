// What the video library and the browser engine may write to the console:
// their warnings and errors, not their start-up chatter.
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include "platform/base/Console.h"

namespace {

TEST(LibraryChatter, OnlyTheLibrariesWarningsAndErrorsGetThrough)
{
    QLoggingCategory::setFilterRules(Console::libraryLoggingRules());
    struct Row {
        const char* category;
        bool debugAndInfo;
    };
    const std::vector<Row> rows = {
        {"qt.multimedia.ffmpeg.mediadataholder", false},
        {"qt.multimedia.ffmpeg.videoframeconverter", false},
        {"qt.multimedia.playbackengine", false},
        {"qt.multimedia", false},
        {"js", false},
        {"velumo.camera", true}, // the app's own lines are left alone
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        QLoggingCategory category(row.category);
        EXPECT_EQ(category.isDebugEnabled(), row.debugAndInfo);
        EXPECT_EQ(category.isInfoEnabled(), row.debugAndInfo);
        EXPECT_TRUE(category.isWarningEnabled());
        EXPECT_TRUE(category.isCriticalEnabled());
    }
    QLoggingCategory::setFilterRules(QString());
}

TEST(LibraryChatter, TheEngineLogsWarningsUpUnlessTheUserChoseALevel)
{
    struct Row {
        const char* name;
        QByteArray userFlags;
        QByteArray flags;
    };
    const std::vector<Row> rows = {
        {"none set", "", "--log-level=1"},
        {"other flags kept", "--disable-gpu", "--disable-gpu --log-level=1"},
        {"the user's level wins", "--log-level=0 --disable-gpu", "--log-level=0 --disable-gpu"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Console::quietEngineFlags(row.userFlags), row.flags);
    }
}

} // namespace
