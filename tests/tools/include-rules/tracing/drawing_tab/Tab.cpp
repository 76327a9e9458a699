#include "tracing/drawing_tab/Tab.h"

#include "platform/base/Low.h"
#include "tracing/tracing_screen/Screen.h"
#include "Tab.moc"
