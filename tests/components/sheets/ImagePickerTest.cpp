/*
 * Checks the profile-photo picker, from its list of actions and its square crop up to whole flows
 * in a phone or tablet window. The pure parts, ImagePickerActions::build and
 * ImageCrop::squareRect, are driven through tables of rows. The ImagePickerFlow fixture presents
 * an ImagePicker from a button on a screen and advances a manual clock after each step so that
 * sheets finish their motions. Recorder collects every answer the picker gives its delegate, in
 * order. The camera factory, the file chooser and the device profile outlive a single test, so
 * TearDown puts each of them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "components/sheets/ImagePicker.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/media/CameraSource.h"
#include "support/FormInput.h"
#include "support/LibraryPicking.h"
#include "support/TempHome.h"

namespace {

using Kind = ImagePickerAction::Kind;
using Style = ImagePickerAction::Style;

// Reduces actions to their titles in order, so whole lists can be compared as plain strings.
QStringList titles(const QList<ImagePickerAction>& actions)
{
    QStringList result;
    for (const ImagePickerAction& action : actions)
        result << action.title;
    return result;
}

TEST(ImagePickerActions, ListFollowsAvailabilityAndFlags)
{
    struct Row {
        const char* name;
        bool camera;
        bool library;
        bool view;
        bool remove;
        QStringList titles;
    };
    // In every row the order is camera, library, view, remove, then Cancel last, and each entry
    // appears only when its flag is set. With nothing offered, only Cancel is left.
    const std::vector<Row> rows = {
        {"no camera, no flags", false, true, false, false, {"Select photo from Photo library", "Cancel"}},
        {"camera and library",
         true,
         true,
         false,
         false,
         {"Take photo from Camera", "Select photo from Photo library", "Cancel"}},
        {"existing photo: both flags",
         true,
         true,
         true,
         true,
         {"Take photo from Camera", "Select photo from Photo library", "View Photo", "Remove Profile Photo", "Cancel"}},
        {"remove only",
         false,
         true,
         false,
         true,
         {"Select photo from Photo library", "Remove Profile Photo", "Cancel"}},
        {"nothing offered", false, false, false, false, {"Cancel"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(titles(ImagePickerActions::build(row.camera, row.library, row.view, row.remove)), row.titles)
            << row.name;
}

TEST(ImagePickerActions, StylesMarkRemoveAndCancel)
{
    const QList<ImagePickerAction> actions = ImagePickerActions::build(true, true, true, true);
    ASSERT_EQ(actions.size(), 5);
    // With all five entries present, index 3 is Remove Profile Photo and 4 is Cancel. Index 1, the
    // library, is not checked.
    EXPECT_EQ(actions[0].style, Style::Default);
    EXPECT_EQ(actions[2].style, Style::Default);
    EXPECT_EQ(actions[3].style, Style::Destructive);
    EXPECT_EQ(actions[4].style, Style::Cancel);
}

TEST(ImageCrop, SquareOfTheShorterSideAlongTheLongOne)
{
    struct Row {
        const char* name;
        QSize image;
        double position;
        QRect square;
    };
    // The square's side is the shorter side, and position 0 to 1 slides it along the longer side.
    // For 300x200 at 0.5 the slack is 100, so x = 50. Positions past 1 act as 1, and an empty size
    // gives an empty rect.
    const std::vector<Row> rows = {
        {"wide centred", {300, 200}, 0.5, {50, 0, 200, 200}},
        {"wide at the start", {300, 200}, 0.0, {0, 0, 200, 200}},
        {"wide at the end", {300, 200}, 1.0, {100, 0, 200, 200}},
        {"tall centred", {200, 400}, 0.5, {0, 100, 200, 200}},
        {"position clamped", {300, 200}, 7.0, {100, 0, 200, 200}},
        {"already square", {120, 120}, 0.3, {0, 0, 120, 120}},
        {"empty image", {0, 0}, 0.5, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ImageCrop::squareRect(row.image, row.position), row.square) << row.name;
}

// Records each delegate answer in order, so a test can tell an image from nullopt and count the
// answers.
class Recorder : public QObject, public ImagePickerDelegate {
public:
    void didSelect(const std::optional<QImage>& image) override { results.append(image); }
    QList<std::optional<QImage>> results;
};

// A screen in a window to present from, a picker, and the manual clock for
// the sheet's motions.
class ImagePickerFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts on the phone profile. The tablet test switches away from it, and
        // TearDown switches back.
        Device::setCurrent(DeviceProfile::phone());
        screen = std::make_unique<ViewController>();
        screen->resize(Device::current().screenSize.toSize());
        source = new QPushButton(QStringLiteral("Photo"), screen.get());
        // A fixed place for the source, so the tablet popover's position can be checked against
        // it.
        source->setGeometry(100, 200, 120, 40);
        FormInput::showActive(screen.get());
        picker = new ImagePicker(screen.get(), &recorder, screen.get());
    }
    void TearDown() override
    {
        // These hooks live beyond the test, so they are reset here even when a test stops early on
        // a failed ASSERT.
        CameraSource::setFactory({});
        ImagePickerController::setFileChooser({});
        Device::setCurrent(DeviceProfile::phone());
        picker = nullptr;
        screen.reset();
    }

    // By default neither remove nor view is offered, which leaves only the camera and library
    // entries and Cancel.
    ImagePickerActionSheet* presentSheet(bool showRemove = false, std::function<void()> remove = {},
                                         bool showView = false, std::function<void()> view = {})
    {
        picker->present(source, showRemove, std::move(remove), showView, std::move(view));
        clock.advance(1);
        return picker->actionSheet();
    }

    // Chooses the library entry by its title. Returns null if anything other than a picker
    // controller is presented.
    ImagePickerController* presentLibrary()
    {
        presentSheet()->chooseAction(QStringLiteral("Select photo from Photo library"));
        clock.advance(1);
        return qobject_cast<ImagePickerController*>(screen->presentedViewController());
    }

    TempHome home;
    ManualClock clock;
    Recorder recorder;
    std::unique_ptr<ViewController> screen;
    QPushButton* source = nullptr;
    ImagePicker* picker = nullptr;
};

TEST_F(ImagePickerFlow, SheetOffersTheLibraryOnlyWithoutACamera)
{
    CameraSource::setFactory([] { return std::make_unique<NoCameraSource>(); });
    ImagePickerActionSheet* sheet = presentSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(screen->presentedViewController(), sheet);
    EXPECT_EQ(titles(sheet->actions()), (QStringList{"Select photo from Photo library", "Cancel"}));
    EXPECT_FALSE(sheet->isPopover());
    // On a phone the card sits in the lower half of the screen.
    EXPECT_GT(sheet->cardGeometry().top(), screen->height() / 2) << "a phone's sheet sits at the bottom";
}

TEST_F(ImagePickerFlow, OnATabletTheSheetPointsAtTheSourceView)
{
    Device::setCurrent(DeviceProfile::tablet());
    ImagePickerActionSheet* sheet = presentSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isPopover());
    const QRect card = sheet->cardGeometry();
    // The card's top lies less than 40 pixels below the source, and the card spans the source's
    // horizontal centre.
    EXPECT_GT(card.top(), source->geometry().bottom()) << "below the source, arrow up";
    EXPECT_LT(card.top(), source->geometry().bottom() + 40);
    EXPECT_TRUE(card.left() <= source->geometry().center().x() && source->geometry().center().x() <= card.right());
}

TEST_F(ImagePickerFlow, ViewAndRemoveRunTheirActionsOnceTheSheetIsGone)
{
    int viewed = 0;
    int removed = 0;
    ImagePickerActionSheet* sheet = presentSheet(
        true, [&] { ++removed; }, true, [&] { ++viewed; });
    ASSERT_NE(sheet, nullptr);
    // Only the entries after the first two are compared.
    EXPECT_EQ(titles(sheet->actions()).mid(2), (QStringList{"View Photo", "Remove Profile Photo", "Cancel"}));

    sheet->chooseAction(QStringLiteral("View Photo"));
    // The view closure waits for the sheet to leave, so it runs only once the clock moves on.
    EXPECT_EQ(viewed, 0) << "not while the sheet is still leaving";
    clock.advance(1);
    EXPECT_EQ(viewed, 1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    presentSheet(
        true, [&] { ++removed; }, true, [&] { ++viewed; })
        ->chooseAction(QStringLiteral("Remove Profile Photo"));
    clock.advance(1);
    EXPECT_EQ(removed, 1);
    // Neither view nor remove goes through the delegate.
    EXPECT_TRUE(recorder.results.isEmpty());
}

TEST_F(ImagePickerFlow, CancellingTheSheetTellsTheDelegateNothing)
{
    // Both ways out, a tap outside and Cancel, dismiss the sheet without any delegate call.
    presentSheet()->tapOutside();
    clock.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    presentSheet()->chooseAction(QStringLiteral("Cancel"));
    clock.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(recorder.results.isEmpty());
}

TEST_F(ImagePickerFlow, LibraryPhotoIsCroppedToTheChosenSquare)
{
    // The left half is red and x 150 to 299 is blue, so the crop's position shows in its colours.
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::red);
    for (int y = 0; y < 200; ++y)
        for (int x = 150; x < 300; ++x)
            photo.setPixel(x, y, qRgb(0, 0, 255));
    ASSERT_TRUE(QDir().mkpath(AppPaths::picturesDir()));
    const QString path = QDir(AppPaths::picturesDir()).filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));

    ImagePickerController* pickerScreen = presentLibrary();
    ASSERT_NE(pickerScreen, nullptr);
    EXPECT_EQ(pickerScreen->sourceType(), ImagePickerController::SourceType::PhotoLibrary);
    EXPECT_TRUE(pickerScreen->allowsEditing());
    ASSERT_TRUE(LibraryPicking::waitForLibrary(pickerScreen));
    // The grid lists only the one file saved in the pictures folder.
    EXPECT_EQ(pickerScreen->libraryView()->grid()->pictures(), QStringList{path});
    ASSERT_TRUE(LibraryPicking::pickPicture(pickerScreen, 0));

    // Position 1.0 puts the 200-pixel square at x 100 to 299. Its pixel 0 is source x 100 (red),
    // and pixel 199 is source x 299 (blue).
    pickerScreen->setCropPosition(1.0);
    QPushButton* choose = LibraryPicking::chooseButton(pickerScreen);
    ASSERT_NE(choose, nullptr);
    choose->click();
    clock.advance(1);
    ASSERT_EQ(recorder.results.size(), 1);
    ASSERT_TRUE(recorder.results[0].has_value());
    const QImage chosen = *recorder.results[0];
    EXPECT_EQ(chosen.size(), QSize(200, 200));
    EXPECT_EQ(QColor(chosen.pixel(0, 0)), QColor(Qt::red)) << "starts 100 pixels in";
    EXPECT_EQ(QColor(chosen.pixel(199, 0)), QColor(Qt::blue));
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "the picker is dismissed";
}

TEST_F(ImagePickerFlow, CancelledOrUnreadableLibraryPickTellsNone)
{
    std::optional<QString> answerWith;
    // The chooser is swapped for one that answers at once with answerWith, so no dialog opens.
    ImagePickerController::setFileChooser(
        [&](QWidget*, std::function<void(std::optional<QString>)> answer) { answer(answerWith); });

    // The library's Cancel.
    ImagePickerController* pickerScreen = presentLibrary();
    ASSERT_NE(pickerScreen, nullptr);
    // The library's Cancel answers the delegate with nullopt, giving the first result.
    pickerScreen->libraryView()->cancelButton()->click();
    clock.advance(1);

    // A file from elsewhere that is no picture: the picker says so and stays
    // on the library, whose Cancel then tells none.
    answerWith = QStringLiteral("/nonexistent/photo.png");
    pickerScreen = presentLibrary();
    ASSERT_NE(pickerScreen, nullptr);
    pickerScreen->libraryView()->otherFilesButton()->click();
    // Reading is asynchronous, so the test waits for it to end. The unreadable file adds no answer
    // and the picker stays presented.
    ASSERT_TRUE(waitUntil([&] { return !pickerScreen->isReadingPicture(); }));
    EXPECT_EQ(screen->presentedViewController(), pickerScreen);
    EXPECT_EQ(recorder.results.size(), 1);
    pickerScreen->libraryView()->cancelButton()->click();
    clock.advance(1);

    ASSERT_EQ(recorder.results.size(), 2);
    EXPECT_EQ(recorder.results[0], std::nullopt);
    EXPECT_EQ(recorder.results[1], std::nullopt);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// The entry for a picture from elsewhere opens the system's file dialog (the
// desktop's native one where there is one; offscreen, Qt's own): a window of
// its own over the app's, gone once answered. Cancelling it leaves the
// library as it was.
TEST_F(ImagePickerFlow, OtherFilesOpensTheSystemDialogAsAWindowOfItsOwn)
{
    // The photo lies outside the pictures folder, so only the dialog for other files can reach it.
    QTemporaryDir elsewhere;
    QImage photo(120, 80, QImage::Format_RGB32);
    photo.fill(Qt::red);
    const QString path = elsewhere.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(photo.save(path));

    struct Row {
        const char* name;
        bool pick;
    };
    const std::vector<Row> rows = {{"a photo picked", true}, {"the dialog cancelled", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ImagePickerController* pickerScreen = presentLibrary();
        ASSERT_NE(pickerScreen, nullptr);
        pickerScreen->libraryView()->otherFilesButton()->click();
        QFileDialog* dialog = nullptr;
        // The dialog is looked for among the visible top-level widgets, which shows it is a window
        // of its own and not a child of the picker.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
                dialog = candidate;
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isWindow());
        // The test expects the native dialog not to be turned off.
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_FALSE(pickerScreen->isAncestorOf(dialog));

        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        if (row.pick) {
            dialog->selectFile(path);
            buttons->button(QDialogButtonBox::Open)->click();
            // A file picked in the dialog goes on to the crop editor, and the wait covers the
            // asynchronous read.
            ASSERT_TRUE(waitUntil([&] { return pickerScreen->isEditing(); }));
            int shownButtons = 0;
            // Counts visible buttons that have text; the editor must show exactly two.
            for (QPushButton* button : pickerScreen->findChildren<QPushButton*>())
                shownButtons += button->isVisibleTo(pickerScreen) && !button->text().isEmpty();
            EXPECT_EQ(shownButtons, 2) << "the editor's Cancel and Choose";
            LibraryPicking::chooseButton(pickerScreen)->click();
        } else {
            buttons->button(QDialogButtonBox::Cancel)->click();
            EXPECT_EQ(screen->presentedViewController(), pickerScreen) << "still in the library";
            EXPECT_TRUE(pickerScreen->libraryView()->isVisible());
            pickerScreen->libraryView()->cancelButton()->click();
        }
        clock.advance(1);
        // Deferred deletions are flushed, so the count below sees whether the dialog was really
        // destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        int dialogs = 0;
        for (QWidget* widget : QApplication::allWidgets())
            dialogs += qobject_cast<QFileDialog*>(widget) != nullptr;
        EXPECT_EQ(dialogs, 0);
        // Apart from the app's own window, no top-level window may stay visible.
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_TRUE(widget == screen->window() || !widget->isVisible()) << widget->metaObject()->className();
    }
    ASSERT_EQ(recorder.results.size(), 2);
    ASSERT_TRUE(recorder.results[0].has_value());
    // 120x80 crops to a square of its 80-pixel short side.
    EXPECT_EQ(recorder.results[0]->size(), QSize(80, 80)) << "through the square crop";
    EXPECT_EQ(recorder.results[1], std::nullopt);
}

TEST_F(ImagePickerFlow, ResultWithoutAnEditedImageTellsNone)
{
    QImage original(10, 10, QImage::Format_RGB32);
    original.fill(Qt::green);
    // Calls the delegate method directly, without presenting anything first.
    ImagePickerController* pickerScreen = picker->pickerController();
    // Only an edited-image entry that holds a QImage gives an image. An entry with only the
    // original image, and an edited entry of another type, both answer nullopt.
    picker->imagePickerControllerDidFinishPicking(pickerScreen, {{ImagePickerInfo::kOriginalImage, original}});
    picker->imagePickerControllerDidFinishPicking(pickerScreen,
                                                  {{ImagePickerInfo::kEditedImage, QStringLiteral("not an image")}});
    picker->imagePickerControllerDidFinishPicking(pickerScreen, {{ImagePickerInfo::kEditedImage, original}});
    ASSERT_EQ(recorder.results.size(), 3);
    EXPECT_EQ(recorder.results[0], std::nullopt);
    EXPECT_EQ(recorder.results[1], std::nullopt);
    EXPECT_EQ(recorder.results[2], std::optional<QImage>(original));
}

TEST_F(ImagePickerFlow, NothingIsShownOnceThePresentingScreenIsGone)
{
    // Built without the third argument and deleted by the test itself. Once its screen is gone,
    // present must show no sheet.
    auto* orphan = new ImagePicker(screen.get(), &recorder);
    screen.reset();
    orphan->present(nullptr, false, {}, false, {});
    EXPECT_EQ(orphan->actionSheet(), nullptr);
    delete orphan;
}

} // namespace
