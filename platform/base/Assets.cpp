#include "platform/base/Assets.h"

#include "platform/base/AppPaths.h"
#include "platform/base/Console.h"
#include "platform/base/Device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <span>

namespace Assets {
namespace {

// ---- Colours ---------------------------------------------------------------

// One purple-on-white palette. The first five are the names the screens ask
// for; the lavender tints are for surfaces and borders that the screens draw
// themselves (cards, panels, selected frames).
struct ColorAsset {
    const char* name;
    QRgb rgb;
};

constexpr ColorAsset kColors[] = {
    {"LightPurple", 0xFF7B4FEA}, // accent: selected titles, chips, the "Draw" word
    {"DarkPurple", 0xFF2E1A66},  // headings and row titles
    {"GreyColor", 0xFF8F8AA3},   // unselected segment and tool titles
    {"Color400", 0xFFA6A1B8},    // placeholder text
    {"Color900-0", 0xFF1C1533},  // typed text and caret
    {"Color50", 0xFFF7F4FF},     // page and panel backgrounds
    {"Color100", 0xFFEEE8FE},    // cards, unselected chips
    {"Color200", 0xFFDCD1FB},    // borders, dividers, selected frames
};

// Loud on purpose: a missing colour must be seen, not blend in.
constexpr QRgb kMissingColor = 0xFFFF00FF;

// ---- Fonts -----------------------------------------------------------------

// Every name a screen may ask for, and the bundled face that answers it.
// Family and style are the ones inside the file; they pick the face out of
// the font database once the file is registered.
struct FontFace {
    const char* name;
    const char* file; // under :/fonts/
    const char* family;
    const char* style;
};

constexpr FontFace kFaces[] = {
    // Interface faces (the first kInterfaceFaceCount).
    {"Inter-Regular", "Inter-Regular.otf", "Inter", "Regular"},
    {"Inter-Medium", "Inter-Medium.otf", "Inter", "Medium"},
    {"Inter-Semibold", "Inter-SemiBold.otf", "Inter", "Semi Bold"},
    {"Inter-Bold", "Inter-Bold.otf", "Inter", "Bold"},
    // The handwritten accent word of the onboarding titles.
    {"Kalam-Bold", "KaushanScript-Regular.otf", "Kaushan Script", "Regular"},

    // Text art: one face per decorative font name, each an open-licence face
    // of a similar style (licences in resources/fonts/licenses/). Each covers
    // letters, digits and the common punctuation (apostrophe, quotes,
    // brackets), so a typed text never falls back to another face midway.
    {"Directors ScriptBig Caps", "textart/Z003-MediumItalic.otf", "Z003", "Medium Italic"},
    {"Disco Deck Shadow Italic", "textart/QlumpyShadowBRK.ttf", "Qlumpy Shadow BRK", "Regular"},
    {"Disco Duck Italic", "textart/LobsterTwo-BoldItalic.otf", "Lobster Two", "Bold Italic"},
    {"Drosselmeyer", "textart/RomandeADFScriptStd-Italic.otf", "Romande ADF Script Std", "Italic"},
    {"Easily amused", "textart/Breip.ttf", "Breip", "Medium"},
    {"Falkland", "textart/Berenika-Bold.ttf", "Berenika", "Bold"},
    {"Feldercarb Condensed", "textart/YanoneKaffeesatz-Regular.otf", "Yanone Kaffeesatz", "Regular"},
    {"Frank the Architect", "textart/osifont.ttf", "osifont", "Medium"},
    {"Free Agent Bold CondItal", "textart/NimbusSansNarrow-BoldOblique.otf", "Nimbus Sans Narrow", "Bold Oblique"},
    {"genotype RH BRK", "textart/genotypeRHBRK.ttf", "genotype RH BRK", "Normal"},
    {"Gill Sans MT", "textart/GilliusADF-Bold.otf", "Gillius ADF", "Bold"},
    {"Good Karma demo", "textart/LeckerliOne-Regular.ttf", "Leckerli One", "Regular"},
    {"Goodfish", "textart/ComicNeue-Bold.otf", "Comic Neue", "Bold"},
    {"Got No Heart", "textart/RoughDayBRK.ttf", "Rough Day BRK", "Regular"},
    {"Green Fuz", "textart/HairballBRK.ttf", "Hairball BRK", "Regular"},
    {"H652-Script", "textart/DancingScript-Regular.otf", "Dancing Script", "Regular"},
    {"Harlequin", "textart/DashDotBRK.ttf", "Dash Dot BRK", "Regular"},
    {"Helvetica LT 83 Heavy Extended Oblique", "textart/NimbusSans-BoldItalic.otf", "Nimbus Sans", "Bold Italic"},
    {"Herencia", "textart/Blankenburg.ttf", "Blankenburg_UNZ1A", "Regular"},
    {"HobokenSerial", "textart/URWBookman-Demi.otf", "URW Bookman", "Demi"},
    {"Homemade Robot Shadow", "textart/ChintzyCPUShadowBRK.ttf", "Chintzy CPU Shadow BRK", "Regular"},
    {"IronMan", "textart/BebasNeue-Bold.otf", "Bebas Neue", "Bold"},
    {"Isildur High", "textart/Klaudia.ttf", "Klaudia", "Book"},
    {"Jetta Italic", "textart/P052-Italic.otf", "P052", "Italic"},
    {"Karthago", "textart/IrianisADFStyleStd-Regular.otf", "Irianis ADF Style Std", "Regular"},
    {"Katmandu", "textart/OldaniaADFStd-Regular.otf", "Oldania ADF Std", "Regular"},
    {"King Richard Ink", "textart/Gamaliel.ttf", "Gamaliel", "Medium"},
    {"Knockout MF Initials", "textart/CorpulentCapsBRK.ttf", "Corpulent Caps BRK", "Regular"},
    {"Kolibri", "textart/Kristi.ttf", "Kristi", "Medium"},
    {"Konfuciuz Thin", "textart/JankenBRK.ttf", "Janken BRK", "Regular"},
    {"Kwokwi", "textart/CherryBomb-Regular.otf", "Cherry Bomb", "Regular"},
    {"LiteraAntique-Regular", "textart/GoudyBookletter1911.otf", "Goudy Bookletter 1911", "Regular"},
    {"Lockergnome", "textart/Conduit2BRK.ttf", "Conduit 2 BRK", "Regular"},
    {"Luxo", "textart/RadisSans-Medium.otf", "Radis Sans", "Medium"},
};

// The interface faces are registered at start-up. The text-art ones, most
// of the cost, each when it is first asked for: the tab frame builds its
// text page at start with one of them, and the rest wait for that page to be
// shown.
constexpr std::size_t kInterfaceFaceCount = 5;
constexpr std::span<const FontFace> kInterfaceFaces(kFaces, kInterfaceFaceCount);

struct RegisteredFace {
    QString family; // as the font database knows it
    QString style;
    bool loaded = false;
};

QString fontResource(const FontFace& face)
{
    return QStringLiteral(":/fonts/") + QLatin1String(face.file);
}

const FontFace* findFace(const QString& name)
{
    for (const FontFace& face : kFaces) {
        if (name.compare(QLatin1String(face.name), Qt::CaseInsensitive) == 0)
            return &face;
    }
    return nullptr;
}

QHash<QString, RegisteredFace>& registry() // by resource path
{
    static QHash<QString, RegisteredFace> faces;
    return faces;
}

// The database may list a family under a localized or legacy name; prefer
// the one the table expects, else the first it reports.
RegisteredFace registerFile(const FontFace& face)
{
    RegisteredFace result;
    const QString path = fontResource(face);
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
        Console::log(QStringLiteral("Font file \"%1\" could not be loaded").arg(path));
        return result;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    const QString wanted = QLatin1String(face.family);
    result.family = families.contains(wanted) ? wanted : families.value(0);
    result.style = QLatin1String(face.style);
    const QStringList styles = QFontDatabase::styles(result.family);
    if (!styles.contains(result.style)) {
        for (const QString& style : styles) {
            if (style.compare(result.style, Qt::CaseInsensitive) == 0)
                result.style = style;
        }
    }
    result.loaded = !result.family.isEmpty();
    return result;
}

void registerFace(const FontFace& face)
{
    const QString path = fontResource(face);
    if (!registry().contains(path))
        registry().insert(path, registerFile(face));
}

const RegisteredFace* registeredFace(const QString& name)
{
    const FontFace* face = findFace(name);
    if (!face)
        return nullptr;
    registerFonts();
    registerFace(*face);
    auto it = registry().constFind(fontResource(*face));
    if (it == registry().constEnd() || !it->loaded)
        return nullptr;
    return &*it;
}

int pixelSizeFor(double pointSize)
{
    return std::max(1, int(std::lround(pointSize)));
}

// ---- Images ----------------------------------------------------------------

const char* const kImageFolders[] = {":/icons/", ":/images/"};

QString imagePath(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    for (const char* folder : kImageFolders) {
        const QString path = QLatin1String(folder) + name + QStringLiteral(".svg");
        if (QFile::exists(path))
            return path;
    }
    return {};
}

// Each missing name is reported once: screens ask again on every layout pass.
void reportMissingOnce(QSet<QString>& reported, const QString& line, const QString& name)
{
    if (reported.contains(name))
        return;
    reported.insert(name);
    Console::log(line.arg(name));
}

QSet<QString>& reportedColors()
{
    static QSet<QString> names;
    return names;
}

QSet<QString>& reportedImages()
{
    static QSet<QString> names;
    return names;
}

QSet<QString>& reportedVideos()
{
    static QSet<QString> names;
    return names;
}

} // namespace

// ---- Colours ---------------------------------------------------------------

QColor color(const QString& name)
{
    for (const ColorAsset& asset : kColors) {
        if (name == QLatin1String(asset.name))
            return QColor::fromRgba(asset.rgb);
    }
    reportMissingOnce(reportedColors(), QStringLiteral("Color asset \"%1\" not found"), name);
    return QColor::fromRgba(kMissingColor);
}

bool hasColor(const QString& name)
{
    for (const ColorAsset& asset : kColors) {
        if (name == QLatin1String(asset.name))
            return true;
    }
    return false;
}

QStringList colorNames()
{
    QStringList names;
    for (const ColorAsset& asset : kColors)
        names << QLatin1String(asset.name);
    return names;
}

// ---- Fonts -----------------------------------------------------------------

void registerFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const FontFace& face : kInterfaceFaces)
        registerFace(face);
}

QFont font(const QString& name, double pointSize)
{
    const int pixels = pixelSizeFor(pointSize);
    if (const RegisteredFace* face = registeredFace(name)) {
        QFont result = QFontDatabase::font(face->family, face->style, pixels);
        result.setPixelSize(pixels);
        return result;
    }
    QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fallback.setPixelSize(pixels);
    return fallback;
}

bool hasFont(const QString& name)
{
    return registeredFace(name) != nullptr;
}

QStringList fontNames()
{
    QStringList names;
    for (const FontFace& face : kFaces)
        names << QLatin1String(face.name);
    return names;
}

QString fontFile(const QString& name)
{
    const FontFace* face = findFace(name);
    return face ? fontResource(*face) : QString();
}

// ---- Images ----------------------------------------------------------------

QPixmap image(const QString& name, const QSizeF& size, const QColor& tint)
{
    const QString path = imagePath(name);
    if (path.isEmpty()) {
        reportMissingOnce(reportedImages(), QStringLiteral("Image asset \"%1\" not found"), name);
        return {};
    }

    const QSizeF points = size.isEmpty() ? imageSize(name) : size;
    const double scale = Device::current().scale;
    const QSize pixels(std::max(1, int(std::ceil(points.width() * scale))),
                       std::max(1, int(std::ceil(points.height() * scale))));

    const QString key = QStringLiteral("velumo-asset|%1|%2x%3@%4|%5")
                            .arg(name)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(scale)
                            .arg(tint.isValid() ? tint.name(QColor::HexArgb) : QString());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        reportMissingOnce(reportedImages(), QStringLiteral("Image asset \"%1\" could not be read"), name);
        return {};
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        if (tint.isValid()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(canvas.rect(), tint);
        }
    }
    canvas.setDevicePixelRatio(scale);

    QPixmap result = QPixmap::fromImage(canvas);
    QPixmapCache::insert(key, result);
    return result;
}

QIcon icon(const QString& name, const QSizeF& size, const QColor& tint)
{
    const QPixmap pixmap = image(name, size, tint);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

bool hasImage(const QString& name)
{
    return !imagePath(name).isEmpty();
}

QStringList imageNames()
{
    QStringList names;
    for (const char* folder : kImageFolders) {
        const QDir dir{QString::fromLatin1(folder)};
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
            names << info.completeBaseName();
    }
    return names;
}

QSizeF imageSize(const QString& name)
{
    const QString path = imagePath(name);
    if (path.isEmpty())
        return {};
    const QSvgRenderer renderer(path);
    return renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF();
}

// ---- Videos ----------------------------------------------------------------

QString videoFile(const QString& name, const QString& type)
{
    const QString fileName = name + QLatin1Char('.') + type;
    const QString resource = QStringLiteral(":/videos/") + fileName;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || type.contains(QLatin1Char('/'))
        || !QFile::exists(resource)) {
        reportMissingOnce(reportedVideos(), QStringLiteral("Video \"%1\" not found"), fileName);
        return {};
    }

    const QString folder = AppPaths::cacheDir() + QStringLiteral("/videos");
    const QString target = folder + QLatin1Char('/') + fileName;
    const QFileInfo existing(target);
    if (existing.exists() && existing.size() == QFileInfo(resource).size())
        return target;

    // Copy under a temporary name first so a player never opens half a file.
    QDir().mkpath(folder);
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(resource, partial)) {
        Console::log(QStringLiteral("Video \"%1\" could not be copied").arg(fileName));
        return {};
    }
    QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        Console::log(QStringLiteral("Video \"%1\" could not be copied").arg(fileName));
        return {};
    }
    return target;
}

} // namespace Assets
