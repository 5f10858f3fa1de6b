// platform/text/text.cpp: comparing, reading and writing numbers, searching and splitting text.

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using fw::InStr;
using fw::Right;
using fw::Split;
using fw::Val;

// The cases expect case folding beyond ASCII, so "Ärger" matches "ärger". Strings of different
// length never match: ".jpg" against ".jpeg" fails, and so does the empty string against a single
// space.
TEST(Text, EqualityIgnoresLetterCase) {
  EXPECT_TRUE(fw::TextEquals("start", "Start"));
  EXPECT_TRUE(fw::TextEquals(".JPG", ".jpg"));
  EXPECT_TRUE(fw::TextEquals(".Mp4", ".mP4"));
  EXPECT_TRUE(fw::TextEquals("", ""));
  EXPECT_TRUE(fw::TextEquals("Ärger", "ärger"));
  EXPECT_FALSE(fw::TextEquals("stop", "start"));
  EXPECT_FALSE(fw::TextEquals(".jpg", ".jpeg"));
  EXPECT_FALSE(fw::TextEquals("", " "));
  // Only letters have a case: these pairs differ by the same bit as 'A' and 'a'.
  EXPECT_FALSE(fw::TextEquals("@", "`"));
  EXPECT_FALSE(fw::TextEquals("a[", "A{"));
  // A non-ASCII letter may fold onto an ASCII one (KELVIN SIGN onto k).
  EXPECT_TRUE(fw::TextEquals("\u212A", "k"));
}

// Str writes an integer as plain base-ten digits, with a leading minus for negatives and no
// grouping. The int32 minimum has no positive counterpart, so it checks that the most negative
// value is still written whole.
TEST(Text, StrWritesPlainDecimals) {
  EXPECT_EQ(fw::Str(0), "0");
  EXPECT_EQ(fw::Str(7), "7");
  EXPECT_EQ(fw::Str(2026), "2026");
  EXPECT_EQ(fw::Str(-12), "-12");
  EXPECT_EQ(fw::Str(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

// Val skips leading spaces and tabs, then takes an optional sign, digits with an optional point,
// and an exponent only when digits follow it. So "1e+" stops before the 'e' and gives 1, while
// "2.5e+1s" reads 2.5 × 10 = 25 and ignores the 's'. Reading stops at the first comma, so a
// comma-separated list yields its first field.
TEST(Text, ValReadsTheLongestLeadingNumber) {
  EXPECT_EQ(Val("12.5"), 12.5);
  EXPECT_EQ(Val("  7x"), 7.0);
  EXPECT_EQ(Val("\t25"), 25.0);
  EXPECT_EQ(Val("1e3"), 1000.0);
  EXPECT_EQ(Val("1E-2"), 0.01);
  EXPECT_EQ(Val("2.5e+1s"), 25.0);
  EXPECT_EQ(Val("1e"), 1.0);
  EXPECT_EQ(Val("1e+"), 1.0);
  EXPECT_EQ(Val("-3"), -3.0);
  EXPECT_EQ(Val("+4"), 4.0);
  EXPECT_EQ(Val(".5"), 0.5);
  EXPECT_EQ(Val("5."), 5.0);
  EXPECT_EQ(Val("2026,12,8"), 2026.0);
  // A leading zero does not switch to octal: "09" reads as nine.
  EXPECT_EQ(Val("09"), 9.0);
  EXPECT_EQ(Val("2147483"), 2147483.0);
}

// None of these texts starts with a digit, or with a point followed by a digit, where the number
// must begin. So a bare sign or point gives 0, as does a sign separated from its digits by a
// space. Words such as "inf" and "nan" give 0 too, and "0x10" yields only its leading 0.
TEST(Text, ValGivesZeroForAnythingElse) {
  for (const char* text : {"abc", "", " ", "-", "+", ".", "-.", "e5", "0x10", "inf", "nan",
                           "infinity", "- 3", "x12"})
    EXPECT_EQ(Val(text), 0.0) << '"' << text << '"';
  EXPECT_EQ(Val("0x10"), 0.0);
}

// A German locale, made for the test from the system's locale sources: it writes decimals with
// a comma and groups thousands with a point. Character classes and collation, which the test
// does not use and which take two thirds of the time to make, are the plain C locale's.
class GermanLocale : public ::testing::Test {
 protected:
  // SetUp writes a locale source in which every category copies a section of another locale. It
  // compiles that source with localedef into the temporary folder, points LOCPATH there, and
  // switches only LC_NUMERIC. The C library's own number reading then uses a comma as the decimal
  // mark.
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QFile source(folder_.filePath("de_DE.source"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_TIME", "LC_MONETARY",
                                 "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS",
                                 "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
      const QByteArray name = category;
      const char* from = name == "LC_CTYPE" || name == "LC_COLLATE" ? "POSIX" : "de_DE";
      // Each section is written as the category name, a copy line naming the source locale, and
      // END with the name again.
      source.write(name + "\ncopy \"" + from + "\"\nEND " + name + "\n");
    }
    source.close();
    QProcess localedef;
    localedef.start("localedef",
                    {"-i", source.fileName(), "-f", "UTF-8", folder_.filePath("de_DE.UTF-8")});
    // waitForFinished waits up to 120000 ms; it returns false if the program could not start or
    // did not finish in that time.
    ASSERT_TRUE(localedef.waitForFinished(120000)) << "localedef did not run: install locales";
    ASSERT_EQ(localedef.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(localedef.exitCode(), 0) << localedef.readAllStandardError().toStdString();
    // The C library looks for compiled locales under LOCPATH, so the setlocale call below finds
    // the locale just built in the temporary folder.
    setenv("LOCPATH", folder_.path().toLocal8Bit().constData(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // Checking the decimal point confirms the comma locale is really in force before the test
    // relies on it.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  // setlocale is process-wide, so the C numeric locale is restored and LOCPATH removed; later
  // tests in the same process then read and write numbers with a point again.
  void TearDown() override {
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
  }

 private:
  QTemporaryDir folder_;
};

// With a comma locale active, Val still treats only a point as the decimal mark, so "12,5" stops
// at the comma. Str writes no thousands separators.
TEST_F(GermanLocale, ValAndStrIgnoreTheUsersLocale) {
  EXPECT_EQ(std::strtod("12,5", nullptr), 12.5);  // the locale is in force
  EXPECT_EQ(Val("12.5"), 12.5);
  EXPECT_EQ(Val("12,5"), 12.0);
  EXPECT_EQ(Val("2026,12,8,10,5,0"), 2026.0);
  EXPECT_EQ(fw::Str(1234567), "1234567");
  EXPECT_EQ(fw::Str(-10), "-10");
}

// Too large an exponent gives positive infinity, and too small a one underflows to zero.
TEST(Text, ValHandlesNumbersBeyondRange) {
  EXPECT_TRUE(std::isinf(Val("1e999")));
  EXPECT_GT(Val("1e999"), 0);
  EXPECT_EQ(Val("1e-999"), 0.0);
}

// ToInt32 drops the fraction toward zero and clamps to the int32 range. For example, 3e9 becomes
// 2147483647, -2147483648.9 truncates to -2147483648, which still fits, and -1e300 clamps to the
// minimum. NaN gives 0.
TEST(Text, ToInt32TruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(fw::ToInt32(10.0), 10);
  EXPECT_EQ(fw::ToInt32(12.9), 12);
  EXPECT_EQ(fw::ToInt32(-12.9), -12);
  EXPECT_EQ(fw::ToInt32(-0.5), 0);
  EXPECT_EQ(fw::ToInt32(2147483647.0), 2147483647);
  EXPECT_EQ(fw::ToInt32(2147483646.9), 2147483646);
  EXPECT_EQ(fw::ToInt32(3e9), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(fw::ToInt32(-2147483648.0), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(fw::ToInt32(-2147483648.9), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(fw::ToInt32(-1e300), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(fw::ToInt32(INFINITY), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(fw::ToInt32(-INFINITY), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(fw::ToInt32(std::nan("")), 0);
  EXPECT_EQ(fw::ToInt32(Val("abc")), 0);
}

// InStr returns the 1-based position of the first case-insensitive match and 0 when there is none;
// an empty pattern also gives 0. In the first case the 25 characters "/pics/2026-12-08-01-05-09"
// come before ".jpg", so the match starts at 26.
TEST(Text, InStrFindsOneBasedIgnoringCase) {
  EXPECT_EQ(InStr("/pics/2026-12-08-01-05-09.jpg", ".jpg"), 26);
  EXPECT_EQ(InStr("A.JPG", ".jpg"), 2);
  EXPECT_EQ(InStr(".jpg", ".jpg"), 1);
  // The first occurrence wins, even inside a folder name such as "/x.jpgs".
  EXPECT_EQ(InStr("/x.jpgs/a.txt", ".jpg"), 3);
  EXPECT_EQ(InStr("/pics/a.jpeg", ".jpg"), 0);
  EXPECT_EQ(InStr("", ".jpg"), 0);
  EXPECT_EQ(InStr("abc", ""), 0);
  EXPECT_EQ(InStr("abcabc", "c"), 3);
  // Positions count characters, as Right does.
  EXPECT_EQ(InStr("ä.jpg", ".jpg"), 2);
  EXPECT_EQ(InStr("\xF0\x9F\x93\xB7.jpg", ".jpg"), 2);  // a camera emoji, one character
}

// Right returns the last n characters, counting a multi-byte UTF-8 character as one. An n of zero
// or less gives an empty string, and an n beyond the length gives the whole text. In "grüße" the
// last four are r, ü, ß and e.
TEST(Text, RightCountsCharacters) {
  EXPECT_EQ(Right("/pics/a.jpg", 4), ".jpg");
  EXPECT_EQ(Right("/pics/a.MP4", 4), ".MP4");
  EXPECT_EQ(Right(".jpg", 4), ".jpg");
  EXPECT_EQ(Right("a.b", 4), "a.b");
  EXPECT_EQ(Right("", 4), "");
  EXPECT_EQ(Right("abc", 0), "");
  EXPECT_EQ(Right("abc", -1), "");
  EXPECT_EQ(Right("grüße", 4), "rüße");
  EXPECT_EQ(Right("x\xF0\x9F\x93\xB7", 1), "\xF0\x9F\x93\xB7");
}

// Split cuts at every occurrence of the separator and keeps empty pieces, so k separators give k +
// 1 pieces; "a,,b," gives four. An empty text still yields one empty piece, and an empty separator
// leaves the text whole.
TEST(Text, SplitKeepsEveryPiece) {
  EXPECT_EQ(Split("2009,3,5,9,7,3", ","),
            (std::vector<std::string>{"2009", "3", "5", "9", "7", "3"}));
  EXPECT_EQ(Split("", ","), (std::vector<std::string>{""}));
  EXPECT_EQ(Split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(Split(",a", ","), (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(Split("2026", ","), (std::vector<std::string>{"2026"}));
  // A separator of several characters is matched as a whole.
  EXPECT_EQ(Split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Split("abc", ""), (std::vector<std::string>{"abc"}));
}

}  // namespace
