/*
 * Checks parsing, printing and comparing of dotted version numbers, first on tables of known cases
 * and then on random text. Two ways of reading text are told apart: parse reports a failure and
 * leaves the object alone, while fromText turns malformed text into a version without components.
 * Missing components compare as zero, so such a version equals 0.0.0.
 */
#include "core/version.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using zet::core::Version;

TEST(Version, ComparesComponentByComponent) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    int expected;
  };
  // Components compare as numbers, so 1.10 is above 1.9 and 007 equals 7. "1.2a" equals "0"
  // because one bad character discards the whole text, not just the tail.
  const Case cases[] = {
      {u"1.2", u"1.2.0", 0},     {u"1.2", u"1.2.0.0", 0},  {u"1.2.0.1", u"1.2", 1},
      {u"1.2", u"1.2.0.1", -1},  {u"1.10", u"1.9", 1},     {u"1.9", u"1.10", -1},
      {u"", u"0.0.0", 0},        {u"", u"0.0.1", -1},      {u"2", u"10", -1},
      {u"1.2a", u"0", 0},        {u"x", u"", 0},           {u"007.1", u"7.1", 0},
      {u"3.0.5", u"3.1", -1},    {u".", u"", 0},           {u"1..2", u"1.2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.first) + u" vs " + c.second);
    Version first = Version::fromText(c.first);
    Version second = Version::fromText(c.second);
    EXPECT_EQ(first.compare(second), c.expected);
    // Swapping the operands must flip the sign, which catches a comparison that pads only one side
    // with zeros.
    EXPECT_EQ(second.compare(first), -c.expected);
    EXPECT_EQ(first == second, c.expected == 0);
    EXPECT_EQ(first < second, c.expected < 0);
  }
  // Components compare signed.
  EXPECT_LT(Version::fromNumbers(-1, 0, 0, 0), Version::fromText(u"0.0.0"));
}

TEST(Version, ParseAcceptsOnlyDigitsAndDots) {
  struct Case {
    const char16_t* text;
    bool parses;
    const char16_t* printed;
  };
  // Empty parts between dots are skipped, so dots alone parse to no components, while an empty
  // text fails. A component too big for an int stops at 2147483647.
  const Case cases[] = {
      {u"1.2.3", true, u"1.2.3"}, {u"1..2", true, u"1.2"}, {u".", true, u""},   {u"...", true, u""},
      {u"1.2.", true, u"1.2"},    {u".5", true, u"5"},     {u"1.2a", false, u"9.9"}, {u"", false, u"9.9"},
      {u"1 .2", false, u"9.9"},   {u"-1", false, u"9.9"},  {u"99999999999", true, u"2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text));
    Version version = Version::fromText(u"9.9");
    EXPECT_EQ(version.parse(c.text), c.parses);
    EXPECT_EQ(version.toString(), c.printed);  // unchanged on failure
  }
  Version version;
  EXPECT_FALSE(version.parse(nullptr));
  EXPECT_EQ(Version::fromText(u"1.2a").count(), 0);
}

TEST(Version, NumbersComponentsAndZero) {
  // A fourth component of 0 is left out, but the first three are printed even when zero.
  EXPECT_EQ(Version::fromNumbers(4, 0, 0, 0).toString(), u"4.0.0");
  EXPECT_EQ(Version::fromNumbers(4, 0, 0, 7).toString(), u"4.0.0.7");
  Version three = Version::fromText(u"3.1.4");
  EXPECT_EQ(three.count(), 3);
  EXPECT_EQ(three.component(2), 4);
  EXPECT_EQ(three.component(10), 0);
  EXPECT_EQ(three.component(-1), 0);
  EXPECT_TRUE(three.isNonZero());
  EXPECT_FALSE(Version().isNonZero());
  EXPECT_FALSE(Version::fromText(u"0.0").isNonZero());
  EXPECT_EQ(Version(), Version::fromText(u"0.0.0"));
}

TEST(Version, GarbageNeverCrashes) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 generator(3);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text(generator() % 40, u'\0');
    for (char16_t& unit : text) {
      unsigned pick = generator() % 4;
      // Half the units are arbitrary, lone surrogates included. Adding 1 keeps zero out, which
      // would end the text early.
      unit = pick == 0 ? u'.' : pick == 1 ? static_cast<char16_t>(u'0' + generator() % 10)
                                          : static_cast<char16_t>(1 + generator() % 0xFFFF);
    }
    Version version;
    if (version.parse(text.c_str())) {
      // Holds for dots alone too: they print as an empty text, which reads back as zero.
      EXPECT_EQ(Version::fromText(version.toString()), version);
    } else {
      EXPECT_EQ(version.count(), 0);
    }
  }
}

}  // namespace
