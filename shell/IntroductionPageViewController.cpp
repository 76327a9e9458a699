/*
 * Shows one onboarding picture, named at construction, as a square centred in the page.
 */
#include "shell/IntroductionPageViewController.h"

#include "shell/AssetPictureView.h"

IntroductionPageViewController::IntroductionPageViewController(const QString& pictureName, QWidget* parent)
    : BaseViewController(parent)
    , m_pictureName(pictureName)
{
}

void IntroductionPageViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_picture = new AssetPictureView(m_pictureName, this);
    m_picture->setObjectName(QStringLiteral("pictureView"));
    m_picture->show();
    // Places the new picture now, rather than waiting for the next resize.
    viewDidLayoutSubviews();
}

void IntroductionPageViewController::viewDidLayoutSubviews()
{
    BaseViewController::viewDidLayoutSubviews();
    if (!m_picture)
        return;
    // On a large screen the picture keeps a size that leaves room to the texts.
    QRect area = rect().adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
    // Example: a 400×700 page leaves 352×652 inside the 24 margins, so the square's side is 352; a
    // 1000×900 page is capped at 520.
    const int side = std::min({area.width(), area.height(), kMaxPictureSide});
    m_picture->setGeometry(QRect(area.center() - QPoint(side / 2, side / 2), QSize(side, side)));
}
