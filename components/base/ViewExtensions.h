#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <optional>

#include "platform/lists/CollectionView.h"
#include "platform/lists/IndexPath.h"
#include "platform/lists/TableView.h"

class QLabel;
class QWidget;

// The layer-like look of one widget: corner radius with a corner mask,
// clipping, background, border and shadow. It lives as a child object of the
// widget (made on first use) and paints through an event filter: background
// under the widget's own painting, border over it. Clipping with a radius
// uses a graphics effect so that children are cut along the antialiased
// rounded edge; a shadow uses a drop-shadow effect. As on a layer, clipping
// hides the shadow.
class ViewStyle : public QObject {
    Q_OBJECT
public:
    // Corner bits as a layer names them: min/max x, min/max y.
    enum Corner : unsigned {
        MinXMinYCorner = 1, // top left
        MaxXMinYCorner = 2, // top right
        MinXMaxYCorner = 4, // bottom left
        MaxXMaxYCorner = 8, // bottom right
        AllCorners = 15,
    };

    // The style of `widget`, made on first use.
    static ViewStyle* of(QWidget* widget);
    // The style of `widget`, or nullptr when it has none.
    static ViewStyle* find(const QWidget* widget);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    unsigned maskedCorners() const { return m_maskedCorners; }
    void setMaskedCorners(unsigned corners);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    std::optional<QColor> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<QColor> color);

    // Defaults as on a fresh layer: opaque black, opacity 0 (no shadow),
    // offset (0, -3), radius 3.
    std::optional<QColor> shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<QColor> color);
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);
    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF& offset);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);

    // The widget's outline: its rectangle with the masked corners rounded.
    QPainterPath shapePath() const;
    static QPainterPath roundedPath(const QRectF& rect, double radius, unsigned corners);

    // Whether a shadow is drawn now (opacity, colour, no clipping).
    bool hasVisibleShadow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ViewStyle(QWidget* widget);
    void updateEffect();
    void paintBackground(QWidget* widget);
    void paintBorder(QWidget* widget);

    QPointer<QWidget> m_widget;
    double m_cornerRadius = 0;
    unsigned m_maskedCorners = AllCorners;
    bool m_clipsToBounds = false;
    QColor m_backgroundColor;
    double m_borderWidth = 0;
    std::optional<QColor> m_borderColor = QColor(Qt::black);
    std::optional<QColor> m_shadowColor = QColor(Qt::black);
    float m_shadowOpacity = 0;
    QSizeF m_shadowOffset{0, -3};
    double m_shadowRadius = 3;
    bool m_painting = false;
};

// --- Inspectable view properties (each acts when it is assigned) ---

void setFixRadius(QWidget* view, double radius);
double fixRadius(const QWidget* view);
// Only the two top corners rounded (the corner mask is replaced).
void setRoundTopRadius(QWidget* view, double radius);
double roundTopRadius(const QWidget* view);
// Only the two bottom corners rounded (the corner mask is replaced).
void setRoundBottomRadius(QWidget* view, double radius);
double roundBottomRadius(const QWidget* view);

void setBorderWidth(QWidget* view, double width);
double borderWidth(const QWidget* view);
void setBorderColor(QWidget* view, std::optional<QColor> color);
std::optional<QColor> borderColor(const QWidget* view);

void setShadowOffset(QWidget* view, const QSizeF& offset);
QSizeF shadowOffset(const QWidget* view);
void setShadowColor(QWidget* view, std::optional<QColor> color);
std::optional<QColor> shadowColor(const QWidget* view);
// Light grey, offset (0, 2), opacity 0.4, then the radius.
void setShadowRadius(QWidget* view, double radius);
double shadowRadius(const QWidget* view);

// Stored on the view; drawn by setBottomLineWidth. Black when never set.
void setBottomLineColor(QWidget* view, const QColor& color);
QColor bottomLineColor(const QWidget* view);
// Queues the line on the main queue so it uses the size after the current
// layout pass; the line is a child named "bottomBorderLayer" that keeps that
// frame. A second call replaces the first line.
void setBottomLineWidth(QWidget* view, double width);
inline constexpr const char* kBottomBorderLayerName = "bottomBorderLayer";

// The background of a view, painted along its rounded outline.
// (Named apart from ViewController::setBackgroundColor, which screens have.)
void setViewBackgroundColor(QWidget* view, const QColor& color);

// --- View operations ---

void addShadow(QWidget* view, const QColor& color, float opacity, double offsetWidth, double offsetHeight,
               double radius);
// A sideways spring: out by `distance`, back to where it was.
void shake(QWidget* view, double duration, double distance);

// The shared look of views built from an interface file: switches at 0.7 of
// their size, table views without separators or bouncing, table cells
// without a selection highlight. Builders call it on what they made.
void applySharedLook(QWidget* root);
inline constexpr double kSwitchScale = 0.7;

// The system light grey.
inline const QColor kLightGrayColor = QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);

// --- Snapshots for transitions ---

// Any QWidget::render in a window (a transition's snapshot) first delivers
// every pending resize in the window with updates switched off for the time
// of the delivery. A hidden collection view makes its cells right then, and a
// widget made under a widget whose updates are off keeps them off for good:
// it would come back blank. Nothing in the app switches updates off on
// purpose, so thawUpdates switches them back on below `root`.
void thawUpdates(QWidget* root);
// SnapshotView::snapshot, then the window thawed.
QPixmap transitionSnapshot(QWidget* widget, bool withBackground = true);

// --- Labels ---

// Extra space after every character, in points.
void setLetterSpace(QLabel* label, double space);
double letterSpace(const QLabel* label);
// Lines the label's text needs at its current width.
int requiredNumberOfLines(const QLabel* label);

// --- Device ---

// True on devices whose top safe-area inset is above 20 points.
bool hasNotch();

// --- Cells by class name (reuse identifier = interface name = class name) ---

// A table cell of that class, registered on first use; nullptr when the
// table cannot make one of that class.
template <class Cell>
Cell* dequeueCell(TableView* tableView)
{
    return tableView ? tableView->template dequeueCell<Cell>() : nullptr;
}

// A collection cell of that class for the index path; when the view cannot
// make one of that class, "cell not exist" is written and nullptr returned.
template <class Cell>
Cell* dequeueCell(CollectionView* collectionView, const IndexPath& indexPath)
{
    if (!collectionView) {
        Console::log(QStringLiteral("cell not exist"));
        return nullptr;
    }
    return collectionView->template dequeueCell<Cell>(indexPath);
}
