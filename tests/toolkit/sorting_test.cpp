// Sorting, extremes and searching: the fixed tie order of the insertion sorts
// (later position first), NaN and -0.0 placement, first-on-ties extremes that
// a NaN never replaces, and empty inputs. Expected values are worked by hand
// from the scan rules.
#include "toolkit/sorting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace zva::toolkit;
using V = std::vector<double>;
using I = std::vector<int>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equal as stored values: NaN matches NaN, and the sign of zero counts.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

void expect_same(const V& actual, const V& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(same(actual[i], expected[i]))
        << "entry " << i << ": " << actual[i] << " vs " << expected[i];
  }
}

struct SortCase {
  const char* name;
  V x;
  V ascending;
  I ascending_positions;
  V descending;
  I descending_positions;
};

const SortCase kSortCases[] = {
    {"distinct", {3, 1, 2}, {1, 2, 3}, {2, 3, 1}, {3, 2, 1}, {1, 3, 2}},
    {"pair of ties", {5, 5}, {5, 5}, {2, 1}, {5, 5}, {2, 1}},
    // std::stable_sort would give (3, 1, 2): here the later 5 comes first.
    {"ties after a smaller", {5, 5, 3}, {3, 5, 5}, {3, 2, 1}, {5, 5, 3}, {2, 1, 3}},
    {"single", {7}, {7}, {1}, {7}, {1}},
    // A NaN stops the scan and goes in front of what is placed; so does any
    // entry compared with it.
    {"NaN in the middle", {2, kNaN, 1}, {1, kNaN, 2}, {3, 2, 1}, {1, kNaN, 2}, {3, 2, 1}},
    {"NaN last", {1, kNaN}, {kNaN, 1}, {2, 1}, {kNaN, 1}, {2, 1}},
    // -0.0 equals 0.0, so the later one goes in front.
    {"signed zeros", {0.0, -0.0}, {-0.0, 0.0}, {2, 1}, {-0.0, 0.0}, {2, 1}},
    {"descending input", {4, 3, 3, 1}, {1, 3, 3, 4}, {4, 3, 2, 1}, {4, 3, 3, 1}, {1, 3, 2, 4}},
};

class Sorts : public testing::TestWithParam<SortCase> {};

TEST_P(Sorts, InsertionOrder) {
  const SortCase& c = GetParam();
  const int n = static_cast<int>(c.x.size());
  V y(n, -9.0);
  I p(n, -9);
  sort_ascending(n, c.x.data(), y.data());
  expect_same(y, c.ascending);
  sort_ascending_indexed(n, c.x.data(), y.data(), p.data());
  expect_same(y, c.ascending);
  EXPECT_EQ(p, c.ascending_positions);
  sort_descending(n, c.x.data(), y.data());
  expect_same(y, c.descending);
  sort_descending_indexed(n, c.x.data(), y.data(), p.data());
  expect_same(y, c.descending);
  EXPECT_EQ(p, c.descending_positions);
}

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Toolkit, Sorts, testing::ValuesIn(kSortCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST(Sorts, EmptyInputsWriteNothing) {
  const V x = {1.0};
  for (int n : {0, -1, INT_MIN}) {
    V y = {-9.0}, z = {-9.0};
    I p = {-9};
    sort_ascending(n, x.data(), y.data());
    sort_descending_indexed(n, x.data(), y.data(), p.data());
    rank_mirror(n, x.data(), y.data(), z.data());
    EXPECT_EQ(y, V{-9.0});
    EXPECT_EQ(z, V{-9.0});
    EXPECT_EQ(p, I{-9});
  }
}

TEST(Sorts, RankMirror) {
  const struct {
    V x, y, z;
  } kCases[] = {{{3, 1, 2}, {1, 2, 3}, {1, 3, 2}},
                {{2, 2, 1}, {1, 2, 2}, {2, 2, 2}},
                {{4}, {4}, {4}},
                {{1, 2, 3, 4}, {1, 2, 3, 4}, {4, 3, 2, 1}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    const int n = static_cast<int>(c.x.size());
    V y(n), z(n);
    rank_mirror(n, c.x.data(), y.data(), z.data());
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
  }
}

// Every extreme-value routine over the same entries: as a vector, as a 1-by-n
// and an n-by-1 matrix, and on the diagonal of an n-by-n matrix whose other
// entries lie outside the range of the case.
struct ExtremesCase {
  V x;
  double min;
  int imin;
  double max;
  int imax;
};

const ExtremesCase kExtremesCases[] = {
    {{1, 4, 4}, 1, 1, 4, 2},  // std::minmax_element would report the last 4
    {{4}, 4, 1, 4, 1},
    {{kNaN, 1}, kNaN, 1, kNaN, 1},  // a NaN first stays
    {{1, kNaN, 0}, 0, 3, 1, 1},     // a NaN later is never taken
    {{0.0, -0.0}, 0.0, 1, 0.0, 1},  // -0.0 does not beat 0.0
    {{2, 1, 1, 3, 3}, 1, 2, 3, 4},
    {{-1, -3, -2}, -3, 2, -1, 1},
};

TEST(Extremes, FirstOnTiesAndNaNNeverReplaces) {
  for (const auto& c : kExtremesCases) {
    SCOPED_TRACE(testing::PrintToString(c.x));
    const int n = static_cast<int>(c.x.size());
    const double* x = c.x.data();
    double lo = -7.0, hi = -7.0;
    int ilo = -7, ihi = -7;
    vector_argmin(n, x, lo, ilo);
    vector_argmax(n, x, hi, ihi);
    EXPECT_TRUE(same(lo, c.min));
    EXPECT_TRUE(same(hi, c.max));
    EXPECT_EQ(ilo, c.imin);
    EXPECT_EQ(ihi, c.imax);
    vector_max(n, x, hi);
    EXPECT_TRUE(same(hi, c.max));
    vector_min_max(n, x, lo, hi);
    EXPECT_TRUE(same(lo, c.min) && same(hi, c.max));
    for (auto [m, cols] : {std::pair{1, n}, std::pair{n, 1}}) {
      matrix_min(m, cols, x, lo);
      matrix_max(m, cols, x, hi);
      EXPECT_TRUE(same(lo, c.min) && same(hi, c.max));
      matrix_min_max(m, cols, x, lo, hi);
      EXPECT_TRUE(same(lo, c.min) && same(hi, c.max));
    }
    V a(static_cast<std::size_t>(n) * n, 1e300);
    for (int i = 0; i < n; ++i) a[i * (n + 1)] = x[i];
    for (std::size_t k = 1; k < a.size(); k += 2) {
      if (a[k] == 1e300) a[k] = -1e300;
    }
    diagonal_min(n, a.data(), lo);
    diagonal_max(n, a.data(), hi);
    EXPECT_TRUE(same(lo, c.min) && same(hi, c.max));
    diagonal_min_max(n, a.data(), lo, hi);
    EXPECT_TRUE(same(lo, c.min) && same(hi, c.max));
  }
}

TEST(Extremes, EmptyInputsWriteNothing) {
  const V a = {1.0, 2.0};
  double lo = -7.0, hi = -7.0;
  int ilo = -7, ihi = -7;
  for (int n : {0, -1, INT_MIN}) {
    vector_max(n, a.data(), hi);
    vector_min_max(n, a.data(), lo, hi);
    vector_argmin(n, a.data(), lo, ilo);
    vector_argmax(n, a.data(), hi, ihi);
    diagonal_min(n, a.data(), lo);
    diagonal_max(n, a.data(), hi);
    diagonal_min_max(n, a.data(), lo, hi);
  }
  // Two negative dimensions must not multiply into a positive count.
  for (auto [m, n] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-2, -3}, std::pair{-1, 5}}) {
    matrix_min(m, n, a.data(), lo);
    matrix_max(m, n, a.data(), hi);
    matrix_min_max(m, n, a.data(), lo, hi);
  }
  EXPECT_EQ(lo, -7.0);
  EXPECT_EQ(hi, -7.0);
  EXPECT_EQ(ilo, -7);
  EXPECT_EQ(ihi, -7);
}

TEST(Searching, ListsMatchesInOrderAndLeavesTheRest) {
  const V x = {1.0, 1.5, 3.0, kNaN, 0.5};
  const int n = static_cast<int>(x.size());
  const struct {
    const char* name;
    int kind;  // 0 near, 1 greater, 2 less
    double a, tol;
    I idx;  // expected full list, -5 where untouched
  } kCases[] = {
      {"near", 0, 1.25, 0.5, {1, 2, -5, -5, -5}},
      {"near, distance equal to tol", 0, 1.25, 0.25, {-5, -5, -5, -5, -5}},
      {"greater", 1, 1.0, 0, {2, 3, -5, -5, -5}},
      {"greater, threshold equal to an entry", 1, 1.5, 0, {3, -5, -5, -5, -5}},
      {"less", 2, 1.5, 0, {1, 5, -5, -5, -5}},
      {"less than everything", 2, -1.0, 0, {-5, -5, -5, -5, -5}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    I idx(n, -5);
    int count = -1;
    if (c.kind == 0) find_near(n, x.data(), c.a, c.tol, count, idx.data());
    if (c.kind == 1) find_greater(n, x.data(), c.a, count, idx.data());
    if (c.kind == 2) find_less(n, x.data(), c.a, count, idx.data());
    EXPECT_EQ(idx, c.idx);
    int listed = 0;
    for (int v : c.idx) listed += v != -5;
    EXPECT_EQ(count, listed);
  }
  for (int empty : {0, -3}) {
    int count = -1;
    I idx = {-5};
    find_near(empty, x.data(), 1.0, 1.0, count, idx.data());
    EXPECT_EQ(count, 0);
    count = -1;
    find_greater(empty, x.data(), 0.0, count, idx.data());
    EXPECT_EQ(count, 0);
    count = -1;
    find_less(empty, x.data(), 9.0, count, idx.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(idx, I{-5});
  }
}

}  // namespace
