/*
 * Static helpers screens call for banners, the progress indicator, styled text and the store's
 * share and review pages, plus the check that gates the system review prompt. AttributedString
 * keeps FontModel runs in order and reads them back as plain text or HTML spans. Banners are built
 * inside a main-queue task; share and rate report a missing or refused address on an error banner
 * instead of acting.
 */
#include "core/Util.h"

#include <QUrl>

#include "platform/base/AppConfig.h"
#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Banner.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ReviewPrompt.h"
#include "platform/ui/ShareSheet.h"

QString AttributedString::string() const
{
    QString out;
    // The runs' text joined in order with no separator; no runs gives empty text.
    for (const FontModel& run : m_runs)
        out += run.text;
    return out;
}

QString AttributedString::toHtml() const
{
    QString html;
    for (const FontModel& run : m_runs) {
        QString weight = QString::number(run.font.weight());
        html += QString("<span style=\"font-family:'%1'; font-size:%2px; font-weight:%3; color:%4;\">%5</span>")
                    .arg(run.font.family())
                    .arg(run.font.pixelSize() > 0 ? run.font.pixelSize() : int(run.font.pointSizeF()))
                    .arg(weight)
                    .arg(run.color.name(QColor::HexArgb))
                    .arg(run.text.toHtmlEscaped().replace("\n", "<br/>"));
    }
    return html;
}

namespace {
void showBanner(Banner::Theme theme, const QString& title, const QString& body, bool infoStyle)
{
    // Banners always go through the main queue, even from the main thread.
    MainQueue::async(nullptr, [=] {
        Banner::Message message;
        message.theme = theme;
        message.title = title;
        message.body = body;
        message.buttonHidden = true;
        message.titleHidden = infoStyle;
        message.iconHidden = infoStyle;
        Banner::show(message);
    });
}
} // namespace

void Util::showSuccess(const QString& message)
{
    showBanner(Banner::Theme::Success, QStringLiteral("Success"), message, false);
}

void Util::showInfo(const QString& message)
{
    // The Success title is passed but hidden, along with the icon, by the info style.
    showBanner(Banner::Theme::Info, QStringLiteral("Success"), message, true);
}

void Util::showError(const QString& message)
{
    showBanner(Banner::Theme::Error, QString(), message, false);
}

void Util::showLoader(const QString& status)
{
    // A blank or whitespace-only status shows the indicator without text.
    if (status.trimmed().isEmpty())
        ProgressHUD::show();
    else
        ProgressHUD::show(status);
}

void Util::hideLoader()
{
    ProgressHUD::dismiss();
}

AttributedString Util::makeAttributedString(const QList<FontModel>& runs)
{
    AttributedString text;
    for (const FontModel& run : runs)
        text.append(run);
    return text;
}

void Util::shareApp(ViewController* from)
{
    const QString text = AppConfig::current().storeShareUrl.trimmed();
    const QUrl url(text);
    // Checked before the screen, so a missing address is reported even with no screen; a valid
    // address with no screen does nothing.
    if (text.isEmpty() || !url.isValid() || url.toString().isEmpty()) {
        showError(kShareAddressMissingMessage);
        return;
    }
    if (!from)
        return;
    ShareSheet::present(from, url);
}

void Util::rateApp()
{
    const std::optional<QUrl> url = AppConfig::current().storeReviewAddress();
    if (!url) {
        // Empty means unset; a set address that storeReviewAddress still refuses gets the
        // not-https message.
        const bool unset = AppConfig::current().storeWriteReviewUrl.trimmed().isEmpty();
        Console::log(unset ? QStringLiteral("The store's review address is not set")
                           : QStringLiteral("The store's review address is not opened: it is not an https address"));
        showError(unset ? kReviewAddressMissingMessage : kReviewAddressNotHttpsMessage);
        return;
    }
    // The log line is written whatever result the callback receives.
    UrlOpener::open(*url, [](bool) { Console::log(QStringLiteral("Redirected to App Store Page")); });
}

bool firstForegroundActiveScene()
{
    // A review asked for while the app is in the background (or merely
    // inactive behind another window) would pop up over someone else's work.
    Window* window = Application::shared().window();
    return window && window->isVisible() && Application::shared().applicationState() == Qt::ApplicationActive;
}

void requestReviewInActiveScene()
{
    if (firstForegroundActiveScene())
        ReviewPrompt::requestReview();
}
