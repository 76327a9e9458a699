/*
 * Maps each text-art font case to a face name and a QFont, and implements the text view that
 * previews a sample line in that font. allCases builds the case list once by counting from the
 * first enumerator up to LUXO. fontName turns a case into the name looked up in the app's assets,
 * and font falls back to the general system font when the assets hold no such face. TextArtView
 * keeps its own editing flag, entered by focus or becomeFirstResponder and left by focus loss or
 * resignFirstResponder; each change rewrites the text with the sample-text rules and emits a
 * signal. centreTextVertically sizes the document to the viewport width, then derives a top margin
 * from the document's height.
 */
#include "tracing/drawing_tab/TextTypeEnum.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QTextDocument>
#include <algorithm>

#include "platform/base/Assets.h"

namespace TextType {

const QList<TextTypeEnum>& allCases()
{
    // Built on the first call and returned by reference afterwards. The loop relies on the
    // enumerators running 0, 1, 2, … with LUXO last, so any case declared after LUXO is left out
    // unless the bound changes.
    static const QList<TextTypeEnum> cases = [] {
        QList<TextTypeEnum> list;
        for (int i = 0; i <= int(TextTypeEnum::LUXO); ++i)
            list.append(TextTypeEnum(i));
        return list;
    }();
    return cases;
}

QString fontName(TextTypeEnum type)
{
    // A value outside the listed enumerators, such as TextTypeEnum(99), matches no case and falls
    // through to the empty string below.
    switch (type) {
    case TextTypeEnum::DirectorsScriptBigCaps:
        return QStringLiteral("Directors ScriptBig Caps");
    case TextTypeEnum::DiscoDeckShadowItalic:
        return QStringLiteral("Disco Deck Shadow Italic");
    case TextTypeEnum::DiscoDuckItalic:
        return QStringLiteral("Disco Duck Italic");
    case TextTypeEnum::Drosselmeyer:
        return QStringLiteral("Drosselmeyer");
    case TextTypeEnum::Easilyamused:
        return QStringLiteral("Easily amused");
    case TextTypeEnum::Falkland:
        return QStringLiteral("Falkland");
    case TextTypeEnum::FeldercarbCondensed:
        return QStringLiteral("Feldercarb Condensed");
    case TextTypeEnum::FranktheArchitect:
        return QStringLiteral("Frank the Architect");
    case TextTypeEnum::FreeAgentBoldCondItal:
        return QStringLiteral("Free Agent Bold CondItal");
    case TextTypeEnum::genotypeRHBRK:
        return QStringLiteral("genotype RH BRK");
    // The returned name need not match the enumerator's spelling; only this string reaches
    // Assets::hasFont in font().
    case TextTypeEnum::GILB:
        return QStringLiteral("Gill Sans MT");
    case TextTypeEnum::GoodKarmademo:
        return QStringLiteral("Good Karma demo");
    case TextTypeEnum::goodfisb:
        return QStringLiteral("Goodfish");
    case TextTypeEnum::gotnohea:
        return QStringLiteral("Got No Heart");
    case TextTypeEnum::GreenFuz:
        return QStringLiteral("Green Fuz");
    case TextTypeEnum::H652Script:
        return QStringLiteral("H652-Script");
    case TextTypeEnum::Harlequin:
        return QStringLiteral("Harlequin");
    case TextTypeEnum::HelveticaLT83HeavyExtendedOblique:
        return QStringLiteral("Helvetica LT 83 Heavy Extended Oblique");
    case TextTypeEnum::Herencia:
        return QStringLiteral("Herencia");
    case TextTypeEnum::HobokenSerialXbold:
        return QStringLiteral("HobokenSerial");
    case TextTypeEnum::HomemadeRobotShadow:
        return QStringLiteral("Homemade Robot Shadow");
    case TextTypeEnum::IronMan:
        return QStringLiteral("IronMan");
    case TextTypeEnum::IsildurHigh:
        return QStringLiteral("Isildur High");
    case TextTypeEnum::JettaItalic:
        return QStringLiteral("Jetta Italic");
    case TextTypeEnum::Karthago:
        return QStringLiteral("Karthago");
    case TextTypeEnum::Katmandu:
        return QStringLiteral("Katmandu");
    case TextTypeEnum::KingRichardInk:
        return QStringLiteral("King Richard Ink");
    case TextTypeEnum::KnockoutMFInitials:
        return QStringLiteral("Knockout MF Initials");
    case TextTypeEnum::Kolibri:
        return QStringLiteral("Kolibri");
    case TextTypeEnum::KONFUCT:
        return QStringLiteral("Konfuciuz Thin");
    case TextTypeEnum::Kwokwi:
        return QStringLiteral("Kwokwi");
    case TextTypeEnum::LiteraAntiqueRegular:
        return QStringLiteral("LiteraAntique-Regular");
    case TextTypeEnum::LOCKERGN:
        return QStringLiteral("Lockergnome");
    case TextTypeEnum::LUXO:
        return QStringLiteral("Luxo");
    }
    return QString();
}

QFont font(TextTypeEnum type)
{
    const QString name = fontName(type);
    // The asset font is asked for at kFontSize (30). The fallback below takes the same value as a
    // pixel size, truncated to int.
    if (Assets::hasFont(name))
        return Assets::font(name, kFontSize);
    // Used when the assets have no face of that name, so every case still yields a usable font at
    // the same size.
    QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fallback.setPixelSize(int(kFontSize));
    return fallback;
}

} // namespace TextType

// ---------------------------------------------------------------------------

TextArtView::TextArtView(QWidget* parent)
    : QTextEdit(parent)
{
    // Plain text only: pasted rich text would otherwise bring its own character formats and ignore
    // setTextFont.
    setAcceptRichText(false);
    // Focus comes from a tap or from the screen, never from the window
    // handing focus to its first widget: that would start editing (and
    // clear the sample text) on its own.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    // With the horizontal scroll bar off, a long word with no spaces breaks anywhere rather than
    // running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    // Whatever is behind the view shows through (and stays clear in a
    // rendered picture).
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    // A transparent base, together with the unfilled viewport, lets the card behind the view show
    // through.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

void TextArtView::setText(const QString& text)
{
    setPlainText(text);
}

void TextArtView::setTextFont(const QFont& font)
{
    setFont(font);
    // Both the widget font and the document's default font are set, so text already in the
    // document and text typed later both take the new face.
    document()->setDefaultFont(font);
}

QString TextArtView::textWhenEditingBegins(const QString& text)
{
    // Only the exact sample text is cleared: "Write Here" gives an empty string, while "Write
    // Here!" or anything typed stays.
    return text == kSampleText ? QString() : text;
}

QString TextArtView::textWhenEditingEnds(const QString& text)
{
    // Only an empty string is replaced. A text of spaces stays as it is, which is why the
    // controller trims before treating the text as empty.
    return text.isEmpty() ? kSampleText : text;
}

void TextArtView::becomeFirstResponder()
{
    // Taking focus also triggers focusInEvent. The m_editing guard makes the second
    // beginEditingState call do nothing, and editing still begins here if focus was not granted.
    setFocus(Qt::OtherFocusReason);
    beginEditingState();
}

void TextArtView::resignFirstResponder()
{
    // Editing ends before focus goes, so the sample text is back first. The focusOutEvent that
    // clearFocus then causes finds m_editing false and does nothing.
    endEditingState();
    if (hasFocus())
        clearFocus();
}

void TextArtView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    beginEditingState();
}

void TextArtView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // A menu or another window taking the focus does not end editing.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        endEditingState();
}

void TextArtView::beginEditingState()
{
    // Guards against repeated begins from focus plus becomeFirstResponder, so didBeginEditing is
    // emitted once per editing session.
    if (m_editing)
        return;
    m_editing = true;
    const QString text = textWhenEditingBegins(this->text());
    // setText runs only when the rule changed something, so ordinary text keeps its cursor and
    // undo history, which setPlainText would reset.
    if (text != this->text())
        setText(text);
    emit didBeginEditing();
}

void TextArtView::endEditingState()
{
    if (!m_editing)
        return;
    // About to end, then ended: both apply the same rule.
    QString text = textWhenEditingEnds(this->text());
    m_editing = false;
    text = textWhenEditingEnds(text);
    if (text != this->text())
        setText(text);
    emit didEndEditing();
}

double TextArtView::contentHeight() const
{
    // Depends on the text width given to the document, which centreTextVertically sets before
    // reading this.
    return document()->size().height();
}

void TextArtView::setContentInsetTop(double top)
{
    // A negative inset is clamped to 0, so text taller than the view starts at the top instead of
    // above it.
    m_insetTop = std::max(0.0, top);
    // Rounded for the viewport margin, e.g. 37.5 becomes 38, while m_insetTop keeps the unrounded
    // value.
    setViewportMargins(0, int(std::lround(m_insetTop)), 0, 0);
}

void TextArtView::centreTextVertically()
{
    // The document lays out for the viewport width, which the top inset
    // does not change.
    document()->setTextWidth(viewport()->width());
    // E.g. a widget 134 high with content 59 high: (134 - 59) / 2 = 37.5.
    setContentInsetTop((height() - contentHeight()) / 2.0);
}
