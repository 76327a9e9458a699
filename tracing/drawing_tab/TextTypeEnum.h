#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextEdit>

// The 34 decorative fonts of text art, in the order the font grid shows them.
enum class TextTypeEnum {
    DirectorsScriptBigCaps,
    DiscoDeckShadowItalic,
    DiscoDuckItalic,
    Drosselmeyer,
    Easilyamused,
    Falkland,
    FeldercarbCondensed,
    FranktheArchitect,
    FreeAgentBoldCondItal,
    genotypeRHBRK,
    GILB,
    GoodKarmademo,
    goodfisb,
    gotnohea,
    GreenFuz,
    H652Script,
    Harlequin,
    HelveticaLT83HeavyExtendedOblique,
    Herencia,
    HobokenSerialXbold,
    HomemadeRobotShadow,
    IronMan,
    IsildurHigh,
    JettaItalic,
    Karthago,
    Katmandu,
    KingRichardInk,
    KnockoutMFInitials,
    Kolibri,
    KONFUCT,
    Kwokwi,
    LiteraAntiqueRegular,
    LOCKERGN,
    LUXO,
};

namespace TextType {

// Every case in declaration order.
const QList<TextTypeEnum>& allCases();
// The case's font name ("Directors ScriptBig Caps", ..., "Luxo").
QString fontName(TextTypeEnum type);
// The font of that name at 30 points; the system font at 30 when the app
// bundles no face of that name.
QFont font(TextTypeEnum type);

constexpr double kFontSize = 30;

} // namespace TextType

inline size_t qHash(TextTypeEnum type, size_t seed = 0) noexcept
{
    return ::qHash(int(type), seed);
}

// The sample text both text-art screens put into an empty text view: it
// previews the chosen font and goes away when typing starts.
inline const QString kSampleText = QStringLiteral("Write Here");

// The text view of the text-art screens: centred text, an editing state of
// its own (so "ending editing" applies the sample-text rules whether or not
// the window has the keyboard focus), and a top inset that centres the text
// vertically.
class TextArtView : public QTextEdit {
    Q_OBJECT
public:
    explicit TextArtView(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    void setTextFont(const QFont& font);

    // Begins editing (the keyboard comes): "Write Here" is cleared.
    void becomeFirstResponder();
    // Ends editing (the keyboard goes): an empty text becomes "Write Here".
    void resignFirstResponder();
    bool isEditing() const { return m_editing; }

    // Top inset := max(0, (height - content height) / 2); the others stay.
    void centreTextVertically();
    double contentInsetTop() const { return m_insetTop; }
    void setContentInsetTop(double top);
    double contentHeight() const;

    // The sample-text rules, on any text.
    static QString textWhenEditingBegins(const QString& text);
    static QString textWhenEditingEnds(const QString& text);

signals:
    void didBeginEditing();
    void didEndEditing();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void beginEditingState();
    void endEditingState();

    bool m_editing = false;
    double m_insetTop = 0;
};
