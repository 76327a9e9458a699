// A photo from the library larger than Qt would decode at full size (a
// 48-megapixel phone photo, a wide grey PNG scan) still reaches the crop
// step, scaled down.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <memory>

#include "components/sheets/ImagePicker.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/media/ImageDecoding.h"
#include "support/FormInput.h"
#include "support/LibraryPicking.h"
#include "support/TempHome.h"

namespace {

// Keeps every didSelect answer in order, so the test can check that exactly one image arrived.
class ResultRecorder : public QObject, public ImagePickerDelegate {
public:
    void didSelect(const std::optional<QImage>& image) override { results.append(image); }
    QList<std::optional<QImage>> results;
};

// The extension of fileName picks the saved format, and size is the pixel size written to disk.
struct LargePhotoCase {
    const char* name;
    const char* fileName;
    QSize size;
    QSize cropped; // the square of the scaled picture
};

void PrintTo(const LargePhotoCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImagePickerLargePhoto : public ::testing::TestWithParam<LargePhotoCase> {};

TEST_P(ImagePickerLargePhoto, IsCroppedFromItsScaledPicture)
{
    const LargePhotoCase& c = GetParam();
    TempHome home;
    ASSERT_TRUE(QDir().mkpath(AppPaths::picturesDir()));
    const QString path = QDir(AppPaths::picturesDir()).filePath(QString::fromLatin1(c.fileName));
    {
        // A flat grey single-channel image keeps memory and the saved file small while the pixel
        // size stays large.
        QImage photo(c.size, QImage::Format_Grayscale8);
        photo.fill(200);
        // The block frees the big image in memory before the picker reads the file back.
        ASSERT_TRUE(photo.save(path));
    }

    // The phone profile supplies the screen size that the presenting screen is resized to.
    Device::setCurrent(DeviceProfile::phone());
    ManualClock clock;
    ResultRecorder recorder;
    auto screen = std::make_unique<ViewController>();
    screen->resize(Device::current().screenSize.toSize());
    auto* source = new QPushButton(QStringLiteral("Photo"), screen.get());
    FormInput::showActive(screen.get());
    auto* picker = new ImagePicker(screen.get(), &recorder, screen.get());

    // No remove or view entries are offered. Each clock advance lets the next sheet or screen
    // finish appearing.
    picker->present(source, false, {}, false, {});
    clock.advance(1);
    picker->actionSheet()->chooseAction(QStringLiteral("Select photo from Photo library"));
    clock.advance(1);
    auto* pickerScreen = qobject_cast<ImagePickerController*>(screen->presentedViewController());
    ASSERT_NE(pickerScreen, nullptr);
    // True only once the file has been read, so a picture too big to decode at full size must
    // still load scaled down.
    EXPECT_TRUE(LibraryPicking::pickPicture(pickerScreen, 0)) << "the photo was read";
    pickerScreen->didTapOnButtonChoose();
    clock.advance(1);

    ASSERT_EQ(recorder.results.size(), 1);
    ASSERT_TRUE(recorder.results[0].has_value());
    // The crop comes from the scaled picture, so its side is smaller than the original's short
    // side of 6000 or 4000 pixels.
    EXPECT_EQ(recorder.results[0]->size(), c.cropped);
}

INSTANTIATE_TEST_SUITE_P(
    Library, ImagePickerLargePhoto,
    ::testing::Values(LargePhotoCase{"jpeg_48_megapixels", "phone.jpg", {8000, 6000}, {3072, 3072}},
                      LargePhotoCase{"grey_png_16000x4000", "scan.png", {16000, 4000}, {1024, 1024}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
