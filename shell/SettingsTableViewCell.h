#pragma once

#include <QLabel>
#include <QPointer>
#include <optional>

#include "platform/lists/ReusableCell.h"
#include "shell/SettingsEnum.h"

// One row of the settings list: the row's icon and title on a shadowed card.
class SettingsTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit SettingsTableViewCell(QWidget* parent = nullptr);

    void configure(SettingsEnum row);

    // Outlets.
    QWidget* shadowView() const { return m_shadowView; }
    QLabel* settingsImageView() const { return m_settingsImageView; }
    QLabel* settingsLabel() const { return m_settingsLabel; }
    // The row shown (none before the first configure).
    std::optional<SettingsEnum> row() const { return m_row; }

    static constexpr double kRowHeight = 72;
    static constexpr float kShadowOpacity = 0.2f;
    static constexpr double kShadowOffsetY = 1;
    static constexpr double kShadowRadius = 3;
    static constexpr double kTitleFontSize = 16;

private:
    QPointer<QWidget> m_shadowView;
    QPointer<QLabel> m_settingsImageView;
    QPointer<QLabel> m_settingsLabel;
    std::optional<SettingsEnum> m_row;
};
