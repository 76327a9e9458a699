#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <functional>

class QLabel;
class QWidget;
class ViewController;

// Puts the drawing tab's screens in their storyboards: "Drawing" ->
// DrawingViewController, PictureViewController,
// DrawingCategoryDetailViewController, DrawingCategoryDetailShowViewController,
// DrawingLearnHowToDoViewController, DrawingLearnHowToDoPresentViewController;
// "Text" -> TextViewController, TextEditViewController.
void registerDrawingTabScreens();

// The catalogue's "try AI drawing" shortcut switches the tab frame to its AI
// tab. The tab frame lives above this folder, so it installs the switch here
// at start-up; the catalogue calls it with the tab frame it found four
// parents up (a screen whose class is "CustomTabBarViewController").
// Without a handler the shortcut does nothing.
using OpenAITabHandler = std::function<void(ViewController* tabFrame)>;
void setOpenAITabHandler(OpenAITabHandler handler);
const OpenAITabHandler& openAITabHandler();

// A rounded button drawn by hand (same look on every desktop style): a
// filled or outlined pill with an optional icon before its title, or a plain
// title for text-only controls.
class DrawingTabButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Filled, Outlined, Plain };

    explicit DrawingTabButton(Look look, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    void setFillColor(const QColor& color);
    void setBorderColor(const QColor& color);
    // A bundled icon drawn in the title colour; after the title when trailing.
    void setIconName(const QString& name, bool trailing = false);
    void setTitleFont(const QString& family, double size);
    void setCornerRadius(double radius)
    {
        m_cornerRadius = radius;
        update();
    }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    int m_tag = 0;
    QColor m_titleColor = Qt::white;
    QColor m_fillColor;
    QColor m_borderColor;
    QString m_iconName;
    bool m_iconTrailing = false;
    QString m_fontFamily = QStringLiteral("Inter-Semibold");
    double m_fontSize = 16;
    double m_cornerRadius = -1; // half the height
};

// Text colour of a label through its palette.
void setLabelColor(QLabel* label, const QColor& color);
