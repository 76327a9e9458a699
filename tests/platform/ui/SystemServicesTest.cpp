// The share sheet, the address opener, the store's review address, the
// service keys kept from child processes, haptics and the keyboard settings.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "ScreenTestSupport.h"
#include "core/Util.h"
#include "platform/base/AppConfig.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Haptics.h"
#include "platform/base/UrlOpener.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ShareSheet.h"
#include "support/ConsoleCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

namespace {

// Records the addresses it is asked to open instead of starting a browser.
class OpenedAddresses {
public:
    // `answer` is what the installed handler returns for every address, so a test can simulate an
    // opener that fails.
    explicit OpenedAddresses(bool answer = true)
    {
        // setHandler returns the handler it replaces, and that handler is kept for the destructor.
        // The lambda captures `this`, so this object must outlive any open call made while it is
        // installed.
        m_previous = UrlOpener::setHandler([this, answer](const QUrl& url) {
            urls << url;
            return answer;
        });
    }
    // Restoring the previous handler on destruction lets instances nest inside one scope.
    ~OpenedAddresses() { UrlOpener::setHandler(m_previous); }
    QList<QUrl> urls;

private:
    UrlOpener::Handler m_previous;
};

// The presenter is a LoggingScreen set as the window's root, and both share-sheet observers record
// into the vectors below.
class ShareSheets : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        presenter = new LoggingScreen("A", &log);
        window->setRootViewController(presenter);
        // The observers that are replaced here are kept so that TearDown can put them back.
        previous = ShareSheet::setObserver([this](const ShareSheet::Item& item) { items.push_back(item); });
        previousAction = ShareSheet::setActionObserver(
            [this](ShareSheet::Action action, const ShareSheet::Item&) { actions.push_back(action); });
        // The log is cleared after setting the root, so tests only see what the presenter logs
        // once a sheet is involved.
        log.clear();
    }
    void TearDown() override
    {
        // The observers are restored before the base TearDown resets the application.
        ShareSheet::setObserver(previous);
        ShareSheet::setActionObserver(previousAction);
        ScreenTest::TearDown();
    }
    // Null when nothing is presented or when the presented controller is not a share sheet.
    ShareSheetViewController* sheet() const
    {
        return qobject_cast<ShareSheetViewController*>(presenter->presentedViewController());
    }

    TempHome home;
    LoggingScreen* presenter = nullptr;
    std::vector<ShareSheet::Item> items;
    std::vector<ShareSheet::Action> actions;
    ShareSheet::Observer previous;
    ShareSheet::ActionObserver previousAction;
};

TEST_F(ShareSheets, ALinkSheetSlidesUpOverTheScreenWhichStays)
{
    const QUrl link("https://apps.example.com/app/id123?ls=1&mt=8");
    ShareSheet::present(presenter, link);
    // The item observer is called inside present, before the clock has moved.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].url, link);
    ASSERT_NE(sheet(), nullptr);
    clock.advance(1);
    // An empty log means the presenter recorded no steps at all while the sheet came up over it.
    EXPECT_TRUE(log.isEmpty()) << "the screen under a share sheet does not disappear";
    EXPECT_FALSE(presenter->isHidden());
    QWidget* card = sheet()->findChild<QWidget*>("shareCard");
    ASSERT_NE(card, nullptr);
    // Both values are inclusive bottom rows in the sheet's own coordinates.
    EXPECT_EQ(card->geometry().bottom(), sheet()->rect().bottom()) << "the card rests on the bottom edge";
    EXPECT_EQ(sheet()->secondButton()->text(), "Open in Browser");
}

// Frames of the sheet coming in on each device, read from the window: the
// backdrop fades to its shade and never past it; on a phone the card rests
// on the bottom edge, on a tablet it rests inside the window with a margin
// below it and every corner round.
TEST_F(ShareSheets, WhereTheCardRestsOnEachDevice)
{
    // `floats` says whether the card is expected to stand off the bottom edge with rounded lower
    // corners.
    struct Row {
        const char* name;
        DeviceProfile device;
        bool floats;
    };
    const std::vector<Row> rows = {
        {"phone", DeviceProfile::phone(), false},
        {"tablet", DeviceProfile::tablet(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Device::setCurrent(row.device);
        Window* deviceWindow = Application::shared().createWindow(row.device);
        auto* screen = new LoggingScreen("B", &log);
        deviceWindow->setRootViewController(screen);
        deviceWindow->show();
        // Lets the new window settle before the undimmed brightness is read.
        clock.advance(0.1);
        // The top-left corner lies outside the card on both devices, so it only ever shows the
        // backdrop.
        const QPoint besideTheCard(5, 5);
        const int bright = qGray(deviceWindow->grab().toImage().pixel(besideTheCard));

        ShareSheet::present(screen, QUrl("https://example.com/page"));
        QList<int> frames;
        // 40 frames of 0.025 s cover one second of presentation. The last frame is taken as the
        // settled shade.
        for (int frame = 0; frame < 40; ++frame) {
            clock.advance(0.025);
            frames << qGray(deviceWindow->grab().toImage().pixel(besideTheCard));
        }
        const int shade = frames.last();
        // The settled backdrop must be more than 50 grey levels darker than the bare screen.
        EXPECT_LT(shade, bright - 50);
        // No frame may be darker than the final shade by more than 2 levels, which means the fade
        // never overshoots.
        for (qsizetype i = 0; i < frames.size(); ++i)
            EXPECT_GE(frames[i], shade - 2) << "frame " << i;

        auto* sheetShown = qobject_cast<ShareSheetViewController*>(screen->presentedViewController());
        ASSERT_NE(sheetShown, nullptr);
        QWidget* card = sheetShown->findChild<QWidget*>("shareCard");
        ASSERT_NE(card, nullptr);
        // The card's rectangle is mapped into window coordinates so it can be checked against the
        // window's height and sampled from the window's grab.
        const QRect inWindow(card->mapTo(deviceWindow, QPoint()), card->size());
        const QImage shot = deviceWindow->grab().toImage();
        // The card colour is sampled at its centre, two rows above its bottom, clear of any
        // rounded corner.
        const QColor cardColour = shot.pixelColor(inWindow.center().x(), inWindow.bottom() - 2);
        // The exact bottom-left pixel shows the backdrop if the corner is rounded, and the card
        // colour if the corner is square.
        const QColor lowerCorner = shot.pixelColor(inWindow.bottomLeft());
        if (row.floats) {
            // height() - 1 is the window's last row, so this measures the empty rows below the
            // card.
            EXPECT_GE(deviceWindow->height() - 1 - inWindow.bottom(), 100) << "no margin below the card";
            EXPECT_GE(inWindow.top(), 100);
            EXPECT_NE(lowerCorner.name(), cardColour.name()) << "the lower corners are square";
        } else {
            EXPECT_EQ(inWindow.bottom(), deviceWindow->height() - 1);
            EXPECT_EQ(lowerCorner.name(), cardColour.name());
        }
        // The sheet is dismissed before its window is deleted. runDeferredDeletes then flushes the
        // objects queued for deletion by the dismissal and the deletion.
        sheetShown->cancelButton()->click();
        clock.advance(1);
        delete deviceWindow;
        runDeferredDeletes();
    }
    Device::setCurrent(DeviceProfile::phone());
}

TEST_F(ShareSheets, CopyPutsTheLinkOnTheClipboardAndCloses)
{
    const QUrl link("https://apps.example.com/app/id123");
    ShareSheet::present(presenter, link);
    clock.advance(1);
    sheet()->copyButton()->click();
    // The clipboard holds the link's string form as soon as the click returns, before the clock
    // moves.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link.toString());
    clock.advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    // Exactly one action is reported, and it is Copy.
    EXPECT_EQ(actions, std::vector<ShareSheet::Action>({ShareSheet::Action::Copy}));
}

TEST_F(ShareSheets, OpenGoesThroughTheAddressOpener)
{
    OpenedAddresses opened;
    const QUrl link("https://apps.example.com/app/id123");
    ShareSheet::present(presenter, link);
    clock.advance(1);
    sheet()->secondButton()->click();
    sheet()->secondButton()->click(); // a second tap while it closes is ignored
    // The address opener saw the link exactly once.
    EXPECT_EQ(opened.urls, QList<QUrl>({link}));
    clock.advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(ShareSheets, AnImageCanBeCopiedOrSavedAsACopy)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    ShareSheet::present(presenter, image);
    clock.advance(1);
    ASSERT_NE(sheet(), nullptr);
    // For an image the second button saves instead of opening.
    EXPECT_EQ(sheet()->secondButton()->text(), "Save Image");
    sheet()->secondButton()->click();
    // The path is read right after the click, while the sheet is still presented. Once it is
    // dismissed, sheet() returns null.
    const QString saved = sheet()->savedFilePath();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(saved.startsWith(AppPaths::picturesDir()));
    // Reading the file back gives the original 40x30 dimensions.
    EXPECT_EQ(QImage(saved).size(), image.size());
    // Lets the first sheet leave before a second one is presented.
    clock.advance(1);

    ShareSheet::present(presenter, image);
    clock.advance(1);
    sheet()->copyButton()->click();
    // Only the size of the clipboard image is compared, not its pixels.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), image.size());
    clock.advance(1);
}

// "Save Image" says what became of the copy, as the result screen's Save
// does, once the sheet has gone: saved, or not (a pictures folder that
// cannot be written).
struct SaveCase {
    const char* name;
    bool writable;
    Banner::Theme theme;
    // `writable` decides whether the pictures folder is locked. `theme` and `body` are the banner
    // expected for that outcome.
    QString body;

    // Lets gtest print a case by its name.
    friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

// Runs the share-sheet fixture once for each SaveCase.
class ShareSheetSaving : public ShareSheets, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ShareSheetSaving, SaysWhetherTheImageWasSavedOnceTheSheetHasGone)
{
    const SaveCase& c = GetParam();
    std::vector<Banner::Message> shown;
    const Banner::Observer previousBanners = Banner::setObserver(
        [&](const Banner::Message& message) { shown.push_back(message); });
    // The folder must exist both as the save target and as something ReadOnlyFolder can lock.
    ASSERT_TRUE(QDir().mkpath(AppPaths::picturesDir()));
    // Held in an optional so the folder is read-only only in the failing case and can be released
    // as soon as the save has been tried.
    std::optional<ReadOnlyFolder> readOnly;
    if (!c.writable)
        readOnly.emplace(AppPaths::picturesDir());

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    ShareSheet::present(presenter, image);
    clock.advance(1);
    ASSERT_NE(sheet(), nullptr);
    // Capture starts before the click so that any console message from the failed save is caught;
    // it is checked at the end.
    ConsoleCapture console;
    sheet()->secondButton()->click();
    // An empty path is expected exactly when the folder cannot be written.
    EXPECT_EQ(sheet()->savedFilePath().isEmpty(), !c.writable);
    EXPECT_TRUE(shown.empty()) << "told while the sheet was still up";
    // After a second the sheet has gone, and the banner is expected only now.
    clock.advance(1);
    Banner::setObserver(previousBanners);
    if (readOnly)
        readOnly->release();

    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.at(0).theme, c.theme);
    // Lists only files, ignoring any subfolders.
    const QStringList saved = QDir(AppPaths::picturesDir()).entryList(QDir::Files);
    if (c.writable) {
        // Where the copy went, and the same kind of file under the same kind
        // of name as the result screen's Save writes.
        EXPECT_EQ(shown.at(0).body, c.body + "\nIn " + QDir::toNativeSeparators(AppPaths::picturesDir()));
        ASSERT_EQ(saved.size(), 1);
        // The name must be IMG_, eight digits, an underscore, six digits and .jpg.
        EXPECT_TRUE(QRegularExpression("^IMG_\\d{8}_\\d{6}\\.jpg$").match(saved.at(0)).hasMatch())
            << saved.at(0).toStdString();
        // QImageReader checks the file's real content, not just its extension.
        EXPECT_EQ(QImageReader(QDir(AppPaths::picturesDir()).filePath(saved.at(0))).format(), "jpeg");
    } else {
        EXPECT_EQ(shown.at(0).body, c.body);
        EXPECT_TRUE(saved.isEmpty());
    }
    // The pictures folder's path appears on the console exactly when the save failed.
    EXPECT_EQ(console.contains(AppPaths::picturesDir()), !c.writable) << console.lines().join('\n').toStdString();
}

// The name generator makes the instance names Saved and PicturesFolderReadOnly.
INSTANTIATE_TEST_SUITE_P(Outcomes, ShareSheetSaving,
                         ::testing::Values(SaveCase{"Saved", true, Banner::Theme::Info,
                                                    QStringLiteral("Your image has been saved to your photos.")},
                                           SaveCase{"PicturesFolderReadOnly", false, Banner::Theme::Error,
                                                    QStringLiteral("Your image could not be saved to your photos.")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareSheets, ATapBesideTheCardCancels)
{
    ShareSheet::present(presenter, QUrl("https://example.com"));
    clock.advance(1);
    // (100, 100) in the sheet's coordinates is in the backdrop, above the card at the bottom.
    sendMouse(sheet(), QEvent::MouseButtonPress, {100, 100});
    clock.advance(1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(actions, std::vector<ShareSheet::Action>({ShareSheet::Action::Cancel}));
}

TEST_F(ShareSheets, NothingToShareShowsNothing)
{
    // An empty URL, a null image and a null presenter are each ignored: no item is reported and no
    // sheet appears.
    ShareSheet::present(presenter, QUrl());
    ShareSheet::present(presenter, QImage());
    ShareSheet::present(nullptr, QUrl("https://example.com"));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

// --- address opener ---

TEST(UrlOpenerTest, TheCompletionTellsWhetherItOpenedOnTheNextTurn)
{
    ManualClock clock;
    struct Case {
        const char* url;
        bool handlerAnswer;
        bool opened;
        int handlerCalls;
    };
    // The handler's answer becomes the result. An empty URL never reaches the handler and still
    // reports false.
    for (const Case& c : {Case{"https://example.com/review", true, true, 1},
                          Case{"https://example.com/review", false, false, 1}, Case{"", true, false, 0}}) {
        SCOPED_TRACE(c.url);
        OpenedAddresses handler(c.handlerAnswer);
        std::vector<bool> results;
        UrlOpener::open(QUrl(c.url), [&](bool opened) { results.push_back(opened); });
        // The handler is called inside open, but the completion waits until pending work runs.
        EXPECT_EQ(handler.urls.size(), c.handlerCalls);
        EXPECT_TRUE(results.empty());
        clock.runPending();
        // The completion is called exactly once, with the expected result.
        EXPECT_EQ(results, std::vector<bool>({c.opened}));
    }
}

// --- the store's review address ---

struct ReviewAddressCase {
    const char* name;
    const char* setting;
    bool allowHttp;
    const char* opened; // null: nothing is opened
    QString said;       // the error banner shown instead of opening (empty: none)
};

TEST(StoreReviewAddressTest, OnlyAWebAddressIsOpened)
{
    // Every address rejected as not an allowed web address is expected to show this message.
    const QString notHttps = Util::kReviewAddressNotHttpsMessage;
    // http is accepted only with allowHttp. Other schemes and host-less https are refused even
    // when http is allowed. Empty and whitespace-only settings give the missing-address message
    // instead.
    const ReviewAddressCase cases[] = {
        {"https",
         "https://store.velumo.test/app/id42?action=write-review",
         false,
         "https://store.velumo.test/app/id42?action=write-review",
         {}},
        {"https, http allowed", "https://store.velumo.test/review", true, "https://store.velumo.test/review", {}},
        {"http without the setting", "http://store.velumo.test/review", false, nullptr, notHttps},
        {"http with the setting", "http://127.0.0.1:8080/review", true, "http://127.0.0.1:8080/review", {}},
        {"script", "javascript:alert(1)", true, nullptr, notHttps},
        {"file", "file:///etc/passwd", true, nullptr, notHttps},
        {"custom scheme", "velumo-store://review/42", true, nullptr, notHttps},
        {"no host", "https:///review", true, nullptr, notHttps},
        {"empty", "", true, nullptr, Util::kReviewAddressMissingMessage},
        {"blank", "  ", false, nullptr, Util::kReviewAddressMissingMessage},
    };
    // The configuration is restored at the end, and every case starts from this same copy, so
    // nothing carries from one case to the next.
    const AppConfig saved = AppConfig::current();
    for (const ReviewAddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config = saved;
        config.storeWriteReviewUrl = QString::fromLatin1(c.setting);
        config.storeAllowsHttp = c.allowHttp;
        AppConfig::setCurrent(config);
        OpenedAddresses opener;
        QStringList said;
        const Banner::Observer previous = Banner::setObserver(
            [&said](const Banner::Message& message) { said << message.body; });
        ManualClock clock;
        // rateApp reads the current configuration. runPending then flushes the deferred opening
        // and any banner.
        Util::rateApp();
        clock.runPending();
        Banner::setObserver(previous);
        // A null `opened` means the opener must not be called at all.
        const QList<QUrl> expected = c.opened ? QList<QUrl>{QUrl(c.opened)} : QList<QUrl>{};
        EXPECT_EQ(opener.urls, expected);
        EXPECT_EQ(said, c.said.isEmpty() ? QStringList{} : QStringList{c.said});
    }
    AppConfig::setCurrent(saved);
}

TEST(StoreReviewAddressTest, HttpIsAllowedOnlyWhenTheSettingSaysSo)
{
    struct Case {
        const char* name;
        const char* fileValue;   // null: not in the file
        const char* environment; // null: not set
        bool allowed;
    };
    // The environment wins over the file in both directions, and a file value other than the ones
    // that enable it leaves http off.
    const Case cases[] = {
        {"neither", nullptr, nullptr, false},
        {"file", "true", nullptr, true},
        {"environment", nullptr, "1", true},
        {"environment overrides file", "true", "false", false},
        {"anything else", "sometimes", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("velumo.conf");
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The review address in the file is http, so storeReviewAddress has a value only when http
        // is allowed.
        settings.write("[store]\nreview_url=http://store.velumo.test/review\n");
        if (c.fileValue)
            settings.write(QByteArray("allow_http=") + c.fileValue + "\n");
        settings.close();
        if (c.environment)
            qputenv("VELUMO_STORE_ALLOW_HTTP", c.environment);
        const AppConfig config = AppConfig::fromFileAndEnvironment(file);
        // Unset right after reading so the variable cannot leak into the next case. Unsetting is
        // harmless when it was never set.
        qunsetenv("VELUMO_STORE_ALLOW_HTTP");
        EXPECT_EQ(config.storeAllowsHttp, c.allowed);
        EXPECT_EQ(config.storeReviewAddress().has_value(), c.allowed);
    }
}

// --- the service keys ---

// The keys are read at start and gone from the environment before any child
// process exists: neither a program the app waits for nor one started
// detached, the way the system's address opener is started, sees them.
TEST(ServiceKeysTest, NoChildProcessInheritsTheKeys)
{
    const AppConfig saved = AppConfig::current();
    QTemporaryDir folder;
    qputenv("VELUMO_API_KEY", "sk-child-must-not-see");
    qputenv("VELUMO_CLOUD_API_KEY", "cloud-child-must-not-see");

    // The file does not exist in the empty folder, so the keys can only come from the environment.
    AppConfig::load(folder.filePath("none.conf"));
    EXPECT_EQ(AppConfig::current().apiKey, "sk-child-must-not-see");
    EXPECT_EQ(AppConfig::current().cloudApiKey, "cloud-child-must-not-see");

    QProcess child;
    // `env` prints the environment it inherited. The test waits up to 20 s for it.
    child.start("env", {});
    ASSERT_TRUE(child.waitForFinished(20000));
    const QByteArray childEnvironment = child.readAllStandardOutput();

    const QString written = folder.filePath("detached-environment");
    // The shell writes to a .part file and then renames it, so the file only appears once it is
    // complete. `$0` is the path passed after the script.
    ASSERT_TRUE(QProcess::startDetached("sh", {"-c", "env > \"$0.part\" && mv \"$0.part\" \"$0\"", written}));
    // Polls for the file for up to 20000 ms.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(written); }, 20000));
    QFile detached(written);
    ASSERT_TRUE(detached.open(QIODevice::ReadOnly));
    const QByteArray detachedEnvironment = detached.readAll();

    for (const QByteArray& seen : {childEnvironment, detachedEnvironment}) {
        // The PATH check proves that the output was really captured, so the absence checks below
        // cannot pass on empty text.
        EXPECT_TRUE(seen.contains("PATH=")) << "the child's environment was read";
        EXPECT_FALSE(seen.contains("must-not-see")) << seen.toStdString();
        EXPECT_FALSE(seen.contains("VELUMO_API_KEY"));
        EXPECT_FALSE(seen.contains("VELUMO_CLOUD_API_KEY"));
    }
    AppConfig::setCurrent(saved);
}

// --- haptics and keyboard ---

TEST(HapticsTest, EverySoftTapIsCounted)
{
    // Zeroes the counter first so taps made by other tests are not counted.
    Haptics::resetCount();
    Haptics::impactSoft();
    Haptics::impactSoft();
    EXPECT_EQ(Haptics::impactCount(), 2);
    Haptics::resetCount();
    EXPECT_EQ(Haptics::impactCount(), 0);
}

TEST(KeyboardTest, SettingsAreKeptAndADesktopHasNoKeyboardFrame)
{
    Keyboard::setEnabled(true);
    Keyboard::setToolbarTintColor(Qt::black);
    Keyboard::setDarkAppearance(true);
    EXPECT_TRUE(Keyboard::isEnabled());
    EXPECT_EQ(Keyboard::toolbarTintColor(), QColor(Qt::black));
    EXPECT_TRUE(Keyboard::isDarkAppearance());
    // On a desktop there is no on-screen keyboard, so the frame is empty and the keyboard is never
    // visible.
    EXPECT_TRUE(Keyboard::frame().isEmpty());
    EXPECT_FALSE(Keyboard::isVisible());
    // Enabling and dark appearance are turned back off. The black tint is left as set.
    Keyboard::setEnabled(false);
    Keyboard::setDarkAppearance(false);
}

} // namespace
