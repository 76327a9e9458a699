/*
 * Registers the four AI drawing view controllers under the "AIDraw" storyboard name, so that
 * storyboard can create each of them by class.
 */
#include "ai_drawing/AIDrawingScreens.h"

#include "ai_drawing/AIDrawEnterPromptViewController.h"
#include "ai_drawing/AIDrawHistoryViewController.h"
#include "ai_drawing/AIDrawRegenerateViewController.h"
#include "ai_drawing/AIDrawViewController.h"
#include "platform/ui/Storyboard.h"

void registerAIDrawingScreens()
{
    const QString storyboard = QStringLiteral("AIDraw");
    Storyboard::registerClass<AIDrawViewController>(storyboard);
    Storyboard::registerClass<AIDrawEnterPromptViewController>(storyboard);
    Storyboard::registerClass<AIDrawRegenerateViewController>(storyboard);
    Storyboard::registerClass<AIDrawHistoryViewController>(storyboard);
}
