#pragma once

#include <QList>
#include <QPointer>

#include "components/base/BaseViewController.h"
#include "components/paging/PageContainer.h"

class Animation;
#include "tracing/drawing_tab/DrawingTabScreens.h"

// The drawing tab: a segment bar (picture, text) over a page container that
// holds the catalogue page and the text-art page. Only the segment bar
// changes the page; the pages cannot be swiped.
class DrawingViewController : public BaseViewController, public PageContainerDelegate {
    Q_OBJECT
public:
    // Makes both pages at once (the catalogue from "Drawing", the text page
    // from "Text"); they live as long as the tab.
    explicit DrawingViewController(QWidget* parent = nullptr);
    ~DrawingViewController() override;

    // Outlets; null until the view has loaded.
    QWidget* shadowView() const { return m_shadowView; }
    QWidget* segmentSelectedView() const { return m_segmentSelectedView; }
    DrawingTabButton* pictureButton() const { return m_pictureButton; }
    DrawingTabButton* textButton() const { return m_textButton; }
    QWidget* pageFrameView() const { return m_pageFrameView; }

    PageContainer* pageContainer() const { return m_pageContainer; }
    // [catalogue page, text page]; index = segment button tag.
    QList<ViewController*> viewControllerList() const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Action of both segment buttons (the sender's tag picks the page).
    void didTapOnButtonSegmentBar(int tag);
    void didChangePage(PageContainer* container, int page) override;

    // Before every tab switch: the catalogue's chips and rows go back to
    // their start. Nothing (and no loading) before the catalogue page has
    // loaded; the text page keeps its place.
    void scrollPagesToTop();

    static constexpr int kPicturePage = 0;
    static constexpr int kTextPage = 1;
    static constexpr double kIndicatorDuration = 0.2;
    static constexpr double kPanelCornerRadius = 25;

private:
    void buildInterface();
    void layoutInterface();
    void selectPage(int index);
    QPointF indicatorCentreFor(int index) const;

    QPointer<QWidget> m_shadowView;
    QPointer<QWidget> m_segmentSelectedView;
    QPointer<DrawingTabButton> m_pictureButton;
    QPointer<DrawingTabButton> m_textButton;
    QPointer<QWidget> m_pageFrameView;
    QPointer<PageContainer> m_pageContainer;
    QList<QPointer<ViewController>> m_viewControllerList;
    QPointer<Animation> m_indicatorAnimation;
    int m_indicatorIndex = kPicturePage;
};
