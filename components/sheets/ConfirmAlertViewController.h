#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "components/base/BaseViewController.h"
#include "core/ScreenInputs.h"

class Animation;
class SnapshotView;

// A confirmation sheet that slides up from the bottom over a dimmed
// background, with an optional title, description and up to two buttons,
// all from `confirmAlertModel`. A button's closure runs after the sheet has
// slid out and closed, at most once per sheet. The router presents it over
// the full screen with a cross-dissolve.
class ConfirmAlertViewController : public BaseViewController, public ConfirmAlertViewControllerInputs {
    Q_OBJECT
public:
    explicit ConfirmAlertViewController(QWidget* parent = nullptr);
    ~ConfirmAlertViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Outlets.
    QWidget* presentView() const { return m_presentView; }
    QLabel* alertTitleLabel() const { return m_alertTitleLabel; }
    QLabel* alertDescriptionLabel() const { return m_alertDescriptionLabel; }
    QPushButton* yesButton() const { return m_yesButton; }
    QPushButton* noButton() const { return m_noButton; }

    void setupView();
    // The background around the sheet: slide out, close, no action.
    void onClickDissmiss();
    void didTapOnButtonYes();
    void didTapOnButtonNo();
    // Escape is the tap on the background: the sheet closes, no action.
    bool pressEscape() override;

    // How far below its resting place the sheet is now (0: shown).
    double sheetOffset() const { return m_sheetOffset; }
    bool isClosing() const { return m_closing; }

    static constexpr double kSlideInDuration = 0.3;
    static constexpr double kSlideOutDuration = 0.2;
    static constexpr double kHiddenExtraOffset = 100;
    static constexpr double kSheetCornerRadius = 12;

private:
    void buildInterface();
    void layoutSheet();
    double hiddenOffset() const;
    void animateSheet(double to, double duration, std::function<void()> completion);
    void slideOutAndClose(std::function<void()> action);

    QPointer<QWidget> m_presentView;
    QPointer<QLabel> m_alertTitleLabel;
    QPointer<QLabel> m_alertDescriptionLabel;
    QPointer<QPushButton> m_yesButton;
    QPointer<QPushButton> m_noButton;
    QPointer<QPushButton> m_backgroundButton;

    double m_sheetOffset = 0;
    bool m_closing = false;
    QPointer<Animation> m_sheetAnimation;
    QPointer<SnapshotView> m_sheetSnapshotView;
};
