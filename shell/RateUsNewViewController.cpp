#include "shell/RateUsNewViewController.h"

#include <QPushButton>

#include "core/DefaultsKey.h"
#include "core/Util.h"
#include "platform/base/MainQueue.h"
#include "platform/storage/UserDefaults.h"

RateUsNewViewController::RateUsNewViewController(QWidget* parent)
    : RateCardViewController({QStringLiteral("RateUsNew"), QStringLiteral("Love drawing with Velumo?"),
                              QStringLiteral("Your rating helps other artists find us and keeps new drawings "
                                             "coming. Would you rate your experience?"),
                              QStringLiteral("Rate Now"), QStringLiteral("Maybe Later")},
                             parent)
{
    setObjectName(QStringLiteral("RateUsNewViewController"));
}

void RateUsNewViewController::viewDidLoad()
{
    RateCardViewController::viewDidLoad();
    setupView();
}

void RateUsNewViewController::setupView()
{
    moveCardOutOfSight();
    setMayBeLaterAlpha(0);
    MainQueue::asyncAfter(kMayBeLaterDelay, this, [this] { setMayBeLaterAlpha(1); });
}

double RateUsNewViewController::mayBeLaterAlpha() const
{
    return m_mayBeLaterAlpha;
}

// Only fully shown or fully transparent is ever asked for; a transparent
// button keeps its place in the card and, like any invisible view, takes no
// taps.
void RateUsNewViewController::setMayBeLaterAlpha(double alpha)
{
    m_mayBeLaterAlpha = alpha;
    QPushButton* button = mayBeLaterButton();
    if (!button)
        return;
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    button->setVisible(alpha > 0.01);
}

void RateUsNewViewController::didTapOnButtonClose()
{
    if (!beginClosing())
        return;
    UserDefaults::standard().incrementIntegerForKey(keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
    slideOutAndClose(dismissBlock);
}

void RateUsNewViewController::didTapOnButtonRateUs()
{
    if (!beginClosing())
        return;
    // The store's lenient reader, as the router's check of the same key: a
    // count kept as text still counts.
    const qint64 uses = UserDefaults::standard().integerForKey(keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
    if (uses < kInAppPromptUses)
        requestReviewInActiveScene();
    else
        Util::rateApp();
    UserDefaults::standard().incrementIntegerForKey(keyText(DefaultsKey::KAPPLESHOWNREVIEWCOUNT));
    UserDefaults::standard().setBool(true, keyText(DefaultsKey::KAPPLENEWREVIEWGIVEN));
    slideOutAndClose(dismissBlock);
}
