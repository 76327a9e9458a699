// Nesting limits of the property-list reader: a file nested past the limit
// is an ordinary parse failure, never a crash.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/storage/PropertyList.h"

namespace {

// `levels` containers, each holding the next, the innermost holding one
// integer. Dictionaries give their child the key "k".
QByteArray nestedDocument(int levels, bool dictionaries)
{
    QByteArray open;
    QByteArray close;
    open.reserve(levels * 16);
    close.reserve(levels * 16);
    for (int i = 0; i < levels; ++i) {
        const bool dict = dictionaries && i % 2 == 0;
        open += dict ? "<dict><key>k</key>" : "<array>";
        close.prepend(dict ? "</dict>" : "</array>");
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + open + "<integer>7</integer>" + close
        + "</plist>";
}

struct DepthCase {
    const char* name;
    int levels;
    bool dictionaries;
    bool readable;
};

void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.name;
}

class PropertyListDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(PropertyListDepth, ReadsUpToTheLimitAndRefusesBeyondIt)
{
    const DepthCase& c = GetParam();
    QString error;
    const std::optional<QVariant> root = PropertyList::read(nestedDocument(c.levels, c.dictionaries), &error);
    EXPECT_EQ(root.has_value(), c.readable) << error.toStdString();
    if (!c.readable)
        EXPECT_TRUE(error.contains(QStringLiteral("nested deeper"))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PropertyListDepth,
    ::testing::Values(DepthCase{"arrays_at_the_limit", PropertyList::kMaxNestingDepth, false, true},
                      DepthCase{"arrays_one_past_the_limit", PropertyList::kMaxNestingDepth + 1, false, false},
                      DepthCase{"dicts_and_arrays_at_the_limit", PropertyList::kMaxNestingDepth, true, true},
                      DepthCase{"dicts_and_arrays_one_past_the_limit", PropertyList::kMaxNestingDepth + 1, true, false},
                      // 50,000 levels is a 750 KB file: enough to overflow the stack of a
                      // reader that recurses without a bound.
                      DepthCase{"fifty_thousand_arrays", 50000, false, false},
                      DepthCase{"fifty_thousand_mixed", 50000, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyListDepthRoundTrip, ADeepButAllowedTreeReadsBackAsWritten)
{
    QVariant tree = QVariant::fromValue<qlonglong>(7);
    for (int i = 1; i < PropertyList::kMaxNestingDepth; ++i)
        tree = (i % 2) ? QVariant(QVariantList{tree}) : QVariant(QVariantMap{{QStringLiteral("k"), tree}});
    const std::optional<QVariant> back = PropertyList::read(PropertyList::write(tree));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, tree);
}

// Siblings do not add up: the limit is on depth, not on the number of
// containers in the file.
TEST(PropertyListDepthRoundTrip, ManySiblingContainersAreNotDepth)
{
    QVariantList siblings;
    for (int i = 0; i < PropertyList::kMaxNestingDepth * 4; ++i)
        siblings.append(
            QVariant(QVariantList{QVariant(QVariantMap{{QStringLiteral("n"), QVariant::fromValue<qlonglong>(i)}})}));
    const std::optional<QVariant> back = PropertyList::read(PropertyList::write(siblings));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toList().size(), siblings.size());
}

} // namespace
