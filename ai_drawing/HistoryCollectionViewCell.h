#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/pictures/ImageView.h"
#include "core/history_store/RodaruArtDatabaseModel.h"
#include "platform/lists/ReusableCell.h"

// One card of the generated-image history: the picture, its prompt, the date
// and time it was made, and a delete button that asks first.
class HistoryCollectionViewCell : public CollectionViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit HistoryCollectionViewCell(QWidget* parent = nullptr);

    // Outlets.
    AIDrawCardView* shadowView() const { return m_shadowView; }
    ImageView* historyImageView() const { return m_historyImageView; }
    QLabel* historyTitleLabel() const { return m_historyTitleLabel; }
    QLabel* historyTimeLabel() const { return m_historyTimeLabel; }
    AIDrawButton* deleteButton() const { return m_deleteButton; }
    AIDrawActivityIndicator* activityIndicatorView() const { return m_activityIndicatorView; }

    // The record shown.
    RodaruArtDatabaseModelPtr rodaruArtDatabaseModel;
    // Set by the screen; runs after this card's record has been deleted.
    std::function<void()> reloadDataBlock;

    void configureHistory(const RodaruArtDatabaseModelPtr& record);
    void didTapOnButtonDelete();

    void prepareForReuse() override;

    // The two lines under the prompt: the day, then the time, both read in
    // UTC because the store keeps local wall-clock time as if it were UTC.
    static QString timeText(const std::optional<QDateTime>& date);
    // The prompt on one line: trimmed, line breaks shown as ", ".
    static QString titleText(const std::optional<QString>& title);

    static inline const QString kDeleteTitle = QStringLiteral("Delete History");
    static inline const QString kDeleteDescription = QStringLiteral("Are you sure you want to delete this history?");
    static inline const QString kDeleteButtonName = QStringLiteral("Delete");
    static inline const QString kCancelButtonName = QStringLiteral("Cancel");
    static inline const QString kDeleteFailedMessage = QStringLiteral(
        "This history entry could not be deleted. Please try again later.");

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();

    QPointer<AIDrawCardView> m_shadowView;
    QPointer<ImageView> m_historyImageView;
    QPointer<QLabel> m_historyTitleLabel;
    QPointer<QLabel> m_historyTimeLabel;
    QPointer<AIDrawButton> m_deleteButton;
    QPointer<AIDrawActivityIndicator> m_activityIndicatorView;
};
