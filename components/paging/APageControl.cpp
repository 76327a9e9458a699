#include "components/paging/APageControl.h"

#include "platform/base/Assets.h"

APageControl::APageControl(QWidget* parent)
    : PageControl(parent)
    , m_pageImage(Assets::image("radionGoldSelected", QSizeF(kPictureSide, kPictureSide)))
    , m_currentPageImage(Assets::image("radionGoldUnselected", QSizeF(kPictureSide, kPictureSide)))
{
    // Qt has no interface files: the control comes ready as one loaded from
    // its file would be.
    awakeFromNib();
}

void APageControl::awakeFromNib()
{
    makeDotsTransparent();
    m_awake = true;
    showPictures();
}

void APageControl::setNumberOfPages(int count)
{
    PageControl::setNumberOfPages(count);
    showPictures();
}

void APageControl::setCurrentPage(int page)
{
    PageControl::setCurrentPage(page);
    showPictures();
}

void APageControl::showPictures()
{
    // With the built-in dots made transparent, the gold pictures take their
    // place: the current page's picture on its dot, the page picture on the
    // others.
    if (m_awake)
        showDotPictures(m_currentPageImage, m_pageImage);
}
