/*
 * Builds one card of the image history: a painted card holding the picture, a two-line prompt, the
 * day and time, a floating delete button and a spinner over the picture. configureHistory keeps
 * the record and sets the texts at once. On a later main-queue turn it starts the spinner and
 * loads the picture; when the picture arrives, the spinner stops and the picture's corners are
 * rounded. Deleting asks through a confirm sheet on the enclosing screen, removes the record
 * through DBManager and then runs reloadDataBlock. prepareForReuse empties the picture, record and
 * block so a reused cell carries nothing from its last record.
 */
#include "ai_drawing/HistoryCollectionViewCell.h"

#include <QRegularExpression>

#include "ai_drawing/AIDrawWidgets.h"
#include "components/pictures/ImageView.h"
#include "core/CommonNavigator.h"
#include "core/Util.h"
#include "core/history_store/DBManager.h"
#include "core/history_store/DateUtil.h"
#include "platform/base/Assets.h"
#include "platform/base/MainQueue.h"
#include "platform/ui/ViewController.h"

namespace {
constexpr double kCardRadius = 18;
constexpr double kImageRadius = 12;
constexpr int kInset = 8;
constexpr int kTextGap = 6;
constexpr int kDeleteButtonSide = 34;
constexpr int kDeleteButtonMargin = 6;
constexpr int kIndicatorSide = 28;
constexpr double kTitleFontSize = 13;
constexpr double kTimeFontSize = 11;
constexpr int kTitleLines = 2;
constexpr int kTimeLines = 2;
// Replaces each line break, so a prompt such as "cat\ndog" shows as "cat, dog".
const QString kLineBreakReplacement = QStringLiteral(", ");

// Walks up the widget tree to the screen that shows this view.
ViewController* enclosingScreen(QWidget* view)
{
    // The search starts at the parent, not the view itself. It returns nullptr when no ancestor is
    // a ViewController.
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<ViewController*>(w))
            return screen;
    }
    return nullptr;
}
} // namespace

HistoryCollectionViewCell::HistoryCollectionViewCell(QWidget* parent)
    : CollectionViewCell(parent)
{
    // The card fills the content view, and every other subview is a child of the card.
    m_shadowView = new AIDrawCardView(contentView());
    m_shadowView->setCornerRadius(kCardRadius);

    m_historyImageView = new ImageView(m_shadowView);
    // Generated pictures are line art on white: shown whole, they sit on the card.
    m_historyImageView->setContentMode(ImageView::ContentMode::AspectFit);

    m_historyTitleLabel = new QLabel(m_shadowView);
    m_historyTitleLabel->setWordWrap(true);
    m_historyTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_historyTitleLabel->setFont(Assets::font(QStringLiteral("Inter-Semibold"), kTitleFontSize));
    AIDrawLook::setTextColor(m_historyTitleLabel, AIDrawLook::heading());

    m_historyTimeLabel = new QLabel(m_shadowView);
    m_historyTimeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_historyTimeLabel->setFont(Assets::font(QStringLiteral("Inter-Regular"), kTimeFontSize));
    AIDrawLook::setTextColor(m_historyTimeLabel, AIDrawLook::secondary());

    m_deleteButton = new AIDrawButton(AIDrawButton::Look::Round, m_shadowView);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));
    m_deleteButton->setFillColor(Qt::white);
    m_deleteButton->setFloating(true);
    m_deleteButton->setIconName(QStringLiteral("Delete"), AIDrawLook::heading());
    m_deleteButton->setIconPointSize(18);
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { didTapOnButtonDelete(); });

    m_activityIndicatorView = new AIDrawActivityIndicator(m_shadowView);
    layoutViews();
}

QString HistoryCollectionViewCell::timeText(const std::optional<QDateTime>& date)
{
    // A record with no date shows the current time instead.
    const QDateTime shown = date.value_or(MainQueue::now());
    return DateUtil::toString(shown, DateFormatPattern::p38) + QLatin1Char('\n')
        + DateUtil::toString(shown, DateFormatPattern::p22);
}

QString HistoryCollectionViewCell::titleText(const std::optional<QString>& title)
{
    // The CRLF pair is matched first so it becomes one ", " rather than two. Trimming happens
    // before replacing, so leading and trailing breaks vanish, but "a\n\nb" still becomes "a, ,
    // b".
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\u2028\u2029]"));
    QString text = title.value_or(QString()).trimmed();
    text.replace(lineBreak, kLineBreakReplacement);
    return text;
}

void HistoryCollectionViewCell::configureHistory(const RodaruArtDatabaseModelPtr& record)
{
    rodaruArtDatabaseModel = record;
    // A null record or missing source gives an empty address, captured by value for the deferred
    // load.
    const QString address = record ? record->src.value_or(QString()) : QString();
    MainQueue::async(this, [this, address] {
        m_activityIndicatorView->startAnimating();
        QPointer<HistoryCollectionViewCell> self(this);
        // The callback checks the cell through a QPointer, so a picture that arrives after the
        // cell is destroyed is ignored.
        m_historyImageView->loadImageWithCompletion(address, std::nullopt, [self](const QImage&) {
            if (!self)
                return;
            self->m_activityIndicatorView->stopAnimating();
            applyRoundedImageMask(self->m_historyImageView, kImageRadius);
        });
    });
    // The texts are set right away, without waiting for the picture.
    m_historyTitleLabel->setText(titleText(record ? record->title : std::nullopt));
    m_historyTimeLabel->setText(timeText(record ? record->date : std::nullopt));
}

void HistoryCollectionViewCell::didTapOnButtonDelete()
{
    ViewController* screen = enclosingScreen(this);
    // Outside any screen, the tap does nothing and no sheet appears.
    if (!screen)
        return;
    // The record is the one shown when the button was tapped: the sheet
    // deletes exactly that entry, even if the card shows another one later.
    const RodaruArtDatabaseModelPtr record = rodaruArtDatabaseModel;
    QPointer<HistoryCollectionViewCell> self(this);
    auto model = std::make_shared<ConfirmAlertModel>(
        kDeleteTitle, kDeleteDescription, kDeleteButtonName, kCancelButtonName,
        [self, record] {
            // If the cell is gone by the time the user confirms, nothing is deleted.
            if (!self || !record)
                return;
            // A record the store could not delete stays in the list the reload
            // shows; the banner says why it is still there.
            if (!DBManager::shared().deleteArtImage(*record))
                Util::showError(kDeleteFailedMessage);
            // The reload runs after a failed deletion too, so the list always reflects what the
            // store holds.
            if (self->reloadDataBlock)
                self->reloadDataBlock();
        },
        nullptr);
    commonNavigator().showConfirmAlert(model, screen);
}

void HistoryCollectionViewCell::prepareForReuse()
{
    CollectionViewCell::prepareForReuse();
    // The image and mask are cleared so layoutViews sees a null picture and drops the mask.
    m_historyImageView->setImage(QImage());
    m_historyImageView->clearMaskPath();
    m_activityIndicatorView->stopAnimating();
    rodaruArtDatabaseModel.reset();
    // The block is cleared so a reused cell cannot run the previous screen's reload.
    reloadDataBlock = nullptr;
}

void HistoryCollectionViewCell::resizeEvent(QResizeEvent* event)
{
    CollectionViewCell::resizeEvent(event);
    layoutViews();
}

void HistoryCollectionViewCell::layoutViews()
{
    const QRect card = contentView()->rect();
    m_shadowView->setGeometry(card);

    const int innerWidth = std::max(0, card.width() - 2 * kInset);
    const QFontMetrics titleMetrics(m_historyTitleLabel->font());
    const QFontMetrics timeMetrics(m_historyTimeLabel->font());
    const int titleHeight = titleMetrics.lineSpacing() * kTitleLines;
    const int timeHeight = timeMetrics.lineSpacing() * kTimeLines;
    // For example, with line spacings of 16 and 14, the text needs 6 + 32 + 3 + 28 + 8 = 77. A
    // 300-high card then leaves 300 - 8 - 77 = 215 for the picture.
    const int textHeight = kTextGap + titleHeight + kTextGap / 2 + timeHeight + kInset;
    const int imageHeight = std::max(0, card.height() - kInset - textHeight);

    m_historyImageView->setGeometry(kInset, kInset, innerWidth, imageHeight);
    // The corners are rounded on the picture itself, which fits inside the
    // view with a margin on two sides.
    if (m_historyImageView->image().isNull())
        m_historyImageView->clearMaskPath();
    else
        applyRoundedImageMask(m_historyImageView, kImageRadius);

    int y = kInset + imageHeight + kTextGap;
    m_historyTitleLabel->setGeometry(kInset + 2, y, innerWidth - 4, titleHeight);
    y += titleHeight + kTextGap / 2;
    m_historyTimeLabel->setGeometry(kInset + 2, y, innerWidth - 4, timeHeight);

    // The delete button sits in the picture's top-right corner, 6 pixels inside the inset area.
    m_deleteButton->setGeometry(kInset + innerWidth - kDeleteButtonMargin - kDeleteButtonSide,
                                kInset + kDeleteButtonMargin, kDeleteButtonSide, kDeleteButtonSide);
    // Raised so it stays above every sibling, including the spinner created after it.
    m_deleteButton->raise();
    // The spinner is centred on the picture area, not the whole card.
    m_activityIndicatorView->setGeometry(kInset + (innerWidth - kIndicatorSide) / 2,
                                         kInset + (imageHeight - kIndicatorSide) / 2, kIndicatorSide, kIndicatorSide);
}
