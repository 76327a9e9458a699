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

    static void shareApp(ViewController* from);
    static void rateApp();
};

// Where the system review prompt is asked for: the app's window, shown, while
// the application is active. Otherwise the request is dropped.
bool firstForegroundActiveScene();
void requestReviewInActiveScene();
