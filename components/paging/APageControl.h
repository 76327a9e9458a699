#pragma once

#include "components/paging/CustomPageControl.h"

// A page control dressed in the gold radio-button pictures of the app's
// assets: the current page and the other pages each have their picture.
class APageControl : public PageControl {
    Q_OBJECT
public:
    static constexpr double kPictureSide = 14;

    explicit APageControl(QWidget* parent = nullptr);

    QPixmap pageImage() const { return m_pageImage; }
    void setPageImage(const QPixmap& image) { m_pageImage = image; }
    QPixmap currentPageImage() const { return m_currentPageImage; }
    void setCurrentPageImage(const QPixmap& image) { m_currentPageImage = image; }

    void setNumberOfPages(int count) override;
    void setCurrentPage(int page) override;

    void awakeFromNib();

private:
    void showPictures();

    QPixmap m_pageImage;
    QPixmap m_currentPageImage;
    bool m_awake = false;
};
