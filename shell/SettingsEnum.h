#pragma once

#include <QList>
#include <QString>

// The rows of the settings list, in the order they are shown.
enum class SettingsEnum {
    AIHistory,
    RateUs,
    Share,
    Support,
    PrivacyPolicy,
    TermsAndCondition,
};

// Every row, in display order.
QList<SettingsEnum> allSettings();

// The image asset of the row's icon ("SettingsHistory", ...).
QString settingsIconName(SettingsEnum row);
// The row's title as shown ("AI History", ...).
QString settingsTitle(SettingsEnum row);
