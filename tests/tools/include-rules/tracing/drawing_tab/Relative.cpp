#include "../../platform/base/Low.h"
#include "../tracing_screen/Screen.h"
#include <platform/ui/High.h>
