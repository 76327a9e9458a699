#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QWebEngineView>

#include "components/BaseViewController.h"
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

    // Outlets.
    QWebEngineView* contentWebView() const { return m_contentWebView; }
    PageLoadingIndicator* contentActivityIndicator() const { return m_contentActivityIndicator; }
    QPushButton* closeButton() const { return m_closeButton; }

    // The address given to the browser (empty when nothing was loaded).
    QUrl requestedUrl() const { return m_requestedUrl; }

    static bool isWebAddress(const QUrl& url);

    static constexpr double kTimeoutSeconds = 60.0;

protected:
    void viewDidLayoutSubviews() override;

private:
    void buildInterface();
    void placeIndicator();

    QPointer<QWebEngineView> m_contentWebView;
    QPointer<PageLoadingIndicator> m_contentActivityIndicator;
    QPointer<QLabel> m_titleLabel;
    QPointer<QPushButton> m_closeButton;
    QUrl m_requestedUrl;
    quint64 m_navigation = 0;
};
