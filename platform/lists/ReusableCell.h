#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// Base of every cell shown by CollectionView and TableView. A cell is a real
// widget: subclasses build their views inside contentView() (which always
// fills the cell) in a constructor callable without arguments, so the views
// can make cells on demand and hand pooled ones out again. The cell's own
// graphicsEffect belongs to the collection view (layout transforms and
// alpha); put effects such as shadows on contentView() or its children.
class ReusableCell : public QWidget {
    Q_OBJECT
public:
    explicit ReusableCell(QWidget* parent = nullptr);
    ~ReusableCell() override;

    // Empty for a cell that did not come out of a reuse pool.
    const QString& reuseIdentifier() const { return m_reuseIdentifier; }

    QWidget* contentView() const { return m_contentView; }

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // Runs just before a pooled cell is handed out for another index path:
    // clear whatever the previous configuration left behind. The view sets
    // the selected and highlighted states itself after the data source has
    // configured the cell.
    virtual void prepareForReuse() {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CellReusePool;
    QString m_reuseIdentifier;
    QWidget* m_contentView = nullptr;
    bool m_selected = false;
    bool m_highlighted = false;
};

class CollectionViewCell : public ReusableCell {
    Q_OBJECT
public:
    Q_INVOKABLE explicit CollectionViewCell(QWidget* parent = nullptr);
};

class TableViewCell : public ReusableCell {
    Q_OBJECT
public:
    // None: a tap changes nothing on screen (the app's look for every table
    // cell). Default: a light grey fill while highlighted or selected.
    enum class SelectionStyle { None, Default };

    Q_INVOKABLE explicit TableViewCell(QWidget* parent = nullptr);

    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);

    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SelectionStyle m_selectionStyle = SelectionStyle::None;
};

// Cell classes by reuse identifier, and the idle cells of each identifier.
// One pool per view. A class registered in any pool is also remembered
// process-wide under its class name, so a view asked for an identifier it was
// never told about can still make the cell when the identifier is the name of
// a known cell class (the way an interface file is found by class name).
class CellReusePool {
public:
    using Factory = std::function<ReusableCell*()>;

    // Every cell this pool hands out inherits `baseClass`.
    explicit CellReusePool(const QMetaObject* baseClass);
    ~CellReusePool();

    CellReusePool(const CellReusePool&) = delete;
    CellReusePool& operator=(const CellReusePool&) = delete;

    void registerClass(const QString& identifier, const QMetaObject* cellClass, Factory factory);
    bool isRegistered(const QString& identifier) const { return m_registrations.contains(identifier); }
    const QMetaObject* registeredClass(const QString& identifier) const;

    // An idle cell of that identifier (after prepareForReuse) or a new one,
    // parented to `parent` and hidden; nullptr when the identifier is unknown
    // here and process-wide, or names a class of the wrong base.
    ReusableCell* dequeue(const QString& identifier, QWidget* parent);

    // Takes a cell that left the screen: hidden and kept for its identifier.
    // A cell that did not come from a pool is deleted instead.
    void recycle(ReusableCell* cell);

    int idleCount(const QString& identifier) const;
    int createdCount() const { return m_created; }

private:
    struct Registration {
        const QMetaObject* cellClass = nullptr;
        Factory factory;
    };
    const QMetaObject* m_baseClass;
    QHash<QString, Registration> m_registrations;
    QHash<QString, QList<QPointer<ReusableCell>>> m_idle;
    int m_created = 0;
};
