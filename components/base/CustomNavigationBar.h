#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

#include "components/base/ViewFromXIB.h"

// The header of screens that need a title bar: a centred title, a left
// button that goes back or closes, and a right button whose text, image and
// action the screen sets. Its content comes from the interface
// "CustomNavigationBar" (designed 390 x 56 points).
class CustomNavigationBar : public ViewFromXIB {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE setTitle)
    Q_PROPERTY(bool isBackButton READ isBackButton WRITE setIsBackButton)
public:
    // Created by an interface or layout (keeps the frame it is given).
    explicit CustomNavigationBar(QWidget* parent = nullptr);
    // Created with a frame; an empty frame takes the designed size.
    explicit CustomNavigationBar(const QRect& frame, QWidget* parent = nullptr);
    ~CustomNavigationBar() override;

    // Outlets, connected while the bar is created.
    QPushButton* leftButton() const { return m_leftButton; }
    QLabel* navigationTitleLabel() const { return m_navigationTitleLabel; }
    QPushButton* rightButton() const { return m_rightButton; }

    // Replaces the left button's default action when set. A closure that
    // refers to its screen must hold it weakly (QPointer).
    std::function<void()> leftButtonBlock;
    // The right button's action.
    std::function<void()> rightButtonBlock;

    QString Title() const { return m_title; }
    void setTitle(const QString& title);
    // true: the left button pops; false: it closes the presented screen.
    // Assigning true also shows the left button.
    bool isBackButton() const { return m_isBackButton; }
    void setIsBackButton(bool isBackButton);
    std::optional<QString> RightText() const { return m_rightText; }
    void setRightText(std::optional<QString> text);
    std::optional<QPixmap> RightImage() const { return m_rightImage; }
    void setRightImage(std::optional<QPixmap> image);

    void didTapOnButtonLeft();
    void didTapOnButtonRight();

    static constexpr int kDesignedWidth = 390;
    static constexpr int kDesignedHeight = 56;

private:
    friend struct CustomNavigationBarInterface;
    void registerInterfaceOnce();

    QPointer<QPushButton> m_leftButton;
    QPointer<QLabel> m_navigationTitleLabel;
    QPointer<QPushButton> m_rightButton;
    QString m_title;
    bool m_isBackButton = false;
    std::optional<QString> m_rightText;
    std::optional<QPixmap> m_rightImage;
};
