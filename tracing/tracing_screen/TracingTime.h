#pragma once

#include <QString>

// A duration as the recording clock and the player show it: hours, minutes
// and seconds joined by ":", each with a leading "0" when it has one digit
// (3725 s -> "01:02:05"; hours above 99 keep all their digits).
QString clockText(qint64 seconds);
