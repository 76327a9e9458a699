/*
 * Makes a gray spoke spinner of fixed size 36×36 whose size hint reports the same size.
 */
#include "shell/PageLoadingIndicator.h"

namespace {
constexpr int kSize = 36;

SpokeSpinner::Look pageLook()
{
    SpokeSpinner::Look look;
    // At radius 18 (half of 36) the spokes are 3 wide, and the fades add up to 0.75 across the
    // spokes.
    look.thicknessPerRadius = 3.0 / 18;
    look.fadePerStep = 0.75 / (SpokeSpinner::kSpokes - 1);
    look.raiseOnStart = true;
    return look;
}
} // namespace

PageLoadingIndicator::PageLoadingIndicator(QWidget* parent)
    : SpokeSpinner(pageLook(), Qt::gray, parent)
{
    setFixedSize(kSize, kSize);
}

QSize PageLoadingIndicator::sizeHint() const
{
    return QSize(kSize, kSize);
}
