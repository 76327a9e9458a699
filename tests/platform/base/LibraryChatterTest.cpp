// What the video library and the browser engine may write to the console:
// their warnings and errors, not their start-up chatter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/base/Console.h"

namespace {

TEST(LibraryChatter, OnlyTheLibrariesWarningsAndErrorsGetThrough)
{
    QLoggingCategory::setFilterRules(Console::libraryLoggingRules());
    struct Row {
        const char* category;
        bool debugAndInfo;
        bool warnings = true;
    };
    const std::vector<Row> rows = {
        {"qt.multimedia.ffmpeg.mediadataholder", false},
        {"qt.multimedia.ffmpeg.videoframeconverter", false},
        {"qt.multimedia.playbackengine", false},
        {"qt.multimedia", false},
        {"qt.webenginecontext", false},
        {"velumo.ffmpeg", false},
        // The video library's hardware probe: its failures are expected.
        {"velumo.ffmpeg.hwdevice", false, false},
        // Uncategorised lines ("Checking HW acceleration for decoder h264").
        {"default", false},
        {"js", false},
        {"velumo.camera", true}, // the app's own lines are left alone
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        QLoggingCategory category(row.category);
        EXPECT_EQ(category.isDebugEnabled(), row.debugAndInfo);
        EXPECT_EQ(category.isInfoEnabled(), row.debugAndInfo);
        EXPECT_EQ(category.isWarningEnabled(), row.warnings);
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

// A child that quiets its libraries as the app does, then plays movies with
// the app's player, opens a web page or writes warnings (tests/tools/
// ConsoleChatter.cpp); everything it and its engine's processes print on
// stderr is read whole.
TEST(LibraryChatter, PlayersAndTheFirstWebPagePrintNothingWhileRealWarningsDo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString page = folder.filePath("page.html");
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>Terms</title></head><body><p>Terms</p></body></html>");
    }
    const QString phoneClip = QStringLiteral(VELUMO_VIDEOS_DIR "/LearnHowToDoDraw_iPhone.mp4");
    const QString tabletClip = QStringLiteral(VELUMO_VIDEOS_DIR "/LearnHowToDoDraw_iPad.mp4");

    // What the child writes under --warn (see the tool): the real lines must
    // print, the chatter must not unless QT_LOGGING_RULES asks for it.
    const QStringList realLines = {
        "console_chatter: an uncategorised warning", "console_chatter: a video back-end warning",
        "console_chatter: a browser engine error",   "console_chatter: the app's own line",
        "console_chatter: a decoding error",         "console_chatter: a decoding warning in two parts",
    };
    const QStringList chatter = {
        "console_chatter: a hardware probe failure",
        "console_chatter: an uncategorised debug line",
        "console_chatter: the engine's start-up report",
    };

    // Real warnings of a machine without OpenGL, as the offscreen platform
    // the tests run on is: the video sink converts frames on the processor,
    // the engine finds no graphics. A window system with OpenGL prints
    // neither; here each may come once.
    const QStringList noOpenGl = {
        "No RHI backend. Using CPU conversion.",
        "OpenGL context creation failed.",
        "No suitable graphics backend found",
    };

    struct Row {
        const char* name;
        QStringList arguments;
        QString userRules; // QT_LOGGING_RULES, when set
        int steps;         // report lines the child writes on stdout
        QStringList printed;
        bool nothingElse = true;
    };
    const std::vector<Row> rows = {
        {"three movies by three new players",
         {"--play", phoneClip, "--play", tabletClip, "--play", phoneClip},
         {},
         3,
         {}},
        {"the first web page", {"--web", QUrl::fromLocalFile(page).toString()}, {}, 1, {}},
        {"real warnings and errors", {"--play", phoneClip, "--warn"}, {}, 2, realLines},
        // The player's own chatter comes back too, whatever this machine's
        // hardware makes of it.
        {"the user's rules win",
         {"--play", phoneClip, "--warn"},
         "default.debug=true;velumo.ffmpeg.hwdevice.warning=true;qt.webenginecontext.info=true",
         2,
         realLines + chatter,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Qt warns about a missing runtime folder (root has none here); that
        // warning is real but says nothing about the libraries.
        const QString runtime = folder.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("HOME", folder.path());
        environment.insert("XDG_DATA_HOME", folder.filePath("data"));
        environment.insert("XDG_CACHE_HOME", folder.filePath("cache"));
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
        // With a display and no driver for it, the hardware-video client
        // library writes its own failure to stderr (no setting reaches it);
        // the test is about what the app's rules let through.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_LOGGING_RULES");
        environment.remove("QT_MESSAGE_PATTERN");
        if (!row.userRules.isEmpty())
            environment.insert("QT_LOGGING_RULES", row.userRules);

        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(VELUMO_CONSOLE_CHATTER), row.arguments);
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString report = QString::fromUtf8(child.readAllStandardOutput());
        const QString console = QString::fromUtf8(child.readAllStandardError());
        ASSERT_EQ(child.exitCode(), 0) << report.toStdString() << console.toStdString();
        ASSERT_EQ(report.count('\n'), row.steps) << report.toStdString();

        QStringList lines = console.split('\n', Qt::SkipEmptyParts);
        for (const QString& expected : row.printed) {
            const auto found = std::find_if(lines.begin(), lines.end(),
                                            [&](const QString& line) { return line.contains(expected); });
            if (found == lines.end()) {
                ADD_FAILURE() << "not printed: " << expected.toStdString();
                continue;
            }
            lines.erase(found);
        }
        for (const QString& environmentLine : noOpenGl) {
            const auto found = std::find_if(lines.begin(), lines.end(),
                                            [&](const QString& line) { return line.contains(environmentLine); });
            if (found != lines.end())
                lines.erase(found);
        }
        if (row.nothingElse)
            EXPECT_TRUE(lines.isEmpty()) << lines.size() << " more lines:\n" << lines.join('\n').toStdString();
    }
}

} // namespace
