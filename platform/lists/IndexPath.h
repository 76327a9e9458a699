#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QMetaType>
#include <compare>

// The position of one item (collection view) or row (table view): a section
// and an index inside it. `row` is the table's name for `item`.
struct IndexPath {
    int section = 0;
    int item = 0;

    int row() const { return item; }

    static constexpr IndexPath forItem(int item, int section = 0) { return IndexPath{section, item}; }
    static constexpr IndexPath forRow(int row, int section = 0) { return IndexPath{section, row}; }

    // Sections first, then items: the order in which the views lay things out.
    friend constexpr auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

inline size_t qHash(const IndexPath& indexPath, size_t seed = 0) noexcept
{
    return qHashMulti(seed, indexPath.section, indexPath.item);
}

inline QDebug operator<<(QDebug debug, const IndexPath& indexPath)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "IndexPath(" << indexPath.section << ", " << indexPath.item << ')';
    return debug;
}

Q_DECLARE_METATYPE(IndexPath)
