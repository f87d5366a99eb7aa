// Reductions, norms and elementwise operations: summation order, empty and
// negative sizes, positions at and past the ends, the single-precision divisor
// floor, NaN handling of the largest-magnitude scans. Reference values are
// worked by hand or summed in long double.
#include "toolkit/reductions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace zva::toolkit;
using V = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 1e-30 in single precision, widened: the divisor floor.
constexpr double kFloor = 1.0000000031710769e-30;

// Starting from zero in storage order, 1e16 + 1 rounds back to 1e16, minus 1e16 gives 0, plus 2
// gives 2. A pairwise order, (1e16 - 1e16) + (1 + 2), would give 3 instead.
TEST(Sums, RunInStorageOrderFromZero) {
  // (1e16 + 1) - 1e16 is 0 in double: the order shows in the result.
  const V x = {1e16, 1.0, -1e16, 2.0};
  // Every output starts at a sentinel such as -1 or 99, so a routine that never writes its result
  // fails the check.
  double s = -1.0;
  vector_sum(4, x.data(), s);
  EXPECT_EQ(s, 2.0);
  // 2-by-2 with columns (1e16, 1) and (-1e16, 2): down each column.
  matrix_sum(2, 2, x.data(), s);
  EXPECT_EQ(s, 2.0);
  V sums(2);
  column_sums(2, 2, x.data(), sums.data());
  // Column 1 is 1e16 + 1, which rounds to 1e16. Column 2 is -1e16 + 2, which is exact because
  // doubles near 1e16 are spaced by 2.
  EXPECT_EQ(sums, (V{1e16, -1e16 + 2.0}));
  // Rows left to right: (1e16 + -1e16) = 0 and 1 + 2.
  row_sums(2, 2, x.data(), sums.data());
  EXPECT_EQ(sums, (V{0.0, 3.0}));
  // Each row sum is divided by the 2 columns, giving 0 / 2 and 3 / 2.
  row_means(2, 2, x.data(), sums.data());
  EXPECT_EQ(sums, (V{0.0, 1.5}));
  double mean = -1.0;
  // The total of 2 from above, spread over 4 entries, gives 0.5.
  matrix_mean(2, 2, x.data(), mean);
  EXPECT_EQ(mean, 0.5);
}

// The input has a single entry, so any read beyond index 0 would run past the buffer.
TEST(Sums, EmptyAndNegativeSizes) {
  const V x = {5.0};
  double s = -1.0;
  vector_sum(0, x.data(), s);
  EXPECT_EQ(s, 0.0);
  s = -1.0;
  matrix_sum(-2, -3, x.data(), s);  // not a count of 6
  EXPECT_EQ(s, 0.0);
  V out = {-1.0, -1.0};
  // With no rows, each of the 2 column sums is still written, as 0.
  column_sums(0, 2, x.data(), out.data());
  EXPECT_EQ(out, (V{0.0, 0.0}));
  out = {-1.0, -1.0};
  // With no columns, no rows or a negative row count, nothing is written, so the -1 sentinels must
  // survive all three calls.
  column_sums(3, 0, x.data(), out.data());
  row_sums(0, 3, x.data(), out.data());
  row_means(-1, 3, x.data(), out.data());
  EXPECT_EQ(out, (V{-1.0, -1.0}));
  double mean = 0.0;
  // An empty mean is expected to be NaN rather than 0, unlike the empty sums.
  matrix_mean(0, 3, x.data(), mean);
  EXPECT_TRUE(std::isnan(mean));
}

// The start is 1-based. For example, start 2 with count 3 sums 2 + 3 + 4 = 9. A segment that runs
// past entry 5, or starts at 0 or beyond 5, gives info -2 and leaves s unwritten. A zero or
// negative count is an empty sum of 0 with info 0.
TEST(Sums, SegmentSumRange) {
  const V x = {1, 2, 3, 4, 5};
  const struct {
    int start, count, info;
    double s;  // -1 when left unwritten
  } kCases[] = {
      {1, 5, 0, 15},
      {5, 1, 0, 5},
      {2, 3, 0, 9},
      {5, 2, -2, -1},
      {6, 1, -2, -1},
      {3, 0, 0, 0},
      {2, -3, 0, 0},
      {0, 1, -2, -1},
      {INT_MAX, 2, -2, -1},  // would wrap in
                             // 32 bits
      {INT_MIN, 3, -2, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
    double s = -1.0;
    // 99 is not a code that any case expects, so an unwritten info shows up in the check.
    int info = 99;
    vector_segment_sum(5, x.data(), c.start, c.count, s, info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(s, c.s);
  }
}

// k is 1-based. Column k averages 2 rows: (1 + 2) / 2 = 1.5, (3 + 5) / 2 = 4, (6 + 10) / 2 = 8.
// Row k averages 3 columns: (1 + 3 + 6) / 3 and (2 + 5 + 10) / 3. k = 3 is a column but not a row,
// so only the column mean is written.
TEST(Sums, ColumnAndRowMeanPositions) {
  // 2-by-3 with columns (1, 2), (3, 5), (6, 10).
  const V a = {1, 2, 3, 5, 6, 10};
  const struct {
    int k;
    double column, row;  // -1 when left unwritten
  } kCases[] = {{0, -1, -1},  {1, 1.5, 10.0 / 3}, {2, 4.0, 17.0 / 3},
                {3, 8.0, -1}, {4, -1, -1},        {INT_MIN, -1, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.k);
    double column = -1.0, row = -1.0;
    column_mean(2, 3, a.data(), c.k, column);
    row_mean(2, 3, a.data(), c.k, row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
  }
}

// The ratio is the sum of the first r entries over the total: (1 + 1) / 4 = 0.5. A total of
// exactly kFloor is accepted, but the double 1e-30, which is smaller, is rejected with info -1.
TEST(Sums, PartialSumRatio) {
  const struct {
    const char* name;
    V x;
    int r;
    int info;
    double ratio;  // -1 when left unwritten
  } kCases[] = {
      {"half", {1, 1, 2}, 2, 0, 0.5},
      {"all", {1, 1, 2}, 3, 0, 1.0},
      {"none", {1, 1, 2}, 0, 0, 0.0},
      {"zero total", {1, -1}, 1, -1, -1},
      {"r past the end", {1, 1, 2}, 4, -1, -1},
      {"r far past the end", {1, 1, 2}, INT_MAX, -1, -1},
      {"negative r", {1, 1, 2}, -1, -1, -1},
      {"total at the floor passes", {kFloor}, 1, 0, 1.0},
      {"total of double 1e-30 is below the floor", {1e-30}, 1, -1, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    double ratio = -1.0;
    int info = 99;
    partial_sum_ratio(static_cast<int>(c.x.size()), c.x.data(), c.r, ratio, info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(ratio, c.ratio);
  }
  // A NaN total is not caught by the floor test: info stays 0 and the NaN carries into the ratio.
  double ratio = -1.0;
  int info = 99;
  const V nan_total = {1.0, kNaN};
  partial_sum_ratio(2, nan_total.data(), 1, ratio, info);
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(std::isnan(ratio));
}

// For x = (3, -4, 0), the squares sum to 25, giving L2 norm 5, L1 norm 7 and largest magnitude 4.
// The sums and distances use x + y and x - y, shown beside each call.
TEST(Norms, VectorNormsAndDistances) {
  const V x = {3, -4, 0}, y = {1, 2, -2};
  double v = -1.0;
  vector_norm_l2(3, x.data(), v);
  EXPECT_EQ(v, 5.0);
  vector_norm_l1(3, x.data(), v);
  EXPECT_EQ(v, 7.0);
  vector_sum_squares(3, x.data(), v);
  EXPECT_EQ(v, 25.0);
  vector_norm_inf(3, x.data(), v);
  EXPECT_EQ(v, 4.0);
  vector_sum_norm(3, x.data(), y.data(), v);  // (4, -2, -2)
  EXPECT_EQ(v, std::sqrt(24.0));
  vector_distance_l1(3, x.data(), y.data(), v);  // (2, -6, 2)
  EXPECT_EQ(v, 10.0);
  vector_distance_l2(3, x.data(), y.data(), v);
  EXPECT_EQ(v, std::sqrt(44.0));
  // Zero and negative lengths alike must give 0 for every norm and distance.
  for (int n : {0, -1}) {
    // The braced list needs every routine to share one signature, so the four one-vector forms and
    // the three two-vector forms are looped over separately.
    for (auto* f : {vector_norm_l2, vector_norm_l1, vector_sum_squares, vector_norm_inf}) {
      v = -1.0;
      f(n, x.data(), v);
      EXPECT_EQ(v, 0.0);
    }
    for (auto* f : {vector_sum_norm, vector_distance_l1, vector_distance_l2}) {
      v = -1.0;
      f(n, x.data(), y.data(), v);
      EXPECT_EQ(v, 0.0);
    }
  }
}

// 37 entries of magnitude up to 1e3. The error is measured in units of 37 machine epsilons
// relative to a root of squares summed in long double.
TEST(Norms, EuclideanNormMatchesALongDoubleSum) {
  V x(37);
  long double sq = 0.0L;
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = std::sin(1.0 + static_cast<double>(i)) * 1e3;
    sq += static_cast<long double>(x[i]) * x[i];
  }
  double v = 0.0;
  vector_norm_l2(37, x.data(), v);
  const double reference = static_cast<double>(std::sqrt(sq));
  EXPECT_LE(std::fabs(v - reference) / (reference * 37 * std::numeric_limits<double>::epsilon()),
            1.0);
}

// The first entry, a NaN, is kept, while a NaN after a number is skipped. Each result is a
// magnitude, so -0.0 must come back as +0.0 and -inf as +inf.
TEST(Norms, LargestMagnitudeKeepsTheFirstAndIgnoresLaterNaN) {
  const struct {
    V x;
    double expected;  // NaN expected as NaN
  } kCases[] = {{{-2, 2}, 2}, {{2, kNaN}, 2}, {{kNaN, 5}, kNaN}, {{-0.0}, 0.0}, {{1, -kInf}, kInf}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    double v = -1.0;
    vector_norm_inf(static_cast<int>(c.x.size()), c.x.data(), v);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, c.expected);
      // A result with its sign bit set would mean the entry was returned rather than its absolute
      // value.
      EXPECT_FALSE(std::signbit(v));
    }
  }
}

// Column sums of |a| are 3 and 3, giving norm one 3. Row sums are 1 + 3 = 4 and 2 + 0 = 2, giving
// norm inf 4. The squares give 1 + 4 + 9 = 14. The inner product is 0 - 2 + 3 + 0 = 1.
TEST(Norms, MatrixNorms) {
  // Columns (1, -2) and (3, 0).
  const V a = {1, -2, 3, 0}, b = {0, 1, 1, 1}, zeros(4, 0.0);
  double v = -1.0;
  matrix_norm_one(2, 2, a.data(), v);
  EXPECT_EQ(v, 3.0);
  matrix_norm_inf(2, 2, a.data(), v);
  EXPECT_EQ(v, 4.0);
  matrix_norm_one(2, 2, zeros.data(), v);
  EXPECT_EQ(v, 0.0);
  matrix_norm_inf(2, 2, zeros.data(), v);
  EXPECT_EQ(v, 0.0);
  matrix_norm_frobenius(2, 2, a.data(), v);
  EXPECT_EQ(v, std::sqrt(14.0));
  matrix_distance(2, 2, a.data(), b.data(), v);  // (1, -3, 2, -1)
  EXPECT_EQ(v, std::sqrt(15.0));
  matrix_inner_product(2, 2, a.data(), b.data(), v);
  EXPECT_EQ(v, 1.0);
  // The pair -2 by -3 checks that two negative dimensions are not multiplied into a count of 6.
  for (auto [m, n] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-2, -3}}) {
    SCOPED_TRACE(testing::Message() << m << "x" << n);
    for (auto* f : {matrix_norm_one, matrix_norm_inf, matrix_norm_frobenius}) {
      v = -1.0;
      f(m, n, a.data(), v);
      EXPECT_EQ(v, 0.0);
    }
    v = -1.0;
    matrix_distance(m, n, a.data(), b.data(), v);
    EXPECT_EQ(v, 0.0);
    v = -1.0;
    matrix_inner_product(m, n, a.data(), b.data(), v);
    EXPECT_EQ(v, 0.0);
  }
}

// In column-major 3-by-3 storage, positions 3, 6 and 7 hold entries (1,2), (1,3) and (2,3). Making
// them NaN would poison the result if any of them were read.
TEST(Norms, SymmetricInnerProductReadsOnlyTheLowerTriangles) {
  // Symmetric A and B with entries whose products are exact.
  const V a = {1, 2, -3, 2, 4, 0.5, -3, 0.5, 6};
  const V b = {2, -1, 1, -1, 3, 4, 1, 4, -2};
  double full = 0.0;
  matrix_inner_product(3, 3, a.data(), b.data(), full);
  V a_lower = a, b_lower = b;
  for (int k : {3, 6, 7}) a_lower[k] = b_lower[k] = kNaN;  // strictly upper entries
  double s = -1.0;
  symmetric_inner_product(3, a_lower.data(), b_lower.data(), s);
  EXPECT_EQ(s, full);
  // Diagonal products are 2, 12 and -12. Each off-diagonal product counts twice: 2 x (-1) x 2 =
  // -4, (-3) x 1 x 2 = -6, 0.5 x 4 x 2 = 4. The total is -4.
  EXPECT_EQ(s, 2 - 4 - 6 + 12 + 4 - 12);
  s = -1.0;
  symmetric_inner_product(0, a.data(), b.data(), s);
  EXPECT_EQ(s, 0.0);
}

// Scaled forms: every figure is checked against a long double product, which
// cannot overflow; the power of two carried apart keeps the mantissa below the
// operands' count.
TEST(ScaledForms, MatchLongDoubleBeyondThePlainRange) {
  struct Case {
    const char* name;
    V x, y;  // y: the second vector, or Q (column-major) for the quadratic form
    bool quadratic;
  };
  const Case cases[] = {
      {"dot whose running sum overflows", {1e308, 1e308, -1e308}, {1.0, 1.0, 1.0}, false},
      {"dot of products past the range", {1e200, 3e199}, {1e150, -2e150}, false},
      {"dot of subnormal products", {1e-200, 2e-200}, {1e-150, 1e-150}, false},
      {"ordinary dot", {0.1, 0.2, 0.3}, {3.0, -2.0, 1.0}, false},
      // 1e309 - 1e309 + 1: scaled by their largest entries, 1e-300 and the
      // product it makes are lost.
      {"dot whose products cancel past the range",
       {1e308, -1e308, 1e-300},
       {10.0, 10.0, 1e300},
       false},
      {"form of 1e308 I", {1.0, 1.0}, {1e308, 0.0, 0.0, 1e308}, true},
      {"form of large weights", {1e200, -1e200}, {2.0, 0.5, 0.5, 1.0}, true},
      {"form underflowing", {1e-100}, {1e-300}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    long double expected = 0.0L;
    if (c.quadratic) {
      // Q is column-major, so entry (i, j) sits at i + j * n.
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
          expected += static_cast<long double>(c.x[i]) * c.y[i + j * n] * c.x[j];
      }
    } else {
      for (int i = 0; i < n; ++i) expected += static_cast<long double>(c.x[i]) * c.y[i];
    }
    const Scaled s = c.quadratic ? scaled_quadratic_form(n, c.y.data(), c.x.data())
                                 : scaled_dot(n, c.x.data(), c.y.data());
    // For n = 3 the mantissa may not exceed 9 in magnitude, whatever the size of the operands.
    EXPECT_LE(std::fabs(s.mantissa), n * n);
    // mantissa x 2^exponent is rebuilt in long double, so values beyond the double range, such as
    // 4e349, can still be compared.
    const long double got = std::ldexp(static_cast<long double>(s.mantissa), s.exponent);
    EXPECT_NEAR(static_cast<double>(got / expected), 1.0, 4e-16);
    const Scaled r = scaled_sqrt(s);
    const long double root = std::ldexp(static_cast<long double>(r.mantissa), r.exponent);
    // Every expected value in these cases is positive, for example 2e400 for the large-weights
    // form. The root check is guarded so it applies only where a positive real root exists.
    if (expected > 0) {
      EXPECT_NEAR(static_cast<double>(root / std::sqrt(expected)), 1.0, 4e-16);
    }
  }
}

// x 2^m gives the same mantissa with the exponent moved by m (2m for the
// form), down to weights whose largest entry is subnormal: the units of x are
// taken from its largest entry whatever its size. Each x 2^m here is exact.
TEST(ScaledForms, WeightsInAnyUnitsGiveTheSameMantissa) {
  // The entries are 1.5 x 2^-990, -1.25 x 2^-991 and 1.125 x 2^-993. At m = -70 the first becomes
  // 3 x 2^-1061, which is subnormal but still exact.
  const V x = {0x1.8p-990, -0x1.4p-991, 0x1.2p-993};
  const V y = {1.5e308, -1.25e308, 3.0};
  const V Q = {2.0, 0.5, 1e300, 0.5, 1.0, 0.0, 1e300, 0.0, -1e300};
  const int n = 3;
  const Scaled dot = scaled_dot(n, x.data(), y.data());
  Scaled units;
  // dot_in_x_units returns a bool. The loop below requires the same answer for every shift m.
  const bool trusted = dot_in_x_units(n, x.data(), y.data(), units);
  const Scaled form = scaled_quadratic_form(n, Q.data(), x.data());
  // Every m here takes the smallest entry below 2^-1000, and m = -70 takes every entry below the
  // normal range.
  for (int m : {-9, -10, -11, -24, -40, -70}) {
    SCOPED_TRACE(m);
    V xm;
    for (double v : x) xm.push_back(std::ldexp(v, m));
    const Scaled dot_m = scaled_dot(n, xm.data(), y.data());
    EXPECT_EQ(dot_m.mantissa, dot.mantissa);
    // The dot product is linear in x, so the shift moves only the exponent.
    EXPECT_EQ(dot_m.exponent, dot.exponent + m);
    Scaled units_m;
    EXPECT_EQ(dot_in_x_units(n, xm.data(), y.data(), units_m), trusted);
    EXPECT_EQ(units_m.mantissa, units.mantissa);
    EXPECT_EQ(units_m.exponent, units.exponent + m);
    const Scaled form_m = scaled_quadratic_form(n, Q.data(), xm.data());
    EXPECT_EQ(form_m.mantissa, form.mantissa);
    // The form is quadratic in x, so the exponent moves by 2m.
    EXPECT_EQ(form_m.exponent, form.exponent + 2 * m);
  }
}

// The expected exponent e puts the largest magnitude in [0.5, 1) after division by 2^e: 1 gives 1
// and 0.75 gives 0. All-zero and infinite inputs give 0. The smallest subnormal gives -1000 rather
// than -1073.
TEST(ScaledForms, ScaleExponentAndValue) {
  struct Case {
    const char* name;
    V x;
    int exponent;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"largest double", {1.0, -1.7976931348623157e308}, 1024},
      {"one", {0.5, 1.0}, 1},
      {"just below one", {0.75}, 0},
      {"all zero", {0.0, -0.0}, 0},
      {"an infinity", {1.0, inf}, 0},
      {"smallest subnormal: held at -1000", {4.9406564584124654e-324}, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is a stride of 1.
    EXPECT_EQ(scale_exponent(static_cast<std::int64_t>(c.x.size()), c.x.data(), 1), c.exponent);
  }
  // A stride reads every second entry only.
  const V strided = {1.0, 1e300, 3.0};
  // With stride 2 only 1.0 and 3.0 are read. 3 / 2^2 = 0.75, so 1e300 does not count.
  EXPECT_EQ(scale_exponent(2, strided.data(), 2), 2);
  // value() gives mantissa x 2^exponent: 0.75 x 2^1024 fits in a double, 1.0 x 2^1024 overflows to
  // infinity, and 0.5 x 2^-1073 is the smallest subnormal.
  EXPECT_EQ((Scaled{0.75, 1024}).value(), 1.5 * 0x1p1023);
  EXPECT_EQ((Scaled{1.0, 1024}).value(), inf);
  EXPECT_EQ((Scaled{0.5, -1073}).value(), 4.9406564584124654e-324);
  // 2 x 2^-3 = 0.25 has root 0.5, but the odd exponent -3 cannot simply be halved.
  EXPECT_EQ(scaled_sqrt({2.0, -3}).value(), 0.5);  // an odd negative power
}

// The Gram entries are inner products of the columns: 1 + 4 + 9 = 14, 4 + 10 + 18 = 32, 16 + 25 +
// 36 = 77.
TEST(LoopProducts, GramAndOuterProduct) {
  // X is 3-by-2 with columns (1, 2, 3) and (4, 5, 6).
  const V x = {1, 2, 3, 4, 5, 6};
  V c(4, kNaN);
  gram_loop(3, 2, x.data(), c.data());
  EXPECT_EQ(c, (V{14, 32, 32, 77}));
  // With zero rows the 2-by-2 result is still written, as zeros. With zero columns, just below,
  // nothing is written.
  gram_loop(0, 2, x.data(), c.data());
  EXPECT_EQ(c, V(4, 0.0));
  c.assign(4, -1.0);
  gram_loop(3, 0, x.data(), c.data());
  EXPECT_EQ(c, V(4, -1.0));
  V o(9, kNaN);
  // Only the first 3 entries, (1, 2, 3), are read, giving the entries i x j in column-major order.
  outer_product_loop(3, x.data(), o.data());
  EXPECT_EQ(o, (V{1, 2, 3, 2, 4, 6, 3, 6, 9}));
  outer_product_loop(-1, x.data(), c.data());
  EXPECT_EQ(c, V(4, -1.0));
}

// Each call after the first passes the output as one of its inputs, so a routine must read each
// entry before it overwrites it. For example, 2 x 1 - 0.5 x 10 = -3.
TEST(Elementwise, ResultsAndAliasing) {
  const V a = {1, 2, 3, 4}, b = {10, 20, 30, 40};
  V c(4);
  matrix_subtract(2, 2, a.data(), b.data(), c.data());
  EXPECT_EQ(c, (V{-9, -18, -27, -36}));
  c = b;
  matrix_subtract(2, 2, a.data(), c.data(), c.data());
  EXPECT_EQ(c, (V{-9, -18, -27, -36}));
  c = b;
  matrix_add_in_place(2, 2, a.data(), c.data());
  EXPECT_EQ(c, (V{11, 22, 33, 44}));
  c = a;
  matrix_add_scalar(2, 2, c.data(), 0.5, c.data());
  EXPECT_EQ(c, (V{1.5, 2.5, 3.5, 4.5}));
  c = a;
  vector_multiply(4, c.data(), b.data(), c.data());
  EXPECT_EQ(c, (V{10, 40, 90, 160}));
  c = b;
  vector_combination(4, a.data(), 2.0, c.data(), -0.5, c.data());
  EXPECT_EQ(c, (V{-3, -6, -9, -12}));
}

TEST(Elementwise, EmptyAndNegativeSizesWriteNothing) {
  // One-entry buffers: a wrapped count would write past them.
  const V a = {1.0};
  V c = {-1.0};
  for (auto [m, n] :
       {std::pair{0, 3}, std::pair{3, 0}, std::pair{-2, -3}, std::pair{INT_MIN, -1}}) {
    SCOPED_TRACE(testing::Message() << m << "x" << n);
    matrix_subtract(m, n, a.data(), a.data(), c.data());
    matrix_add_in_place(m, n, a.data(), c.data());
    matrix_add_scalar(m, n, a.data(), 1.0, c.data());
    int info = 99;
    // Empty divisions report success with info 0 rather than a divisor error.
    matrix_divide_by_vector(m, n, a.data(), a.data(), 1, c.data(), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(c, V{-1.0});
  }
  vector_multiply(0, a.data(), a.data(), c.data());
  vector_combination(-1, a.data(), 1.0, a.data(), 1.0, c.data());
  int info = 99;
  vector_divide(0, a.data(), a.data(), c.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(c, V{-1.0});
}

// Divisors whose magnitude is at or below kFloor are rejected, as is NaN. Note that kFloor itself
// fails here, whereas a total equal to kFloor passes in partial_sum_ratio. A rejected entry is
// left untouched and info becomes -1.
TEST(Elementwise, VectorDivideSkipsDivisorsAtTheSinglePrecisionFloor) {
  const double above = std::nextafter(kFloor, 1.0);
  const struct {
    const char* name;
    double divisor;
    int info;
    bool divided;
  } kCases[] = {
      {"zero", 0.0, -1, false},
      {"negative zero", -0.0, -1, false},
      {"double 1e-30 is below the floor", 1e-30, -1, false},
      {"the floor itself", kFloor, -1, false},
      {"negative floor", -kFloor, -1, false},
      {"just above the floor", above, 0, true},
      {"just below minus the floor", -above, 0, true},
      {"NaN", kNaN, -1, false},
      {"ordinary", -4.0, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const V x = {1.0, 2.0}, y = {2.0, c.divisor};
    V z = {-7.0, -7.0};
    int info = 99;
    vector_divide(2, x.data(), y.data(), z.data(), info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(z[0], 0.5);
    EXPECT_EQ(z[1], c.divided ? 2.0 / c.divisor : -7.0);
    // In place: z = x.
    V w = x;
    vector_divide(2, w.data(), y.data(), w.data(), info);
    // Done in place, the rejected entry keeps its input value 2.
    EXPECT_EQ(w[1], c.divided ? 2.0 / c.divisor : 2.0);
  }
}

// Mode 1 divides row i by rows[i], and mode 2 divides column j by cols[j]. For example, column (5,
// 6) divided by 4 gives (1.25, 1.5).
TEST(Elementwise, MatrixDivideByVector) {
  // 2-by-3 with columns (1, 2), (3, 4), (5, 6).
  const V a = {1, 2, 3, 4, 5, 6};
  V b(6, -7.0);
  int info = 99;
  const V rows = {2, 4};
  matrix_divide_by_vector(2, 3, a.data(), rows.data(), 1, b.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(b, (V{0.5, 0.5, 1.5, 1.0, 2.5, 1.5}));
  const V cols = {1, 2, 4};
  matrix_divide_by_vector(2, 3, a.data(), cols.data(), 2, b.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(b, (V{1, 2, 1.5, 2, 1.25, 1.5}));
  b.assign(6, -7.0);
  // The divisor 1e-30 is below the floor: column 2 stays at -7, the other columns are divided, and
  // info becomes -1.
  const V small_col = {1, 1e-30, 4};
  matrix_divide_by_vector(2, 3, a.data(), small_col.data(), 2, b.data(), info);
  EXPECT_EQ(info, -1);
  EXPECT_EQ(b, (V{1, 2, -7, -7, 1.25, 1.5}));
  b.assign(6, -7.0);
  const V small_row = {0.0, 2};
  matrix_divide_by_vector(2, 3, a.data(), small_row.data(), 1, b.data(), info);
  EXPECT_EQ(info, -1);
  // Row 1 has divisor 0 and is left at -7. Row 2 is divided by 2: 2/2, 4/2, 6/2.
  EXPECT_EQ(b, (V{-7, 1, -7, 2, -7, 3}));
  // Any mode other than 1 or 2 gives info -2 and writes nothing.
  for (int mode : {0, 3, -1}) {
    b.assign(6, -7.0);
    matrix_divide_by_vector(2, 3, a.data(), cols.data(), mode, b.data(), info);
    EXPECT_EQ(info, -2);
    EXPECT_EQ(b, V(6, -7.0));
  }
}

// Sums x / y without skipping small divisors: 1/2 + 1/4 = 0.75. In these cases flag is 1 exactly
// when some divisor's magnitude exceeds 1e-30. The pair ±1e-30 gives 1e30 - 1e30 = 0 with flag 0.
TEST(Elementwise, RatioSumFlagsAndDividesEverything) {
  const V x = {1.0, 1.0};
  const struct {
    const char* name;
    V y;
    int flag;
    double s;  // NaN: infinite or NaN expected
  } kCases[] = {
      {"ordinary", {2, 4}, 1, 0.75},
      {"one zero divisor", {0, 2}, 1, kNaN},
      {"all zero", {0, 0}, 0, kNaN},
      {"double 1e-30 does not exceed itself", {1e-30, -1e-30}, 0, 0.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    double s = -1.0;
    int flag = 99;
    vector_ratio_sum(2, x.data(), c.y.data(), s, flag);
    EXPECT_EQ(flag, c.flag);
    if (std::isnan(c.s)) {
      EXPECT_FALSE(std::isfinite(s));
    } else {
      EXPECT_EQ(s, c.s);
    }
  }
  double s = -1.0;
  int flag = 99;
  vector_ratio_sum(0, x.data(), x.data(), s, flag);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(flag, 0);
}

}  // namespace
