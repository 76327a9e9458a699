#pragma once

#include <QString>

// The modal progress indicator: a spinner card in the middle of the window,
// with an optional status text under it. With the black mask, the screens
// behind are dimmed and take no input while it shows.
namespace ProgressHUD {

enum class MaskType { None, Clear, Black };

void setDefaultMaskType(MaskType mask);
void setDefaultMaskBlack();
MaskType defaultMaskType();

void show();
void show(const QString& status);
// Fades out; isVisible() is false at once.
void dismiss();

bool isVisible();
QString status();

constexpr double kFadeDuration = 0.15;

} // namespace ProgressHUD
