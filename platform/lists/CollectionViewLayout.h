#pragma once

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QVector>
#include <optional>

#include "platform/lists/IndexPath.h"

class CollectionView;

// Where and how one item is shown. `frame` is the untransformed rectangle in
// content coordinates; `transform` (when set) is applied about the frame's
// centre, so the identity leaves the item in its frame. A 3-D look is a
// projective QTransform: build it with QMatrix4x4 (translate, rotate, then the
// perspective entry) and take QMatrix4x4::toTransform(). Higher zIndex values
// are drawn above lower ones.
struct LayoutAttributes {
    IndexPath indexPath;
    QRectF frame;
    double alpha = 1.0;
    qint64 zIndex = 0;
    std::optional<QTransform> transform;
    bool hidden = false;

    QPointF center() const { return frame.center(); }
    void setCenter(const QPointF& center) { frame.moveCenter(center); }
    QSizeF size() const { return frame.size(); }
    void setSize(const QSizeF& size);

    // The transform in content coordinates (about the centre, identity when unset).
    QTransform contentTransform() const;
    // The rectangle the item covers on screen once transformed.
    QRectF visualBounds() const;
    // Whether a content point lands on the transformed item.
    bool containsContentPoint(const QPointF& point) const;
};

// Places the items of a collection view. The view calls prepare() before it
// first asks for attributes and again after every invalidation (reloadData,
// invalidateLayout(), a bounds change the layout asks to be told about), then
// contentSize() and layoutAttributesForElements() for the visible rectangle.
// Subclasses read the view's size and item counts through collectionView().
class CollectionViewLayout : public QObject {
    Q_OBJECT
public:
    explicit CollectionViewLayout(QObject* parent = nullptr);
    ~CollectionViewLayout() override;

    CollectionView* collectionView() const { return m_collectionView; }

    virtual void prepare() {}
    virtual QSizeF contentSize() const = 0;
    // Every item whose frame meets `rect` (content coordinates); more are harmless.
    virtual QList<LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const = 0;
    // The default searches the whole content; layouts that can answer directly should.
    virtual std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const;
    // Where a drag comes to rest. `proposed` is the natural resting offset,
    // `velocity` in points per millisecond (the direction the offset moves).
    virtual QPointF targetContentOffset(const QPointF& proposed, const QPointF& velocity) const;
    // Asked on every scroll step and resize with the new visible rectangle. The
    // default invalidates when the size differs from the one last prepared for.
    virtual bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const;

    // Asks the view for a new prepare() and layout pass.
    void invalidateLayout();

protected:
    // The view size the last prepare() ran for.
    QSizeF preparedBoundsSize() const { return m_preparedBoundsSize; }

private:
    friend class CollectionView;
    QPointer<CollectionView> m_collectionView;
    QSizeF m_preparedBoundsSize;
};

// Items in lines: for a vertical scroll direction, rows filled left to right
// and stacked downwards; for horizontal, columns filled top to bottom and laid
// side by side. Each section starts a new line inside its insets. A line with
// several items is justified (spare space shared between its items); a line
// with one item centres it; items are centred across their line.
// Sizes and spacings come from the view's delegate when it is a
// CollectionViewDelegateFlowLayout and answers, otherwise from the properties.
class FlowLayout : public CollectionViewLayout {
    Q_OBJECT
public:
    enum class ScrollDirection { Vertical, Horizontal };

    explicit FlowLayout(QObject* parent = nullptr);

    ScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(ScrollDirection direction);
    QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF& size);
    // Between lines (rows when vertical).
    double minimumLineSpacing() const { return m_minimumLineSpacing; }
    void setMinimumLineSpacing(double spacing);
    // Between items of one line.
    double minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    QMarginsF sectionInset() const { return m_sectionInset; }
    void setSectionInset(const QMarginsF& inset);

    void prepare() override;
    QSizeF contentSize() const override { return m_contentSize; }
    QList<LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const override;
    std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const override;

private:
    ScrollDirection m_scrollDirection = ScrollDirection::Vertical;
    QSizeF m_itemSize{50, 50};
    double m_minimumLineSpacing = 10;
    double m_minimumInteritemSpacing = 10;
    QMarginsF m_sectionInset;

    QVector<QVector<QRectF>> m_frames; // [section][item]
    QSizeF m_contentSize;
};
