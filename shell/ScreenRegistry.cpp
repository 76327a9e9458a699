/*
 * Calls every area's registration in turn. Until this has run, no screen can be instantiated by
 * storyboard and identifier.
 */
#include "shell/ScreenRegistry.h"

#include "ai_drawing/AIDrawingScreens.h"
#include "components/sheets/ComponentScreens.h"
#include "shell/ShellScreens.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"
#include "tracing/tracing_screen/TracingScreens.h"

void registerAllScreens()
{
    registerComponentScreens();
    registerTracingScreens();
    registerDrawingTabScreens();
    registerAIDrawingScreens();
    registerShellScreens();
}
