/*
 * Checks how CommandRecord cuts a line into fields numbered from zero, and that asking for a field
 * past the end fails with a message carrying the requested index.
 */
#include "exchange/command_record.h"

#include "tests/exchange/exchange_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talven {
namespace {

std::vector<std::string> Fields(const std::string& line)
{
    const CommandRecord record(line);
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < record.Count(); ++i)
        fields.push_back(record.Field(i));
    return fields;
}

// A semicolon ends a field rather than separating two: "X;" holds one field, "X;;" two, the second
// empty. Spaces around a field's text are kept.
TEST(CommandRecord, CutsAtEverySemicolon)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Fields(""), V{});
    EXPECT_EQ(Fields("X"), V{"X"});
    EXPECT_EQ(Fields("X;"), V{"X"});
    EXPECT_EQ(Fields("X;;"), (V{"X", ""}));
    EXPECT_EQ(Fields(";"), V{""});
    EXPECT_EQ(Fields(";;"), (V{"", ""}));
    EXPECT_EQ(Fields("S;1;;b; c ;"), (V{"S", "1", "", "b", " c "}));
    EXPECT_EQ(Fields("x;Хлеб"), (V{"x", "Хлеб"}));
}

TEST(CommandRecord, MissingFieldNamesItsNumber)
{
    const CommandRecord record("Z;1");
    EXPECT_EQ(testing::ErrorOf([&] { (void)record.Field(2); }), "List index out of bounds (2)");
    EXPECT_EQ(testing::ErrorOf([] { (void)CommandRecord("").Field(0); }), "List index out of bounds (0)");
}

} // namespace
} // namespace talven
