#pragma once

#include <QList>
#include <deque>

#include "platform/services/AdsSdk.h"

// A scripted advertising SDK for tests: each load answers from a queue of
// outcomes when the test says so, and each advert records its presentations
// and lets the test drive the full-screen callbacks.
class ScriptedAd : public FullScreenAd {
    Q_OBJECT
public:
    using FullScreenAd::FullScreenAd;

    void present(ViewController* root, std::function<void(const AdReward&)> rewardHandler) override;

    // What happens on present(): the advert shows (will-present), or fails.
    bool failToPresent = false;
    int presentCount = 0;
    QList<ViewController*> presentedFrom;

    void dismiss();

private:
    std::function<void(const AdReward&)> m_rewardHandler;
};

class ScriptedAdsSdk : public AdsSdk {
public:
    struct Request {
        FullScreenAd::Kind kind;
        QString unitId;
    };

    void load(FullScreenAd::Kind kind, const QString& unitId, LoadCompletion completion) override;

    // Answers the oldest open load with an advert (returned) or an error.
    std::shared_ptr<ScriptedAd> answerWithAd();
    void answerWithError(const QString& error);

    const QList<Request>& requests() const { return m_requests; }
    size_t openLoads() const { return m_open.size(); }

private:
    struct Open {
        Request request;
        LoadCompletion completion;
    };
    QList<Request> m_requests;
    std::deque<Open> m_open;
};
