/*
 * Implements the base page control as a row of child dot views, one per page, each painting a
 * tinted disc unless a picture label has been put inside it. setNumberOfPages grows or trims the
 * dot list at its end and lays the dots out. The current-page, tint, clipping and single-page
 * setters repaint or re-lay the dots. The picture subclasses first call makeDotsTransparent, so
 * the discs vanish and a dot may grow past the disc size. They then call showDotPictures after
 * each page or count change; it makes one label per dot on first use and lays out again so each
 * dot is sized to its picture. Dots and labels let mouse events through, so taps are handled by
 * the control itself.
 */
#include "components/paging/CustomPageControl.h"

#include <QMouseEvent>
#include <QPainter>

// One built-in dot: a small disc in the control's tint for its page. While
// the control does not clip, the dot view grows around its picture so the
// picture is drawn whole.
class PageDotView : public QWidget {
public:
    PageDotView(PageControl* control, int page)
        : QWidget(control)
        , m_control(control)
        , m_page(page)
    {
        // Lets a release reach PageControl::mouseReleaseEvent, which decides the page from the
        // tap's position.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setPage(int page) { m_page = page; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is read at paint time, so the tint setters and setCurrentPage only need to
        // call update() on each dot.
        const QColor color = m_page == m_control->currentPage() ? m_control->currentPageIndicatorTintColor()
                                                                : m_control->pageIndicatorTintColor();
        // A transparent tint, as makeDotsTransparent sets, paints nothing and leaves only the
        // picture label to be seen.
        if (!color.isValid() || color.alpha() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double d = PageControl::kDotDiameter;
        // The disc keeps its fixed diameter and is centred even when layoutDots has grown the view
        // around a larger picture; for example, a 14×14 view puts the 7-pixel disc at (3.5, 3.5).
        painter.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
    }

private:
    PageControl* m_control;
    int m_page;
};

namespace {

// The dot itself if it is a label, else its first direct QLabel child; null until showDotPictures
// has added one.
QLabel* pictureViewOf(QWidget* dot)
{
    if (auto* label = qobject_cast<QLabel*>(dot))
        return label;
    return dot->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

void showPicture(QLabel* view, QWidget* dot, const QPixmap& image)
{
    view->setPixmap(image);
    // Sized in device-independent pixels, so a 28×28 pixmap with device pixel ratio 2 takes a
    // 14×14 label; a null pixmap gives a zero-size label.
    const QSize size = image.isNull() ? QSize(0, 0) : image.deviceIndependentSize().toSize();
    // Centred on its dot.
    view->setGeometry(QRect(QPoint((dot->width() - size.width()) / 2, (dot->height() - size.height()) / 2), size));
}

} // namespace

PageControl::PageControl(QWidget* parent)
    : QWidget(parent)
    , m_pageIndicatorTintColor(QColor(0, 0, 0, 0x4d))
    , m_currentPageIndicatorTintColor(Qt::black)
{
    // The height follows sizeHint's fixed control height, while the width stays free.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PageControl::setNumberOfPages(int count)
{
    // Negative counts become 0. Dots are trimmed or appended only at the end, so the remaining
    // dots and their picture labels are reused. A current page past the end is pulled back without
    // emitting valueChanged; for example, count 3 with current page 5 gives 2.
    count = qMax(0, count);
    m_numberOfPages = count;
    while (m_dots.size() > count)
        delete m_dots.takeLast();
    while (m_dots.size() < count) {
        // A new dot's page is its list index, which matches its place because dots change only at
        // the end.
        auto* dot = new PageDotView(this, int(m_dots.size()));
        m_dots.append(dot);
        dot->show();
    }
    if (m_currentPage >= count)
        m_currentPage = qMax(0, count - 1);
    layoutDots();
    updateGeometry();
    update();
}

void PageControl::setCurrentPage(int page)
{
    // The page is clamped into 0..count−1, or to 0 when there are no pages; a repaint is enough
    // because dot colours are read while painting.
    m_currentPage = qBound(0, page, qMax(0, m_numberOfPages - 1));
    for (QWidget* dot : m_dots)
        dot->update();
}

void PageControl::setPageIndicatorTintColor(const QColor& color)
{
    m_pageIndicatorTintColor = color;
    for (QWidget* dot : m_dots)
        dot->update();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& color)
{
    m_currentPageIndicatorTintColor = color;
    for (QWidget* dot : m_dots)
        dot->update();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    layoutDots();
}

void PageControl::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    layoutDots();
}

QList<QWidget*> PageControl::dotViews() const
{
    return m_dots;
}

QPointF PageControl::dotCenter(int page) const
{
    // The row is count × pitch wide and centred; for example, 3 pages in an 80-wide control give
    // left 16 and centres at x 24, 40 and 56, at half the height.
    const double rowWidth = double(m_numberOfPages) * kDotPitch;
    const double left = (width() - rowWidth) / 2.0;
    return QPointF(left + kDotPitch * (page + 0.5), height() / 2.0);
}

void PageControl::layoutDots()
{
    for (int page = 0; page < m_dots.size(); ++page) {
        QWidget* dot = m_dots.at(page);
        // A dot is a diameter square, widened to its picture's size when clipping is off so the
        // label is not cut, and kept around the same centre.
        QSize size(kDotDiameter, kDotDiameter);
        if (!m_clipsToBounds) {
            if (QLabel* picture = pictureViewOf(dot); picture && !picture->pixmap().isNull())
                size = size.expandedTo(picture->pixmap().deviceIndependentSize().toSize());
        }
        const QPointF centre = dotCenter(page);
        dot->setGeometry(
            QRect(QPoint(int(centre.x() - size.width() / 2.0), int(centre.y() - size.height() / 2.0)), size));
        // The picture label is re-centred in the resized dot; a dot that is itself the label is
        // skipped.
        if (QLabel* picture = pictureViewOf(dot); picture && picture != dot)
            showPicture(picture, dot, picture->pixmap());
        // With hidesForSinglePage on, every dot hides for zero or one page.
        dot->setVisible(!(m_hidesForSinglePage && m_numberOfPages < 2));
    }
}

QSize PageControl::sizeHint() const
{
    // One pitch per page plus one pitch on each side, at least one pitch; for example, 3 pages
    // give a width of 80.
    return QSize(qMax(kDotPitch, m_numberOfPages * kDotPitch + 2 * kDotPitch), kControlHeight);
}

void PageControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutDots();
}

void PageControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Taps do nothing with no pages, or while the dots are hidden for a single page.
    if (m_numberOfPages == 0 || (m_hidesForSinglePage && m_numberOfPages < 2))
        return;
    const double currentX = dotCenter(m_currentPage).x();
    // Any release left of the current dot's centre steps back and any other steps forward. The
    // step is dropped past either end, so there is no wrap. setCurrentPage is virtual, so a
    // picture subclass refreshes its pictures here too.
    const int page = event->position().x() < currentX ? m_currentPage - 1 : m_currentPage + 1;
    if (page < 0 || page >= m_numberOfPages)
        return;
    setCurrentPage(page);
    emit valueChanged(page);
}

void PageControl::makeDotsTransparent()
{
    // With both tints transparent, paintEvent skips the disc; with clipping off, layoutDots sizes
    // the dots to their pictures.
    setPageIndicatorTintColor(Qt::transparent);
    setCurrentPageIndicatorTintColor(Qt::transparent);
    setClipsToBounds(false);
}

void PageControl::showDotPictures(const QPixmap& current, const QPixmap& others)
{
    for (int page = 0; page < m_dots.size(); ++page) {
        QWidget* dot = m_dots.at(page);
        QLabel* picture = pictureViewOf(dot);
        // The label is made once per dot and found again later through pictureViewOf; like the
        // dot, it lets mouse events through.
        if (!picture) {
            picture = new QLabel(dot);
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            showPicture(picture, dot, others);
            picture->show();
            if (auto* pageDot = dynamic_cast<PageDotView*>(dot))
                pageDot->setPage(page);
        }
        // The current page gets `current` and every other dot `others`; layoutDots then sizes each
        // dot to its picture.
        showPicture(picture, dot, page == m_currentPage ? current : others);
    }
    layoutDots();
}

// ---------------------------------------------------------------------------

CustomPageControl::CustomPageControl(QWidget* parent)
    : PageControl(parent)
{
    // Qt has no interface files: the control comes ready as one loaded from
    // its file would be.
    awakeFromNib();
}

void CustomPageControl::awakeFromNib()
{
    // Only transparency is set here; pictures first appear at the next setNumberOfPages or
    // setCurrentPage, through updateDots.
    makeDotsTransparent();
}

void CustomPageControl::setNumberOfPages(int count)
{
    PageControl::setNumberOfPages(count);
    updateDots();
}

void CustomPageControl::setCurrentPage(int page)
{
    PageControl::setCurrentPage(page);
    updateDots();
}

void CustomPageControl::updateDots()
{
    // With null pixmaps the labels have zero size and the transparent dots keep their disc size
    // but draw nothing.
    showDotPictures(m_currentPageImage, m_otherPagesImage);
}
