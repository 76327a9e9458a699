#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PhotoLibraryView.h"
#include "support/Wait.h"

// Drives the image picker's photo library as a finger does.
namespace LibraryPicking {

inline void tapAt(QWidget* widget, const QPointF& local)
{
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Waits until the library has been listed (in the background).
[[nodiscard]] inline bool waitForLibrary(ImagePickerController* picker)
{
    return picker && picker->libraryView()
        && waitUntil([picker] { return !picker->libraryView()->isListing(); }, 30000);
}

// Taps the picture at `index` of the library grid (the newest is 0), once
// the library has been listed.
[[nodiscard]] inline bool tapPicture(ImagePickerController* picker, int index = 0)
{
    if (!waitForLibrary(picker))
        return false;
    PhotoLibraryGrid* grid = picker->libraryView()->grid();
    const QRect cell = grid->cellRect(index);
    if (cell.isEmpty() || !grid->isVisible())
        return false;
    tapAt(grid->viewport(), QRectF(cell).center());
    return true;
}

// Taps the picture and waits until it has been read into the crop editor.
[[nodiscard]] inline bool pickPicture(ImagePickerController* picker, int index = 0)
{
    return tapPicture(picker, index) && waitUntil([picker] { return picker->isEditing(); }, 30000);
}

// The editor's "Choose" (or "Use Photo") button.
inline QPushButton* chooseButton(ImagePickerController* picker)
{
    for (QPushButton* button : picker->findChildren<QPushButton*>())
        if (button->isVisibleTo(picker)
            && (button->text() == QLatin1String("Choose") || button->text() == QLatin1String("Use Photo")))
            return button;
    return nullptr;
}

} // namespace LibraryPicking
