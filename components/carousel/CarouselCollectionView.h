#pragma once

#include <QMarginsF>

#include "platform/lists/CollectionView.h"

// The collection view inside a carousel: no scroll indicators, fast
// deceleration, no paging (the carousel's layout does the snapping), and
// never any content insets, so item offsets stay exact.
class CarouselCollectionView : public CollectionView {
    Q_OBJECT
public:
    // Takes ownership of the layout.
    explicit CarouselCollectionView(CollectionViewLayout* layout, QWidget* parent = nullptr);

    // Always false; a tap on the status bar must not jump a carousel.
    bool scrollsToTop() const { return false; }
    void setScrollsToTop(bool) {}

    QMarginsF contentInset() const { return m_contentInset; }
    // Insets stay zero; a top inset asked for moves the content down instead.
    void setContentInset(const QMarginsF& insets);

private:
    QMarginsF m_contentInset;
};
