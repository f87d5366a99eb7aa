/*
 * Checks that one layout function gives both the workspace sizes and the segment pointers: run
 * with measuring carvers it adds up lengths in used(), run with carvers over real buffers it hands
 * out pointers in the order taken. The size helpers count negatives as zero and saturate at the
 * int64 maximum.
 */
#include "toolkit/workspace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zva::toolkit {
namespace {

// Pointers to each segment; a and c come from the real workspace, b from the integer one.
struct Segments {
  double* a;
  int* b;
  double* c;
};

// Three segments of a model's two workspaces, lengths n, 2n + 1 and n^2.
Segments layout(int n, Carver<int>& iw, Carver<double>& rw) {
  Segments s{};
  s.a = rw.take(n);
  s.b = iw.take(size_sum(size_product(2, n), 1));
  s.c = rw.take(square(n));
  return s;
}

TEST(Carver, OneLayoutGivesTheSizesAndThePointers) {
  std::int64_t iw = -1, rw = -1;
  // With n = 5 the integer length is 2 * 5 + 1 = 11, the real length 5 + 25 = 30.
  measure_layout([](Carver<int>& i, Carver<double>& r) { layout(5, i, r); }, iw, rw);
  EXPECT_EQ(iw, 11);
  EXPECT_EQ(rw, 30);

  std::vector<int> ints(11);
  std::vector<double> reals(30);
  Carver<int> ci(ints.data());
  Carver<double> cr(reals.data());
  const Segments s = layout(5, ci, cr);
  EXPECT_EQ(s.a, reals.data());
  // Within each workspace segments follow in the order taken, so c starts n past a.
  EXPECT_EQ(s.c, reals.data() + 5);
  EXPECT_EQ(s.b, ints.data());
  EXPECT_EQ(ci.used(), iw);
  EXPECT_EQ(cr.used(), rw);
}

TEST(Carver, MeasuringCarverHandsOutNull) {
  Carver<double> measuring;
  EXPECT_EQ(measuring.take(4), nullptr);
  EXPECT_EQ(measuring.used(), 4);
}

TEST(SizeArithmetic, NegativeCountsAsZeroAndOverflowSaturates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t a, b, product, sum;
  };
  // 2^40 times 2^30 is 2^70, past the maximum, so the product saturates; 2147483647 squared still
  // fits in 64 bits.
  const Case kCases[] = {
      {3, 4, 12, 7},         {-3, 4, 0, 4},
      {0, 7, 0, 7},          {1LL << 40, 1LL << 30, kMax, (1LL << 40) + (1LL << 30)},
      {kMax, 1, kMax, kMax}, {2147483647, 2147483647, 4611686014132420609LL, 4294967294LL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(size_product(c.a, c.b), c.product);
    EXPECT_EQ(size_sum(c.a, c.b), c.sum);
  }
  EXPECT_EQ(square(-2), 0);
  // A saturated length stays saturated, so a size query refuses it.
  Carver<double> r;
  // kMax plus 10 would overflow a plain sum; the carver's length stays at kMax.
  r.take(kMax);
  r.take(10);
  EXPECT_EQ(r.used(), kMax);
}

}  // namespace
}  // namespace zva::toolkit
