#pragma once

#include "components/base/BaseViewController.h"

class AssetPictureView;

// One onboarding page: its picture, centred in the page.
class IntroductionPageViewController : public BaseViewController {
    Q_OBJECT
public:
    explicit IntroductionPageViewController(const QString& pictureName, QWidget* parent = nullptr);

    void viewDidLoad() override;

    QString pictureName() const { return m_pictureName; }

    // Room left around the picture inside the page.
    static constexpr int kPictureMargin = 24;
    static constexpr int kMaxPictureSide = 520;

protected:
    void viewDidLayoutSubviews() override;

private:
    QString m_pictureName;
    AssetPictureView* m_picture = nullptr;
};
