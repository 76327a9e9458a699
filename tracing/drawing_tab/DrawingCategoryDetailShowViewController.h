#pragma once

#include <QPointer>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"

#include "components/base/CustomNavigationBar.h"
#include "components/pictures/ImageView.h"
#include "tracing/drawing_tab/DrawingTabScreens.h"
#include "tracing/drawing_tab/PictureContinue.h"

// The picture preview, the last stop before tracing: the chosen picture
// large, with "learn how to draw" and "continue". A catalogue drawing goes
// on through a rewarded advert; a generated or history image at once.
class DrawingCategoryDetailShowViewController : public BaseViewController,
                                                public DrawingCategoryDetailShowViewControllerInputs {
    Q_OBJECT
public:
    explicit DrawingCategoryDetailShowViewController(QWidget* parent = nullptr);
    ~DrawingCategoryDetailShowViewController() override;

    CustomNavigationBar* customNavigationBar() const { return m_customNavigationBar; }
    ImageView* selectedImageView() const { return m_selectedImageView; }
    DrawingTabButton* learnHowToDrawButton() const { return m_learnHowToDrawButton; }
    DrawingTabButton* continueButton() const { return m_continueButton; }

    void viewDidLoad() override;
    // Enter is Continue.
    bool pressEnter() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    virtual void setupView();
    virtual void didTapOnButtonLearnHowToDraw();
    virtual void didTapOnButtonContinue();

    // True from a continue tap until the tracing screen has been asked for
    // and this screen shows again; further taps meanwhile are ignored.
    bool isContinuing() const { return m_continue.isBusy(); }

    static inline const QString kGeneratedTitle = QStringLiteral("AI Draw");
    static inline const QString kHistoryTitle = QStringLiteral("AI Draw History");

private:
    void buildInterface();
    void layoutInterface();
    void openTracing(CategoryModelPtr category, ArtGeneratorModelPtr art, RodaruArtDatabaseModelPtr history);

    QPointer<CustomNavigationBar> m_customNavigationBar;
    QPointer<QWidget> m_imageCard;
    QPointer<ImageView> m_selectedImageView;
    QPointer<DrawingTabButton> m_learnHowToDrawButton;
    QPointer<DrawingTabButton> m_continueButton;
    PictureContinue::Guard m_continue;
};
