/*
 * Builds a drawing thumbnail card and loads its picture through the shared image loader. The card
 * is a white, bordered, rounded widget filling the content view, with the picture inset inside it
 * and a spinner centred on it. Every configuration or reuse bumps m_generation. The deferred
 * request and the loader's answer both compare against it, so only the newest configuration can
 * change the picture. m_ticket holds the loader ticket of the request under way, so a newer
 * configuration, a reuse or the destructor can withdraw it.
 */
#include "components/pictures/DrawingCategoryDetailCollectionViewCell.h"

#include "components/base/ViewExtensions.h"
#include "components/pictures/ImageLoader.h"
#include "components/pictures/ImageView.h"
#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"

#include <cmath>

namespace {
constexpr double kCardRadius = 14;
constexpr int kImageInset = 10;
constexpr int kSpinnerSide = 28;
constexpr double kPlaceholderSide = 48;
} // namespace

DrawingActivityIndicatorView::DrawingActivityIndicatorView(QWidget* parent)
    : SpokeSpinner({.thicknessPerRadius = 0.18, .fadePerStep = 0.75 / kSpokes}, QColor(0x8F, 0x8A, 0xA3), parent)
{
}

// ---------------------------------------------------------------------------

DrawingCategoryDetailCollectionViewCell::DrawingCategoryDetailCollectionViewCell(QWidget* parent)
    : CollectionViewCell(parent)
{
    m_shadowView = new QWidget(contentView());
    m_shadowView->setObjectName(QStringLiteral("shadowView"));
    setFixRadius(m_shadowView, kCardRadius);
    setViewBackgroundColor(m_shadowView, Qt::white);
    setBorderColor(m_shadowView, Assets::color(QStringLiteral("Color200")));
    setBorderWidth(m_shadowView, 1);

    m_categoryImageView = new ImageView(m_shadowView);
    m_categoryImageView->setObjectName(QStringLiteral("categoryImageView"));
    m_categoryImageView->setContentMode(ImageView::ContentMode::AspectFit);

    m_activityIndicatorView = new DrawingActivityIndicatorView(m_shadowView);
    m_activityIndicatorView->setObjectName(QStringLiteral("activityIndicatorView"));
    m_activityIndicatorView->setColor(Assets::color(QStringLiteral("GreyColor")));
}

// Only this cell's waiter is withdrawn from the loader; the shared job itself goes on and still
// fills the caches.
DrawingCategoryDetailCollectionViewCell::~DrawingCategoryDetailCollectionViewCell()
{
    if (m_ticket)
        ImageLoader::shared().cancel(m_ticket);
}

void DrawingCategoryDetailCollectionViewCell::configureDrawing(const DrawingModelPtr& drawing)
{
    // A null drawing passes an empty string, not nullopt, so it takes the load path.
    // addressFromText turns the empty text into no address, finish gets a null image and the
    // placeholder shows. A null art image in configureArtImage instead leaves the spinner turning.
    configureAddress(drawing ? std::optional<QString>(drawing->url) : std::optional<QString>(QString()));
}

void DrawingCategoryDetailCollectionViewCell::configureArtImage(const ArtGeneratorModelPtr& art)
{
    configureAddress(art ? art->imageUrl : std::nullopt);
}

void DrawingCategoryDetailCollectionViewCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    // Bumping first makes any deferred request or pending answer of the previous configuration
    // fail its generation check.
    ++m_generation;
    clearPicture();
    m_address.clear();
    m_activityIndicatorView->stopAnimating();
}

// The picture of the previous configuration goes at once; the new one is
// asked for on the next turn of the main queue. Every answer carries the
// generation it was asked for, so one that belongs to an older configuration
// is dropped.
void DrawingCategoryDetailCollectionViewCell::configureAddress(std::optional<QString> address)
{
    const quint64 generation = ++m_generation;
    clearPicture();
    m_address = address.value_or(QString());
    // The request waits for the next main-queue turn. For example, two configurations in one turn
    // give generations 5 and 6; the block captured with 5 finds 6 and returns, so only one load
    // starts.
    MainQueue::async(this, [this, generation, address] {
        if (generation != m_generation)
            return;
        m_activityIndicatorView->startAnimating();
        if (!address)
            return;
        // Text that is not an allowed address (empty, or a scheme other than http, https or a
        // resource) goes straight to the placeholder below.
        const std::optional<QUrl> url = ImageLoader::addressFromText(*address);
        auto finish = [this, generation](const QImage& image) {
            if (generation != m_generation)
                return;
            // The ticket is cleared first so a later clearPicture does not cancel a load that has
            // already answered.
            m_ticket = 0;
            m_activityIndicatorView->stopAnimating();
            if (image.isNull()) {
                m_showsPlaceholder = true;
                // The placeholder is shown centred rather than fitted to the view, and the success
                // branch switches the mode back for real pictures.
                m_categoryImageView->setContentMode(ImageView::ContentMode::Center);
                m_categoryImageView->setImage(
                    Assets::image(QStringLiteral("PlaceholderImage"), QSizeF(kPlaceholderSide, kPlaceholderSide)));
            } else {
                m_showsPlaceholder = false;
                m_categoryImageView->setContentMode(ImageView::ContentMode::AspectFit);
                m_categoryImageView->setImage(image);
            }
        };
        if (!url) {
            finish(QImage());
            return;
        }
        // The picture is decoded for the cell's size, not the tracing screen's.
        const qreal scale = m_categoryImageView->devicePixelRatioF();
        // For example, a 100 by 80 view at ratio 2 asks for 200 by 160 pixels. A view not laid out
        // yet has an empty size and asks for the whole picture (QSize()).
        const QSize cellPixels(int(std::ceil(m_categoryImageView->width() * scale)),
                               int(std::ceil(m_categoryImageView->height() * scale)));
        // With a picture already in memory, loadImage calls finish before returning and answers 0.
        const quint64 ticket = ImageLoader::shared().loadImage(*url, this, finish,
                                                               cellPixels.isEmpty() ? QSize() : cellPixels);
        // A picture already in memory has been shown by now (ticket 0).
        if (generation == m_generation && ticket)
            m_ticket = ticket;
    });
}

void DrawingCategoryDetailCollectionViewCell::clearPicture()
{
    if (m_ticket) {
        ImageLoader::shared().cancel(m_ticket);
        m_ticket = 0;
    }
    m_showsPlaceholder = false;
    m_categoryImageView->setImage(QImage());
}

void DrawingCategoryDetailCollectionViewCell::resizeEvent(QResizeEvent* event)
{
    CollectionViewCell::resizeEvent(event);
    // For a 120 by 120 content view, the picture sits at (10,10) sized 100 by 100. The rect's
    // centre is (59,59), so the 28-point spinner goes to (45,45).
    m_shadowView->setGeometry(contentView()->rect());
    m_categoryImageView->setGeometry(
        m_shadowView->rect().adjusted(kImageInset, kImageInset, -kImageInset, -kImageInset));
    m_activityIndicatorView->setGeometry(QRect(0, 0, kSpinnerSide, kSpinnerSide));
    m_activityIndicatorView->move(m_shadowView->rect().center() - QPoint(kSpinnerSide / 2, kSpinnerSide / 2));
}
