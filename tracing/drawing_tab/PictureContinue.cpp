/*
 * Gathers the shared "Continue" footer of the picture preview screens: it builds the filled button
 * with a trailing arrow, places it above the bottom safe area, and finds a category's chosen
 * drawing.
 */
#include "tracing/drawing_tab/PictureContinue.h"

#include "platform/ui/ViewController.h"

namespace {
constexpr int kSideMargin = 16;
constexpr int kButtonHeight = 54;
constexpr int kBottomMargin = 16;
constexpr double kButtonFontSize = 17;
} // namespace

DrawingTabButton* PictureContinue::makeButton(QWidget* parent)
{
    auto* button = new DrawingTabButton(DrawingTabButton::Look::Filled, parent);
    button->setObjectName(QStringLiteral("continueButton"));
    button->setText(QStringLiteral("Continue"));
    button->setIconName(QStringLiteral("ArrowRight"), true);
    button->setTitleFont(QStringLiteral("Inter-Semibold"), kButtonFontSize);
    return button;
}

int PictureContinue::layoutButton(DrawingTabButton* button, const ViewController& screen)
{
    // For a screen 800 tall with a bottom inset of 34, the top is 800 − 34 − 16 − 54 = 696.
    const int top = screen.height() - screen.safeAreaInsets().bottom() - kBottomMargin - kButtonHeight;
    button->setGeometry(kSideMargin, top, screen.width() - 2 * kSideMargin, kButtonHeight);
    return top;
}

DrawingModelPtr PictureContinue::selectedDrawing(const CategoryModelPtr& category)
{
    if (!category)
        return nullptr;
    // Returns the first flagged drawing in array order. A row tap clears every other flag first,
    // so normally there is just one.
    for (const DrawingModelPtr& drawing : category->drawingArray)
        if (drawing->isSelected)
            return drawing;
    return nullptr;
}
