#include "tracing/drawing_tab/Tab.h"

#include "Tab.moc"
#include "platform/base/Low.h"
#include "tracing/tracing_screen/Screen.h"
