#include "shell/ContentWebViewViewController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/WindowCurtain.h"
#include "shell/PageLoadingIndicator.h"
#include "shell/WebEngineSetup.h"

namespace {

constexpr int kHeaderHeight = 56;
constexpr int kHeaderSideMargin = 12;
constexpr int kCloseButtonSize = 36;
constexpr double kCloseIconSize = 20;
constexpr double kTitleFontSize = 16;
constexpr double kMissingTextFontSize = 15;
constexpr int kMissingTextMargin = 32;

} // namespace

ContentWebViewViewController::ContentWebViewViewController(QWidget* parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("ContentWebViewViewController"));
}

ContentWebViewViewController::~ContentWebViewViewController()
{
    // The page's signals must not reach a screen that is half gone.
    if (m_contentWebView)
        m_contentWebView->disconnect(this);
}

bool ContentWebViewViewController::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ContentWebViewViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    buildInterface();
    setupView();
}

// A header with the page's title and the close button, the page below it,
// and the indicator in the middle of the page.
void ContentWebViewViewController::buildInterface()
{
    setBackgroundColor(Qt::white);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, safeAreaInsets().top(), 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("contentHeaderView"));
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kHeaderSideMargin + kCloseButtonSize, 0, kHeaderSideMargin, 0);
    auto* title = new QLabel(header);
    title->setObjectName(QStringLiteral("contentTitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitleFontSize));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("DarkPurple")));
    title->setPalette(palette);
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    m_titleLabel = title;

    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(kCloseButtonSize, kCloseButtonSize);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(Assets::icon(QStringLiteral("Close"), QSizeF(kCloseIconSize, kCloseIconSize),
                                Assets::color(QStringLiteral("DarkPurple"))));
    close->setIconSize(QSize(int(kCloseIconSize), int(kCloseIconSize)));
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                             .arg(Assets::color(QStringLiteral("Color100")).name())
                             .arg(kCloseButtonSize / 2));
    connect(close, &QPushButton::clicked, this, [this] { didTapOnButtonDismiss(); });
    headerRow->addWidget(close);
    m_closeButton = close;
    column->addWidget(header);

    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("contentRuleView"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Assets::color(QStringLiteral("Color100")));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // The page's place. The browser engine comes later (openWebView()) and
    // fills it; until then it is this white area with the indicator over it.
    // The header, the rule and the indicator are placed by this area alone,
    // never by the engine's view, which the engine may hide or leave unsized
    // for a moment while it starts (the column would then spread the header
    // and the rule over the whole screen).
    auto* pageArea = new QWidget(this);
    pageArea->setObjectName(QStringLiteral("contentPageArea"));
    auto* pageFill = new QVBoxLayout(pageArea);
    pageFill->setContentsMargins(0, 0, 0, 0);
    pageFill->setSpacing(0);
    pageArea->installEventFilter(this);
    column->addWidget(pageArea, 1);
    m_pageArea = pageArea;

    auto* indicator = new PageLoadingIndicator(this);
    indicator->setObjectName(QStringLiteral("contentActivityIndicator"));
    indicator->setColor(Assets::color(QStringLiteral("LightPurple")));
    m_contentActivityIndicator = indicator;
}

// A plain message in the page's place, where the page cannot be.
QLabel* ContentWebViewViewController::showInPageArea(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(kMissingTextMargin, 0, kMissingTextMargin, 0);
    label->setFont(Assets::font(QStringLiteral("Inter-Regular"), kMissingTextFontSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Assets::color(QStringLiteral("DarkPurple")));
    label->setPalette(palette);
    m_pageArea->layout()->addWidget(label);
    label->show();
    return label;
}

void ContentWebViewViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Without an address there is nothing for the browser to show: it is
    // not started for an empty page.
    if (m_webViewAsked || m_noAddressLabel)
        return;
    m_webViewAsked = true;
    // Loading the engine's module and starting the engine hold the main
    // thread for a second or more: the screen, with its indicator, is put on
    // the screen first. A window still on a raster surface is then moved to
    // an OpenGL one, which would show black until it is drawn: the window's
    // own picture covers it meanwhile (the app's window is OpenGL-capable
    // from the start wherever OpenGL works, and needs no cover).
    repaint();
    WindowCurtain::coverWhile(window(), this, [this] { openWebView(); });
}

void ContentWebViewViewController::openWebView()
{
    // The page stays on the web: a link to another kind of address (a file,
    // a custom scheme) is not followed.
    WebViewHooks hooks;
    hooks.allowsAddress = &ContentWebViewViewController::isWebAddress;
    hooks.loadStarted = [this] { webViewDidStartProvisionalNavigation(); };
    hooks.loadProgress = [this](int progress) { pageAnswered(progress); };
    hooks.loadFinished = [this](bool ok) {
        if (ok)
            webViewDidFinishNavigation();
        else
            webViewDidFailNavigation();
    };
    hooks.titleChanged = [this](const QString& text) {
        if (m_titleLabel)
            m_titleLabel->setText(text);
    };
    QString error;
    QWidget* web = createWebView(this, this, hooks, &error);
    if (!web) {
        // Without the browser the user is told so, not left with a blank page.
        Console::log(error);
        m_unavailableLabel = showInPageArea(kBrowserMissingText, QStringLiteral("contentUnavailableLabel"));
        webViewDidFailNavigation();
        return;
    }
    web->setObjectName(QStringLiteral("contentWebView"));
    m_contentWebView = web;
    m_pageArea->layout()->addWidget(web);
    m_pageArea->layout()->activate();
    placeIndicator();
    if (!m_requestedUrl.isEmpty()) {
        armRequestTimeout();
        m_contentWebView->setProperty("url", m_requestedUrl);
    }
}

bool ContentWebViewViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The indicator stays in the middle of the page as the page is laid out.
    if (watched == m_pageArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeIndicator();
    return BaseViewController::eventFilter(watched, event);
}

void ContentWebViewViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    placeIndicator();
}

void ContentWebViewViewController::placeIndicator()
{
    if (!m_contentActivityIndicator || !m_pageArea)
        return;
    const QRect page = m_pageArea->geometry();
    m_contentActivityIndicator->move(page.center() - m_contentActivityIndicator->rect().center());
    m_contentActivityIndicator->raise();
}

void ContentWebViewViewController::setupView()
{
    m_contentActivityIndicator->stopAnimating();
    if (!url || !isWebAddress(*url)) {
        const bool unset = !url || url->isEmpty();
        m_noAddressLabel = showInPageArea(unset ? kNoAddressText : kNotWebAddressText,
                                          QStringLiteral("contentNoAddressLabel"));
        return;
    }
    m_requestedUrl = *url;
    m_firstRequestPending = true;
    // Spinning from the first frame the screen is seen in, while the engine
    // is still on its way.
    placeIndicator();
    m_contentActivityIndicator->startAnimating();
}

void ContentWebViewViewController::webViewDidStartProvisionalNavigation()
{
    placeIndicator();
    if (m_contentActivityIndicator)
        m_contentActivityIndicator->startAnimating();
    if (!m_firstRequestPending)
        return;
    if (!m_firstRequestStarted) {
        m_firstRequestStarted = true;
        return;
    }
    // Another navigation took over before the first one ended: it is the
    // browser's to finish, without the first request's time-out.
    endRequestTimeout();
}

void ContentWebViewViewController::pageAnswered(int progress)
{
    if (!m_firstRequestPending || progress <= m_lastProgress)
        return;
    m_lastProgress = progress;
    armRequestTimeout();
}

// (Re)starts the wait for the first request's next sign of life.
void ContentWebViewViewController::armRequestTimeout()
{
    const quint64 generation = ++m_timeoutGeneration;
    MainQueue::asyncAfter(m_requestTimeout, this, [this, generation] {
        if (generation != m_timeoutGeneration || !m_firstRequestPending)
            return;
        // Given up; the browser then reports the failure like any other.
        endRequestTimeout();
        if (m_contentWebView)
            QMetaObject::invokeMethod(m_contentWebView, "stop");
        webViewDidFailNavigation();
    });
}

void ContentWebViewViewController::endRequestTimeout()
{
    m_firstRequestPending = false;
    ++m_timeoutGeneration;
}

void ContentWebViewViewController::webViewDidFinishNavigation()
{
    endRequestTimeout();
    if (m_contentActivityIndicator)
        m_contentActivityIndicator->stopAnimating();
}

void ContentWebViewViewController::webViewDidFailNavigation()
{
    endRequestTimeout();
    if (m_contentActivityIndicator)
        m_contentActivityIndicator->stopAnimating();
}
