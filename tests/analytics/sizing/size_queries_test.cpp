// The size queries without a model: small inputs checked by hand, inputs whose
// counts pass 2^31 (wrapping modulo 2^32, halvings of the wrapped signed
// value), negative inputs, the real switch and the pattern counts. The
// references were computed apart, with unbounded integers reduced modulo 2^32
// and C's truncating division; the hand-checkable ones carry their sums.
#include "analytics/sizing/size_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analytics/sdls/sdls.h"

namespace zva::analytics {
namespace {

using I32 = std::int32_t;

// The two counts every query writes through its reference outputs, the integer count first and the
// real count second, both as signed 32-bit values.
struct Counts {
  I32 ints;
  I32 reals;
};

// One table row for the two-input queries: the query is called through a function pointer, so each
// row can name a different query with the same signature.
struct Case2 {
  const char* name;
  void (*query)(I32, I32, I32&, I32&);
  I32 d1, d2;
  Counts want;
};

// Expected counts are written as the signed 32-bit result after reduction modulo 2^32, so a row
// whose true count passes 2^31 - 1 expects a negative or a smaller positive number.
const Case2 kCases2[] = {
    // 12 + 2 + 3; 1*31 + (1*26)/2 + 7*(1*2/2) = 31 + 13 + 7.
    {"2_05 small", workspace_size_2_05, 1, 1, {17, 51}},
    {"2_05 small b", workspace_size_2_05, 3, 4, {47, 253}},
    // d2(d2 + 25) = 2501250000 wraps to -1793717296 before the halving.
    {"2_05 halving a negative wrap", workspace_size_2_05, 0, 50000, {100003, -896858648}},
    // d2(d2 + 25) = 4901750000 wraps to 606782704, halved to 303391352.
    {"2_05 halving a positive wrap", workspace_size_2_05, 0, 70000, {140003, 303391352}},
    {"2_05 large d1", workspace_size_2_05, 20000, 3, {240009, -494317254}},
    {"2_05 negative d1", workspace_size_2_05, -5, 7, {-43, 267}},
    // 0 + 6 * (0 - 1).
    {"2_18 zero d1", workspace_size_2_18, 0, 5, {0, -6}},
    {"2_19 as 2_18", workspace_size_2_19, 7, 3, {0, 31}},
};

// As Case2, for the three-input queries.
struct Case3 {
  const char* name;
  void (*query)(I32, I32, I32, I32&, I32&);
  I32 d1, d2, d3;
  Counts want;
};

const Case3 kCases3[] = {
    // 3 + 2 + 6 + 10; 1*(4 + 2 + 3 + 17) + 4 + 15 + 26.
    {"3_01 small", workspace_size_3_01, 1, 2, 3, {21, 71}},
    {"3_01 wraps", workspace_size_3_01, 50000, 1, 1, {150013, 1411015441}},
    {"3_01 negative", workspace_size_3_01, -3, 2, 1, {5, 11}},
    // c = 3 + 10 + 4 + 1 = 18: 19; 36 + 2*(18 + 2 + 2) + 4.
    {"3_17 small", workspace_size_3_17, 2, 5, 3, {19, 84}},
    {"3_17 halving a wrap", workspace_size_3_17, 1, 70000, 0, {302481356, 907444072}},
    {"3_17 negative", workspace_size_3_17, 3, 0, -4, {4, 34}},
};

// As Case2, for the four-input queries.
struct Case4 {
  const char* name;
  void (*query)(I32, I32, I32, I32, I32&, I32&);
  I32 d1, d2, d3, d4;
  Counts want;
};

// The 4_12 row expects the same pair with a negative d1, so that query's answer is checked not to
// change with its inputs.
const Case4 kCases4[] = {
    {"4_08 small", workspace_size_4_08, 1, 2, 3, 4, {3500, 17900}},
    {"4_08 wraps", workspace_size_4_08, 10000, 0, 0, 0, {5000600, -1583377224}},
    {"4_12 fixed", workspace_size_4_12, -1, 7, 9, 11, {1000000, 1000000}},
    {"4_15 small", workspace_size_4_15, 2, 3, 4, 5, {1228, 4741}},
    {"4_15 other branch of the max", workspace_size_4_15, 3, 100, 1, 0, {1218, 6113}},
    {"4_15 wraps", workspace_size_4_15, 20000, 1, 1, 1, {61211, -1894484274}},
    // 6 + 3 + 8 + 10 + 4; 2*(2*11 + 3 + 4 + 10 + 22) + 12 + 24 + 35 + 8.
    {"4_20 small", workspace_size_4_20, 2, 3, 4, 5, {31, 201}},
    {"4_19 as 4_20", workspace_size_4_19, 2, 3, 4, 5, {31, 201}},
    {"4_21 offset 25", workspace_size_4_21, 2, 3, 4, 5, {31, 207}},
    // 2*(10 + 2 + 6 - 8 + 31).
    {"4_22 small", workspace_size_4_22, 1, 2, 3, 4, {24, 82}},
    {"4_23 negative real count", workspace_size_4_23, 0, 3, 0, 40, {36, -102}},
};

// As Case2, for the five-input queries.
struct Case5 {
  const char* name;
  void (*query)(I32, I32, I32, I32, I32, I32&, I32&);
  I32 d1, d2, d3, d4, d5;
  Counts want;
};

// The first two rows swap d4 and d5 and expect the same pair, so only the larger of the two
// counts; the last rows expect constants even with all inputs negative.
const Case5 kCases5[] = {
    {"5_02 max from d4", workspace_size_5_02, 2, 3, 4, 5, 1, {46, 445}},
    {"5_02 max from d5", workspace_size_5_02, 2, 3, 4, 1, 5, {46, 445}},
    {"5_02 negative max", workspace_size_5_02, 1, 1, 1, -2, -7, {6, 62}},
    {"5_02 halving a wrap", workspace_size_5_02, 1, 1, 1, 70000, 0, {280014, 304161459}},
    {"5_03", workspace_size_5_03, 1, 2, 3, 4, 5, {1000000, 1000000}},
    {"5_09", workspace_size_5_09, 1, 2, 3, 4, 5, {100000, 10000000}},
    {"5_10", workspace_size_5_10, 1, 2, 3, 4, 5, {1000000, 10000000}},
    {"5_11", workspace_size_5_11, 1, 2, 3, 4, 5, {10000000, 10000000}},
    {"5_12", workspace_size_5_12, 1, 2, 3, 4, 5, {20000000, 110000000}},
    {"5_13", workspace_size_5_13, -1, -2, -3, -4, -5, {20000000, 110000000}},
};

// Serves every arity: the caller's lambda binds the row's inputs, and this helper only supplies
// the output references and compares them.
template <class Case, class Call>
void check_table(const Case& c, Call call) {
  SCOPED_TRACE(c.name);
  // Both outputs start at 12345, so a query that leaves an output unwritten fails unless the row
  // happens to expect 12345.
  I32 ints = 12345, reals = 12345;
  call(ints, reals);
  EXPECT_EQ(ints, c.want.ints);
  EXPECT_EQ(reals, c.want.reals);
}

TEST(SizeQueries, TwoInputs) {
  for (const auto& c : kCases2) {
    // c is captured by reference and its inputs are passed in the order d1, d2.
    check_table(c, [&](I32& i, I32& r) { c.query(c.d1, c.d2, i, r); });
  }
}

TEST(SizeQueries, ThreeInputs) {
  for (const auto& c : kCases3) {
    check_table(c, [&](I32& i, I32& r) { c.query(c.d1, c.d2, c.d3, i, r); });
  }
}

TEST(SizeQueries, FourInputs) {
  for (const auto& c : kCases4) {
    check_table(c, [&](I32& i, I32& r) { c.query(c.d1, c.d2, c.d3, c.d4, i, r); });
  }
}

TEST(SizeQueries, FiveInputs) {
  for (const auto& c : kCases5) {
    check_table(c, [&](I32& i, I32& r) { c.query(c.d1, c.d2, c.d3, c.d4, c.d5, i, r); });
  }
}

// The one-input groups answer alike, at small, negative and wrapping inputs.
TEST(SizeQueries, OneInputGroups) {
  using Query = void (*)(I32, I32&, I32&);
  // Queries that must give identical answers share one expected formula; want takes the input
  // widened to 64 bits so the formula is computed without overflow and wrapped afterwards.
  struct Group {
    const char* name;
    std::vector<Query> members;
    Counts (*want)(std::int64_t d1);
  };
  // Reduces modulo 2^32 through uint32 and reads the result as int32; for example 2 * 2147483647 =
  // 4294967294 becomes -2, and 2 * (-2147483648) becomes 0.
  auto wrap = [](std::int64_t v) { return static_cast<I32>(static_cast<std::uint32_t>(v)); };
  // The want formulas are captureless lambdas converted to function pointers, so they cannot
  // capture wrap; a static local is reachable from them without a capture.
  static auto wrap_s = wrap;
  const Group groups[] = {
      {"real d1",
       {workspace_size_1_12, workspace_size_1_13, workspace_size_1_14, workspace_size_1_15,
        workspace_size_1_18, workspace_size_1_19, workspace_size_1_20, workspace_size_1_21,
        workspace_size_1_25, workspace_size_1_26, workspace_size_1_41, workspace_size_1_42,
        workspace_size_1_43, workspace_size_1_44},
       [](std::int64_t d1) {
         // The input already fits in 32 bits, so the real count equals d1 for every input,
         // including both extremes.
         return Counts{0, wrap_s(d1)};
       }},
      {"real 2 d1",
       {workspace_size_1_04, workspace_size_1_16, workspace_size_1_17, workspace_size_1_30,
        workspace_size_1_31},
       [](std::int64_t d1) {
         return Counts{0, wrap_s(2 * d1)};
       }},
      {"one and real 2 d1 + 1",
       {workspace_size_1_28, workspace_size_1_29, workspace_size_1_35},
       [](std::int64_t d1) {
         // At the extremes the wrapped 2 * d1 + 1 is -1 for the largest input and 1 for the
         // smallest.
         return Counts{1, wrap_s(2 * d1 + 1)};
       }},
      {"fixed",
       {workspace_size_1_01},
       [](std::int64_t) {
         // The input is ignored: the same pair is expected for all six inputs.
         return Counts{13, 67};
       }},
  };
  // The largest and smallest values make 2 * d1 pass the 32-bit range in both directions.
  const I32 inputs[] = {
      0, 1, 7, -3, std::numeric_limits<I32>::max(), std::numeric_limits<I32>::min()};
  for (const auto& g : groups) {
    for (std::size_t k = 0; k < g.members.size(); ++k) {
      for (I32 d1 : inputs) {
        // The trace names the group, the member's position and the input, since all members of a
        // group share one expected pair.
        SCOPED_TRACE(std::string(g.name) + " member " + std::to_string(k) + " d1 " +
                     std::to_string(d1));
        I32 ints = 12345, reals = 12345;
        g.members[k](d1, ints, reals);
        const Counts want = g.want(d1);
        EXPECT_EQ(ints, want.ints);
        EXPECT_EQ(reals, want.reals);
      }
    }
  }
}

// The larger of 2_05(d1, 0) and d1(d1 + 10), the integer count never below 0.
TEST(SizeQueries, LargerOfTwoAlternatives) {
  struct Case {
    I32 d1;
    Counts want;
  };
  // For d1 = -3 the integer count is clamped to 0 while the real count -21 is the larger of -21
  // and -33; for d1 = 0 the integer count is 3 and the real count 0.
  const Case cases[] = {
      {0, {3, 0}},    {1, {15, 36}},  // 2_05(1, 0) = (15, 36) beats 1*11
      {5, {63, 310}}, {30000, {360003, 1555917704}},
      {-3, {0, -21}},  // 2_05 gives -33 integers; -3*7 = -21 beats its real count -33
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d1);
    I32 ints = 0, reals = 0;
    workspace_size_1_40(c.d1, ints, reals);
    EXPECT_EQ(ints, c.want.ints);
    EXPECT_EQ(reals, c.want.reals);
  }
}

// The switch doubles d2 only strictly above 1e-8 in single precision; a NaN
// does not switch.
TEST(SizeQueries, RealSwitch) {
  // The float nearest 1e-8, widened back to double; the switch is strict, so this exact value
  // stays plain while the next double above it doubles.
  const double threshold = static_cast<double>(1e-8f);
  // Doubled: 3 + 8 + 13*4 + 1; 16 + 6 + 4*(32 + 3 + 4 + 46).
  const Counts doubled{64, 362};
  // Plain: 3 + 8 + 26 + 1; 16 + 6 + 2*(14 + 3 + 4 + 40).
  const Counts plain{38, 144};
  struct Case {
    double d1;
    Counts want;
  };
  const Case cases[] = {
      {threshold, plain}, {std::nextafter(threshold, 1.0), doubled},
      {1e-8, doubled},  // the double 1e-8 lies above its single-precision rounding
      {1.0, doubled},     {0.0, plain},
      {-1.0, plain},      {std::numeric_limits<double>::quiet_NaN(), plain},
  };
  // Both queries are checked against the same table, so they must share the switch and the
  // formula.
  for (auto query : {workspace_size_4_02, workspace_size_4_17}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.d1);
      I32 ints = 0, reals = 0;
      // Only the real first input varies; the integer inputs stay 2, 3, 4, which the hand sums
      // above use.
      query(c.d1, 2, 3, 4, ints, reals);
      EXPECT_EQ(ints, c.want.ints);
      EXPECT_EQ(reals, c.want.reals);
    }
  }
}

// Pattern counts read the lower triangle with the diagonal only; 2_07 counts
// the values 1, 2 (b) and 3, 4 (c) and ignores the rest.
TEST(SizeQueries, PatternCounts) {
  // Column-major 3 x 3: lower part 1, 2, 3 / 0, 4 / 5; 9 above the diagonal.
  const I32 P[9] = {1, 2, 3, 9, 0, 4, 9, 9, 5};
  // The same two outputs are reused by every call below, and each call is expected to overwrite
  // both.
  I32 ints = 0, reals = 0;
  // a = 5: 36 + 10 + 3; 3*(3*9 + 27) + 6*15 + (5*32)/2 = 162 + 90 + 80.
  workspace_size_2_06(3, P, ints, reals);
  EXPECT_EQ(ints, 49);
  EXPECT_EQ(reals, 332);
  // b = 2, c = 2, e = 6: 36 + 4 + 8 + 5; 4 + 6*16 + 13*6 + 3*(3*10 + 27).
  workspace_size_2_07(3, P, ints, reals);
  EXPECT_EQ(ints, 53);
  EXPECT_EQ(reals, 349);

  // Changing the entries above the diagonal, or to values 2_07 ignores,
  // leaves 2_07's counts alone.
  const I32 Q[9] = {1, 2, 3, -7, 5, 4, 1, 3, 6};
  // Against P, Q changes only entries above the diagonal and turns the lower-part values 0 and 5
  // into 5 and 6, values outside 1 to 4.
  workspace_size_2_07(3, Q, ints, reals);
  EXPECT_EQ(ints, 53);
  EXPECT_EQ(reals, 349);

  // No entry is read for n < 1.
  workspace_size_2_06(0, nullptr, ints, reals);
  EXPECT_EQ(ints, 3);
  EXPECT_EQ(reals, 0);
  // A negative n is not clamped: the counts come out negative.
  workspace_size_2_07(-2, nullptr, ints, reals);
  EXPECT_EQ(ints, -19);
  EXPECT_EQ(reals, -33);
}

// The long argument lists read only their named inputs.
TEST(SizeQueries, LongArgumentLists) {
  I32 ints = 0, reals = 0;
  // Every argument not named in the sum is -1, so a count that read one of them would differ from
  // the expected value.
  workspace_size_13_08(1, -1, -1, -1, -1, -1, -1, -1, -1, 10, -1, -1, 5, ints, reals);
  EXPECT_EQ(ints, 20000005);
  EXPECT_EQ(reals, 110000026);  // 1 + 10 + 15 + 110000000
  // Both seventeen-input queries expect the same constant pair for these inputs.
  for (auto query : {workspace_size_17_02, workspace_size_17_03}) {
    query(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, ints, reals);
    EXPECT_EQ(ints, 20000000);
    EXPECT_EQ(reals, 110000000);
  }
  // Near the top of the range, so adding 20000000 wraps: 20000000 + 2147483638 = 2167483638, which
  // becomes -2127483658 after reduction modulo 2^32.
  const I32 big = std::numeric_limits<I32>::max() - 9;
  workspace_size_19_01(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 16, -1, -1, 4,
                       ints, reals);
  EXPECT_EQ(ints, 20000004);
  EXPECT_EQ(reals, 110000028);  // 16 + 12 + 110000000
  workspace_size_19_02(1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 16, -1, -1, big,
                       ints, reals);
  EXPECT_EQ(ints, -2127483658);
  EXPECT_EQ(reals, -2037483661);
}

// 3_18 answers what the semidefinite least-squares size query answers,
// reduced modulo 2^32 where that count passes the 32-bit range.
TEST(SizeQueries, LiveQueryCounts) {
  std::int64_t big_iw = 0, big_rw = 0;
  // The reference query answers in 64 bits, which lets the test form the exact count before
  // wrapping it.
  sdls_workspace_size(50000, 3, 2, big_iw, big_rw);
  // Ensures the last input row really passes the 32-bit range, so the wrap is exercised and not
  // only assumed.
  ASSERT_GT(big_rw, std::int64_t{std::numeric_limits<I32>::max()});  // the last row wraps
  const int inputs[][3] = {{1, 0, 0}, {4, 2, 1}, {30, 5, 7}, {50000, 3, 2}};
  for (const auto& in : inputs) {
    std::int64_t iw = 0, rw = 0;
    sdls_workspace_size(in[0], in[1], in[2], iw, rw);
    I32 ints = -1, reals = -1;
    workspace_size_3_18(in[0], in[1], in[2], ints, reals);
    // The same modulo-2^32 reduction the wrap lambda uses elsewhere.
    EXPECT_EQ(ints, static_cast<I32>(static_cast<std::uint32_t>(iw)));
    EXPECT_EQ(reals, static_cast<I32>(static_cast<std::uint32_t>(rw)));
  }
}

}  // namespace
}  // namespace zva::analytics
