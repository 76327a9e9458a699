#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "platform/lists/ReusableCell.h"
#include "tracing/drawing_tab/TextTypeEnum.h"

// One font of the text-art grid: a sample line in that font inside a frame
// whose border marks the chosen font.
class TextTypeCollectionViewCell : public CollectionViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TextTypeCollectionViewCell(QWidget* parent = nullptr);

    QWidget* shadowView() const { return m_shadowView; }
    QLabel* fontTypeLabel() const { return m_fontTypeLabel; }

    void configure(TextTypeEnum type, bool selected);

    static constexpr double kSelectedBorderWidth = 2;
    static inline const QString kSampleLine = QStringLiteral("Hello");

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_shadowView;
    QPointer<QLabel> m_fontTypeLabel;
};
