/*
 * Turns the page-address settings into URLs through one shared check: surrounding spaces are
 * trimmed, and empty text or text that fails strict parsing gives none, so callers only test for
 * presence.
 */
#include "shell/AppWebPages.h"

#include "platform/base/AppConfig.h"

std::optional<QUrl> pageAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> contactURL()
{
    return pageAddress(AppConfig::current().supportUrl);
}

std::optional<QUrl> privacyPolicyURL()
{
    return pageAddress(AppConfig::current().privacyPolicyUrl);
}

std::optional<QUrl> termsConditionsURL()
{
    return pageAddress(AppConfig::current().termsUrl);
}
