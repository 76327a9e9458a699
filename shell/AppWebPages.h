#pragma once

#include <QUrl>
#include <optional>

// The app's own web pages, from the build settings. A setting that is empty
// or does not parse as an address gives none.
std::optional<QUrl> contactURL();
std::optional<QUrl> privacyPolicyURL();
std::optional<QUrl> termsConditionsURL();

// The address an address text stands for, or none.
std::optional<QUrl> pageAddress(const QString& text);
