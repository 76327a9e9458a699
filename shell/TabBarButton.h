#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

class Animation;
class SnapshotView;

// A button of the tab frame's bar: an icon over a title, in the accent
// colour while selected. Selection is the frame's to set (a tap never
// toggles it by itself); `tag` tells the frame which tab the button opens.
class TabBarButton : public QAbstractButton {
    Q_OBJECT
public:
    TabBarButton(const QString& iconName, const QString& title, int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

    static constexpr double kIconSize = 24;
    static constexpr double kTitleFontSize = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    int m_tag = 0;
    bool m_selected = false;
};

// A half turn of a view about its vertical axis, painted from a snapshot
// over the view; the live view shows again when it ends. It lives as a
// child of the view while it runs, so whoever asks can see it.
class ButtonFlip : public QObject {
    Q_OBJECT
public:
    enum class Direction { FromLeft, FromRight };

    // Starts a flip of `view`; a flip already running on it ends first.
    static ButtonFlip* flip(QWidget* view, Direction direction, double seconds);
    // The flip running on `view`, or nullptr.
    static ButtonFlip* running(const QWidget* view);

    Direction direction() const { return m_direction; }
    double duration() const { return m_duration; }
    void finish();

private:
    ButtonFlip(QWidget* view, Direction direction, double seconds);
    void start();

    QPointer<QWidget> m_view;
    Direction m_direction;
    double m_duration;
    double m_angle = 0;
    QPixmap m_picture;
    QPointer<SnapshotView> m_snapshotView;
    QPointer<Animation> m_animation;
};
