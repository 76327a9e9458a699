#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The app's bundled look: named colours, fonts by the names the screens use,
// icons and illustrations, and the how-to videos. Everything lives in the Qt
// resources compiled into the app (":/fonts", ":/icons", ":/images",
// ":/videos"), so nothing here touches the disk except videoFile().
//
// Sizes are in points; one point is one device-independent pixel.
namespace Assets {

// ---- Colours ---------------------------------------------------------------

// The colour of a named asset ("LightPurple", "DarkPurple", "GreyColor",
// "Color400", "Color900-0", ...). An unknown name writes one console line
// (once per name) and gives a loud magenta, so a typo shows on screen.
QColor color(const QString& name);
bool hasColor(const QString& name);
QStringList colorNames();

// ---- Fonts -----------------------------------------------------------------

// Adds the interface faces to the application's font database. Called once
// at start-up; later calls do nothing. font() calls it on first use too.
// A text-art face is added when font() or hasFont() first asks for it:
// only the text screens use them, and adding all of them would cost more
// than the rest of the first screen's text.
void registerFonts();

// The font of a name as the screens give it: the interface faces
// ("Inter-Regular", "Inter-Medium", "Inter-Semibold", "Inter-Bold",
// "Kalam-Bold") and the 34 text-art names ("Directors ScriptBig Caps", ...,
// "Luxo"), matched without regard to case. The size is in points (= pixels).
// A name with no bundled face gives the system font at that size.
QFont font(const QString& name, double pointSize);

// Whether a name maps to a bundled face that the font database accepted.
bool hasFont(const QString& name);
QStringList fontNames();

// Resource path of the file behind a name (":/fonts/..."), empty when none.
QString fontFile(const QString& name);

// ---- Images ----------------------------------------------------------------

// A bundled picture by name (":/icons/<name>.svg" or ":/images/<name>.svg"),
// drawn at the device scale into `size` points, aspect kept and centred. An
// empty size uses the picture's own size. A valid tint recolours every drawn
// pixel (line icons are black until tinted). An unknown name writes one
// console line (once per name) and gives a null pixmap.
QPixmap image(const QString& name, const QSizeF& size = {}, const QColor& tint = {});

// The same picture as an icon for buttons and image views.
QIcon icon(const QString& name, const QSizeF& size = QSizeF(24, 24), const QColor& tint = {});

bool hasImage(const QString& name);
QStringList imageNames();

// The picture's own size in points (its SVG width and height); empty when
// there is no such picture.
QSizeF imageSize(const QString& name);

// ---- Videos ----------------------------------------------------------------

// A playable local file for a bundled video (":/videos/<name>.<type>", e.g.
// "LearnHowToDoDraw_iPhone", "mp4"): media back-ends want a real file, so the
// resource is copied once into the cache folder. Empty (and one console line)
// when the app has no such video or the copy fails.
QString videoFile(const QString& name, const QString& type);

} // namespace Assets
