#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "components/base/BaseViewController.h"
#include "components/paging/PageContainer.h"
#include "shell/TabBarButton.h"

// The main frame: the drawing, AI drawing and settings tabs as pages that
// only the bar's buttons switch (no swiping), and the camera button. Loading
// it marks the onboarding as done, starts the advert loads and installs the
// image service's key; coming back after a camera photo has been traced
// asks for the rate prompt.
class CustomTabBarViewController : public BaseViewController, public PageContainerDelegate {
    Q_OBJECT
public:
    explicit CustomTabBarViewController(QWidget* parent = nullptr);
    ~CustomTabBarViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setupView();
    void didTapOnButtonCamera();
    void didTapOnButtonSegmentBar(QAbstractButton* sender);
    // Switches to tab `index` (0 drawing, 1 AI drawing, 2 settings);
    // `button` is that tab's button.
    void selectTab(int index, QAbstractButton* button);
    // The same, for callers that only know the index.
    void selectTab(int index);
    // Pages change only through selectTab.
    void didChangePage(PageContainer* container, int page) override;

    // Outlets.
    QWidget* shadowView() const { return m_shadowView; }
    TabBarButton* drawingButton() const { return m_tabButtons[0]; }
    TabBarButton* aiDrawButton() const { return m_tabButtons[1]; }
    TabBarButton* settingsButton() const { return m_tabButtons[2]; }
    TabBarButton* tabButton(int index) const;
    QPushButton* cameraButton() const { return m_cameraButton; }
    QWidget* pageFrameView() const { return m_pageFrameView; }
    PageContainer* pageContainer() const { return m_pageContainer; }
    const QList<ViewController*>& viewControllerList() const { return m_viewControllerList; }

    int lastSelectedIndex() const { return m_lastSelectedIndex; }
    bool isPushFromCamera() const { return m_isPushFromCamera; }

    static constexpr double kBarCornerRadius = 25;
    static constexpr float kBarShadowOpacity = 0.25f;
    static constexpr double kBarShadowOffsetY = -2;
    static constexpr double kBarShadowRadius = 3;
    static constexpr double kFlipDuration = 0.5;
    static constexpr int kTabCount = 3;

protected:
    void viewDidLayoutSubviews() override;

private:
    void buildInterface();
    void scrollPagesToTop();

    QPointer<QWidget> m_shadowView;
    std::array<QPointer<TabBarButton>, kTabCount> m_tabButtons;
    QPointer<QPushButton> m_cameraButton;
    QPointer<QWidget> m_pageFrameView;

    PageContainer* m_pageContainer = nullptr;
    QList<ViewController*> m_viewControllerList;
    int m_lastSelectedIndex = 0;
    bool m_isPushFromCamera = false;
};
