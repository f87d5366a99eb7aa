/*
 * Checks write_with_format and write_list_directed, which lay out FormatItem values (reals,
 * integers, text and pointer-plus-count runs) under Fortran edit descriptors and write whole lines
 * to a numbered channel, 6 reaching standard output. Each test runs a write inside captured, then
 * compares the exact text and, where returned, the status: kFormatOk, kFormatSyntaxError,
 * kFormatItemMismatch or kFormatItemsLeft. Single-field tables go through expect_one_field_each,
 * multi-line cases through expect_lines_each, and the later tests cover list-directed layout,
 * rejected formats, mismatched items, cut lines, empty runs, float items and the channel mapping.
 */
#include "toolkit/fortran_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/output_channel.h"

namespace zva::toolkit {
namespace {

// Every expected string below was written once by gfortran from the same
// format and value (tests/toolkit/fortran_format_cases.py generates the rows).

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The twelve reciprocals 1/k give non-terminating fractions such as 1/3 and 1/7, so the
// repeat-group rows also check the rounding of each field.
const double kTwelve[12] = {1.0,     1.0 / 2, 1.0 / 3, 1.0 / 4,  1.0 / 5,  1.0 / 6,
                            1.0 / 7, 1.0 / 8, 1.0 / 9, 1.0 / 10, 1.0 / 11, 1.0 / 12};
const std::int32_t kInts[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Mixed signs and widths; the list-directed rows show each integer right-aligned in a 12-column
// field, e.g. 11 blanks before 1.
const std::int32_t kListInts[3] = {1, -22, 333};
// Index and bound-status pairs of a seven-variable bound table.
const std::int32_t kBoundTable[14] = {1, -1, 2, 0, 3, 1, 4, 0, 5, -1, 6, 1, 7, 0};

// Runs `write` with standard output captured; returns what it printed.
template <class Write>
std::string captured(Write write) {
  ::testing::internal::CaptureStdout();
  // Only what the write sends to standard output between these two calls is seen; output to other
  // streams is not captured here.
  write();
  return ::testing::internal::GetCapturedStdout();
}

// Writes each case's value alone under its format and compares the line.
template <class Case, std::size_t N>
void expect_one_field_each(const Case (&cases)[N]) {
  for (const auto& c : cases) {
    // Several rows share one format, so the trace names both format and value.
    SCOPED_TRACE(::testing::Message() << c.format << " of " << c.value);
    int status = -1;
    const std::string out =
        captured([&] { status = write_with_format(6, c.format, {FormatItem(c.value)}); });
    // Even a single field ends its line with a newline.
    EXPECT_EQ(out, std::string(c.expected) + "\n");
    EXPECT_EQ(status, kFormatOk);
  }
}

struct RealCase {
  const char* format;
  double value;
  // Exact column content: leading blanks count, and a field that cannot hold the value is all
  // stars of the field width.
  const char* expected;
};

// The rows show fixed and exponent layouts. Ties round to even in F (0.25 gives 0.2) while 0.35,
// stored just below, gives 0.3. Negative zero keeps its sign. The leading 0 is dropped when the
// width is one short (F2.1 of 0.5 gives .5). Three-digit exponents lose the letter (0.100+101).
// NaN and infinities are right-aligned, Infinity shortened to Inf or starred as width shrinks. kP
// multiplies F values by 10^k but moves digits in E and D.
const RealCase kRealCases[] = {
    {"(F5.1)", 0.5, "  0.5"},
    {"(F5.1)", -0.5, " -0.5"},
    {"(F5.1)", 0.0, "  0.0"},
    {"(F5.1)", -0.0, " -0.0"},
    {"(F5.1)", 12.345, " 12.3"},
    {"(F5.1)", 99.95, "100.0"},
    {"(F5.1)", 999.95, "*****"},
    {"(F5.1)", 1234.5, "*****"},
    {"(F5.1)", -123.4, "*****"},
    {"(F5.1)", -12.34, "-12.3"},
    {"(F5.1)", 0.05, "  0.1"},
    {"(F5.1)", 0.25, "  0.2"},
    {"(F5.1)", 0.35, "  0.3"},
    {"(F5.1)", -0.04, " -0.0"},
    {"(F5.1)", 180.0, "180.0"},
    {"(F5.1)", 1e+300, "*****"},
    {"(F3.1)", 0.5, "0.5"},
    {"(F2.1)", 0.5, ".5"},
    {"(F2.1)", -0.5, "**"},
    {"(F4.1)", -0.04, "-0.0"},
    {"(F10.0)", 123.0, "      123."},
    {"(F4.0)", 0.4, "  0."},
    {"(F8.3)", -1e-05, "  -0.000"},
    {"(F12.6)", 3.141592653589793, "    3.141593"},
    {"(F5.1)", kNaN, "  NaN"},
    {"(F3.1)", kNaN, "NaN"},
    {"(F2.1)", kNaN, "**"},
    {"(F9.1)", kInf, " Infinity"},
    {"(F8.1)", kInf, "Infinity"},
    {"(F4.1)", kInf, " Inf"},
    {"(F2.1)", kInf, "**"},
    {"(F9.1)", -kInf, "-Infinity"},
    {"(F8.1)", -kInf, "    -Inf"},
    {"(F4.1)", -kInf, "-Inf"},
    {"(F3.1)", -kInf, "***"},
    {"(1PF6.2)", 1.25, " 12.50"},
    {"(1PF6.2)", 0.05, "  0.50"},
    {"(-1PF6.2)", 12.34, "  1.23"},
    {"(-1PF6.2)", 0.5, "  0.05"},
    {"(E10.3)", 1.0, " 0.100E+01"},
    {"(E10.3)", -1.0, "-0.100E+01"},
    {"(E10.3)", 0.0, " 0.000E+00"},
    {"(E10.3)", -0.0, "-0.000E+00"},
    {"(E10.3)", 1234.5, " 0.123E+04"},
    {"(E10.3)", 0.00012345, " 0.123E-03"},
    {"(E10.3)", 1e+100, " 0.100+101"},
    {"(E10.3)", 1e-100, " 0.100E-99"},
    {"(E10.3)", -1e-100, "-0.100E-99"},
    {"(E10.3)", 1e+300, " 0.100+301"},
    {"(E10.3)", -1e-300, "-0.100-299"},
    {"(E10.3)", 5e-324, " 0.494-323"},
    {"(E10.3)", 1.7976931348623157e+308, " 0.180+309"},
    {"(E10.3)", 9.9995e+99, " 0.100+101"},
    {"(E10.3)", 0.99995, " 0.100E+01"},
    {"(E9.3)", -1.0, "-.100E+01"},
    {"(E8.3)", -1.0, "********"},
    {"(E8.3)", 1.0, ".100E+01"},
    {"(E7.3)", 1.0, "*******"},
    {"(E9.3)", -1e+100, "-.100+101"},
    {"(E10.3)", kNaN, "       NaN"},
    {"(E10.3)", kInf, "  Infinity"},
    {"(E10.3)", -kInf, " -Infinity"},
    {"(E2.1)", kNaN, "**"},
    {"(E22.16)", 0.3333333333333333, "0.3333333333333333E+00"},
    {"(E22.16)", -0.6666666666666666, "-.6666666666666666E+00"},
    {"(E22.16)", 0.0, "0.0000000000000000E+00"},
    {"(E22.16)", 1e-200, "0.1000000000000000-199"},
    {"(E14.8)", 12345.678901, "0.12345679E+05"},
    {"(E14.8)", -0.001, "-.10000000E-02"},
    {"(E14.8)", -1e+100, "-.10000000+101"},
    {"(D12.4)", 1234.5, "  0.1234D+04"},
    {"(D12.4)", 1.2345e+103, "  0.1234+104"},
    {"(D12.4)", -1.2345e-100, " -0.1234D-99"},
    {"(D12.4)", 1235.5, "  0.1236D+04"},
    {"(D15.7)", 3.141592653589793, "  0.3141593D+01"},
    {"(D15.7)", -31415926535.89793, " -0.3141593D+11"},
    {"(D15.7)", 0.0, "  0.0000000D+00"},
    {"(D10.2)", 0.7071067811865476, "  0.71D+00"},
    {"(D10.2)", 1e-123, "  0.10-122"},
    {"(D10.3)", -0.5, "-0.500D+00"},
    {"(D10.3)", -1e-123, "-0.100-122"},
    {"(D9.2)", 10000000000.0, " 0.10D+11"},
    {"(D9.2)", -10000000000.0, "-0.10D+11"},
    {"(D9.2)", -1e+100, "-0.10+101"},
    {"(D8.2)", -1e-100, "-.10D-99"},
    {"(D14.3)", 0.125, "     0.125D+00"},
    {"(D11.3)", -2.5e-07, " -0.250D-06"},
    {"(D18.8)", 0.1, "    0.10000000D+00"},
    {"(D18.8)", -123456789.0, "   -0.12345679D+09"},
    {"(D18.8)", 1e-300, "    0.10000000-299"},
    {"(D10.3)", kNaN, "       NaN"},
    {"(D9.2)", kInf, " Infinity"},
    {"(D10.3)", -kInf, " -Infinity"},
    {"(D8.2)", -kInf, "    -Inf"},
    {"(D3.1)", -kInf, "***"},
    {"(1PD12.4)", 1234.5, "  1.2345D+03"},
    {"(1PD9.2)", 1e-15, " 1.00D-15"},
    {"(1PD9.2)", 0.0, " 0.00D+00"},
    {"(1PD9.2)", -0.0, "-0.00D+00"},
    {"(1PD9.2)", -1e-15, "-1.00D-15"},
    {"(1PD9.2)", 9.995, " 9.99D+00"},
    {"(1PD9.2)", 1e+100, " 1.00+100"},
    {"(1PD10.3)", 1234.5, " 1.234D+03"},
    {"(1PD10.3)", -0.0001234, "-1.234D-04"},
    {"(1PD10.3)", 1e-100, " 1.000-100"},
    {"(1PD10.3)", 5e-324, " 4.941-324"},
    {"(1PD11.4)", 0.6666666666666666, " 6.6667D-01"},
    {"(1PD11.4)", -1e+200, "-1.0000+200"},
    {"(1PD8.2)", 0.5, "5.00D-01"},
    {"(1PD8.2)", -0.5, "********"},
    {"(1PD8.2)", 1e-100, "1.00-100"},
    {"(1PD12.4)", 1e+100, "  1.0000+100"},
    {"(1PE10.3)", -9.9996, "-1.000E+01"},
    {"(2PE10.3)", 1234.5, " 12.34E+02"},
    {"(-1PE10.3)", 1234.5, " 0.012E+05"},
    {"(1PD9.2)", kNaN, "      NaN"},
    {"(1PD10.3)", -kInf, " -Infinity"},
};

TEST(FortranFormat, RealFields) { expect_one_field_each(kRealCases); }

struct IntegerCase {
  const char* format;
  // Held as int64 so that values past 32 bits, up to 9223372036854775807, can be written.
  std::int64_t value;
  const char* expected;
};

// A minus sign takes a column: I1 of -1 and I10 of -2147483648 are starred, while I11 has room for
// it.
const IntegerCase kIntegerCases[] = {
    {"(I4)", 0, "   0"},
    {"(I4)", 5, "   5"},
    {"(I4)", -5, "  -5"},
    {"(I4)", 9999, "9999"},
    {"(I4)", -999, "-999"},
    {"(I4)", 10000, "****"},
    {"(I4)", -1000, "****"},
    {"(I1)", -1, "*"},
    {"(I1)", 7, "7"},
    {"(I2)", -7, "-7"},
    {"(I2)", 6, " 6"},
    {"(I3)", -12, "-12"},
    {"(I3)", -123, "***"},
    {"(I5)", 12, "   12"},
    {"(I7)", 1234567, "1234567"},
    {"(I7)", -123456, "-123456"},
    {"(I10)", 2147483647, "2147483647"},
    {"(I10)", std::int64_t{-2147483648}, "**********"},
    {"(I11)", std::int64_t{-2147483648}, "-2147483648"},
    {"(I6)", 1080000, "******"},
    {"(I20)", std::int64_t{9223372036854775807}, " 9223372036854775807"},
};

TEST(FortranFormat, IntegerFields) { expect_one_field_each(kIntegerCases); }

struct TextCase {
  const char* format;
  const char* value;
  const char* expected;
};

// A without width writes the whole text; Aw pads on the left when wider and keeps the leftmost w
// characters when narrower.
const TextCase kTextCases[] = {
    {"(A)", "abc", "abc"},  {"(A5)", "abc", "  abc"}, {"(A2)", "abc", "ab"},
    {"(A3)", "abc", "abc"}, {"(A)", "", ""},          {"(A4)", "", "    "},
};

TEST(FortranFormat, TextFields) { expect_one_field_each(kTextCases); }

// Several items, several lines: repeat groups, format reversion, positioning,
// line ends, the scale factor's reach and the end of a write when the items
// run out.
struct LineCase {
  // The whole format string, outer parentheses included.
  const char* format;
  // One item may be a run built by FormatItem::reals or FormatItem::integers, which supplies
  // several values in order.
  std::vector<FormatItem> items;
  const char* expected;  // every line with its newline
};

// When items outlast the format, writing resumes on a new line at the last top-level group with
// its repeat count: the bound-table row restarts at the inner 5(...) without 10X, and wrapping
// everything in parentheses brings 10X back. A colon stops the write when no items remain, so a
// lone real leaves no second line, whereas without it the slash still ends an empty one. A kP
// scale factor stays in force across later fields and through reversion until 0P, as 15.00 and
// 25.00 show.
const LineCase kLineCases[] = {
    {"(5(1X,D12.5))",
     {FormatItem::reals(kTwelve, 12)},
     "  0.10000D+01  0.50000D+00  0.33333D+00  0.25000D+00  0.20000D+00\n  0.16667D+00  "
     "0.14286D+00  0.12500D+00  0.11111D+00  0.10000D+00\n  0.90909D-01  0.83333D-01\n"},
    {"(4(2X,E14.8))",
     {FormatItem::reals(kTwelve, 6)},
     "  0.10000000E+01  0.50000000E+00  0.33333333E+00  0.25000000E+00\n  0.20000000E+00  "
     "0.16666667E+00\n"},
    {"(10(2X,I4))",
     {FormatItem::integers(kInts, 12)},
     "     1     2     3     4     5     6     7     8     9    10\n    11    12\n"},
    {"(10X,'| ',5(I5,': ',I2,' |'))",
     {FormatItem::integers(kBoundTable, 14)},
     "          |     1: -1 |    2:  0 |    3:  1 |    4:  0 |    5: -1 |\n    6:  1 |    7:  0 "
     "|\n"},
    {"((10X,'| ',5(I5,': ',I2,' |')))",
     {FormatItem::integers(kBoundTable, 14)},
     "          |     1: -1 |    2:  0 |    3:  1 |    4:  0 |    5: -1 |\n          |     6:  1 | "
     "   7:  0 |\n"},
    {"(10X,A,T31,E22.16,:,/,(T31,E22.16))",
     {"POINT COMPUTED: ", 0.5, -2.0, 1e-300},
     "          POINT COMPUTED:     0.5000000000000000E+00\n                              "
     "-.2000000000000000E+01\n                              0.1000000000000000-299\n"},
    {"(10X,A,T31,E22.16,:,/,(T31,E22.16))",
     {"POINT COMPUTED: ", 0.5},
     "          POINT COMPUTED:     0.5000000000000000E+00\n"},
    {"(10X,A,T31,E22.16,/,(T31,E22.16))",
     {"POINT COMPUTED: ", 0.5},
     "          POINT COMPUTED:     0.5000000000000000E+00\n\n"},
    {"(10X,A,T41,D22.16)",
     {"-OBJECTIVE FUNCTION:", -1.25},
     "          -OBJECTIVE FUNCTION:          -.1250000000000000D+01\n"},
    {"(' n2qn1',I4,' iters',I6,' simuls','   f=',D15.7,' residu',D10.2,'xxxx')",
     {3, 17, -2.3125, 1e-9},
     " n2qn1   3 iters    17 simuls   f= -0.2312500D+01 residu  0.10D-08xxxx\n"},
    {"(5X,'n2qn1: angle(-gp,d) = ',F5.1,' degrees')",
     {89.96},
     "     n2qn1: angle(-gp,d) =  90.0 degrees\n"},
    {"(5X,'decroissance attendue de f (df1):',1PD9.2)",
     {1.0},
     "     decroissance attendue de f (df1): 1.00D+00\n"},
    {"(4X,' nlis0',14X,2D18.8,D11.3)",
     {1.0, -2.5, -1e-3},
     "     nlis0                  0.10000000D+01   -0.25000000D+01 -0.100D-02\n"},
    {"(1PD10.3,F6.2)", {1234.5, 1.5}, " 1.234D+03 15.00\n"},
    {"(1P,D10.3,0P,F6.2)", {1234.5, 1.5}, " 1.234D+03  1.50\n"},
    {"(F6.2,1PE10.3,F6.2,0PF6.2)", {1.25, 1.25, 1.25, 1.25}, "  1.25 1.250E+00 12.50  1.25\n"},
    {"(1PD9.2,(F6.2))", {1.5, 1.5, 2.5}, " 1.50D+00 15.00\n 25.00\n"},
    {"(1X,I3,:,' tail')", {5}, "   5\n"},
    {"(1X,I3,' tail',I3)", {5}, "   5 tail\n"},
    {"(' x',I3)", {}, " x\n"},
    {"(I3)", {}, "\n"},
    {"()", {}, "\n"},
    {"(/,' hdr')", {}, "\n hdr\n"},
    {"(I3,/,I3)", {1, 2}, "  1\n  2\n"},
    {"(I3,//,I3)", {1, 2}, "  1\n\n  2\n"},
    {"(I3,2/,I3)", {1, 2}, "  1\n\n  2\n"},
    {"(3(I2))", {1, 2, 3, 4, 5, 6, 7}, " 1 2 3\n 4 5 6\n 7\n"},
    {"(I3,2(I2,'x'))", {1, 2, 3, 4, 5, 6}, "  1 2x 3x\n 4x 5x\n 6x\n"},
    {"(I2,3I3)", {1, 2, 3, 4, 5}, " 1  2  3  4\n 5\n"},
    {"(2(I2,2(1X,I1)))", {1, 2, 3, 4, 5, 6, 7}, " 1 2 3 4 5 6\n 7\n"},
    {"(I3,1X,2(1X,I1))", {1, 2, 3, 4, 5, 6}, "  1  2 3\n 4 5\n 6\n"},
    {"(A,5X)", {"a"}, "a\n"},
    {"(A,5X,A)", {"a", "b"}, "a     b\n"},
    {"(A,T10,A,T3,A)", {"abc", "x", "Z"}, "abZ      x\n"},
    {"(A,TR3,A,TL2,A)", {"abc", "x", "Z"}, "abc  Zx\n"},
    {"(A,TL9,A)", {"abc", "x"}, "xbc\n"},
    {"(' it''s',A)", {"!"}, " it's!\n"},
    {"(\"say \"\"hi\"\"\")", {}, "say \"hi\"\n"},
    {"(i3, 1x, d10.3, a3)", {7, 0.5, "abc"}, "  7  0.500D+00abc\n"},
    {"(1X,79('-'))",
     {},
     " -------------------------------------------------------------------------------\n"},
    {"(2(1X,A))", {"a", "b", "c"}, " a b\n c\n"},
};

// Writes each case's items under its format; compares the lines and the status.
template <std::size_t N>
void expect_lines_each(const LineCase (&cases)[N], int expected_status) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    int status = -1;
    const std::string out = captured([&] {
      // The pointer-and-count overload; an empty vector passes a count of 0.
      status = write_with_format(6, c.format, c.items.data(), static_cast<int>(c.items.size()));
    });
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(status, expected_status);
  }
}

TEST(FortranFormat, Lines) { expect_lines_each(kLineCases, kFormatOk); }

struct ListCase {
  std::vector<FormatItem> items;
  const char* expected;
};

// Each list-directed line starts with a blank; reals take 17 significant digits, fixed form for
// the middle magnitudes and exponent form with three exponent digits otherwise, integers take 12
// columns, and text items follow one another with no separator.
const ListCase kListCases[] = {
    {{"YV : r0=", 1.5}, " YV : r0=   1.5000000000000000     "},
    {{"YV : icicla=", 5}, " YV : icicla=           5"},
    {{"YV : p=", FormatItem::reals(kTwelve, 3)},
     " YV : p=   1.0000000000000000       0.50000000000000000       0.33333333333333331     "},
    {{1e20, 1e-20, -0.0, 0.0},
     "   1.0000000000000000E+020   9.9999999999999995E-021  -0.0000000000000000        "
     "0.0000000000000000     "},
    {{1e300, 0.1, 1234567.0, 0.001, 0.09},
     "   1.0000000000000001E+300  0.10000000000000001        1234567.0000000000        "
     "1.0000000000000000E-003   8.9999999999999997E-002"},
    {{1e16, 9.99999999999999999e16, 1e17, 123456789012345678.0},
     "   10000000000000000.        1.0000000000000000E+017   1.0000000000000000E+017   "
     "1.2345678901234568E+017"},
    {{0.09999999999999999, 4.9406564584124654e-324, 1.7976931348623157e308,
      -1.7976931348623157e308},
     "   9.9999999999999992E-002   4.9406564584124654E-324   1.7976931348623157E+308  "
     "-1.7976931348623157E+308"},
    {{kNaN, kInf, -kInf},
     "                       NaN                  Infinity                 -Infinity"},
    {{FormatItem::integers(kListInts, 3), std::int64_t{123456789012}, -2147483647 - 1},
     "           1         -22         333         123456789012 -2147483648"},
    {{"a", "b", 1, "c"}, " ab           1 c"},
    {{1, "x", "y", 2, 3}, "           1 xy           2           3"},
    {{"x"}, " x"},
    {{1.5, "x"}, "   1.5000000000000000      x"},
};

TEST(FortranFormat, ListDirected) {
  for (const auto& c : kListCases) {
    SCOPED_TRACE(c.expected);
    const std::string out =
        captured([&] { write_list_directed(6, c.items.data(), static_cast<int>(c.items.size())); });
    EXPECT_EQ(out, std::string(c.expected) + "\n");
  }
}

// Formats that do not parse write nothing.
TEST(FortranFormat, SyntaxErrorsWriteNothing) {
  const std::string too_deep = "(((((((((I1)))))))))";
  std::string too_long = "(";
  for (int k = 0; k < 130; ++k) too_long += "1X,";
  too_long += ")";
  // Each entry is rejected as a whole: no parentheses or unbalanced ones, unknown or width-less
  // descriptors, zero or oversized widths and counts, a repeat count on a literal, an unclosed
  // literal, and a scale factor of 17.
  const std::string cases[] = {"",        "I3",      "(I3",  "(I3))",       "(I3) x",   "(Q3)",
                               "(I)",     "(I0)",    "(F5)", "(F5.)",       "(E10.x)",  "(3'x')",
                               "(-2X)",   "(T0)",    "(T)",  "(I256)",      "(F10.65)", "(0X)",
                               "(0(I2))", "('open)", "(2:)", "(17P,D10.3)", "(-P)",     "(2'a')",
                               too_deep,  too_long};
  for (const auto& format : cases) {
    SCOPED_TRACE(format);
    int status = -1;
    // Items that any accepted format would print are passed, so empty output shows the parse
    // failed before anything was written.
    const std::string out = captured([&] { status = write_with_format(6, format, {1, 2.0}); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(status, kFormatSyntaxError);
  }
  // The deepest and longest formats that are accepted.
  EXPECT_EQ(captured([] { write_with_format(6, "((((((((I1))))))))", {4}); }), "4\n");
  std::string longest = "(";
  for (int k = 0; k < 125; ++k) longest += "1X,";
  longest += "A)";
  // 125 1X give 125 blanks before z.
  EXPECT_EQ(captured([&] { write_with_format(6, longest, {"z"}); }), std::string(125, ' ') + "z\n");
}

// An item under a descriptor of another kind gets stars and the write goes on.
TEST(FortranFormat, MismatchedItemsGetStars) {
  // Stars fill the descriptor's width (A with no width writes nothing), and the next descriptor
  // still takes the next item, as 7 under the second I3 shows.
  const LineCase cases[] = {
      {"(I3)", {1.5}, "***\n"}, {"(F5.1)", {3}, "*****\n"}, {"(D10.3,'|')", {"x"}, "**********|\n"},
      {"(A3)", {2}, "***\n"},   {"(A,'|')", {2.0}, "|\n"},  {"(I3,I3)", {1.5, 7}, "***  7\n"},
  };
  expect_lines_each(cases, kFormatItemMismatch);
}

// Items that no data descriptor takes end the write instead of looping.
TEST(FortranFormat, ItemsLeftWithoutDescriptor) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // The items 1 and 2 never reach a data descriptor in the first two formats; in the third, 1 is
  // written and reversion reaches a group with no data descriptor, which ends one more empty line
  // before the write stops.
  const Case cases[] = {{"(' x')", " x\n"}, {"()", "\n"}, {"(I2,(1X))", " 1\n\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    int status = -1;
    const std::string out = captured([&] { status = write_with_format(6, c.format, {1, 2}); });
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(status, kFormatItemsLeft);
  }
}

// Lines longer than the buffer are cut, never overflowed.
TEST(FortranFormat, LongLinesAreCut) {
  std::vector<std::int32_t> values(300);
  std::string full;
  for (int k = 0; k < 300; ++k) {
    values[static_cast<std::size_t>(k)] = k;
    const std::string number = std::to_string(k);
    full += std::string(5 - number.size(), ' ') + number;
  }
  const FormatItem run = FormatItem::integers(values.data(), 300);
  // 300 five-column fields make 1,500 characters; the line keeps only its first
  // kFormattedLineCapacity characters before the newline.
  EXPECT_EQ(captured([&] { write_with_format(6, "(300I5)", {run}); }),
            full.substr(0, kFormattedLineCapacity) + "\n");
  // Columns are counted past the capacity: "far" at column 2000 is dropped, and TL1500 from column
  // 2003 lands at 503, so 502 blanks precede "back".
  EXPECT_EQ(captured([&] {
              write_with_format(6, "(T2000,A,TL1500,A)", {"far", "back"});
            }),
            std::string(502, ' ') + "back\n");
  const std::string list = captured([&] { write_list_directed(6, {run}); });
  // List-directed lines are cut at the same capacity, plus the newline.
  EXPECT_EQ(list.size(), static_cast<std::size_t>(kFormattedLineCapacity) + 1);
  EXPECT_EQ(list.substr(0, 24), "           0           1");
  const std::string text(3000, 't');
  EXPECT_EQ(captured([&] { write_with_format(6, "(A)", {std::string_view(text)}); }),
            text.substr(0, kFormattedLineCapacity) + "\n");
}

// Empty runs and runs without data contribute no values.
TEST(FortranFormat, EmptyRunsAreSkipped) {
  const FormatItem items[] = {
      FormatItem::reals(nullptr, 3),   1.0, FormatItem::reals(kTwelve, 0),
      FormatItem::integers(kInts, -1), 2.0, FormatItem::integers(nullptr, 2)};
  // Null data and counts of 0 or -1 add no values, so 1.0 and 2.0 fill the first two F5.1 fields
  // and the third finds no item and ends the line.
  EXPECT_EQ(captured([&] { write_with_format(6, "(3F5.1)", items, 6); }), "  1.0  2.0\n");
  EXPECT_EQ(captured([&] { write_list_directed(6, items, 6); }),
            "   1.0000000000000000        2.0000000000000000     \n");
  // A null item array with a count of 4 writes only an empty line.
  EXPECT_EQ(captured([] { write_with_format(6, "(I3)", nullptr, 4); }), "\n");
  EXPECT_EQ(captured([] { write_list_directed(6, nullptr, 4); }), "\n");
}

// A single-precision value is written as the double it converts to.
TEST(FortranFormat, SinglePrecisionValues) {
  // 89.95f converts to a double just below 89.95, so F5.1 writes 89.9, while 0.1f shows as
  // 0.10000000 at eight digits.
  EXPECT_EQ(captured([] {
              write_with_format(6, "(F5.1,1X,D15.8)", {89.95f, 0.1f});
            }),
            " 89.9  0.10000000D+00\n");
}

TEST(FortranFormat, ChannelsAsWriteLine) {
  ::testing::internal::CaptureStderr();
  const std::string out = captured([] {
    // kStandardErrorChannel goes to standard error, as the stderr capture shows.
    write_with_format(kStandardErrorChannel, "(' to 0',I2)", {0});
    write_list_directed(kStandardErrorChannel, {"list"});
    // The format-only overload; kDefaultChannel and an unlisted channel such as 11 both reach
    // standard output.
    write_with_format(kDefaultChannel, "(' to default')");
    write_list_directed(11, {"eleven"});
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), " to 0 0\n list\n");
  EXPECT_EQ(out, " to default\n eleven\n");
}

}  // namespace
}  // namespace zva::toolkit
