#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

// Control states, as bits; the page indicator looks up normal and selected.
namespace ControlState {
constexpr quint64 Normal = 0;
constexpr quint64 Highlighted = 1;
constexpr quint64 Disabled = 2;
constexpr quint64 Selected = 4;
} // namespace ControlState

enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3, Leading = 4, Trailing = 5 };

// One mark of the indicator: what a shape layer would hold.
struct IndicatorLayer {
    QRectF frame;
    std::optional<QColor> strokeColor;
    std::optional<QColor> fillColor;
    std::optional<QPainterPath> path;
    QImage contents;
    double opacity = 1.0;
    bool hidden = false;
};

// A page indicator: a row of marks, one per page, the current page's mark in
// the selected style and the others in the normal style. Styles (stroke,
// fill, outline path, image, alpha) are set per control state. It shows the
// position only and takes no touches.
//
// Changes are coalesced: a property change sets a flag and asks for the work
// on the next main-queue turn, so many changes in one turn cost one rebuild
// (page count) or one restyle (everything else).
class CarouselPageControl : public QWidget {
    Q_OBJECT
public:
    explicit CarouselPageControl(QWidget* parent = nullptr);

    qint64 numberOfPages() const { return m_numberOfPages; }
    void setNumberOfPages(qint64 count);
    qint64 currentPage() const { return m_currentPage; }
    void setCurrentPage(qint64 page);
    // The diameter of a mark and the width of every slot.
    double itemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(double spacing);
    // The gap between two slots.
    double interitemSpacing() const { return m_interitemSpacing; }
    void setInteritemSpacing(double spacing);
    QMarginsF contentInsets() const { return m_contentInsets; }
    void setContentInsets(const QMarginsF& insets);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_alignment; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);

    // Setting nothing removes the state's entry; setting what is already
    // there does nothing.
    void setStrokeColor(const std::optional<QColor>& color, quint64 state);
    void setFillColor(const std::optional<QColor>& color, quint64 state);
    void setImage(const std::optional<QImage>& image, quint64 state);
    void setPath(const std::optional<QPainterPath>& path, quint64 state);
    void setAlpha(double alpha, quint64 state);

    QWidget* contentView() const { return m_contentView; }
    bool needsUpdateIndicators() const { return m_needsUpdateIndicators; }
    bool needsCreateIndicators() const { return m_needsCreateIndicators; }
    const QList<IndicatorLayer>& indicatorLayers() const { return m_indicatorLayers; }

    void requestIndicatorRestyle();
    void restyleIndicatorsIfNeeded();
    void styleIndicator(int index);
    void requestIndicatorRebuild();
    void rebuildIndicatorsIfNeeded();

    // Runs a pending layout pass now (it otherwise runs before painting).
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout; }

    // The left edge of the first slot for a row of `count` slots of width
    // `itemSpacing` with `interitemSpacing` between them.
    static double firstSlotX(ContentHorizontalAlignment alignment, qint64 count, double itemSpacing,
                             double interitemSpacing, const QRectF& contentBounds, double contentFrameWidth);
    // A mark of `size` centred on its slot starting at `slotX`.
    static QRectF markFrame(double slotX, double itemSpacing, const QSizeF& size, const QRectF& contentBounds);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class IndicatorContentView;
    quint64 stateOf(int index) const;
    void setNeedsLayout();
    void layoutSubviews();
    void layoutSublayers();

    template <typename T>
    void setStyle(QHash<quint64, T>& map, const std::optional<T>& value, quint64 state);

    qint64 m_numberOfPages = 0;
    qint64 m_currentPage = 0;
    double m_itemSpacing = 6;
    double m_interitemSpacing = 6;
    QMarginsF m_contentInsets;
    bool m_hidesForSinglePage = false;
    ContentHorizontalAlignment m_alignment = ContentHorizontalAlignment::Center;
    QHash<quint64, QColor> m_strokeColors;
    QHash<quint64, QColor> m_fillColors;
    QHash<quint64, QPainterPath> m_paths;
    QHash<quint64, QImage> m_images;
    QHash<quint64, double> m_alphas;
    QPointer<QWidget> m_contentView;
    bool m_needsUpdateIndicators = false;
    bool m_needsCreateIndicators = false;
    bool m_needsLayout = false;
    QList<IndicatorLayer> m_indicatorLayers;
};
