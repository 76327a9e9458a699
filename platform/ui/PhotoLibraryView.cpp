/*
 * Lays out the image picker's photo-library step and draws the library as a scrolling grid of
 * square thumbnails. PhotoLibraryView::load stops any earlier listing, empties the grid and starts
 * a new listing. Each batch it delivers goes to PhotoLibraryGrid::addPictures, and the last batch
 * decides between showing the grid and showing the empty hint. The grid keeps three maps keyed by
 * picture index: thumbnails, waiting read tickets and unreadable marks. addPictures remaps all
 * three whenever new pictures are merged in ahead of old ones. Scrolling and resizing both call
 * updateThumbnailReads. Answers come back by path, are dropped if m_generation has moved on, and
 * are trimmed by forgetFarThumbnails.
 */
#include "platform/ui/PhotoLibraryView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/base/Assets.h"
#include "platform/base/Console.h"
#include "platform/media/PhotoLibrary.h"

namespace {

constexpr int kBarFontSize = 17;
constexpr int kHintTitleSize = 20;
constexpr int kHintTextSize = 15;
constexpr int kHintWidth = 280;
constexpr int kSideMargin = 16;
const char* const kTitle = "Photos";
const char* const kCancel = "Cancel";
const char* const kOtherFiles = "Choose from Files\u2026";
const char* const kEmptyTitle = "No Photos";
const char* const kEmptyText = "Photos you save appear here.";

QColor accent()
{
    // The accent colour is used for button text; pressed buttons switch to Color200.
    return Assets::color(QStringLiteral("LightPurple"));
}

// Builds a flat, borderless bar button. Its stylesheet pads both sides by kSideMargin, so
// sizeHint().width() includes that padding, and layoutViews relies on this to size Cancel.
QPushButton* textButton(const QString& title, const QString& face, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Assets::font(face, kBarFontSize));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 %2px; }"
                       "QPushButton:pressed { color: %3; }")
            .arg(accent().name())
            .arg(kSideMargin)
            .arg(Assets::color(QStringLiteral("Color200")).name()));
    return button;
}

// Makes a centred, word-wrapped label. `colour` is an asset name, looked up through Assets::color
// and set as the palette's WindowText.
QLabel* label(const QString& text, const QString& face, int size, const QString& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(Assets::font(face, size));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Assets::color(colour));
    label->setPalette(palette);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------

PhotoLibraryGrid::PhotoLibraryGrid(QWidget* parent)
    : KineticScrollArea(parent)
{
    setObjectName(QStringLiteral("photoLibraryGrid"));
    setFrameShape(QFrame::NoFrame);
    setAlwaysBounceVertical(true);
    setShowsHorizontalScrollIndicator(false);
    setBackgroundColor(Assets::color(QStringLiteral("Color50")));
}

PhotoLibraryGrid::~PhotoLibraryGrid()
{
    // Reads still waiting are cancelled when the grid goes.
    cancelThumbnailReads();
}

namespace {
// What is on screen is read before the rows either side.
constexpr int kOnScreenPriority = 1;
// Below kOnScreenPriority, so cells on screen are read before those in the row either side.
constexpr int kNearbyPriority = 0;
} // namespace

int PhotoLibraryGrid::columnCount() const
{
    // As many kPreferredCellSide cells as fit, but never fewer than kMinimumColumns. For example,
    // 400 wide gives 400/130 = 3, raised to 4, and 800 wide gives 6.
    return std::max(kMinimumColumns, int(viewportSize().width()) / kPreferredCellSide);
}

double PhotoLibraryGrid::cellSide() const
{
    const int columns = columnCount();
    // The width left after the gaps is shared evenly among the columns: 400 wide with 4 columns
    // gives (400 - 2*3)/4 = 98.5. The floor of 1 keeps positions and row heights positive when the
    // viewport has no width yet.
    return std::max(1.0, (viewportSize().width() - kSpacing * (columns - 1)) / columns);
}

QRectF PhotoLibraryGrid::contentRect(int index) const
{
    const int columns = columnCount();
    const double side = cellSide();
    // Cells are placed row by row in content coordinates. With 4 columns and a side of 98.5, index
    // 5 is in column 1, row 1, at (100.5, 100.5).
    return QRectF((index % columns) * (side + kSpacing), (index / columns) * (side + kSpacing), side, side);
}

QRect PhotoLibraryGrid::cellRect(int index) const
{
    if (index < 0 || index >= m_paths.size())
        return QRect();
    // The content offset is subtracted to get viewport coordinates, and the result is rounded
    // outward to whole pixels. An index out of range gives an empty rect.
    return contentRect(index).translated(-contentOffset()).toAlignedRect();
}

std::pair<int, int> PhotoLibraryGrid::visibleRange() const
{
    if (m_paths.isEmpty())
        return {0, -1};
    const int columns = columnCount();
    const double rowHeight = cellSide() + kSpacing;
    const QRectF visible = bounds();
    // bounds() is the visible area in content coordinates. With rowHeight 100.5 and top 250,
    // firstRow is 2, so first is 8 in 4 columns. The clamp at 0 covers overscroll above the top.
    const int firstRow = std::max(0, int(std::floor(visible.top() / rowHeight)));
    const int lastRow = int(std::floor(visible.bottom() / rowHeight));
    const int first = std::min(int(m_paths.size()) - 1, firstRow * columns);
    // last ends the bottom row: a bottom of 700 gives row 6, so last is 27. Both ends are clamped
    // to the last picture, so overscroll past the end still names real pictures.
    const int last = std::min(int(m_paths.size()) - 1, (lastRow + 1) * columns - 1);
    return {first, last};
}

int PhotoLibraryGrid::maxKeptThumbnails() const
{
    // Never fewer than the cells currently being read for, so trimming cannot drop thumbnails the
    // read range would ask for again at once.
    return std::max(kMaxKeptThumbnails, m_readLast - m_readFirst + 1);
}

void PhotoLibraryGrid::clearPictures()
{
    // Waiting reads are cancelled before the maps are emptied, while their tickets are still
    // known.
    cancelThumbnailReads();
    m_listed.clear();
    m_paths.clear();
    m_thumbnails.clear();
    m_unreadable.clear();
    // Reads that could not be cancelled still answer; their callbacks see the new generation and
    // return early.
    ++m_generation;
    updateContentSize();
    // Back to the top, because the old offset belonged to the old list.
    setContentOffset(QPointF(0, 0));
    viewport()->update();
}

void PhotoLibraryGrid::addPictures(const QList<PhotoLibrary::ListedPicture>& newestFirst)
{
    // An empty batch changes no index, so the remapping is skipped.
    if (newestFirst.isEmpty())
        return;
    // One merge of two ordered lists, noting where each picture shown moves.
    QList<PhotoLibrary::ListedPicture> merged;
    merged.reserve(m_listed.size() + newestFirst.size());
    // movedTo[i] becomes the new index of the picture that was at index i. Every entry gets
    // filled, because the loop consumes all of m_listed.
    QList<int> movedTo(m_listed.size());
    qsizetype shown = 0;
    qsizetype added = 0;
    while (shown < m_listed.size() || added < newestFirst.size()) {
        // This merge relies on both lists already being in isListedBefore order. When
        // isListedBefore is false, the picture already shown goes first. Example: shown [A, C] and
        // new [B], with B listed before C, merge to [A, B, C] with movedTo = [0, 2].
        if (added < newestFirst.size()
            && (shown == m_listed.size() || PhotoLibrary::isListedBefore(newestFirst[added], m_listed[shown]))) {
            merged.append(newestFirst[added++]);
        } else {
            movedTo[shown] = int(merged.size());
            merged.append(m_listed[shown++]);
        }
    }
    m_listed = std::move(merged);
    // m_paths mirrors m_listed index for index; painting, taps and thumbnail reads all use it.
    m_paths.clear();
    m_paths.reserve(m_listed.size());
    for (const PhotoLibrary::ListedPicture& picture : std::as_const(m_listed))
        m_paths.append(picture.path);

    // All three index maps are rewritten through movedTo, so each thumbnail, waiting ticket and
    // unreadable mark stays with its own picture. In the example above, a thumbnail at index 1
    // moves to index 2.
    QHash<int, QImage> thumbnails;
    for (auto it = m_thumbnails.cbegin(); it != m_thumbnails.cend(); ++it)
        thumbnails.insert(movedTo[it.key()], it.value());
    m_thumbnails = std::move(thumbnails);
    QHash<int, quint64> reading;
    for (auto it = m_reading.cbegin(); it != m_reading.cend(); ++it)
        reading.insert(movedTo[it.key()], it.value());
    m_reading = std::move(reading);
    QSet<int> unreadable;
    for (const int index : std::as_const(m_unreadable))
        unreadable.insert(movedTo[index]);
    m_unreadable = std::move(unreadable);

    updateContentSize();
    // Inserted pictures can push others on or off screen, so the read range is worked out again.
    updateThumbnailReads();
    viewport()->update();
}

void PhotoLibraryGrid::updateContentSize()
{
    const int columns = columnCount();
    // Rows round up: 10 pictures in 4 columns make 3 rows. There is no gap after the last row, so
    // 3 rows with a side of 98.5 are 3*100.5 - 2 = 299.5 high.
    const int rows = (int(m_paths.size()) + columns - 1) / columns;
    const double side = cellSide();
    setContentSize(QSizeF(viewportSize().width(), rows > 0 ? rows * (side + kSpacing) - kSpacing : 0));
}

void PhotoLibraryGrid::viewportSizeDidChange()
{
    // Thumbnails are read at the cell's size in device pixels.
    const int pixels = int(std::ceil(cellSide() * devicePixelRatioF()));
    // When the pixel size changes, everything read or waiting belongs to the old size. It is all
    // dropped, unreadable cells are tried again, and the generation is bumped so late answers are
    // ignored. Example: a side of 98.5 at ratio 2 gives 197 pixels.
    if (pixels != m_thumbnailPixels) {
        cancelThumbnailReads();
        m_thumbnailPixels = pixels;
        m_thumbnails.clear();
        m_unreadable.clear();
        ++m_generation;
    }
    updateContentSize();
    updateThumbnailReads();
    viewport()->update();
}

void PhotoLibraryGrid::contentOffsetDidChange()
{
    // Scrolling moves the read window as well as the cells.
    updateThumbnailReads();
    viewport()->update();
}

void PhotoLibraryGrid::paintEvent(QPaintEvent*)
{
    // With no pictures nothing is painted.
    if (m_paths.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF visible = bounds();
    const auto [first, last] = visibleRange();
    const QColor placeholder = Assets::color(QStringLiteral("Color100"));
    for (int index = first; index <= last; ++index) {
        const QRectF cell = contentRect(index).translated(-visible.topLeft());
        // value() gives a null image for a missing key, so cells not read yet, still being read,
        // unreadable or trimmed all get the placeholder.
        const QImage picture = m_thumbnails.value(index);
        if (picture.isNull())
            painter.fillRect(cell, placeholder);
        else
            painter.drawImage(cell, picture);
    }
}

void PhotoLibraryGrid::updateThumbnailReads()
{
    // Nothing is read before viewportSizeDidChange has set a pixel size (it starts at 0), or while
    // there are no pictures.
    if (m_thumbnailPixels <= 0 || m_paths.isEmpty())
        return;
    const int columns = columnCount();
    const auto [first, last] = visibleRange();
    // A row either side, so a slow scroll finds its thumbnails ready.
    m_readFirst = std::max(0, first - columns);
    // Example: cells 8..27 on screen in 4 columns give a read range of 4..31.
    m_readLast = std::min(int(m_paths.size()) - 1, last + columns);

    // A ticket is erased only when cancelThumbnail succeeds, so m_reading still holds every read
    // whose answer can come.
    for (auto it = m_reading.begin(); it != m_reading.end();) {
        const bool wanted = it.key() >= m_readFirst && it.key() <= m_readLast;
        // One already being made still arrives, and is kept or trimmed then.
        if (!wanted && PhotoLibrary::cancelThumbnail(it.value()))
            it = m_reading.erase(it);
        else
            ++it;
    }

    // Each callback captures this value to tell whether the grid was cleared or resized after it
    // asked.
    const quint64 generation = m_generation;
    for (int index = m_readFirst; index <= m_readLast; ++index) {
        // Cells already read, or known to be unreadable, are not asked for again.
        if (m_thumbnails.contains(index) || m_unreadable.contains(index))
            continue;
        const int priority = index >= first && index <= last ? kOnScreenPriority : kNearbyPriority;
        // A read already waiting only has its priority changed. A cell that scrolls from the
        // nearby row onto the screen moves ahead without a second read.
        if (const auto reading = m_reading.constFind(index); reading != m_reading.constEnd()) {
            PhotoLibrary::setThumbnailPriority(reading.value(), priority);
            continue;
        }
        // Answered by path: pictures listed meanwhile may have moved it.
        const QString path = m_paths.at(index);
        const quint64 ticket = PhotoLibrary::readThumbnail(
            path, m_thumbnailPixels, this,
            [this, path, generation](const QImage& picture, const QString& error) {
                // Asked for before a clear or resize, so it is dropped.
                if (generation != m_generation)
                    return;
                if (picture.isNull())
                    Console::log(QStringLiteral("No thumbnail for %1: %2").arg(path, error));
                thumbnailArrived(path, picture);
            },
            priority);
        // The ticket is filed under today's index; addPictures moves it if pictures are inserted
        // before it.
        m_reading.insert(index, ticket);
    }
}

void PhotoLibraryGrid::cancelThumbnailReads()
{
    // The result is ignored. Reads already under way still answer, and only the m_generation bumps
    // in clearPictures and viewportSizeDidChange make those answers return early.
    for (const quint64 ticket : std::as_const(m_reading))
        (void)PhotoLibrary::cancelThumbnail(ticket);
    m_reading.clear();
}

void PhotoLibraryGrid::thumbnailArrived(const QString& path, const QImage& picture)
{
    // The index is found by searching the waiting reads for the path, because addPictures may have
    // moved the picture since it was asked for.
    int index = -1;
    for (auto it = m_reading.cbegin(); it != m_reading.cend() && index < 0; ++it)
        if (m_paths.at(it.key()) == path)
            index = it.key();
    // No waiting read has this path (its entry was cleared), so the answer is dropped.
    if (index < 0)
        return;
    m_reading.remove(index);
    if (picture.isNull()) {
        // The cell keeps its placeholder, and updateThumbnailReads skips it from now on.
        m_unreadable.insert(index);
        return;
    }
    m_thumbnails.insert(index, picture);
    forgetFarThumbnails();
    // forgetFarThumbnails may have just removed the new thumbnail if it lies far off. The viewport
    // is repainted only when the thumbnail survived and its cell is visible.
    if (m_thumbnails.contains(index) && contentRect(index).intersects(bounds()))
        viewport()->update();
}

void PhotoLibraryGrid::forgetFarThumbnails()
{
    const int bound = maxKeptThumbnails();
    if (m_thumbnails.size() <= bound)
        return;
    // Distance is measured from the middle of the read range, not from the screen's edges.
    const int centre = (m_readFirst + m_readLast) / 2;
    QList<int> kept = m_thumbnails.keys();
    // The list is sorted farthest first and removal stops at the bound. With a bound of 240 and
    // 243 kept, the three farthest from the centre go.
    std::sort(kept.begin(), kept.end(), [centre](int a, int b) { return std::abs(a - centre) > std::abs(b - centre); });
    for (int index : kept) {
        if (m_thumbnails.size() <= bound)
            break;
        m_thumbnails.remove(index);
    }
}

void PhotoLibraryGrid::touchEnded(const QPointF& position)
{
    // The viewport position is moved into content coordinates.
    const QPointF inContent = position + contentOffset();
    const int columns = columnCount();
    const double pitch = cellSide() + kSpacing;
    // The pitch includes the gap, and int() truncates. A point at x 99.5 with pitch 100.5 gives
    // column 0, but that point lies in the gap, so contentRect(0).contains rejects it below.
    const int column = int(inContent.x() / pitch);
    const int row = int(inContent.y() / pitch);
    // The negative checks are needed because int() truncates toward zero: x = -0.5 would otherwise
    // count as column 0.
    if (inContent.x() < 0 || inContent.y() < 0 || column >= columns)
        return;
    const int index = row * columns + column;
    // index < size ignores taps past the last picture in a short final row.
    if (index < m_paths.size() && contentRect(index).contains(inContent))
        emit pictureTapped(m_paths.at(index));
}

// ---------------------------------------------------------------------------

PhotoLibraryView::PhotoLibraryView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("photoLibrary"));

    // The title spans the whole bar and is lowered in layoutViews, so Cancel stays on top of it.
    m_cancelButton = textButton(QString::fromLatin1(kCancel), QStringLiteral("Inter-Regular"), this);
    m_title = label(QString::fromLatin1(kTitle), QStringLiteral("Inter-Semibold"), kBarFontSize,
                    QStringLiteral("DarkPurple"), this);

    m_grid = new PhotoLibraryGrid(this);

    // Stretches above and below centre the two hint labels vertically.
    m_emptyHint = new QWidget(this);
    auto* hintColumn = new QVBoxLayout(m_emptyHint);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    hintColumn->setSpacing(8);
    hintColumn->addStretch(1);
    hintColumn->addWidget(label(QString::fromLatin1(kEmptyTitle), QStringLiteral("Inter-Semibold"), kHintTitleSize,
                                QStringLiteral("DarkPurple"), m_emptyHint));
    hintColumn->addWidget(label(QString::fromLatin1(kEmptyText), QStringLiteral("Inter-Regular"), kHintTextSize,
                                QStringLiteral("GreyColor"), m_emptyHint));
    hintColumn->addStretch(1);
    // Hidden until a finished listing has found nothing.
    m_emptyHint->hide();

    m_otherFilesButton = textButton(QString::fromUtf8(kOtherFiles), QStringLiteral("Inter-Medium"), this);

    connect(m_cancelButton, &QPushButton::clicked, this, &PhotoLibraryView::cancelTapped);
    connect(m_otherFilesButton, &QPushButton::clicked, this, &PhotoLibraryView::otherFilesTapped);
    // A tap on the grid is passed on as the view's own pictureTapped.
    connect(m_grid, &PhotoLibraryGrid::pictureTapped, this, &PhotoLibraryView::pictureTapped);
    layoutViews();
}

PhotoLibraryView::~PhotoLibraryView()
{
    PhotoLibrary::stopListing(m_listing);
}

void PhotoLibraryView::load(const QString& folder)
{
    // The earlier listing is stopped before the grid is emptied, so the grid only receives this
    // listing's batches.
    PhotoLibrary::stopListing(m_listing);
    m_grid->clearPictures();
    // The grid is shown again in case the previous listing found nothing and hid it.
    m_grid->show();
    // Neither "No Photos" nor an empty grid says anything before the
    // listing has looked.
    m_emptyHint->hide();
    const quint64 listing = PhotoLibrary(folder).listPictures(
        this, [this](const QList<PhotoLibrary::ListedPicture>& batch, bool finished) {
            m_grid->addPictures(batch);
            if (!finished)
                return;
            // Finished: isListing() becomes false.
            m_listing = 0;
            // Emptiness is judged only on the final batch, since early batches may be empty.
            const bool none = m_grid->pictures().isEmpty();
            m_grid->setVisible(!none);
            m_emptyHint->setVisible(none);
        });
    m_listing = listing;
}

void PhotoLibraryView::setSafeAreaInsets(const QMargins& insets)
{
    m_safeArea = insets;
    layoutViews();
}

void PhotoLibraryView::resizeEvent(QResizeEvent*)
{
    layoutViews();
}

void PhotoLibraryView::layoutViews()
{
    // The bottom inset is left in `inside`; the files row is placed from height() instead.
    const QRect inside = rect().marginsRemoved(QMargins(m_safeArea.left(), m_safeArea.top(), m_safeArea.right(), 0));
    const QRect bar(inside.left(), inside.top(), inside.width(), kBarHeight);
    m_cancelButton->setGeometry(bar.left(), bar.top(), m_cancelButton->sizeHint().width(), bar.height());
    m_title->setGeometry(bar);
    // Lowered so the full-width title does not cover Cancel or take its clicks.
    m_title->lower();

    // One point for the hairline under the bar and one over the files row.
    const int filesTop = height() - m_safeArea.bottom() - kOtherFilesRowHeight;
    // Starts one point below the hairline at filesTop and is one point shorter, so the line stays
    // visible. Example: height 800 and bottom inset 34 give filesTop 710, and the button spans 711
    // to 766.
    m_otherFilesButton->setGeometry(inside.left(), filesTop + 1, inside.width(), kOtherFilesRowHeight - 1);

    const int contentTop = bar.top() + kBarHeight + 1;
    // Clamped at 0 so a window too short for both rows gives an empty grid, not a negative height.
    const QRect content(inside.left(), contentTop, inside.width(), std::max(0, filesTop - contentTop));
    m_grid->setGeometry(content);
    // The hint is at most kHintWidth wide and centred horizontally over the grid's area.
    const int hintWidth = std::min(kHintWidth, content.width());
    m_emptyHint->setGeometry(content.center().x() - hintWidth / 2, content.top(), hintWidth, content.height());
    update();
}

void PhotoLibraryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Assets::color(QStringLiteral("Color50")));
    // Hairlines under the bar and over the files row.
    painter.setPen(Assets::color(QStringLiteral("Color200")));
    // Matches the bar's bottom in layoutViews, where the grid starts one point lower.
    const int barBottom = m_safeArea.top() + kBarHeight;
    const int filesTop = height() - m_safeArea.bottom() - kOtherFilesRowHeight;
    painter.drawLine(0, barBottom, width(), barBottom);
    painter.drawLine(0, filesTop, width(), filesTop);
}
