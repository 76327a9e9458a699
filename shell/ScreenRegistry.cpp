#include "shell/ScreenRegistry.h"

#include "ai_drawing/AIDrawingScreens.h"
#include "components/ComponentScreens.h"
#include "shell/ShellScreens.h"
#include "tracing/DrawingTabScreens.h"
#include "tracing/TracingScreens.h"

void registerAllScreens()
{
    registerComponentScreens();
    registerTracingScreens();
    registerDrawingTabScreens();
    registerAIDrawingScreens();
    registerShellScreens();
}
