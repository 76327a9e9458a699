/*
 * Implements the cell widget base, the grey fill of a selected table cell, and the per-view pool
 * that makes and reuses cells. A cell keeps its contentView covering its whole rect on every
 * resize. TableViewCell repaints only when its selected or highlighted state really changes and
 * its style is not None. CellReusePool::dequeue first hands out an idle cell of the identifier,
 * else builds one through this pool's registration or, failing that, through the process-wide
 * table keyed by class name; recycle files cells by the identifier dequeue stamped on them.
 */
#include "platform/lists/ReusableCell.h"

#include <QPainter>
#include <QResizeEvent>

ReusableCell::ReusableCell(QWidget* parent)
    : QWidget(parent)
    , m_contentView(new QWidget(this))
{
    m_contentView->setObjectName(QStringLiteral("contentView"));
}

ReusableCell::~ReusableCell() = default;

void ReusableCell::setSelected(bool selected)
{
    m_selected = selected;
}

void ReusableCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
}

void ReusableCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // contentView is resized to the cell's full rect each time, which keeps the promise that it
    // always fills the cell.
    m_contentView->setGeometry(rect());
}

CollectionViewCell::CollectionViewCell(QWidget* parent)
    : ReusableCell(parent)
{
}

namespace {
// The platform's grey for a highlighted row of the default selection style.
const QColor kDefaultSelectionFill(209, 209, 214);
} // namespace

TableViewCell::TableViewCell(QWidget* parent)
    : ReusableCell(parent)
{
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    m_selectionStyle = style;
    update();
}

void TableViewCell::setSelected(bool selected)
{
    // The comparison must come before the base setter stores the new value, or changed would
    // always be false.
    const bool changed = selected != isSelected();
    ReusableCell::setSelected(selected);
    if (changed && m_selectionStyle != SelectionStyle::None)
        update();
}

void TableViewCell::setHighlighted(bool highlighted)
{
    const bool changed = highlighted != isHighlighted();
    ReusableCell::setHighlighted(highlighted);
    if (changed && m_selectionStyle != SelectionStyle::None)
        update();
}

void TableViewCell::paintEvent(QPaintEvent* event)
{
    // Style None paints nothing at all, and neither does a cell that is neither selected nor
    // highlighted.
    if (m_selectionStyle == SelectionStyle::None || !(isSelected() || isHighlighted()))
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), kDefaultSelectionFill);
}

namespace {
struct KnownCellClass {
    const QMetaObject* cellClass = nullptr;
    CellReusePool::Factory factory;
};

QHash<QString, KnownCellClass>& knownCellClasses()
{
    // Function-local static: one table shared by every pool in the process, built on first use.
    static QHash<QString, KnownCellClass> classes;
    return classes;
}
} // namespace

CellReusePool::CellReusePool(const QMetaObject* baseClass)
    : m_baseClass(baseClass)
{
}

CellReusePool::~CellReusePool() = default;

void CellReusePool::registerClass(const QString& identifier, const QMetaObject* cellClass, Factory factory)
{
    // The factory is copied into this pool first and then moved into the process-wide entry, so
    // these two inserts must stay in this order. The process-wide key is the class name, not the
    // identifier, so a class registered under two identifiers keeps only its latest factory there.
    m_registrations.insert(identifier, Registration{cellClass, factory});
    knownCellClasses().insert(QString::fromLatin1(cellClass->className()),
                              KnownCellClass{cellClass, std::move(factory)});
}

const QMetaObject* CellReusePool::registeredClass(const QString& identifier) const
{
    const auto it = m_registrations.constFind(identifier);
    return it == m_registrations.constEnd() ? nullptr : it->cellClass;
}

ReusableCell* CellReusePool::dequeue(const QString& identifier, QWidget* parent)
{
    auto idle = m_idle.find(identifier);
    // Idle cells are held by QPointer; one deleted elsewhere comes back null and is skipped, and
    // the loop re-checks for an empty list. takeLast hands out the most recently recycled cell.
    while (idle != m_idle.end() && !idle->isEmpty()) {
        QPointer<ReusableCell> cell = idle->takeLast();
        if (!cell)
            continue;
        if (cell->parentWidget() != parent)
            cell->setParent(parent);
        cell->prepareForReuse();
        return cell;
    }

    auto registration = m_registrations.constFind(identifier);
    if (registration == m_registrations.constEnd()) {
        // The identifier is tried as a class name; a match is copied into this pool's
        // registrations so later calls find it directly.
        const auto known = knownCellClasses().constFind(identifier);
        // A known class of another base, such as a collection cell asked for by a table's pool, is
        // refused.
        if (known == knownCellClasses().constEnd() || !known->cellClass->inherits(m_baseClass))
            return nullptr;
        registration = m_registrations.insert(identifier, Registration{known->cellClass, known->factory});
    }
    if (!registration->factory)
        return nullptr;
    ReusableCell* cell = registration->factory();
    if (!cell)
        return nullptr;
    // The factory's product is checked again because a factory can build a class other than the
    // one it was registered with.
    if (!cell->metaObject()->inherits(m_baseClass)) {
        delete cell;
        return nullptr;
    }
    ++m_created;
    // The stamped identifier is what later lets recycle keep this cell instead of deleting it.
    cell->m_reuseIdentifier = identifier;
    cell->hide();
    cell->setParent(parent);
    return cell;
}

void CellReusePool::recycle(ReusableCell* cell)
{
    if (!cell)
        return;
    cell->hide();
    // An empty identifier marks a cell that never came out of a pool.
    if (cell->m_reuseIdentifier.isEmpty()) {
        cell->deleteLater();
        return;
    }
    m_idle[cell->m_reuseIdentifier].append(cell);
}

int CellReusePool::idleCount(const QString& identifier) const
{
    int count = 0;
    // Only live cells are counted; entries whose cell was deleted stay in the list until dequeue
    // pops them.
    for (const QPointer<ReusableCell>& cell : m_idle.value(identifier))
        if (cell)
            ++count;
    return count;
}
