/*
 * The first rate card. The shared card base builds the card and slides it in and out, and this
 * class supplies the texts and answers the two taps. Each tap first claims the single close
 * through beginClosing, so a second tap while the card is leaving does nothing. Rating opens the
 * store page and sets the rated key before the slide-out; closing only slides out.
 */
#include "shell/RateUsViewController.h"

#include "core/DefaultsKey.h"
#include "core/Util.h"
#include "platform/storage/UserDefaults.h"

RateUsViewController::RateUsViewController(QWidget* parent)
    : RateCardViewController({QStringLiteral("RateUs"), QStringLiteral("Enjoying Velumo?"),
                              QStringLiteral("If tracing with Velumo makes drawing easier for you, please take a "
                                             "moment to rate us. It really helps!"),
                              QStringLiteral("Rate Us"), QString()},
                             parent)
{
    setObjectName(QStringLiteral("RateUsViewController"));
}

void RateUsViewController::viewDidLoad()
{
    RateCardViewController::viewDidLoad();
    setupView();
}

void RateUsViewController::setupView()
{
    // Parks the card off to the right as soon as the view loads, so that it is out of sight until
    // the appear slide brings it in.
    moveCardOutOfSight();
}

void RateUsViewController::didTapOnButtonClose()
{
    if (!beginClosing())
        return;
    slideOutAndClose(dismissBlock);
}

void RateUsViewController::didTapOnButtonRateUs()
{
    if (!beginClosing())
        return;
    Util::rateApp();
    UserDefaults::standard().setBool(true, keyText(DefaultsKey::KRATEUSDONE));
    slideOutAndClose(dismissBlock);
}
