#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/ViewController.h"

class CameraSource;
class ImagePickerController;
class PhotoLibraryView;
class QLabel;
class QPushButton;
class SquareCropView;

// Whoever receives the platform picker's outcome.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) = 0;
    virtual void imagePickerControllerDidFinishPicking(ImagePickerController* picker, const QVariantMap& info) = 0;
};

namespace ImagePickerInfo {
// Keys of the picking result.
inline constexpr const char* kEditedImage = "editedImage";
inline constexpr const char* kOriginalImage = "originalImage";
} // namespace ImagePickerInfo

namespace ImageCrop {
// The square of `imageSize` a crop keeps: as large as the shorter side,
// placed along the longer side at `position` (0 = start, 0.5 = centre,
// 1 = end; clamped).
QRect squareRect(const QSize& imageSize, double position);
// The cropped square of `image`.
QImage squareCrop(const QImage& image, double position);
} // namespace ImageCrop

// The picture chooser screen: takes a photo with the camera or picks one
// from the photo library (a grid of the user's pictures, with an entry
// that opens the system's file dialog for a picture from elsewhere), then
// lets the user choose the square part to keep before handing the result on.
// A picked picture is read off the main thread with the progress indicator
// showing; a picker that has gone by then gets nothing.
class ImagePickerController : public ViewController {
    Q_OBJECT
public:
    enum class SourceType { Camera, PhotoLibrary };

    explicit ImagePickerController(QWidget* parent = nullptr);
    ~ImagePickerController() override;

    // Whether the device offers the source: the camera when one is
    // attached, the photo library always.
    static bool isSourceTypeAvailable(SourceType source);

    // Tests and embedding: how a picture from elsewhere is asked for (the
    // system's file dialog by default). The chooser answers once, with a
    // path or none.
    using FileChooser = std::function<void(QWidget* picker, std::function<void(std::optional<QString>)> answer)>;
    static FileChooser setFileChooser(FileChooser chooser);

    SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType source) { m_sourceType = source; }
    // The editing step is always offered; the result carries the edited
    // image.
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }

    // The folder the library shows, its subfolders included; empty (the
    // default) is the user's pictures folder, which holds the app's saves.
    void setLibraryFolder(const QString& folder) { m_libraryFolder = folder; }
    QString libraryFolder() const;
    // The library step, once the view is loaded.
    PhotoLibraryView* libraryView() const { return m_library; }
    // A chosen picture is being read.
    bool isReadingPicture() const { return m_reading; }

    // Weak.
    void setDelegate(ImagePickerControllerDelegate* delegate);
    ImagePickerControllerDelegate* delegate() const;

    // Shows the square crop over `image` (the picked or taken photo).
    void showEditor(const QImage& image);
    bool isEditing() const;
    // The square the editor keeps now, in the photo's pixels.
    QRect cropRect() const;
    // Moves the kept square along the photo's long side (0 to 1).
    void setCropPosition(double position);

    // The buttons of the screen, as the user presses them.
    void didTapOnButtonCancel();
    void didTapOnButtonChoose();
    void didTapOnButtonShutter();
    void didTapOnButtonOtherFiles();

    // Escape is Cancel; Enter is Choose in the editor.
    bool pressEscape() override;
    bool pressEnter() override;

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showLibrary();
    void readChosenPicture(const QString& path);
    void stopReading();
    void startCamera();
    void stopCamera();
    void finishPicking(const QImage& original, const QImage& edited);
    void cancelPicking();
    void layoutView();

    SourceType m_sourceType = SourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    ImagePickerControllerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateLife;
    bool m_delegateIsObject = false;
    bool m_finished = false;
    QString m_libraryFolder;
    bool m_libraryLoaded = false;
    bool m_reading = false;
    quint64 m_readGeneration = 0;

    QImage m_original;
    std::unique_ptr<CameraSource> m_camera;
    PhotoLibraryView* m_library = nullptr;
    class CameraPreview* m_preview = nullptr;
    SquareCropView* m_cropView = nullptr;
    QWidget* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_shutterButton = nullptr;
    QLabel* m_hint = nullptr;
};
