#pragma once

#include <QWidget>

#include "platform/base/Low.h"
