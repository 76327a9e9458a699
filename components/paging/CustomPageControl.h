#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QWidget>

// The plain page control both picture page controls build on: a centred row
// of round dots, one dot view per page (kept in page order and reused when
// the page count changes), the current one in its own colour. A tap left of
// the current dot goes back a page, right of it forward, and valueChanged
// tells the new page.
class PageControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDotDiameter = 7;
    static constexpr int kDotPitch = 16;
    static constexpr int kControlHeight = 26;

    explicit PageControl(QWidget* parent = nullptr);

    int numberOfPages() const { return m_numberOfPages; }
    virtual void setNumberOfPages(int count);
    int currentPage() const { return m_currentPage; }
    virtual void setCurrentPage(int page);

    QColor pageIndicatorTintColor() const { return m_pageIndicatorTintColor; }
    void setPageIndicatorTintColor(const QColor& color);
    QColor currentPageIndicatorTintColor() const { return m_currentPageIndicatorTintColor; }
    void setCurrentPageIndicatorTintColor(const QColor& color);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    // Off: a dot's picture may be larger than the dot and is drawn whole.
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);

    // The dot views, in page order.
    QList<QWidget*> dotViews() const;

    // Where each dot's centre lies, in the control's coordinates.
    QPointF dotCenter(int page) const;

    QSize sizeHint() const override;

signals:
    void valueChanged(int page);

protected:
    // Makes the built-in dots transparent and lets pictures overflow them.
    void makeDotsTransparent();
    // Puts `current` in the current page's dot and `others` in every other
    // dot, each in one picture view made once per dot and reused.
    void showDotPictures(const QPixmap& current, const QPixmap& others);
    void layoutDots();

    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class PageDotView;
    QList<QWidget*> m_dots;
    int m_numberOfPages = 0;
    int m_currentPage = 0;
    QColor m_pageIndicatorTintColor;
    QColor m_currentPageIndicatorTintColor;
    bool m_hidesForSinglePage = false;
    bool m_clipsToBounds = true;
};

// A page control that draws a picture per dot: one for the current page and
// another for the others, refreshed whenever the page count or the current
// page is set.
class CustomPageControl : public PageControl {
    Q_OBJECT
public:
    explicit CustomPageControl(QWidget* parent = nullptr);

    QPixmap currentPageImage() const { return m_currentPageImage; }
    // Takes effect at the next change of page or page count.
    void setCurrentPageImage(const QPixmap& image) { m_currentPageImage = image; }
    QPixmap otherPagesImage() const { return m_otherPagesImage; }
    void setOtherPagesImage(const QPixmap& image) { m_otherPagesImage = image; }

    void setNumberOfPages(int count) override;
    void setCurrentPage(int page) override;

    // Ready as one configured from its interface file: transparent dots.
    void awakeFromNib();
    void updateDots();

private:
    QPixmap m_currentPageImage;
    QPixmap m_otherPagesImage;
};
