/*
 * Tests the helper routines with small fixed inputs whose results are worked out by hand and
 * compared exactly or to a few ulps. Most tests also feed the degenerate case of a routine, such
 * as a count of zero, an empty or negative length, or an index outside the triangle, to pin down
 * what is written and what is left alone. Positions in comments and in the routines' arguments
 * count from 1, while the C++ indexing counts from 0.
 */
#include "toolkit/helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zva::toolkit {
namespace {

// An 80-character line: `text`, then blanks, or non-blank filler up to `first_blank`.
std::string line_with_first_blank(int first_blank) {
  // Positions count from 1, so position k is line[k - 1]; for first_blank 10 positions 10 to 80
  // become blanks and position 35 becomes '#'.
  std::string line(kLabelLineLength, 'x');
  if (first_blank >= 1) {
    for (int k = first_blank; k <= kLabelLineLength; ++k) line[k - 1] = ' ';
    // A non-blank after the first blank must be overwritten or kept as it lies.
    if (first_blank + 25 <= kLabelLineLength) line[first_blank + 24] = '#';
  }
  return line;
}

TEST(AppendLabelTest, WritesFromTheFirstBlankAndCutsAtEighty) {
  const std::string label = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  struct Case {
    int first_blank;  // 0: none
    std::string expected;
  };
  // The label takes positions 10 to 29 and a blank follows at 30, while the '#' at 35 stays in the
  // expected line, so nothing past the label and its one trailing blank may change.
  std::string at10 = line_with_first_blank(10);
  at10.replace(9, 20, label);  // positions 10..29
  at10[29] = ' ';              // position 30
  // From 70 only 11 positions remain, so the label is cut after its eleventh character and no
  // trailing blank fits.
  std::string at70 = line_with_first_blank(70);
  at70.replace(69, 11, label.substr(0, 11));  // positions 70..80
  // Twenty characters from 60 end at 79, so the trailing blank lands exactly on the last position
  // 80.
  std::string at60 = line_with_first_blank(60);
  at60.replace(59, 20, label);  // 60..79, then the blank at 80
  at60[79] = ' ';
  // With the whole line blank the label starts at position 1, the blank falls at 21 and the '#' at
  // 26 is kept.
  std::string at1 = line_with_first_blank(1);
  at1.replace(0, 20, label);
  at1[20] = ' ';
  const Case kCases[] = {
      {10, at10}, {70, at70}, {60, at60}, {1, at1}, {0, std::string(kLabelLineLength, 'x')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.first_blank);
    std::string line = line_with_first_blank(c.first_blank);
    append_label(line.data(), label.data());
    EXPECT_EQ(line, c.expected);
  }
}

// The output starts at -1 and the status at 7, so both checks show each call writes them: 3 over 4
// gives 0.75 with status 0, and a count of 0 gives 0 with status -2.
TEST(DivideByCountTest, RefusesCountsBelowOne) {
  double y = -1.0;
  int info = 7;
  divide_by_count(3.0, 4, y, info);
  EXPECT_EQ(y, 0.75);
  EXPECT_EQ(info, 0);
  divide_by_count(3.0, 0, y, info);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(info, -2);
}

// The first entry becomes 1 minus the others, 1 - 0.3 - 0.2 = 0.5, whatever it held; with one
// entry the old 7 becomes 1.
TEST(CompleteBudgetTest, FirstEntryTakesTheRemainder) {
  std::vector<double> x = {0.0, 0.3, 0.2};
  complete_budget(3, x.data());
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  EXPECT_EQ(x[1], 0.3);
  std::vector<double> one = {7.0};
  complete_budget(1, one.data());
  EXPECT_EQ(one[0], 1.0);
  // An empty vector: the first entry is not the caller's and is not written.
  double untouched = 42.0;
  complete_budget(0, &untouched);
  complete_budget(-3, &untouched);
  EXPECT_EQ(untouched, 42.0);
}

// Entries below the threshold become zero and their total goes to the largest entry, the first of
// tied ones; for "tie keeps the first" 0.2 goes to the first 0.4, giving 0.6.
TEST(PruneSmallWeightsTest, PrunedWeightGoesToTheLargestAndTheTotalIsKept) {
  struct Case {
    const char* name;
    std::vector<double> x;
    double threshold;
    std::vector<double> expected;
  };
  const Case kCases[] = {
      {"one small", {0.5, 0.02, 0.48}, 0.05, {0.52, 0.0, 0.48}},
      {"first small", {0.01, 0.3, 0.69}, 0.05, {0.0, 0.3, 0.70}},
      {"tie keeps the first", {0.4, 0.4, 0.2}, 0.3, {0.6, 0.4, 0.0}},
      {"none small", {0.2, 0.8}, 0.1, {0.2, 0.8}},
      // Every entry small: the largest takes the plain sum, x(1) is not counted twice.
      {"all small", {0.01, 0.03, 0.02}, 0.05, {0.0, 0.06, 0.0}},
      {"all small, first largest", {0.04, 0.03, 0.02}, 0.05, {0.09, 0.0, 0.0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x = c.x;
    prune_small_weights(static_cast<int>(x.size()), x.data(), c.threshold);
    double before = 0.0, after = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(x[i], c.expected[i], 1e-15);
      before += c.x[i];
      after += x[i];
    }
    EXPECT_NEAR(after, before, 1e-15);
  }
}

// Coefficients rise with the power and evaluation starts at the top: (3 * 2 - 2) * 2 + 1 = 9;
// degree 0 returns c[0] and degree -1 gives 0.
TEST(PolynomialHornerTest, EvaluatesFromTheTopCoefficient) {
  const double c[] = {1.0, -2.0, 3.0};  // 1 - 2x + 3x^2
  double v = 0.0;
  polynomial_horner(2, c, 2.0, v);
  EXPECT_EQ(v, 9.0);
  polynomial_horner(0, c, 5.0, v);
  EXPECT_EQ(v, 1.0);
  polynomial_horner(-1, c, 5.0, v);
  EXPECT_EQ(v, 0.0);
}

// k walks the upper triangle column by column, so for n 3 k = 4 is row 1 of column 3; any k
// outside 1 to 6 gives (4, 4), that is n + 1 twice.
TEST(PackedIndexPairTest, WalksColumnsThenRows) {
  struct Case {
    int n, k, i, j;
  };
  const Case kCases[] = {{3, 1, 1, 1}, {3, 2, 1, 2}, {3, 3, 2, 2}, {3, 4, 1, 3},
                         {3, 6, 3, 3}, {3, 7, 4, 4}, {3, 0, 4, 4}, {3, -5, 4, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.k);
    int i = -1, j = -1;
    packed_index_pair(c.n, c.k, j, i);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(j, c.j);
  }
  // For order 0 the column output becomes 1 and the row output keeps its old -7.
  int i = -7, j = -7;
  packed_index_pair(0, 1, j, i);
  EXPECT_EQ(j, 1);
  EXPECT_EQ(i, -7);
}

// gather_columns copies whole columns in the listed order, so column 3 (5, 6) comes before column
// 1 (1, 2); swapping rows 1 and 2 of a two-row matrix gives the same result as the permutation {2,
// 1}.
TEST(GatherPermuteSwapTest, MoveWholeRowsAndColumns) {
  // A is 2 x 3, column-major: [[1, 3, 5], [2, 4, 6]].
  const std::vector<double> A = {1, 2, 3, 4, 5, 6};
  std::vector<double> B(4, 0.0);
  const int cols[] = {3, 1};
  gather_columns(2, 2, A.data(), cols, B.data());
  EXPECT_EQ(B, (std::vector<double>{5, 6, 1, 2}));

  std::vector<double> P(6, 0.0);
  const int rows[] = {2, 1};
  permute_rows(2, 3, A.data(), rows, P.data());
  EXPECT_EQ(P, (std::vector<double>{2, 1, 4, 3, 6, 5}));

  std::vector<double> S = A, tmp(3, 0.0);
  swap_rows(2, 3, S.data(), 1, 2, tmp.data());
  EXPECT_EQ(S, (std::vector<double>{2, 1, 4, 3, 6, 5}));
  S = A;
  swap_columns(2, 3, S.data(), 1, 3, tmp.data());
  EXPECT_EQ(S, (std::vector<double>{5, 6, 3, 4, 1, 2}));
}

}  // namespace
}  // namespace zva::toolkit
