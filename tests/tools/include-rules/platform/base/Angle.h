#pragma once

#include <QString>
#include <platform/ui/High.h>
