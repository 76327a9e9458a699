/*
 * Presents a card that shares a link or an image. ShareSheet::present ignores empty items and null
 * presenters, tells the presented observer, and pushes a ShareSheetViewController over the full
 * screen with a cross-dissolve. The controller builds a Card holding a preview, a title and three
 * buttons. m_shown, a fraction from 0 to 1, sets where placeCard puts the card between just below
 * the bottom edge and its resting place. viewDidAppear slides the card in. Every way out goes
 * through close, which reports the action once, slides the card out, dismisses the controller and
 * then runs an optional follow-up, such as the banner after a save.
 */
#include "platform/ui/ShareSheet.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/AppPaths.h"
#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"
#include "platform/base/MainQueue.h"
#include "platform/base/UrlOpener.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Banner.h"

namespace {
const QColor kDim(0, 0, 0, 102);
const QColor kCardColour(242, 242, 247);
const QColor kButtonColour(Qt::white);
const QColor kButtonText(0, 122, 255);
constexpr int kCardCornerRadius = 12;
// On a tablet the card floats in the middle of the window, clear of its
// edges and of whatever bar the app keeps at the bottom.
constexpr int kTabletCardCornerRadius = 16;
constexpr int kCardPadding = 16;
constexpr int kCardMaxWidth = 500;
constexpr int kPreviewSize = 56;
constexpr int kHeaderSpacing = 12;
constexpr int kButtonHeight = 50;
constexpr int kTextPixelSize = 17;
constexpr int kDetailPixelSize = 13;
constexpr int kInitialPixelSize = 24;

const char* const kCopyTitle = "Copy";
const char* const kOpenTitle = "Open in Browser";
const char* const kSaveTitle = "Save Image";
const char* const kCancelTitle = "Cancel";
const char* const kImageTitle = "Image";

struct Observers {
    ShareSheet::Observer presented;
    ShareSheet::ActionObserver action;
};

Observers& observers()
{
    static Observers o;
    return o;
}

QPushButton* makeButton(const QString& title, QWidget* parent, bool bold = false)
{
    auto* button = new QPushButton(title, parent);
    button->setFixedHeight(kButtonHeight);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(
        Assets::font(bold ? QStringLiteral("Inter-Semibold") : QStringLiteral("Inter-Regular"), kTextPixelSize));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px; }"
                                         "QPushButton:pressed { background: #e5e5ea; }")
                              .arg(kButtonColour.name(), kButtonText.name()));
    return button;
}

// The result screen's Save says the same in the same way: a plain note for
// success, an error card for failure.
void showSaveOutcome(bool saved, const QString& folder)
{
    Banner::Message message;
    message.buttonHidden = true;
    if (saved) {
        message.theme = Banner::Theme::Info;
        message.title = QStringLiteral("Success");
        message.titleHidden = true;
        message.iconHidden = true;
        message.body = ShareSheetViewController::withFolder(ShareSheetViewController::kImageSavedMessage, folder);
    } else {
        message.theme = Banner::Theme::Error;
        message.body = ShareSheetViewController::kImageNotSavedMessage;
    }
    Banner::show(message);
}

} // namespace

// Paths under the home folder are shortened. With a home of /home/me, "/home/me/Pictures/" is
// cleaned to "/home/me/Pictures" and shown as "~/Pictures", and the home itself becomes "~". The
// '/' in the prefix test keeps "/home/meow" unchanged. The result is the message, then "In
// ~/Pictures" on the next line in native separators.
QString ShareSheetViewController::withFolder(const QString& message, const QString& folder)
{
    QString shown = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (shown == home)
        shown = QStringLiteral("~");
    else if (shown.startsWith(home + QLatin1Char('/')))
        shown = QStringLiteral("~") + shown.mid(home.size());
    return message + QLatin1Char('\n') + QStringLiteral("In %1").arg(QDir::toNativeSeparators(shown));
}

namespace {

bool floatsInTheMiddle()
{
    return Device::current().isTablet();
}

// On a phone the card stands on the bottom edge with its lower corners
// square; on a tablet every corner is round.
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kCardColour);
        QPainterPath path;
        // On a phone the path extends kCardCornerRadius below the widget, so the lower rounded
        // corners fall outside the widget and are clipped, which leaves them square.
        if (floatsInTheMiddle())
            path.addRoundedRect(QRectF(rect()), kTabletCardCornerRadius, kTabletCardCornerRadius);
        else
            path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, kCardCornerRadius), kCardCornerRadius,
                                kCardCornerRadius);
        p.drawPath(path);
    }
};

void present(ViewController* from, ShareSheet::Item item)
{
    if (!from)
        return;
    // The observer is told before the sheet is built, and only when there is a presenter.
    if (observers().presented)
        observers().presented(item);
    auto* sheet = new ShareSheetViewController(std::move(item));
    sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::OverFullScreen);
    sheet->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
    from->present(sheet, true);
}
} // namespace

namespace ShareSheet {

void present(ViewController* from, const QUrl& url)
{
    // A URL that is empty or invalid presents nothing and reaches no observer.
    if (url.isEmpty() || !url.isValid())
        return;
    ::present(from, Item{url, {}});
}

void present(ViewController* from, const QImage& image)
{
    // Only the image is set in the Item; the empty URL is what the controller later uses to tell a
    // link from an image.
    if (image.isNull())
        return;
    ::present(from, Item{{}, image});
}

Observer setObserver(Observer observer)
{
    Observer previous = std::move(observers().presented);
    observers().presented = std::move(observer);
    return previous;
}

ActionObserver setActionObserver(ActionObserver observer)
{
    ActionObserver previous = std::move(observers().action);
    observers().action = std::move(observer);
    return previous;
}

} // namespace ShareSheet

ShareSheetViewController::ShareSheetViewController(ShareSheet::Item item, QWidget* parent)
    : ViewController(parent)
    , m_item(std::move(item))
{
    setObjectName("ShareSheetViewController");
}

void ShareSheetViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The dim is painted, not filled in as the screen's background: the
    // picture its fade in shows would otherwise hold it twice.
    setBackgroundColor(Qt::transparent);

    m_card = new Card(this);
    m_card->setObjectName("shareCard");
    auto* column = new QVBoxLayout(m_card);
    // On a phone the card sits on the bottom edge, so its lower padding grows by the device's
    // bottom safe-area inset.
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding,
                               kCardPadding + (floatsInTheMiddle() ? 0 : int(Device::current().bottomSafeAreaInset)));
    column->setSpacing(8);

    // What is shared: a thumbnail and a line of text.
    auto* header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    m_preview = new QLabel(m_card);
    m_preview->setObjectName("sharePreview");
    m_preview->setFixedSize(kPreviewSize, kPreviewSize);
    m_preview->setAlignment(Qt::AlignCenter);
    if (!m_item.image.isNull()) {
        m_preview->setPixmap(QPixmap::fromImage(
            m_item.image.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        // The site's initial stands for the page.
        m_preview->setText(m_item.url.host().left(1).toUpper());
        m_preview->setFont(Assets::font(QStringLiteral("Inter-Medium"), kInitialPixelSize));
        m_preview->setStyleSheet(QStringLiteral("background: white; border-radius: 8px; color: #8e8e93;"));
    }
    header->addWidget(m_preview);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(m_item.image.isNull() ? m_item.url.host() : QString::fromLatin1(kImageTitle), m_card);
    title->setObjectName("shareTitle");
    title->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTextPixelSize));
    texts->addWidget(title);
    if (m_item.image.isNull()) {
        auto* detail = new QLabel(m_card);
        detail->setObjectName("shareDetail");
        const QFont detailFont = Assets::font(QStringLiteral("Inter-Regular"), kDetailPixelSize);
        detail->setFont(detailFont);
        // The URL line gets the card width less its padding, the preview and the gap. For a view
        // 400 wide, that is 400 − 32 − 56 − 12 = 300 pixels, and the URL is elided in the middle
        // to fit.
        const int textWidth = qMin(width(), kCardMaxWidth) - 2 * kCardPadding - kPreviewSize - kHeaderSpacing;
        detail->setText(QFontMetrics(detailFont).elidedText(m_item.url.toString(), Qt::ElideMiddle, textWidth));
        texts->addWidget(detail);
    }
    header->addLayout(texts, 1);
    column->addLayout(header);
    column->addSpacing(8);

    m_copyButton = makeButton(QString::fromLatin1(kCopyTitle), m_card);
    m_copyButton->setObjectName("shareCopyButton");
    column->addWidget(m_copyButton);
    m_secondButton = makeButton(QString::fromLatin1(m_item.image.isNull() ? kOpenTitle : kSaveTitle), m_card);
    m_secondButton->setObjectName("shareSecondButton");
    column->addWidget(m_secondButton);
    column->addSpacing(4);
    m_cancelButton = makeButton(QString::fromLatin1(kCancelTitle), m_card, true);
    m_cancelButton->setObjectName("shareCancelButton");
    column->addWidget(m_cancelButton);

    connect(m_copyButton, &QPushButton::clicked, this, [this] { didTapOnButtonCopy(); });
    connect(m_secondButton, &QPushButton::clicked, this, [this] { didTapOnButtonSecond(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { close(ShareSheet::Action::Cancel); });

    // A fraction of 0 places the card just below the bottom edge, out of sight until the slide-in.
    m_shown = 0;
    placeCard(m_shown);
}

void ShareSheetViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    // Re-placing at the current fraction keeps the card in step when the view is resized, also
    // during a slide.
    placeCard(m_shown);
}

void ShareSheetViewController::placeCard(double shownFraction)
{
    if (!m_card)
        return;
    const int width = qMin(this->width(), kCardMaxWidth);
    // Uses the layout's height for the capped width, or the size hint when the layout reports
    // none.
    const int height = m_card->layout()->totalHeightForWidth(width) > 0 ? m_card->layout()->totalHeightForWidth(width)
                                                                        : m_card->sizeHint().height();
    // At fraction 0 the top is the view's height, off screen. At fraction 1 it is shownTop. For a
    // view 800 high and a card 300 high, shownTop is 500 on a phone and 250 on a tablet.
    const int shownTop = floatsInTheMiddle() ? (this->height() - height) / 2 : this->height() - height;
    const int top = int(std::lround(Animation::lerp(this->height(), shownTop, shownFraction)));
    m_card->setGeometry((this->width() - width) / 2, top, width, height);
}

void ShareSheetViewController::paintEvent(QPaintEvent*)
{
    // Only the dim is painted here; the Card child paints itself over it.
    QPainter(this).fillRect(rect(), kDim);
}

void ShareSheetViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // There is no slide-in once a close has begun, or when the card is already fully shown, for
    // instance on a second appearance.
    if (m_closing || m_shown >= 1)
        return;
    QPointer<ShareSheetViewController> self(this);
    Animation::run(this, kSlideInDuration, Animation::Easing::EaseOut, [self](double t) {
        // Stops moving the card if close() has started its own slide, so the two animations do not
        // fight.
        if (!self || self->m_closing)
            return;
        self->m_shown = t;
        self->placeCard(t);
    });
}

bool ShareSheetViewController::pressEscape()
{
    close(ShareSheet::Action::Cancel);
    return true;
}

void ShareSheetViewController::mousePressEvent(QMouseEvent* event)
{
    // A press outside the card cancels. The press is accepted either way, so it never reaches the
    // screen behind.
    if (m_card && !m_card->geometry().contains(event->position().toPoint()))
        close(ShareSheet::Action::Cancel);
    event->accept();
}

void ShareSheetViewController::didTapOnButtonCopy()
{
    if (m_closing)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // An image is preferred; a URL is copied as text only when there is no image.
        if (!m_item.image.isNull())
            clipboard->setImage(m_item.image);
        else
            clipboard->setText(m_item.url.toString());
    }
    close(ShareSheet::Action::Copy);
}

void ShareSheetViewController::didTapOnButtonSecond()
{
    if (m_closing)
        return;
    if (!m_item.image.isNull()) {
        // The same kind of file under the same kind of name as the result
        // screen's Save: one photo saved twice is two alike files.
        const QString folder = AppPaths::picturesDir();
        QString path;
        QString error;
        const bool saved = PhotoLibrary::writeImage(folder, m_item.image, &path, &error);
        // savedFilePath changes only on success; a failure is logged with the folder and the
        // error.
        if (saved)
            m_savedPath = path;
        else
            Console::log(QStringLiteral("The shared image could not be saved to %1: %2").arg(folder, error));
        // Told after the sheet has gone: on a tablet the card rests where the
        // banner shows.
        close(ShareSheet::Action::Save, [saved, folder] { showSaveOutcome(saved, folder); });
        return;
    }
    UrlOpener::open(m_item.url);
    close(ShareSheet::Action::Open);
}

void ShareSheetViewController::close(ShareSheet::Action action, std::function<void()> afterwards)
{
    // m_closing makes every exit run once, so the action observer sees one action per sheet and
    // later taps do nothing.
    if (m_closing)
        return;
    m_closing = true;
    if (observers().action)
        observers().action(action, m_item);
    // The slide-out starts from the current fraction, so closing during the slide-in goes back
    // from where the card is.
    const double from = m_shown;
    QPointer<ShareSheetViewController> self(this);
    Animation::run(
        this, kSlideOutDuration, Animation::Easing::EaseIn,
        [self, from](double t) {
            if (self) {
                self->m_shown = Animation::lerp(from, 0.0, t);
                self->placeCard(self->m_shown);
            }
        },
        [self, afterwards] {
            // The controller is dismissed without animation because the slide has already hidden
            // the card. afterwards runs even if the controller is gone.
            if (self)
                self->dismiss(false);
            if (afterwards)
                afterwards();
        });
}
