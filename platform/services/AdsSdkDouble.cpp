/*
 * Test doubles for the advertising SDK. ScriptedAdsSdk queues each load with its completion until
 * the test answers it, oldest first, with a fresh ScriptedAd or an error. A shown ScriptedAd waits
 * for the test's dismiss(), which pays any held reward.
 */
#include "platform/services/AdsSdkDouble.h"

void ScriptedAd::present(ViewController* root, std::function<void(const AdReward&)> rewardHandler)
{
    // Counted and recorded even when the presentation then fails.
    ++presentCount;
    presentedFrom.append(root);
    if (failToPresent) {
        if (fullScreenContentDelegate)
            fullScreenContentDelegate->adDidFailToPresentFullScreenContent(*this, QStringLiteral("scripted failure"));
        return;
    }
    m_rewardHandler = std::move(rewardHandler);
    if (fullScreenContentDelegate)
        fullScreenContentDelegate->adWillPresentFullScreenContent(*this);
}

void ScriptedAd::dismiss()
{
    // The reward comes before the dismissal callback, and clearing the handler means a second
    // dismiss() pays nothing.
    if (m_rewardHandler)
        m_rewardHandler(AdReward{QStringLiteral("coins"), 1});
    m_rewardHandler = nullptr;
    if (fullScreenContentDelegate)
        fullScreenContentDelegate->adDidDismissFullScreenContent(*this);
}

void ScriptedAdsSdk::load(FullScreenAd::Kind kind, const QString& unitId, LoadCompletion completion)
{
    const Request request{kind, unitId};
    m_requests.append(request);
    m_open.push_back(Open{request, std::move(completion)});
}

std::shared_ptr<ScriptedAd> ScriptedAdsSdk::answerWithAd()
{
    if (m_open.empty())
        return nullptr;
    // Taken off the queue before the completion runs, so a load started inside it queues behind
    // the others.
    Open open = std::move(m_open.front());
    m_open.pop_front();
    auto ad = std::make_shared<ScriptedAd>(open.request.kind, open.request.unitId);
    open.completion(ad, QString());
    return ad;
}

void ScriptedAdsSdk::answerWithError(const QString& error)
{
    if (m_open.empty())
        return;
    Open open = std::move(m_open.front());
    m_open.pop_front();
    open.completion(nullptr, error);
}
