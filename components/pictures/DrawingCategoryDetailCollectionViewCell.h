#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "core/ArtGeneratorModel.h"
#include "core/Models.h"
#include "platform/lists/ReusableCell.h"

#include "components/base/SpokeSpinner.h"
#include "components/pictures/ImageView.h"
#include "platform/base/MainQueue.h"

// The thumbnail spinner: the shared spoke spinner, grey by default, with
// spokes that fade by three quarters over a whole turn.
class DrawingActivityIndicatorView : public SpokeSpinner {
    Q_OBJECT
public:
    explicit DrawingActivityIndicatorView(QWidget* parent = nullptr);
};

// A drawing thumbnail: a card with the picture and a spinner while the
// picture loads. Used by the catalogue rows, the category grid and the AI
// result pager.
class DrawingCategoryDetailCollectionViewCell : public CollectionViewCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit DrawingCategoryDetailCollectionViewCell(QWidget* parent = nullptr);
    ~DrawingCategoryDetailCollectionViewCell() override;

    QWidget* shadowView() const { return m_shadowView; }
    ImageView* categoryImageView() const { return m_categoryImageView; }
    DrawingActivityIndicatorView* activityIndicatorView() const { return m_activityIndicatorView; }

    // Both show the picture of an address: the spinner turns until it has
    // arrived; a picture that cannot be had stops it and shows the
    // placeholder. A cell configured again (or reused) forgets the previous
    // picture at once and never shows it late.
    void configureDrawing(const DrawingModelPtr& drawing);
    // A generated image without an address keeps the spinner turning and
    // loads nothing.
    void configureArtImage(const ArtGeneratorModelPtr& art);

    void prepareForReuse() override;

    // The address being shown (empty when none), and whether the last load
    // ended without a picture.
    QString imageAddress() const { return m_address; }
    bool showsPlaceholder() const { return m_showsPlaceholder; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void configureAddress(std::optional<QString> address);
    void clearPicture();

    QPointer<QWidget> m_shadowView;
    QPointer<ImageView> m_categoryImageView;
    QPointer<DrawingActivityIndicatorView> m_activityIndicatorView;
    QString m_address;
    bool m_showsPlaceholder = false;
    quint64 m_generation = 0; // bumped by every configuration and reuse
    quint64 m_ticket = 0;     // the picture loader's ticket of the load under way
};
