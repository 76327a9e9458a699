#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ViewController.h"

class QPushButton;

// The screen that receives the chosen picture.
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    // The edited picture, or none when the user cancelled or no edited
    // picture came back.
    virtual void didSelect(const std::optional<QImage>& image) = 0;
};

// One entry of the picker's action sheet.
struct ImagePickerAction {
    enum class Kind { Camera, Library, ViewPhoto, RemovePhoto, Cancel };
    enum class Style { Default, Destructive, Cancel };
    Kind kind;
    QString title;
    Style style;

    friend bool operator==(const ImagePickerAction&, const ImagePickerAction&) = default;
};

namespace ImagePickerActions {
inline constexpr const char* kCamera = "Take photo from Camera";
inline constexpr const char* kLibrary = "Select photo from Photo library";
inline constexpr const char* kViewPhoto = "View Photo";
inline constexpr const char* kRemovePhoto = "Remove Profile Photo";
inline constexpr const char* kCancel = "Cancel";

// The sheet's entries in order: camera and library when offered, then
// "View Photo" and "Remove Profile Photo" when asked for, "Cancel" last.
QList<ImagePickerAction> build(bool cameraAvailable, bool libraryAvailable, bool showView, bool showRemove);
} // namespace ImagePickerActions

// The action sheet: a card of actions over the dimmed screen (at the bottom
// on phones, beside the source view on tablets). A tap outside it closes it
// without an action.
class ImagePickerActionSheet : public ViewController {
    Q_OBJECT
public:
    using Handler = std::function<void(const ImagePickerAction&)>;

    ImagePickerActionSheet(QList<ImagePickerAction> actions, QWidget* sourceView, bool asPopover, Handler handler);

    const QList<ImagePickerAction>& actions() const { return m_actions; }
    bool isPopover() const { return m_asPopover; }
    // The card's place in the sheet (for the popover: next to the source).
    QRect cardGeometry() const;

    // As if the user tapped the action of that title / outside the card.
    void chooseAction(const QString& title);
    void tapOutside();
    // Escape is "Cancel".
    bool pressEscape() override;

    static constexpr int kRowHeight = 57;
    static constexpr int kCardWidthOnPhoneMargin = 8;
    static constexpr int kPopoverWidth = 304;
    static constexpr int kArrowSize = 13;

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutCards();
    void close(std::optional<ImagePickerAction> chosen);

    QList<ImagePickerAction> m_actions;
    QPointer<QWidget> m_sourceView;
    bool m_asPopover = false;
    Handler m_handler;
    bool m_closing = false;
    QWidget* m_card = nullptr;
    QWidget* m_cancelCard = nullptr;
    QList<QPushButton*> m_buttons;
    bool m_arrowUp = true;
    int m_arrowX = 0;
};

// Offers taking a photo or choosing one in one call: an action sheet with
// the camera and the photo library (when the device offers them), optional
// "View Photo" and "Remove Profile Photo" entries, and "Cancel"; then the
// picker with its square editing step, whose edited picture goes to the
// delegate. The screen that uses it keeps it for as long as the sheet or
// the picker can be on screen.
class ImagePicker : public QObject, public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    // Both weak.
    ImagePicker(ViewController* presentationController, ImagePickerDelegate* delegate, QObject* parent = nullptr);
    ~ImagePicker() override;

    // The picker shown for the camera and the library (always editing).
    ImagePickerController* pickerController();
    ViewController* presentationController() const { return m_presentationController; }
    ImagePickerDelegate* delegate() const;

    void present(QWidget* sourceView, bool showRemove, std::function<void()> removeAction, bool showView,
                 std::function<void()> viewAction);

    // The sheet presented last, while it is on screen.
    ImagePickerActionSheet* actionSheet() const { return m_sheet; }

    void imagePickerControllerDidCancel(ImagePickerController* picker) override;
    void imagePickerControllerDidFinishPicking(ImagePickerController* picker, const QVariantMap& info) override;

private:
    void presentPicker(ImagePickerController::SourceType source);
    void tell(const std::optional<QImage>& image);

    QPointer<ImagePickerController> m_pickerController;
    QPointer<ViewController> m_presentationController;
    ImagePickerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateLife;
    bool m_delegateIsObject = false;
    QPointer<ImagePickerActionSheet> m_sheet;
};
