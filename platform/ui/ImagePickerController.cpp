/*
 * A full-screen picker that returns a photo from the app's library, from another file, or from the
 * camera, optionally cropped to a square. viewDidLoad builds the library view, camera preview,
 * crop view, hint and bottom bar, then opens the camera or the library by source type. Chosen
 * files are read asynchronously under the ProgressHUD, and a generation counter drops stale
 * replies. A good picture goes to showEditor, which finishes at once when editing is off and
 * otherwise shows the crop view. finishPicking and cancelPicking report to the delegate once,
 * guarded by m_finished.
 */
#include "platform/ui/ImagePickerController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>

#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/media/CameraSource.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Banner.h"
#include "platform/ui/PhotoLibraryView.h"
#include "platform/ui/ProgressHUD.h"

namespace {

constexpr int kBarHeight = 96;
constexpr int kShutterSide = 66;
const QColor kPickerBackground(0, 0, 0);
const QColor kCropDim(0, 0, 0, 150);
const char* const kImageFilter = "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)";

// Process-wide; when set, it takes the place of the system dialog for other files.
ImagePickerController::FileChooser& fileChooser()
{
    static ImagePickerController::FileChooser chooser;
    return chooser;
}

// Where a picture from elsewhere is looked for first: the user's pictures
// folder, or the home folder when there is none.
QString otherPicturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

// The dialog lies over the app's window and no larger: the window is a
// phone's, and a desktop-sized dialog would hang past its edges.
void fitOverWindow(QWidget* dialog, const QWidget* window)
{
    // The frame is what the title bar and borders add. A 390×844 window with a 392×874 frame gives
    // 2×30, so the dialog may be at most 388×814 and its 390×844 outside is centred over the
    // window.
    const QRect over = window->frameGeometry();
    // The dialog's title bar and borders are taken to be the window's.
    const QSize frame = over.size() - window->size();
    // Its layout asks for more than a phone is wide; an explicit minimum
    // wins over the layout's.
    dialog->setMinimumSize(1, 1);
    // sizeHint capped by the window's inner size.
    const QSize size = dialog->sizeHint().boundedTo(window->size() - frame);
    dialog->resize(size);
    const QSize outer = size + frame;
    dialog->move(over.topLeft() + QPoint((over.width() - outer.width()) / 2, (over.height() - outer.height()) / 2));
}

// The desktop's own file dialog where it has one: a window of its own over
// the app's, since a picture from elsewhere lives wherever the desktop keeps
// files, not in the app's library.
void chooseWithSystemDialog(QWidget* picker, std::function<void(std::optional<QString>)> answer)
{
    QWidget* window = picker->window();
    auto* dialog = new QFileDialog(window, QStringLiteral("Choose a Picture"), otherPicturesFolder(),
                                   QString::fromLatin1(kImageFilter));
    dialog->setObjectName(QStringLiteral("otherPictureDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    fitOverWindow(dialog, window);
    // On acceptance both fileSelected and finished fire; whichever runs first sets the flag, so
    // only the first reaches `answer`.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString& path) {
        if (std::exchange(*answered, true))
            return;
        answer(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer, answered](int) {
        // The dialog is deleted however it closes.
        dialog->deleteLater();
        if (std::exchange(*answered, true))
            return;
        answer(std::nullopt);
    });
    // A picker that goes takes its question with it.
    QObject::connect(picker, &QObject::destroyed, dialog, &QDialog::reject);
    // open() shows it window-modal without blocking; the answer comes through the signals above.
    dialog->open();
}

// Says on the banner why a chosen picture gives nothing; the picker stays
// open to choose another.
void tellUnreadable(const QString& path)
{
    Banner::Message message;
    message.theme = Banner::Theme::Error;
    message.title = QStringLiteral("Can't Open Picture");
    // Over the limit, the size is given in whole megabytes (bytes / 1048576, rounded down); a
    // missing file has size 0 and gets the general message.
    message.body = QFileInfo(path).size() > PhotoLibrary::kMaxPictureFileBytes
        ? QStringLiteral("This picture is larger than %1 MB.").arg(PhotoLibrary::kMaxPictureFileBytes / (1024 * 1024))
        : QStringLiteral("This file could not be read as a picture.");
    message.buttonHidden = true;
    Banner::show(message);
}

QPushButton* barButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Assets::font("Inter-Medium", 17));
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 8px 12px; }"));
    return button;
}

} // namespace

// The live camera image, filling its view.
class CameraPreview : public QWidget {
public:
    explicit CameraPreview(QWidget* parent)
        : QWidget(parent)
    {
    }
    // Each new frame repaints the preview. Through the QPointer, a destroyed source just leaves
    // the background.
    void setSource(CameraSource* source)
    {
        m_source = source;
        if (source)
            connect(source, &CameraSource::frameAvailable, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kPickerBackground);
        if (m_source)
            CameraSource::paintAspectFill(painter, QRectF(rect()), m_source->latestFrame());
    }

private:
    QPointer<CameraSource> m_source;
};

// The photo, aspect-fit, with the square that will be kept: everything
// outside it is dimmed, and dragging moves it along the photo's long side.
class SquareCropView : public QWidget {
public:
    explicit SquareCropView(QWidget* parent)
        : QWidget(parent)
    {
        setCursor(Qt::OpenHandCursor);
    }

    // Drops the scaled copy and centres the square (position 0.5).
    void setImage(const QImage& image)
    {
        m_image = image;
        m_shown = QImage();
        m_position = 0.5;
        update();
    }
    const QImage& image() const { return m_image; }
    double position() const { return m_position; }
    void setPosition(double position)
    {
        m_position = qBound(0.0, position, 1.0);
        update();
    }

protected:
    // Aspect-fit and centred: a 4000×3000 photo in a 390×600 view is 390×292.5 at y = 153.75.
    QRectF imageRect() const
    {
        if (m_image.isNull())
            return QRectF();
        QSizeF size = m_image.size();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    // One scale serves both axes since the aspect is kept. Continuing: position 0.5 gives a 3000
    // square at x = 500; scale 390/4000 = 0.0975 gives x = 48.75 on screen and side 292.5.
    QRectF cropOnScreen() const
    {
        const QRectF shown = imageRect();
        if (shown.isEmpty())
            return QRectF();
        const QRect crop = ImageCrop::squareRect(m_image.size(), m_position);
        const double scale = shown.width() / m_image.width();
        return QRectF(shown.x() + crop.x() * scale, shown.y() + crop.y() * scale, crop.width() * scale,
                      crop.height() * scale);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), kPickerBackground);
        if (m_image.isNull())
            return;
        painter.drawImage(imageRect(), shownImage());
        const QRectF square = cropOnScreen();
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRect(square);
        // Dims everything outside the square, the letterbox bands included.
        painter.fillPath(outside.subtracted(inside), kCropDim);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen width so the 1.5 line lies inside the square.
        painter.drawRect(square.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Moves are measured from the press, not added up step by step.
        m_dragStart = event->position();
        m_positionAtStart = m_position;
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_image.isNull())
            return;
        const QRectF shown = imageRect();
        const QRectF square = cropOnScreen();
        const bool wide = m_image.width() >= m_image.height();
        // Screen pixels the square can slide along the long side; a drag of the whole travel moves
        // the position by 1. Above, 390 − 292.5 = 97.5, so a drag of 48.75 moves it by 0.5. A
        // square photo has travel 0 and doesn't move.
        const double travel = wide ? shown.width() - square.width() : shown.height() - square.height();
        if (travel <= 0)
            return;
        const QPointF moved = event->position() - m_dragStart;
        setPosition(m_positionAtStart + (wide ? moved.x() : moved.y()) / travel);
    }
    void mouseReleaseEvent(QMouseEvent*) override { setCursor(Qt::OpenHandCursor); }

private:
    // The photo at the size it is shown, made once: smoothing a 4096-pixel
    // photo down at every paint makes dragging the square stutter.
    const QImage& shownImage()
    {
        const QSize pixels = (imageRect().size() * devicePixelRatioF()).toSize();
        // No scaled copy when nothing is shown or the photo is shown at full size or larger; the
        // copy is rebuilt only when the shown size changes.
        if (pixels.isEmpty() || pixels.width() >= m_image.width())
            return m_image;
        if (m_shown.size() != pixels)
            m_shown = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return m_shown;
    }

    QImage m_image;
    QImage m_shown;
    double m_position = 0.5;
    QPointF m_dragStart;
    double m_positionAtStart = 0.5;
};

namespace ImageCrop {

// The square's side is the short side, offset along the long side by round((long − side) ×
// position): 4000×3000 at 0.25 gives x = 250. An empty size gives a null rect.
QRect squareRect(const QSize& imageSize, double position)
{
    if (imageSize.isEmpty())
        return QRect();
    const double clamped = qBound(0.0, position, 1.0);
    const int side = qMin(imageSize.width(), imageSize.height());
    if (imageSize.width() >= imageSize.height()) {
        const int x = int(std::lround((imageSize.width() - side) * clamped));
        return QRect(x, 0, side, side);
    }
    const int y = int(std::lround((imageSize.height() - side) * clamped));
    return QRect(0, y, side, side);
}

QImage squareCrop(const QImage& image, double position)
{
    if (image.isNull())
        return QImage();
    return image.copy(squareRect(image.size(), position));
}

} // namespace ImageCrop

// ---------------------------------------------------------------------------

ImagePickerController::ImagePickerController(QWidget* parent)
    : ViewController(parent)
{
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

// Dismisses the HUD of a read still pending and stops the camera.
ImagePickerController::~ImagePickerController()
{
    stopReading();
    stopCamera();
}

ImagePickerController::FileChooser ImagePickerController::setFileChooser(FileChooser chooser)
{
    // Returns the previous chooser.
    return std::exchange(fileChooser(), std::move(chooser));
}

QString ImagePickerController::libraryFolder() const
{
    return PhotoLibrary(m_libraryFolder).listedFolder();
}

// The library is always there; the camera is probed with a throwaway CameraSource on each call.
bool ImagePickerController::isSourceTypeAvailable(SourceType source)
{
    if (source == SourceType::PhotoLibrary)
        return true;
    const std::unique_ptr<CameraSource> camera = CameraSource::create();
    return camera && camera->available();
}

void ImagePickerController::setDelegate(ImagePickerControllerDelegate* delegate)
{
    m_delegate = delegate;
    // A delegate that is a QObject is followed by a QPointer, so delegate() returns null once it
    // is destroyed; any other delegate is returned as set.
    m_delegateLife = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateLife != nullptr;
}

ImagePickerControllerDelegate* ImagePickerController::delegate() const
{
    if (m_delegateIsObject && !m_delegateLife)
        return nullptr;
    return m_delegate;
}

void ImagePickerController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setBackgroundColor(kPickerBackground);

    m_library = new PhotoLibraryView(this);
    m_library->hide();
    connect(m_library, &PhotoLibraryView::pictureTapped, this, &ImagePickerController::readChosenPicture);
    connect(m_library, &PhotoLibraryView::cancelTapped, this, &ImagePickerController::didTapOnButtonCancel);
    connect(m_library, &PhotoLibraryView::otherFilesTapped, this, &ImagePickerController::didTapOnButtonOtherFiles);

    m_preview = new CameraPreview(this);
    m_preview->hide();
    m_cropView = new SquareCropView(this);
    m_cropView->hide();

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFont(Assets::font("Inter-Regular", 15));
    m_hint->setStyleSheet(QStringLiteral("color: rgba(255,255,255,180);"));

    m_bar = new QWidget(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 0, 16, 0);
    m_cancelButton = barButton(QStringLiteral("Cancel"), m_bar);
    // The label is fixed by the source type when the view loads.
    m_chooseButton = barButton(
        m_sourceType == SourceType::Camera ? QStringLiteral("Use Photo") : QStringLiteral("Choose"), m_bar);
    m_shutterButton = new QPushButton(m_bar);
    m_shutterButton->setFixedSize(kShutterSide, kShutterSide);
    m_shutterButton->setCursor(Qt::PointingHandCursor);
    m_shutterButton->setIcon(Assets::icon("Shutter", QSizeF(kShutterSide, kShutterSide)));
    m_shutterButton->setIconSize(QSize(kShutterSide, kShutterSide));
    m_shutterButton->setFlat(true);
    m_shutterButton->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    row->addWidget(m_shutterButton);
    row->addStretch(1);
    row->addWidget(m_chooseButton);
    // Only showEditor shows the Choose button.
    m_chooseButton->hide();
    m_shutterButton->setVisible(m_sourceType == SourceType::Camera);

    connect(m_cancelButton, &QPushButton::clicked, this, &ImagePickerController::didTapOnButtonCancel);
    connect(m_chooseButton, &QPushButton::clicked, this, &ImagePickerController::didTapOnButtonChoose);
    connect(m_shutterButton, &QPushButton::clicked, this, &ImagePickerController::didTapOnButtonShutter);

    if (m_sourceType == SourceType::Camera)
        startCamera();
    else
        showLibrary();
    layoutView();
}

void ImagePickerController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    stopCamera();
}

void ImagePickerController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutView();
}

void ImagePickerController::layoutView()
{
    // Resizes can come before viewDidLoad has built the widgets.
    if (!m_bar)
        return;
    const QMargins safe = safeAreaInsets();
    const int barTop = height() - safe.bottom() - kBarHeight;
    // The content lies between the top inset and the bar; qMax keeps its height from going
    // negative on a very short view.
    const QRect content(0, safe.top(), width(), qMax(0, barTop - safe.top()));
    m_preview->setGeometry(content);
    m_cropView->setGeometry(content);
    m_hint->setGeometry(content);
    m_bar->setGeometry(0, barTop, width(), kBarHeight);
    // The library covers the whole view and keeps its own insets.
    m_library->setGeometry(rect());
    m_library->setSafeAreaInsets(safe);
}

void ImagePickerController::showLibrary()
{
    // The library has its own bar; the picker's belongs to the editor.
    m_bar->hide();
    m_hint->hide();
    m_cropView->hide();
    // With no original, Choose does nothing until a new picture arrives.
    m_original = QImage();
    // The library is loaded once per controller.
    if (!m_libraryLoaded) {
        m_library->load(libraryFolder());
        m_libraryLoaded = true;
    }
    m_library->show();
    m_library->raise();
}

void ImagePickerController::didTapOnButtonOtherFiles()
{
    if (m_reading || m_finished)
        return;
    // The chooser may answer after the controller is gone.
    const QPointer<ImagePickerController> self(this);
    // Cancelling the dialog leaves the library as it was.
    auto answer = [self](std::optional<QString> path) {
        if (self && path)
            self->readChosenPicture(*path);
    };
    if (const FileChooser& chooser = fileChooser())
        chooser(this, answer);
    else
        chooseWithSystemDialog(this, answer);
}

void ImagePickerController::readChosenPicture(const QString& path)
{
    if (m_reading || m_finished)
        return;
    m_reading = true;
    // stopReading also moves the generation on, so a reply for a read that was stopped or
    // superseded is dropped.
    const quint64 reading = ++m_readGeneration;
    ProgressHUD::show();
    PhotoLibrary::readPicture(path, this, [this, reading, path](const QImage& picture, const QString& error) {
        if (reading != m_readGeneration)
            return;
        stopReading();
        if (m_finished)
            return;
        if (picture.isNull()) {
            Console::log(QStringLiteral("Could not read the picture %1: %2").arg(path, error));
            // The picker stays on the library with a banner, to choose another.
            tellUnreadable(path);
            return;
        }
        showEditor(picture);
    });
}

void ImagePickerController::stopReading()
{
    if (!std::exchange(m_reading, false))
        return;
    ++m_readGeneration;
    ProgressHUD::dismiss();
}

void ImagePickerController::startCamera()
{
    // create() may give null; the preview then shows only its background and the hint says so.
    m_camera = CameraSource::create();
    m_preview->setSource(m_camera.get());
    m_preview->show();
    if (m_camera && m_camera->available())
        m_camera->startRunning();
    else
        m_hint->setText(QStringLiteral("No camera"));
}

void ImagePickerController::stopCamera()
{
    if (m_camera && m_camera->isRunning())
        m_camera->stopRunning();
}

void ImagePickerController::showEditor(const QImage& image)
{
    // Builds the view first, so this works before the picker has been shown.
    loadViewIfNeeded();
    m_original = image;
    // With editing off, the result has the original only.
    if (!m_allowsEditing) {
        finishPicking(image, QImage());
        return;
    }
    stopCamera();
    m_preview->hide();
    m_hint->hide();
    m_library->hide();
    m_cropView->setImage(image);
    m_cropView->show();
    m_shutterButton->hide();
    m_chooseButton->show();
    m_bar->show();
}

bool ImagePickerController::isEditing() const
{
    return m_cropView && m_cropView->isVisible() && !m_cropView->image().isNull();
}

QRect ImagePickerController::cropRect() const
{
    if (!m_cropView)
        return QRect();
    // In the original's pixels, from the same squareRect as the view, so the kept square is the
    // one drawn.
    return ImageCrop::squareRect(m_original.size(), m_cropView->position());
}

void ImagePickerController::setCropPosition(double position)
{
    loadViewIfNeeded();
    m_cropView->setPosition(position);
}

void ImagePickerController::didTapOnButtonCancel()
{
    // The editor's Cancel over a library picture goes back to the library,
    // to pick another.
    if (m_sourceType == SourceType::PhotoLibrary && isEditing()) {
        showLibrary();
        return;
    }
    cancelPicking();
}

bool ImagePickerController::pressEscape()
{
    // Escape is always handled.
    didTapOnButtonCancel();
    return true;
}

bool ImagePickerController::pressEnter()
{
    // Enter acts only in the editor.
    if (!isEditing())
        return false;
    didTapOnButtonChoose();
    return true;
}

void ImagePickerController::didTapOnButtonChoose()
{
    if (m_original.isNull())
        return;
    finishPicking(m_original, m_original.copy(cropRect()));
}

void ImagePickerController::didTapOnButtonShutter()
{
    if (!m_camera || !m_camera->canCaptureStill())
        return;
    // One capture at a time; the callback re-enables the button. A JPEG that won't decode leaves
    // the preview as it is.
    m_shutterButton->setEnabled(false);
    m_camera->captureStillImage(this, [this](const QByteArray& jpeg) {
        m_shutterButton->setEnabled(true);
        const QImage photo = QImage::fromData(jpeg, "JPEG");
        if (!photo.isNull())
            showEditor(photo);
    });
}

void ImagePickerController::finishPicking(const QImage& original, const QImage& edited)
{
    // The first finish or cancel sets m_finished; later ones, reads and other-files taps do
    // nothing.
    if (std::exchange(m_finished, true))
        return;
    stopReading();
    QVariantMap info;
    // Keys are only added for non-null images, so without editing only the original is present.
    if (!original.isNull())
        info.insert(ImagePickerInfo::kOriginalImage, original);
    if (!edited.isNull())
        info.insert(ImagePickerInfo::kEditedImage, edited);
    if (ImagePickerControllerDelegate* receiver = delegate())
        receiver->imagePickerControllerDidFinishPicking(this, info);
}

void ImagePickerController::cancelPicking()
{
    if (std::exchange(m_finished, true))
        return;
    stopReading();
    if (ImagePickerControllerDelegate* receiver = delegate())
        receiver->imagePickerControllerDidCancel(this);
}
