// The sheets with a desktop keyboard: Escape is each sheet's own way out
// (the background, "Cancel"), Enter the picker's Choose.
#include "support/ScreenFixture.h"

#include <QDir>
#include <QImage>

#include "components/sheets/ComponentScreens.h"
#include "components/sheets/ConfirmAlertViewController.h"
#include "components/sheets/ImagePicker.h"
#include "core/CommonNavigator.h"
#include "platform/base/AppPaths.h"
#include "platform/media/CameraSource.h"
#include "support/DesktopInput.h"
#include "support/LibraryPicking.h"
#include "support/TempHome.h"

namespace {

using DesktopInput::pressKey;

// Keeps the picker's answers in order.
class Picked : public QObject, public ImagePickerDelegate {
public:
    void didSelect(const std::optional<QImage>& image) override { results << image; }
    QList<std::optional<QImage>> results;
};

class SheetKeysTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        registerComponentScreens();
        // No camera: the sheet offers the library only.
        CameraSource::setFactory([] { return std::unique_ptr<CameraSource>(); });
    }
    void TearDown() override
    {
        // The camera factory outlives the test, so it is reset before the base fixture tears down.
        CameraSource::setFactory({});
        ScreenFixture::TearDown();
    }

    TempHome home;
    QStringList events;
};

TEST_F(SheetKeysTest, EscapeClosesTheConfirmSheetWithoutAnAnswer)
{
    commonNavigator().showConfirmAlert(std::make_shared<ConfirmAlertModel>(
                                           QStringLiteral("ATTENTION!"), QStringLiteral("Sure?"), QStringLiteral("YES"),
                                           QStringLiteral("CANCEL"), [this] { events << "one"; },
                                           [this] { events << "two"; }),
                                       root);
    clock.advance(1);
    ASSERT_NE(qobject_cast<ConfirmAlertViewController*>(root->presentedViewController()), nullptr);

    // Return with no button focused does nothing, and the sheet stays presented.
    pressKey(window, Qt::Key_Return);
    clock.advance(1);
    EXPECT_NE(root->presentedViewController(), nullptr) << "Enter answers no question for the user";
    // Escape acts like the background: it closes the sheet and runs neither closure.
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(SheetKeysTest, EscapeIsCancelOnTheActionSheetAndInThePickerWhereEnterChooses)
{
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(AppPaths::picturesDir()));
    ASSERT_TRUE(photo.save(QDir(AppPaths::picturesDir()).filePath(QStringLiteral("photo.png"))));
    Picked picked;
    // The picker is a local that presents from root. Its three rounds below reuse the same picker.
    ImagePicker picker(root, &picked);

    // root serves as both the presenting screen and the source view.
    picker.present(root, false, {}, false, {});
    clock.advance(1);
    ASSERT_NE(picker.actionSheet(), nullptr);
    // Escape on the action sheet is its Cancel, which tells the delegate nothing.
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(picked.results.isEmpty()) << "cancelling the sheet tells nothing";

    // The library: Escape cancels the picker, which tells none.
    picker.present(root, false, {}, false, {});
    clock.advance(1);
    // kLibrary is the library entry's title, so choosing it opens the library controller.
    picker.actionSheet()->chooseAction(QString::fromLatin1(ImagePickerActions::kLibrary));
    clock.advance(1);
    ASSERT_NE(qobject_cast<ImagePickerController*>(root->presentedViewController()), nullptr);
    // Escape in the library is its Cancel, and the delegate gets a single nullopt.
    pressKey(window, Qt::Key_Escape);
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(picked.results.size(), 1);
    EXPECT_FALSE(picked.results[0].has_value());

    // A picture in the editor: Enter is Choose.
    picker.present(root, false, {}, false, {});
    clock.advance(1);
    picker.actionSheet()->chooseAction(QString::fromLatin1(ImagePickerActions::kLibrary));
    clock.advance(1);
    auto* pickerScreen = qobject_cast<ImagePickerController*>(root->presentedViewController());
    ASSERT_NE(pickerScreen, nullptr);
    // Picking a picture opens the crop editor, where Return presses Choose.
    ASSERT_TRUE(LibraryPicking::pickPicture(pickerScreen, 0));
    ASSERT_TRUE(pickerScreen->isEditing());
    pressKey(window, Qt::Key_Return);
    clock.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(picked.results.size(), 2);
    ASSERT_TRUE(picked.results[1].has_value());
    // The 300x200 photo comes back as its 200x200 square.
    EXPECT_EQ(picked.results[1]->size(), QSize(200, 200));
}

} // namespace
