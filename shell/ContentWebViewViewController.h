#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"
#include "shell/PageLoadingIndicator.h"

// One web page inside the app (support, privacy policy, terms), with a
// spinning indicator while a page loads. Load failures only stop the
// indicator. Only http and https pages are shown.
class ContentWebViewViewController : public BaseViewController, public ContentWebViewViewControllerInputs {
    Q_OBJECT
public:
    explicit ContentWebViewViewController(QWidget* parent = nullptr);
    ~ContentWebViewViewController() override;

    void viewDidLoad() override;
    void setupView();

    // The browser's navigation events.
    void webViewDidStartProvisionalNavigation();
    void webViewDidFinishNavigation();
    void webViewDidFailNavigation();

    // Outlets. The web view is the browser engine's (see WebEngineSetup.h);
    // it joins the screen once the screen has appeared and been painted, and
    // stays null when its module could not be loaded.
    QWidget* contentWebView() const { return m_contentWebView; }
    PageLoadingIndicator* contentActivityIndicator() const { return m_contentActivityIndicator; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The words shown in the page's place when the browser cannot be loaded;
    // null while there is a browser.
    QLabel* unavailableLabel() const { return m_unavailableLabel; }
    static inline const QString kBrowserMissingText = QStringLiteral(
        "Web pages cannot be shown in this copy of the app: its browser is missing or belongs to another version.");

    // The words shown in the page's place when the page has no address the
    // app may load (a setting left empty or set to something else); the
    // browser is then not started at all. Null while there is an address.
    QLabel* noAddressLabel() const { return m_noAddressLabel; }
    static inline const QString kNoAddressText = QStringLiteral(
        "This page has no address in this copy of the app. Pages' addresses are settings: [pages] support, privacy "
        "and terms in velumo.conf, or VELUMO_SUPPORT_URL, VELUMO_PRIVACY_URL and VELUMO_TERMS_URL.");
    static inline const QString kNotWebAddressText = QStringLiteral(
        "This page's address is not an http or https address, so it is not shown. Pages' addresses are settings: "
        "[pages] support, privacy and terms in velumo.conf, or VELUMO_SUPPORT_URL, VELUMO_PRIVACY_URL and "
        "VELUMO_TERMS_URL.");

    // The address given to the browser (empty when nothing was loaded).
    QUrl requestedUrl() const { return m_requestedUrl; }

    static bool isWebAddress(const QUrl& url);

    // The page asked for when the screen opens is given up when it has sent
    // nothing for this long; a page that keeps arriving, however slowly, and
    // the pages reached through its links are never cut off.
    static constexpr double kTimeoutSeconds = 60.0;
    // Set before the screen loads (tests use a short one).
    void setRequestTimeout(double seconds) { m_requestTimeout = seconds; }
    double requestTimeout() const { return m_requestTimeout; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void buildInterface();
    QLabel* showInPageArea(const QString& text, const QString& objectName);
    void openWebView();
    void placeIndicator();
    void pageAnswered(int progress);
    void armRequestTimeout();
    void endRequestTimeout();

    QPointer<QWidget> m_contentWebView;
    QPointer<QWidget> m_pageArea;
    bool m_webViewAsked = false;
    QPointer<PageLoadingIndicator> m_contentActivityIndicator;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_unavailableLabel;
    QPointer<QLabel> m_noAddressLabel;
    QPointer<QPushButton> m_closeButton;
    QUrl m_requestedUrl;
    double m_requestTimeout = kTimeoutSeconds;
    // The first request is on its way: loadStarted not yet seen, or seen and
    // neither finished nor replaced by another navigation.
    bool m_firstRequestPending = false;
    bool m_firstRequestStarted = false;
    int m_lastProgress = -1;
    quint64 m_timeoutGeneration = 0;
};
