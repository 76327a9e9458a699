#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

// A view that fills itself with the contents of the interface file named
// after its own class.
//
// Our "interface files" are builder functions registered by class name: a
// builder makes the content view for its owner and wires the owner's outlets
// and actions to the widgets it creates. The size the builder gives the
// content view is the size "designed in the interface file".
//
// C++ has no dynamic type while a base class is being built, and outlets set
// during base construction would be reset by the subclass's member
// initialisers, so a subclass calls finishCreation() as the last step of its
// own constructor:
//
//   CustomNavigationBar::CustomNavigationBar(QWidget* parent)
//       : ViewFromXIB(parent)
//   {
//       finishCreation(); // loads "CustomNavigationBar", connects outlets
//   }
class ViewFromXIB : public QWidget {
    Q_OBJECT
public:
    // Makes the content view for `owner` (parent it to nothing; the loader
    // adopts it). nullptr stands for an unreadable file.
    using Builder = std::function<QWidget*(ViewFromXIB* owner)>;

    static void registerInterface(const QString& name, Builder builder);
    static bool hasInterface(const QString& name);

    // Created by an interface file (the frame rule is off: the frame given
    // by the enclosing file or layout is kept).
    explicit ViewFromXIB(QWidget* parent = nullptr);
    // Created with a frame (the frame rule is on: an empty frame takes the
    // size designed in the interface file).
    ViewFromXIB(const QRect& frame, QWidget* parent = nullptr);
    ~ViewFromXIB() override;

    QWidget* customView() const { return m_customView; }
    void setCustomView(QWidget* view);

    // Loads the interface file named like the runtime class. A missing file
    // or a builder that gives nothing leaves the view empty, with a console
    // line.
    virtual void loadViewFromNib(bool frameRule);

    // The plain class name of the runtime class ("CustomNavigationBar").
    QString interfaceName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Runs loadViewFromNib with the rule of the way the view was created.
    void finishCreation();

private:
    QPointer<QWidget> m_customView;
    QSize m_designedSize;
    bool m_createdWithFrame = false;
};
