// One bounded exchange against servers that mean harm, through both
// transports: Qt's for requests without a body, libcurl for those with one.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>
#include <optional>

#include "platform/base/MainQueue.h"
#include "platform/net/BoundedReply.h"
#include "platform/net/NetworkLimits.h"
#include "support/HostileAnswers.h"
#include "support/LocalHttpServer.h"

namespace {

using namespace hostile;

// What the server sends and what the exchange must come to. The deadline is on
// a manual clock that never moves, so an exchange that ends at all ends on
// what the server sent, within two seconds.
struct BoundedCase {
    // Names the case both in test output, through PrintTo, and as the suffix of the generated test
    // name.
    const char* name;
    // Built afresh on each call, because every case is served twice: once to the GET and once to
    // the POST.
    std::function<LocalHttpServer::Response()> answer;
    // Passed as the first field of BoundedReply::Limits and measured on the decoded body:
    // CompressedBodyAtItsBound is answered with 100 decoded bytes against 100, while its twin
    // fails at 99.
    qint64 maxBytes;
    BoundedAnswer::Outcome outcome;
    // Checked only when the outcome is answered, together with status; a failed exchange must
    // instead hand back an empty body.
    QByteArray body = {}; // when answered
    int status = 200;
    // Substring the error text must contain when the outcome is not answered.
    QString inError = {};
    friend void PrintTo(const BoundedCase& c, std::ostream* os) { *os << c.name; }
};

// gtest builds a fresh fixture for each parameter, so every case gets its own server, network
// manager and context object.
class BoundedExchangeTest : public ::testing::TestWithParam<BoundedCase> {
protected:
    // Starts one exchange against /answer and returns what the callback received, or nothing if it
    // was not called within 2 s. With a body it goes through BoundedReply::send; without one, a
    // plain GET is prepared with the idle timeout and then handed to watch.
    std::optional<BoundedAnswer> exchange(bool withBody)
    {
        std::optional<BoundedAnswer> answer;
        // The same byte bound and deadline apply to both transports, so one case expects the same
        // outcome from each.
        const BoundedReply::Limits limits{GetParam().maxBytes, NetworkLimits::deadlineSeconds};
        // The callback only records the answer; the wait below turns the asynchronous exchange
        // into a return value.
        auto done = [&answer](const BoundedAnswer& a) { answer = a; };
        if (withBody) {
            BoundedRequest request;
            request.url = server.url("/answer");
            request.body = "{}";
            BoundedReply::send(request, limits, &context, done);
        } else {
            QNetworkRequest request(server.url("/answer"));
            // prepare must act on the request before get makes a reply from it; watch then bounds
            // that reply.
            BoundedReply::prepare(request, NetworkLimits::idleTimeoutSeconds);
            BoundedReply::watch(network.get(request), limits, &context, done);
        }
        // Polls for the answer for up to 2000 ms; on a timeout the optional stays empty and the
        // test reports that the exchange did not end.
        LocalHttpServer::waitUntil([&] { return answer.has_value(); }, 2000);
        return answer;
    }

    // Declared first, so it is constructed before and destroyed after the server, network manager
    // and context.
    ManualClock clock;
    LocalHttpServer server;
    QNetworkAccessManager network;
    // Passed to every exchange as the context object of its callback.
    QObject context;
};

// Runs each case over both transports, then checks either the status and the whole body, or an
// empty body and the error words.
TEST_P(BoundedExchangeTest, EndsOnWhatTheServerSentAndNeverHandsBackAPart)
{
    const BoundedCase& param = GetParam();
    // GET and POST share one handler, so both transports meet exactly the same answer.
    server.route("GET", "/answer", [&](const LocalHttpServer::Request&) { return param.answer(); });
    server.route("POST", "/answer", [&](const LocalHttpServer::Request&) { return param.answer(); });
    for (const bool withBody : {false, true}) {
        // Labels any failure with the method that produced it.
        SCOPED_TRACE(withBody ? "POST" : "GET");
        const std::optional<BoundedAnswer> answer = exchange(withBody);
        ASSERT_TRUE(answer) << "the exchange did not end within 2 s";
        // The error text is printed on a mismatch to show why the exchange ended as it did.
        EXPECT_EQ(answer->outcome, param.outcome) << answer->error.toStdString();
        if (param.outcome == BoundedAnswer::Outcome::answered) {
            EXPECT_EQ(answer->httpStatus, param.status);
            EXPECT_EQ(answer->body, param.body);
        } else {
            EXPECT_TRUE(answer->body.isEmpty());
            EXPECT_TRUE(answer->error.contains(param.inError)) << answer->error.toStdString();
        }
    }
}

// 100 bytes: at a bound of 100 it fits, and at 99 it is one byte past.
const QByteArray hundredBytes(100, 'x');
// A small JSON body for the compressed and cut-short cases.
const QByteArray json = R"({"entries": {"enableGoogleAds": "true"}})";

// The last argument names each instantiation after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Answers, BoundedExchangeTest,
    ::testing::Values(BoundedCase{"BodyAtItsBound", [] { return LocalHttpServer::text(200, hundredBytes); }, 100,
                                  BoundedAnswer::Outcome::answered, hundredBytes},
                      BoundedCase{"BodyWithoutLengthPastItsBound",
                                  [] { return LocalHttpServer::stream(hundredBytes, 1); },
                                  10,
                                  BoundedAnswer::Outcome::tooLarge,
                                  {},
                                  200,
                                  "larger than 10 bytes"},
                      BoundedCase{"BodyWithoutLengthOneBytePastItsBound",
                                  [] { return LocalHttpServer::stream(hundredBytes, 1); },
                                  99,
                                  BoundedAnswer::Outcome::tooLarge,
                                  {},
                                  200,
                                  "larger than 99 bytes"},
                      BoundedCase{"CompressedBodyAtItsBound",
                                  [] { return LocalHttpServer::gzipped(200, hundredBytes); }, 100,
                                  BoundedAnswer::Outcome::answered, hundredBytes},
                      BoundedCase{"CompressedBodyOneBytePastItsBound",
                                  [] { return LocalHttpServer::gzipped(200, hundredBytes); },
                                  99,
                                  BoundedAnswer::Outcome::tooLarge,
                                  {},
                                  200,
                                  "larger than 99 bytes"},
                      BoundedCase{"CompressedBombPastItsBound",
                                  [] {
                                      // The expected error quotes the bound in bytes: 8 * 1024 *
                                      // 1024 = 8388608.
                                      LocalHttpServer::Response answer = LocalHttpServer::json(
                                          200, LocalHttpServer::gzip(QByteArray(1024 * 1024, 0), 64));
                                      // This header tells the client to inflate the body.
                                      answer.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
                                      return answer;
                                  },
                                  8 * 1024 * 1024,
                                  BoundedAnswer::Outcome::tooLarge,
                                  {},
                                  200,
                                  "larger than 8388608 bytes"},
                      BoundedCase{"CompressedBodyThatDoesNotInflate",
                                  [] { return gzipThatDoesNotInflate(); },
                                  1024 * 1024,
                                  BoundedAnswer::Outcome::transportFailed,
                                  {},
                                  200,
                                  "could not be inflated"},
                      BoundedCase{"CompressedBodyCutBeforeItsTrailer",
                                  [] { return gzipCutShort(json); },
                                  1024,
                                  BoundedAnswer::Outcome::transportFailed,
                                  {},
                                  200,
                                  "cut short"},
                      BoundedCase{"CompressedBodyCutInItsMiddle",
                                  [] { return gzipCutShort(hundredBytes + json, 20); },
                                  1024,
                                  BoundedAnswer::Outcome::transportFailed,
                                  {},
                                  200,
                                  "cut short"},
                      BoundedCase{"BodyShorterThanAnnounced",
                                  [] { return shorterThanAnnounced(json); },
                                  1024,
                                  BoundedAnswer::Outcome::transportFailed,
                                  {},
                                  200,
                                  "cut short"},
                      BoundedCase{"ChunkedBodyWithItsEnd",
                                  [] {
                                      // The expected body shows the "ab" part sent three times:
                                      // six bytes in all, exactly the bound of 6, so a chunked
                                      // body that ends properly is answered.
                                      LocalHttpServer::Response answer = LocalHttpServer::stream("ab", 3);
                                      answer.chunked = true;
                                      return answer;
                                  },
                                  6, BoundedAnswer::Outcome::answered, "ababab"},
                      // Every Content-Encoding header counts, in order: a second one is
                      // neither dropped nor allowed to hide the first.
                      BoundedCase{"CompressedThenIdentityInASecondHeader",
                                  [] {
                                      // gzipped() gives the first Content-Encoding; the appended
                                      // identity makes the pair the error quotes as "gzip,
                                      // identity", in header order.
                                      LocalHttpServer::Response answer = LocalHttpServer::gzipped(200, json);
                                      answer.headers.append({QByteArray("Content-Encoding"), QByteArray("identity")});
                                      return answer;
                                  },
                                  1024,
                                  BoundedAnswer::Outcome::transportFailed,
                                  {},
                                  200,
                                  "\"gzip, identity\" cannot be decoded"},
                      BoundedCase{"CompressedTwiceInTwoHeaders",
                                  [] {
                                      // The JSON is compressed twice, once by gzip() and once by
                                      // gzipped(), and a second header names the second layer; the
                                      // expected result is a transport failure naming "gzip,
                                      // gzip", not an answer.
                                      LocalHttpServer::Response answer = LocalHttpServer::gzipped(
                                          200, LocalHttpServer::gzip(json));
                                      answer.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
                                      return answer;
                                  },
                                  1024,
                                  BoundedAnswer::Outcome::transportFailed,
                                  {},
                                  200,
                                  "\"gzip, gzip\" cannot be decoded"},
                      BoundedCase{"CompressedErrorAnswerIsAnAnswer", [] { return LocalHttpServer::gzipped(404, json); },
                                  1024, BoundedAnswer::Outcome::answered, json, 404}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
