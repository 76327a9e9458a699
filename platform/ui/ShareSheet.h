#pragma once

#include <QImage>
#include <QUrl>
#include <functional>

#include "platform/ui/ViewController.h"

class QLabel;
class QPushButton;

// The share sheet: a small card sliding up from the bottom, presented over
// the calling screen (which stays on screen); on a tablet it comes to rest
// in the middle of the window, every corner round. For a link: copy it, or open
// it. For an image: copy it, or save a copy to the pictures folder.
namespace ShareSheet {

struct Item {
    QUrl url;     // set when sharing a link
    QImage image; // set when sharing an image
};

enum class Action { Copy, Open, Save, Cancel };

// Presents the sheet from `from` (animated). Nothing when `from` is null or
// the item is empty.
void present(ViewController* from, const QUrl& url);
void present(ViewController* from, const QImage& image);

// Called with each item as a sheet is presented; returns the previous.
using Observer = std::function<void(const Item&)>;
Observer setObserver(Observer observer);

// Called with each action the user takes in a sheet; returns the previous.
using ActionObserver = std::function<void(Action, const Item&)>;
ActionObserver setActionObserver(ActionObserver observer);

} // namespace ShareSheet

// The presented sheet itself (tests tap its buttons).
class ShareSheetViewController : public ViewController {
    Q_OBJECT
public:
    explicit ShareSheetViewController(ShareSheet::Item item, QWidget* parent = nullptr);

    const ShareSheet::Item& item() const { return m_item; }
    QPushButton* copyButton() const { return m_copyButton; }
    // "Open" for a link, "Save Image" for an image.
    QPushButton* secondButton() const { return m_secondButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // Where the last saved copy went (empty when none).
    QString savedFilePath() const { return m_savedPath; }

    // Said in a banner once the sheet has gone; the result screen's own Save
    // says the same.
    static inline const QString kImageSavedMessage = QStringLiteral("Your image has been saved to your photos.");
    static inline const QString kImageNotSavedMessage = QStringLiteral("Your image could not be saved to your photos.");
    // A save's message with the folder the copy went to on a line of its own
    // ("~" for the home folder).
    static QString withFolder(const QString& message, const QString& folder);

    static constexpr double kSlideInDuration = 0.3;
    static constexpr double kSlideOutDuration = 0.2;

    // Escape is Cancel.
    bool pressEscape() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void didTapOnButtonCopy();
    void didTapOnButtonSecond();
    // `afterwards` runs once the sheet has been dismissed.
    void close(ShareSheet::Action action, std::function<void()> afterwards = {});
    void placeCard(double shownFraction);

    ShareSheet::Item m_item;
    QWidget* m_card = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_secondButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QString m_savedPath;
    bool m_closing = false;
    double m_shown = 0;
};
