#include "tracing/TracingScreens.h"

#include "platform/ui/Storyboard.h"
#include "tracing/AIDrawImageViewController.h"
#include "tracing/CameraViewController.h"
#include "tracing/DrawingMainViewController.h"
#include "tracing/SimpleOverlayViewController.h"

void registerTracingScreens()
{
    Storyboard::registerClass<DrawingMainViewController>(QStringLiteral("Drawing"));
    Storyboard::registerClass<AIDrawImageViewController>(QStringLiteral("AIDraw"));
    Storyboard::registerClass<CameraViewController>(QStringLiteral("Main"));
    // The platform's base screen class already carries the name
    // "ViewController", so the class has a name of its own and only its
    // storyboard identifier keeps the old one.
    Storyboard::registerScreen(QStringLiteral("Main"), QString::fromLatin1(SimpleOverlayViewController::kStoryboardIdentifier),
                               [] { return new SimpleOverlayViewController; });
}
