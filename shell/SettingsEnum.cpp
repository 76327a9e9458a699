/*
 * Lists the settings rows in the order the list shows them and maps each row to its icon asset
 * name and displayed title. The settings screen reads this list again each time it appears.
 */
#include "shell/SettingsEnum.h"

// Reordering this list reorders the settings screen, and leaving a row out hides it.
QList<SettingsEnum> allSettings()
{
    return {SettingsEnum::AIHistory, SettingsEnum::RateUs,        SettingsEnum::Share,
            SettingsEnum::Support,   SettingsEnum::PrivacyPolicy, SettingsEnum::TermsAndCondition};
}

QString settingsIconName(SettingsEnum row)
{
    // Every enumerator has a case, so the empty string after the switch is reached only for a
    // value outside the enum, such as one cast from an integer.
    switch (row) {
    case SettingsEnum::AIHistory:
        return QStringLiteral("SettingsHistory");
    case SettingsEnum::RateUs:
        return QStringLiteral("SettingsRating");
    case SettingsEnum::Share:
        return QStringLiteral("SettingsShare");
    case SettingsEnum::Support:
        return QStringLiteral("SettingsSupport");
    case SettingsEnum::PrivacyPolicy:
        return QStringLiteral("SettingsPrivacyPolicy");
    case SettingsEnum::TermsAndCondition:
        return QStringLiteral("SettingsTermsCondition");
    }
    return {};
}

QString settingsTitle(SettingsEnum row)
{
    // As with the icons, an out-of-range value gives an empty title.
    switch (row) {
    case SettingsEnum::AIHistory:
        return QStringLiteral("AI History");
    case SettingsEnum::RateUs:
        return QStringLiteral("Rate Us");
    case SettingsEnum::Share:
        return QStringLiteral("Share");
    case SettingsEnum::Support:
        return QStringLiteral("Support");
    case SettingsEnum::PrivacyPolicy:
        return QStringLiteral("Privacy Policy");
    case SettingsEnum::TermsAndCondition:
        return QStringLiteral("Terms & Condition");
    }
    return {};
}
