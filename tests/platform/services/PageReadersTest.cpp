// The catalogue page has two readers: simdjson for speed, Qt's JSON reader as
// the judge. Whatever the fast one takes must come out exactly as Qt's reader
// gives it (kinds included); whatever it gives up on, Qt's reader decides.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>

#include "fuzz/PageDifference.h"
#include "platform/services/DocumentDatabaseRest.h"

namespace {

using Page = DocumentDatabaseRest::Page;

// decodePage against Qt's reader alone: the same page or the same error text.
::testing::AssertionResult decodesAsQtReaderDoes(const QByteArray& body)
{
    // Each reader writes its own error text, and the check below compares the two texts whether or
    // not either reader returned a page.
    QString error;
    QString expectedError;
    // decodePage is the entry point under test, and decodePageWithQtJson is the reference it must
    // match, both on success and on refusal.
    const std::optional<Page> page = DocumentDatabaseRest::decodePage(body, &error);
    const std::optional<Page> expected = DocumentDatabaseRest::decodePageWithQtJson(body, &expectedError);
    // Whether a page came back and the error text are checked together, so two refusals still fail
    // the test if they explain the failure differently.
    if (page.has_value() != expected.has_value() || error != expectedError)
        return ::testing::AssertionFailure()
            << (page ? "a page" : "no page") << " (" << error.toStdString() << ") where Qt's reader gives "
            << (expected ? "a page" : "no page") << " (" << expectedError.toStdString() << ")";
    // The check above means expected is also set here, so both pages can be compared;
    // pageDifference returns an empty string when it finds nothing that differs.
    if (page)
        if (const QString d = pageDifference(*page, *expected); !d.isEmpty())
            return ::testing::AssertionFailure() << d.toStdString();
    return ::testing::AssertionSuccess();
}

// Every value kind the format has, spelled in the ways a server (or a
// damaged answer) may spell it, in documents of every shape.
const QByteArray variedPage = R"({"nextPageToken": "next+page/\u00e9==", "documents": [
  {"name": "projects/p/databases/(default)/documents/Animals/cat",
   "createTime": "2024-01-01T00:00:00Z",
   "fields": {
     "url": {"stringValue": "https://cdn.example/drawings/cat.png"},
     "no": {"stringValue": "12"},
     "title": {"stringValue": "Zeichnung \u2013 \u732b \ud83d\udc31 caf\u00e9 Ünïcödé 日本"},
     "escapes": {"stringValue": "\"quoted\" \\ \/ \b\f\n\r\t \u0000 end"},
     "empty": {"stringValue": ""},
     "ints": {"arrayValue": {"values": [
       {"integerValue": "0"}, {"integerValue": "-0"}, {"integerValue": "1024"}, {"integerValue": "-17"},
       {"integerValue": "9223372036854775807"}, {"integerValue": "-9223372036854775808"},
       {"integerValue": "9223372036854775808"}, {"integerValue": "+7"}, {"integerValue": "0012"},
       {"integerValue": " 12 "}, {"integerValue": "1e3"}, {"integerValue": ""}, {"integerValue": "123456789012345678"},
       {"integerValue": "1234567890123456789"}, {"integerValue": 12}, {"integerValue": -3}, {"integerValue": 1.0},
       {"integerValue": 1e2}, {"integerValue": 1.5}, {"integerValue": 9.3e18}, {"integerValue": 18446744073709551615},
       {"integerValue": -9223372036854775808}, {"integerValue": true}, {"integerValue": null}]}},
     "doubles": {"arrayValue": {"values": [
       {"doubleValue": 1.5}, {"doubleValue": -2.25e-300}, {"doubleValue": 1e308}, {"doubleValue": 3},
       {"doubleValue": 0.1}, {"doubleValue": 123456789.123456789}, {"doubleValue": 18446744073709551615},
       {"doubleValue": "NaN"}, {"doubleValue": "Infinity"}, {"doubleValue": "-Infinity"}, {"doubleValue": "2.5"},
       {"doubleValue": "nan"}, {"doubleValue": "x"}, {"doubleValue": false}, {"doubleValue": 0}]}},
     "flags": {"arrayValue": {"values": [{"booleanValue": true}, {"booleanValue": false}, {"booleanValue": "true"}, {"booleanValue": 1}]}},
     "nulls": {"arrayValue": {"values": [{"nullValue": null}, {"nullValue": "NULL_VALUE"}, {"nullValue": 5}]}},
     "times": {"arrayValue": {"values": [
       {"timestampValue": "2024-03-01T10:20:30.123456Z"}, {"timestampValue": "2024-03-01T10:20:30Z"},
       {"timestampValue": "2024-03-01T10:20:30.1Z"}, {"timestampValue": "2024-03-01T10:20:30.1235Z"},
       {"timestampValue": "2024-03-01T10:20:30.999999999Z"}, {"timestampValue": "2024-12-31T23:59:59.9996Z"},
       {"timestampValue": "2024-02-29T00:00:00Z"}, {"timestampValue": "2023-02-29T00:00:00Z"},
       {"timestampValue": "2024-03-01T10:20:30+02:00"}, {"timestampValue": "2024-03-01T10:20:30.5-01:30"},
       {"timestampValue": "2024-03-01T24:00:00Z"}, {"timestampValue": "2024-03-01T10:20:60Z"},
       {"timestampValue": "2024-03-01T10:20:30z"}, {"timestampValue": "2024-03-01 10:20:30Z"},
       {"timestampValue": "2024-03-01T10:20:30.Z"}, {"timestampValue": "2024-03-01T10:20:30,25Z"},
       {"timestampValue": "0001-01-01T00:00:00Z"}, {"timestampValue": "9999-12-31T23:59:59.999Z"},
       {"timestampValue": "0000-01-01T00:00:00Z"}, {"timestampValue": "2024-13-01T00:00:00Z"},
       {"timestampValue": "yesterday"}, {"timestampValue": 1709288430}]}},
     "blobs": {"arrayValue": {"values": [{"bytesValue": "aGk="}, {"bytesValue": "-_8="}, {"bytesValue": ""},
       {"bytesValue": "!!"}, {"bytesValue": "\u00ff\u00fe"}, {"bytesValue": 5}]}},
     "refs": {"arrayValue": {"values": [{"referenceValue": "projects/p/databases/(default)/documents/Animals/x"}, {"referenceValue": 1}]}},
     "points": {"arrayValue": {"values": [
       {"geoPointValue": {"latitude": 48.5, "longitude": -2}}, {"geoPointValue": {"latitude": 48.5}},
       {"geoPointValue": {}}, {"geoPointValue": {"latitude": "NaN", "longitude": "1.25"}},
       {"geoPointValue": {"latitude": null}}, {"geoPointValue": {"latitude": 1, "latitude": 2}}, {"geoPointValue": 3}]}},
     "nested": {"mapValue": {"fields": {
       "inner": {"mapValue": {"fields": {"deeper": {"mapValue": {"fields": {
          "list": {"arrayValue": {"values": [{"arrayValue": {"values": [{"stringValue": "x"}, {"mapValue": {}}]}}, {"nullValue": null}]}}}}}}}},
       "emptyMap": {"mapValue": {}}, "nullMap": {"mapValue": {"fields": null}}, "badMap": {"mapValue": {"fields": []}},
       "emptyList": {"arrayValue": {}}, "nullList": {"arrayValue": {"values": null}}, "badList": {"arrayValue": {"values": {}}},
       "extra": {"mapValue": {"fields": {"a": {"stringValue": "b"}}, "other": 1}}}}},
     "odd": {"arrayValue": {"values": [
       {"vectorValue": {"values": [1, 2.5, -0.5e-3]}}, {"stringValue": "a", "integerValue": "1"}, "plain text", 1.25,
       123456789012345678, 18446744073709551615, -7, 1e300, [1, "a", null, true, {"x": 2, "x": 3}], {}, null, true,
       {"stringValue": 3}, {"fancyValue": {"deep": [[[]]]}}]}},
     "dupSameKind": {"stringValue": "first", "stringValue": "second"},
     "url": {"stringValue": "https://cdn.example/drawings/cat-again.png"}
   }},
  {"name": "projects/p/databases/(default)/documents/Animals/dog",
   "fields": {"url": {"stringValue": "https://cdn.example/dog.png"}, "no": {"integerValue": "3"}},
   "fields": {"url": {"stringValue": "https://cdn.example/dog-2.png"}, "no": {"stringValue": "4"}}},
  {"name": "no-slash", "fields": null},
  {"name": "trailing/", "fields": {}},
  {"name": 42, "fields": {"no": {"stringValue": "1"}}},
  {"fields": "not a map"},
  42, "text", null, [], {}
]})";

// The fast reader is called directly rather than through decodePage, so a refusal cannot be hidden
// by a fallback to Qt's reader.
TEST(PageReaders, TheFastReaderTakesAVariedPageAndGivesWhatQtsReaderGives)
{
    // decodePageFast takes no error argument and signals a refusal only by returning no page.
    const std::optional<Page> fast = DocumentDatabaseRest::decodePageFast(variedPage);
    QString error;
    const std::optional<Page> expected = DocumentDatabaseRest::decodePageWithQtJson(variedPage, &error);
    // Qt's reader has to accept the page before the comparison can mean anything; if it refuses,
    // its error text is printed.
    ASSERT_TRUE(expected) << error.toStdString();
    ASSERT_TRUE(fast) << "the fast reader gave the varied page up";
    // The difference is compared as a std::string so that gtest prints the whole difference text
    // when the check fails.
    EXPECT_EQ(pageDifference(*fast, *expected).toStdString(), "");

    // A few values spelled out, so that both readers agreeing on a wrong
    // reading would not pass either.
    ASSERT_EQ(fast->documents.size(), 11);
    // Every entry of documents yields a document, including bare numbers, text, null and lists,
    // which is why there are 11. The first one, cat, has "url" twice, and the second value is the
    // one expected.
    const QVariantMap cat = fast->documents.at(0).data;
    EXPECT_EQ(fast->nextPageToken, QString::fromUtf8("next+page/\xc3\xa9=="));
    EXPECT_EQ(cat.value("url"), QVariant(QString("https://cdn.example/drawings/cat-again.png")));
    EXPECT_EQ(cat.value("title").toString(),
              QString::fromUtf8("Zeichnung \xe2\x80\x93 \xe7\x8c\xab \xf0\x9f\x90\xb1 caf\xc3\xa9 Ünïcödé 日本"));
    // The expected text contains a NUL. sizeof minus one drops only the array's terminator, so
    // fromUtf8 receives the inner \0 and the " end" that follows it.
    static const char escapes[] = "\"quoted\" \\ / \b\f\n\r\t \0 end";
    EXPECT_EQ(cat.value("escapes").toString(), QString::fromUtf8(escapes, sizeof escapes - 1));
    // A value object with the same kind key twice keeps the second value, "second".
    EXPECT_EQ(cat.value("dupSameKind"), QVariant(QString("second")));
    const QVariantList ints = cat.value("ints").toList();
    // Index 4 is the string "9223372036854775807", which is the largest qint64 and is read
    // exactly.
    EXPECT_EQ(ints.at(4), QVariant::fromValue<qlonglong>(std::numeric_limits<qint64>::max()));
    // Index 6 is "9223372036854775808", one past the qint64 maximum. It becomes a map holding
    // unreadableValue instead of a wrapped number.
    EXPECT_TRUE(ints.at(6).toMap().contains("unreadableValue"));  // past 64 bits
    // Index 16 is the JSON number 1.0 given as an integerValue. It has no fractional part, so it
    // reads as qlonglong 1.
    EXPECT_EQ(ints.at(16), QVariant::fromValue<qlonglong>(1));    // the number 1.0
    // Index 18, the number 1.5, has a fractional part, so it is kept as unreadable rather than
    // truncated to 1.
    EXPECT_TRUE(ints.at(18).toMap().contains("unreadableValue")); // the number 1.5
    const QVariantList times = cat.value("times").toList();
    // Index 0 has six fraction digits, .123456. QTime holds milliseconds, so the value comes out
    // as 123 ms.
    EXPECT_EQ(times.at(0), QVariant(QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 123), Qt::UTC)));
    // Index 3 is .1235, which rounds to 124 ms instead of being cut to 123 ms.
    EXPECT_EQ(times.at(3).toDateTime().time().msec(), 124);
    // Index 5 is 23:59:59.9996, which rounds up to 1000 ms. The carry runs through the seconds,
    // minutes, hours and the day into 2025-01-01 00:00:00.
    EXPECT_EQ(times.at(5), QVariant(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)));
    // Index 8 carries a +02:00 offset, so 10:20:30 becomes 08:20:30 in UTC.
    EXPECT_EQ(times.at(8), QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 20, 30), Qt::UTC)));
    // Index 7 is 2023-02-29, a day that does not exist, so it stays unreadable rather than being
    // moved to another date.
    EXPECT_TRUE(times.at(7).toMap().contains("unreadableValue"));
    // The dog object has "fields" twice. Only the second map counts, so "no" is the string "4" and
    // not the integer 3.
    EXPECT_EQ(fast->documents.at(1).data.value("no"), QVariant(QString("4"))); // the last "fields" counts
    // Index 6 is the bare number 42 in the documents list. It still counts as a document, but one
    // with no data.
    EXPECT_TRUE(fast->documents.at(6).data.isEmpty());
}

// All timestamps go into a single document, each as its own field, so one comparison covers every
// value.
TEST(PageReaders, TimestampsReadAsQDateTimeReadsThem)
{
    // Every fraction QDateTime counts (up to four digits), longer ones, and
    // the seconds, minutes and days a rounding carries into.
    QByteArrayList values;
    // For 1 to 4 digits every fraction is tried (for example, 2 digits gives .00 to .99), which is
    // 10+100+1000+10000 = 11110 values. All of them fall on the last second of 2024, so rounding
    // up carries into the next year.
    for (int digits = 1; digits <= 4; ++digits) {
        const int count = int(std::pow(10, digits));
        for (int fraction = 0; fraction < count; ++fraction)
            values << "2024-12-31T23:59:59." + QByteArray::number(fraction).rightJustified(digits, '0') + "Z";
    }
    // A fixed seed draws the same times on every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        // Random whole seconds are added to the first instant of year 1, so the dates are not
        // confined to recent years.
        const QDateTime t = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)
                                .addSecs(qint64(random.bounded(315537897599.0)));
        // The upper bound is exclusive, so the fraction has 1 to 9 digits.
        const int digits = random.bounded(1, 10);
        // The random number is padded to nine digits before it is cut, so leading zeros are kept.
        // For example, 4567 becomes 000004567, and 3 digits of that give "000".
        QByteArray fraction = QByteArray::number(random.bounded(1000000000)).rightJustified(9, '0').left(digits);
        // Each random time is added twice, once with a fraction and once without.
        values << t.toString("yyyy-MM-ddTHH:mm:ss").toLatin1() + "." + fraction + "Z";
        values << t.toString("yyyy-MM-ddTHH:mm:ss").toLatin1() + "Z";
    }
    QByteArray fields;
    // The fields are named t0, t1 and so on, with a comma before every field except the first.
    for (qsizetype i = 0; i < values.size(); ++i)
        fields += (i ? "," : "") + QByteArray("\"t") + QByteArray::number(i) + "\": {\"timestampValue\": \""
            + values.at(i) + "\"}";
    const QByteArray body = "{\"documents\": [{\"name\": \"a/b\", \"fields\": {" + fields + "}}]}";

    const std::optional<Page> fast = DocumentDatabaseRest::decodePageFast(body);
    // No error argument is passed here, so only the two pages are compared.
    const std::optional<Page> expected = DocumentDatabaseRest::decodePageWithQtJson(body);
    ASSERT_TRUE(fast);
    ASSERT_TRUE(expected);
    EXPECT_EQ(pageDifference(*fast, *expected).toStdString(), "");
}

// One odd input for the parameterised test; PrintTo makes gtest show the case name instead of the
// raw bytes.
struct TextCase {
    const char* name;
    QByteArray body;
    // Whether decodePageFast on its own accepts the body. decodePage must match Qt's reader either
    // way.
    bool fastReaderTakesIt;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class OddTexts : public ::testing::TestWithParam<TextCase> {};

// Texts on which simdjson and Qt's reader part ways (what one refuses the
// other takes, or reads differently), and answers that are not pages.
TEST_P(OddTexts, DecodeAsQtsReaderDoesErrorTextIncluded)
{
    // Two checks: which texts the fast reader takes by itself, and that decodePage still ends with
    // Qt's outcome and error text when it does not.
    EXPECT_EQ(DocumentDatabaseRest::decodePageFast(GetParam().body).has_value(), GetParam().fastReaderTakesIt);
    EXPECT_TRUE(decodesAsQtReaderDoes(GetParam().body));
}

// Depth includes the root object, so nested(256) gives the root plus 255 bracket pairs, which is
// 256 levels.
QByteArray nested(int depth)
{
    // The root object is the first level.
    return "{\"documents\": " + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + "}";
}

// Wraps one typed value as field v of a single document named a/d.
QByteArray oneValue(const QByteArray& typed)
{
    return R"({"documents": [{"name": "a/d", "fields": {"v": )" + typed + "}}]}";
}

// The last argument names each instance after its case, giving test names such as
// Catalogue/OddTexts.DecodeAsQtsReaderDoesErrorTextIncluded/ZeroFraction.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, OddTexts,
    ::testing::Values(
        TextCase{"DeepestNestingAllowed", nested(256), true}, TextCase{"OneLevelTooDeep", nested(257), false},
        TextCase{"TooDeepAndBrokenAfter", "{\"documents\": " + QByteArray(300, '[') + "\xff", false},
        TextCase{"TooDeepInsideAValue",
                 oneValue("{\"mapValue\": {\"fields\": {\"x\": " + QByteArray(260, '[') + QByteArray(260, ']') + "}}}"),
                 false},
        TextCase{"ZeroFraction", oneValue(R"({"doubleValue": 0.0})"), false},
        TextCase{"NegativeZeroFraction", oneValue(R"({"doubleValue": -0.0})"), false},
        TextCase{"UnderflowingNumber", oneValue(R"({"doubleValue": 1e-400})"), false},
        TextCase{"SubnormalNumber", oneValue(R"({"doubleValue": 4.9e-324})"), false},
        // Qt's reader refuses the whole text for a number it cannot hold,
        // also where the fast reader never looks.
        TextCase{"UnderflowBesideTheDocuments", R"({"documents":[{"fields":{"x":{"integerValue":"1"}}}],"y":1e-400})",
                 false},
        TextCase{"UnderflowInADocumentsName", R"({"documents":[{"name":1e-400,"fields":{}}]})", false},
        TextCase{"UnderflowInAListThatIsNoDocument", R"({"documents":[[0.5,-1e-400]]})", false},
        TextCase{"UnderflowInsideAnUnreadableValue", oneValue(R"({"vectorValue": {"values": [1e-400]}})"), false},
        TextCase{"OverflowingNumber", oneValue(R"({"doubleValue": 1e400})"), false},
        TextCase{"IntegerPast64Bits", oneValue(R"({"integerValue": 18446744073709551616})"), false},
        TextCase{"NegativeIntegerPast64Bits", oneValue(R"({"integerValue": -9223372036854775809})"), false},
        TextCase{"NumberEndingInAPoint", oneValue(R"({"doubleValue": 1.})"), false},
        TextCase{"NumberStartingWithAPoint", oneValue(R"({"doubleValue": .5})"), false},
        TextCase{"LoneSurrogateEscape", oneValue(R"({"stringValue": "\ud800"})"), false},
        TextCase{"RawControlCharacter", oneValue("{\"stringValue\": \"a\tb\x01\"}"), false},
        TextCase{"ByteOrderMark", "\xef\xbb\xbf" + oneValue(R"({"stringValue": "x"})"), false},
        TextCase{"InvalidUtf8", oneValue("{\"stringValue\": \"\xc3\x28\"}"), false},
        TextCase{"EncodedSurrogate", oneValue("{\"stringValue\": \"\xed\xa0\x80\"}"), false},
        TextCase{"Noncharacters", oneValue("{\"stringValue\": \"\xef\xbf\xbf \xf4\x8f\xbf\xbf \\uffff\"}"), true},
        TextCase{"TrailingGarbage", oneValue(R"({"stringValue": "x"})") + " x", false},
        TextCase{"TrailingNul", oneValue(R"({"stringValue": "x"})") + QByteArray(1, '\0'), false},
        TextCase{"TrailingWhiteSpace", " \n" + oneValue(R"({"stringValue": "x"})") + "\r\n\t ", true},
        TextCase{"Empty", "", false}, TextCase{"NotJson", "<html>busy</html>", false},
        TextCase{"Unterminated", R"({"documents": [)", false}, TextCase{"TopLevelArray", "[]", false},
        TextCase{"TopLevelText", "\"documents\"", false}, TextCase{"TopLevelNumber", "42", false},
        TextCase{"DocumentsNotAList", R"({"documents": {}})", false},
        TextCase{"TokenNotText", R"({"nextPageToken": 5, "documents": []})", false},
        TextCase{"NullTokenAndDocuments", R"({"nextPageToken": null, "documents": null})", true},
        TextCase{"EmptyObject", "{}", true},
        TextCase{"RepeatedDocuments", R"({"documents": 5, "documents": [{"name": "a/x"}]})", true},
        TextCase{"RepeatedTokenLastIsNotText", R"({"nextPageToken": "a", "nextPageToken": 5})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageReaders, DamagedCopiesOfTheVariedPageDecodeAsQtsReaderDecodesThem)
{
    // Bytes changed, dropped or repeated at random (the same every run):
    // most copies are broken somewhere, some still parse into odd shapes.
    static const char significant[] = "{}[]\":,\\.-+eE0123456789 ntfu\x00\xff\xc3";
    // A fixed seed produces the same damaged copies on every run.
    QRandomGenerator random(2024);
    int fastReadings = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray body = variedPage;
        // Each copy gets one to three changes.
        const int changes = random.bounded(1, 4);
        for (int c = 0; c < changes; ++c) {
            // The position is drawn from the current size, which earlier changes in the same round
            // may have shrunk or grown.
            const int at = random.bounded(int(body.size()));
            // Four kinds of change are equally likely: a syntax byte, any byte, dropping 1 to 7
            // bytes, or inserting up to 39 bytes copied from elsewhere in the same body.
            switch (random.bounded(4)) {
            case 0:
                body[at] = significant[random.bounded(int(sizeof significant - 1))];
                break;
            case 1:
                body[at] = char(random.bounded(256));
                break;
            case 2:
                // QByteArray::remove clips a count that runs past the end.
                body.remove(at, random.bounded(1, 8));
                break;
            default:
                // Near the end, mid returns fewer bytes than asked for.
                body.insert(at, body.mid(random.bounded(int(body.size())), random.bounded(1, 40)));
                break;
            }
        }
        // Counts the copies the fast reader takes, to show the fast path was really exercised. The
        // comparison itself goes through decodePage.
        if (DocumentDatabaseRest::decodePageFast(body))
            ++fastReadings;
        // ASSERT stops at the first mismatch and prints the round and the damaged body so it can
        // be replayed.
        ASSERT_TRUE(decodesAsQtReaderDoes(body)) << "round " << round << ": " << body.toStdString();
    }
    // Enough of the copies went through the fast reader to mean something.
    EXPECT_GT(fastReadings, 200);
}

} // namespace
