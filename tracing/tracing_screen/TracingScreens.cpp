#include "tracing/tracing_screen/TracingScreens.h"

#include "platform/ui/Storyboard.h"
#include "tracing/tracing_screen/AIDrawImageViewController.h"
#include "tracing/tracing_screen/CameraViewController.h"
#include "tracing/tracing_screen/DrawingMainViewController.h"
#include "tracing/tracing_screen/SimpleOverlayViewController.h"

void registerTracingScreens()
{
    Storyboard::registerClass<DrawingMainViewController>(QStringLiteral("Drawing"));
    Storyboard::registerClass<AIDrawImageViewController>(QStringLiteral("AIDraw"));
    Storyboard::registerClass<CameraViewController>(QStringLiteral("Main"));
    // The platform's base screen class already carries the name
    // "ViewController", so the class has a name of its own and only its
    // storyboard identifier keeps the old one.
    Storyboard::registerScreen(QStringLiteral("Main"),
                               QString::fromLatin1(SimpleOverlayViewController::kStoryboardIdentifier),
                               [] { return new SimpleOverlayViewController; });
}
