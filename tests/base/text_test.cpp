/*
 * Pins down the text helpers at their edges: which blanks are trimmed, which characters are folded
 * and which count as digits.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace talven {
namespace {

TEST(Trimming, RemovesTheGivenBlanksAtBothEndsOnly)
{
    EXPECT_EQ(Trimmed(" \t a b \t "), "a b");
    // The second argument replaces the default blanks, which do not include the carriage return,
    // as the next check shows.
    EXPECT_EQ(Trimmed("\r x \r", " \r"), "x");
    EXPECT_EQ(Trimmed("\rx\r"), "\rx\r");
    EXPECT_EQ(Trimmed(" \t "), "");
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t"));
    EXPECT_FALSE(IsBlank(" . "));
}

TEST(CaseFolding, FoldsAsciiLettersAndLeavesCyrillicBytesAlone)
{
    EXPECT_TRUE(EqualsIgnoringAsciiCase("SmenBegin", "SMENBEGIN"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("SmenBegin", "SmenBegi"));
    // These differ by 0x20, just as "A" and "a" do, but are not letters.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));
    // "Чек" and "чек" in UTF-8: folding bytes as ASCII must not make them equal, nor corrupt them.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xD0\xA7\xD0\xB5\xD0\xBA", "\xD1\x87\xD0\xB5\xD0\xBA"));
    EXPECT_EQ(AsciiLower('\xC7'), '\xC7');
}

TEST(Digits, ReadDecimalAndHexadecimalDigitsOnly)
{
    EXPECT_TRUE(IsDigit('0'));
    // The slash and the colon are the direct neighbours of "0" and "9" in ASCII.
    EXPECT_FALSE(IsDigit('/'));
    EXPECT_FALSE(IsDigit(':'));
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
    // The character just before "A".
    EXPECT_EQ(HexDigitValue('@'), -1);
}

} // namespace
} // namespace talven
