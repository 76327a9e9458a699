#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <array>

#include "components/base/BaseViewController.h"
#include "components/paging/PageContainer.h"
#include "core/Models.h"

class Animation;

// The onboarding: three pages of pictures that can be swiped, with the
// current page's title, description, page indicator and one button. The
// button steps through the pages and, on the last one, replaces the whole
// window contents with the main frame.
class IntroductionViewController : public BaseViewController, public PageContainerDelegate {
    Q_OBJECT
public:
    // What one page shows below its picture.
    struct PageContents {
        QList<FontModel> titleRuns;
        QString description;
        // Leading offsets (points) of the current page's mark and of the
        // first and second of the other two marks.
        double selectedLeading = 0;
        double segmentOneLeading = 0;
        double segmentTwoLeading = 0;
        QString buttonTitle;
        QString buttonImage; // empty: no image
    };

    explicit IntroductionViewController(QWidget* parent = nullptr);
    ~IntroductionViewController() override;

    void viewDidLoad() override;
    // Enter is Continue.
    bool pressEnter() override;

    // Shows page `page` (texts, indicator, button), moving the pages there
    // when they are not there yet. The swipe and the button both end here.
    void didChangePage(int page);
    void didChangePage(PageContainer* container, int page) override;
    void didTapOnButtonContinue();

    // The three pages' contents, in page order.
    static QList<PageContents> pageContents();

    // Outlets.
    QLabel* introductionTitleLabel() const { return m_titleLabel; }
    QLabel* introductionDescriptionLabel() const { return m_descriptionLabel; }
    QPushButton* introductionContinueButton() const { return m_continueButton; }
    QWidget* pageFrameView() const { return m_pageFrameView; }
    PageContainer* pageContainer() const { return m_pageContainer; }
    const QList<ViewController*>& viewControllerList() const { return m_viewControllerList; }

    // The constants of the indicator's three leading constraints.
    double introductionSelectedLeadingConstraint() const { return m_leading[0]; }
    double introductionSegmentOneLeadingConstraint() const { return m_leading[1]; }
    double introductionSegmentTwoLeadingConstraint() const { return m_leading[2]; }
    // Where the marks are drawn now (they slide to the constants).
    double displayedLeading(int mark) const { return m_displayedLeading.at(mark); }
    // The button's image name for the normal state (empty: none).
    QString continueButtonImageName() const { return m_buttonImageName; }

    int selectedIndex() const { return m_selectedIndex; }

    static constexpr double kTitleFontSize = 22;
    static constexpr double kIndicatorDuration = 0.2;
    static constexpr int kLastPage = 2;

protected:
    void viewDidLayoutSubviews() override;

private:
    void buildInterface();
    void showContents(const PageContents& contents);
    void layoutIndicator();
    void openMainFrame();

    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_descriptionLabel;
    QPointer<QPushButton> m_continueButton;
    QPointer<QWidget> m_pageFrameView;
    QPointer<QWidget> m_indicatorView;
    std::array<QPointer<QWidget>, 3> m_marks;

    PageContainer* m_pageContainer = nullptr;
    QList<ViewController*> m_viewControllerList;
    int m_selectedIndex = 0;

    std::array<double, 3> m_leading{0, 0, 0};
    std::array<double, 3> m_displayedLeading{0, 0, 0};
    QPointer<Animation> m_indicatorAnimation;
    QString m_buttonImageName;
    bool m_mainFrameOpened = false;
};
