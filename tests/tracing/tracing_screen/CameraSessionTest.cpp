// The camera screen's capture session: it runs from the view's set-up until
// the screen is released, whatever lies over the screen meanwhile.
#include <QPushButton>

#include "TracingTestSupport.h"
#include "core/CommonNavigator.h"
#include "tracing/tracing_screen/CameraViewController.h"
#include "tracing/tracing_screen/TracingWidgets.h"

namespace {

// Fixture for the camera screen's session tests; it counts in handedOn every image the screen
// passes back through the callback that open() gives it.
class CameraSessionTest : public TracingScreenTest {
protected:
    // Opens the camera screen the way the tab frame does.
    CameraViewController* open()
    {
        // The callback only counts calls, so a test can tell whether the screen handed an image
        // on. The screen is opened on root, and time moves on a second before the presented screen
        // is read. qobject_cast gives null if whatever is presented is not a CameraViewController,
        // and each test asserts against that.
        commonNavigator().openCamera([this](const QImage&) { ++handedOn; }, root);
        advance(1.0);
        return qobject_cast<CameraViewController*>(navigation->presentedViewController());
    }

    // The photo library's own Cancel, as the user presses it.
    static QPushButton* cancelButton(QWidget* library)
    {
        // Only visible buttons count. The '&' is removed so a label marked for a keyboard
        // mnemonic, such as "&Cancel", still matches. Returns null when no such button exists, and
        // the caller asserts on that.
        for (QPushButton* button : library->findChildren<QPushButton*>())
            if (button->isVisible() && button->text().remove('&') == QStringLiteral("Cancel"))
                return button;
        return nullptr;
    }

    // Stays 0 unless the screen calls the callback given in open().
    int handedOn = 0;
};

TEST_F(CameraSessionTest, SessionAndTorchStayAsTheyWereUnderThePhotoLibrary)
{
    CameraViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    // The assert ties the screen's session to this camera, so every later check on the camera
    // reads the object the screen actually uses.
    SyntheticCameraSource* camera = lastCamera();
    ASSERT_EQ(screen->session(), camera);
    screen->flashButton->click();
    ASSERT_TRUE(camera->isTorchOn());

    screen->galleryButton->click();
    advance(1.0);
    ViewController* library = screen->presentedViewController();
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(screen->isOnScreen()) << "the library covers the camera screen";
    EXPECT_TRUE(camera->isRunning());
    EXPECT_TRUE(camera->isTorchOn());

    QPushButton* cancel = cancelButton(library);
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    advance(1.0);
    ASSERT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(screen->isOnScreen());
    EXPECT_EQ(screen->displayState(), CameraViewController::DisplayState::Live);
    EXPECT_TRUE(camera->isRunning());
    EXPECT_TRUE(camera->isTorchOn());
    EXPECT_TRUE(screen->flashButton->isSelected());
    // Counting frames across 0.2 s shows that frames still arrive, which isRunning() alone would
    // not prove.
    const qint64 frames = camera->frameCount();
    advance(0.2);
    EXPECT_GT(camera->frameCount(), frames) << "the preview still gets frames";
}

// A camera that leaves its last state behind when it goes, so a test can
// see what the screen left it in.
class RecordedCamera final : public CameraSource {
public:
    // Held through a shared_ptr by both the test and the camera, so the test can still read it
    // after the screen has destroyed the camera.
    struct State {
        bool running = false;
        bool torchOn = false;
        bool released = false;
    };
    explicit RecordedCamera(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    // The only place released is set, so released being true means the camera object was
    // destroyed.
    ~RecordedCamera() override { m_state->released = true; }

    bool available() const override { return true; }
    void startRunning() override { m_state->running = true; }
    void stopRunning() override { m_state->running = false; }
    bool isRunning() const override { return m_state->running; }
    void setPreset(Preset preset) override { m_preset = preset; }
    Preset preset() const override { return m_preset; }
    int frameRate() const override { return 30; }
    bool hasTorch() const override { return true; }
    // Always reports success and ignores the error-string pointer, so the torch state follows
    // every request.
    [[nodiscard]] bool setTorch(bool on, QString*) override
    {
        m_state->torchOn = on;
        return true;
    }
    bool isTorchOn() const override { return m_state->torchOn; }
    bool canCaptureStill() const override { return true; }
    // Never calls its completion, so this camera produces no still image.
    void captureStillImage(QObject*, StillCompletion) override {}

private:
    std::shared_ptr<State> m_state;
    Preset m_preset = Preset::High;
};

TEST_F(CameraSessionTest, ClosingReleasesTheScreenWithItsCameraAndTorchOff)
{
    auto state = std::make_shared<RecordedCamera::State>();
    // Every camera the factory makes writes into this one State, whichever camera the screen asks
    // for.
    CameraSource::setFactory([state] { return std::make_unique<RecordedCamera>(state); });
    CameraViewController* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(state->running);
    screen->flashButton->click();
    EXPECT_TRUE(state->torchOn);

    // QPointer turns null once the screen is destroyed, so the test can wait for deletion without
    // holding a dangling pointer.
    QPointer<CameraViewController> alive(screen);
    screen->closeButton->click();
    advance(1.0);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    // Destruction queued with deferred delete runs only when DeferredDelete events are delivered,
    // so each round sends them before checking whether the screen is gone.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
    EXPECT_TRUE(state->released);
    // The destructor sets only released, so running and torchOn being false show that the screen
    // stopped the session and switched the torch off itself before releasing the camera.
    EXPECT_FALSE(state->running);
    EXPECT_FALSE(state->torchOn);
    EXPECT_EQ(handedOn, 0) << "closing hands nothing on";
}

} // namespace
