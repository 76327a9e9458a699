#pragma once

#include "platform/ui/High.h"
