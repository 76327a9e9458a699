#include "shell/ScreenRegistry.h"

#include <QLabel>
#include <QVBoxLayout>

#include "platform/NavigationController.h"
#include "platform/Storyboard.h"

namespace {
// Shown for a storyboard whose screens are not in this build yet.
class PlaceholderViewController : public ViewController {
public:
    explicit PlaceholderViewController(QString text)
        : m_text(std::move(text)) {}

    void viewDidLoad() override
    {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(m_text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }

private:
    QString m_text;
};
} // namespace

void registerAllScreens()
{
    if (!Storyboard::contains("Introduction", Storyboard::initialIdentifier("Introduction"))) {
        Storyboard::registerScreen("Introduction", "IntroductionViewController",
                                   [] { return new PlaceholderViewController("Velumo"); }, true);
    }
    if (!Storyboard::contains("Main", Storyboard::initialIdentifier("Main"))) {
        Storyboard::registerScreen("Main", "MainNavigationController", [] {
            return new NavigationController(new PlaceholderViewController("Velumo"));
        }, true);
    }
}
