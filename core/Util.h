#pragma once

#include <QList>
#include <QString>

#include "core/Models.h"

class ViewController;

// Styled text built from runs; labels show it as rich text.
class AttributedString {
public:
    void append(const FontModel& run) { m_runs.append(run); }
    const QList<FontModel>& runs() const { return m_runs; }
    QString string() const;
    QString toHtml() const;
    bool isEmpty() const { return m_runs.isEmpty(); }

private:
    QList<FontModel> m_runs;
};

// One-line services for screens: banners, the progress indicator, the
// attributed-text builder, sharing the app and the store's review page.
class Util {
public:
    Util() = delete;

    static void showSuccess(const QString& message);
    static void showInfo(const QString& message);
    static void showError(const QString& message);

    static void showLoader(const QString& status = QString());
    static void hideLoader();

    static AttributedString makeAttributedString(const QList<FontModel>& runs);

    // Each says on an error banner when its address is not set (or may not
    // be opened), naming the setting; nothing else happens then.
    static void shareApp(ViewController* from);
    static void rateApp();

    static inline const QString kShareAddressMissingMessage = QStringLiteral(
        "Sharing is not available in this copy of the app: no store page address is set ([store] share_url in "
        "velumo.conf, or VELUMO_STORE_SHARE_URL).");
    static inline const QString kReviewAddressMissingMessage = QStringLiteral(
        "Rating in the store is not available in this copy of the app: no store review address is set ([store] "
        "review_url in velumo.conf, or VELUMO_STORE_REVIEW_URL).");
    static inline const QString kReviewAddressNotHttpsMessage = QStringLiteral(
        "The store's review page is not opened: its address is not an https address (an http address opens only "
        "with [store] allow_http set to true).");
};

// Where the system review prompt is asked for: the app's window, shown, while
// the application is active. Otherwise the request is dropped.
bool firstForegroundActiveScene();
void requestReviewInActiveScene();
