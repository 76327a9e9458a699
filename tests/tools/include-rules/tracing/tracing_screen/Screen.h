#pragma once

#include "support/NotOfTheApp.h"
