#pragma once

#include <QObject>
#include <QString>

#include "platform/ui/Storyboard.h"

// The plain class name of a screen ("RateUsViewController"), "none" for none.
inline QString className(const QObject* object)
{
    return object ? Storyboard::plainClassName(object) : QStringLiteral("none");
}
