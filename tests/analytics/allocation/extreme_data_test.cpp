// Allocation problems with data near the overflow threshold: each call comes
// back in time (a child process with a deadline), writes nothing to stdout or
// stderr, and gives a code that the header documents for its export, with the
// status that goes with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/deadline.h"
#include "zva_mirabo.h"

namespace {

enum class Export { kIndexTracking, kMeanVariance, kSharpe };

constexpr int kOrder = 3;
using Vec = std::array<double, kOrder>;

struct Case {
  const char* name;
  Export which;
  std::array<double, kOrder * kOrder> Q;
  Vec r, s;          // r: returns of index tracking, or mu
  double rb, level;  // level: d, target or rf
  std::int32_t meq, mineq;
  std::vector<double> A;  // n x (meq + mineq), row-major
  std::vector<double> b;
  Vec lb, ub;
};

constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// One case a block, its arrays grouped as the problem reads.
// clang-format off
const Case kCases[] = {
    {"rows and bounds near -1e308 (a fourth active row)", Export::kIndexTracking, kIdentity,
     {0, 0, 0}, {0, 0, 1}, 0, 0, 0, 3,
     {1, 7.625, 0, 8, 7.625, 0, 7.625, 7.625, 8}, {-1e308, -1e308, -1e300},
     {0, -1e300, -1e300}, {0, 0, 0}},
    {"a return of -1e11 beside 0.1 (no feasible point)", Export::kIndexTracking,
     {.04, .01, 0, .01, .09, .02, 0, .02, .16}, {0.1, -1e11, 0}, {1, 0, 0}, 0, 1, 1, 0,
     {1, 1, 1}, {1}, {0, 0, 0}, {1, 1, 1}},
    {"a variance of 1e308 and a bound of -1e308", Export::kMeanVariance,
     {1, 0, 0, 0, 1, 0, 0, 0, 1e308}, {0, 0, 0}, {0, 0, 0}, 0, 0, 1, 0,
     {-1, 0.5, 1e15}, {0}, {-1e308, -1e308, -1e308}, {-1e308, 0, 0}},
    {"the same for the Sharpe ratio", Export::kSharpe, {1, 0, 0, 0, 1, 0, 0, 0, 1e308},
     {0.1, 0.2, 0.3}, {0, 0, 0}, 0, 0, 1, 0, {-1, 0.5, 1e15}, {0},
     {-1e308, -1e308, -1e308}, {-1e308, 0, 0}},
};
// clang-format on

// The codes the header lists for each export (rejections aside).
std::vector<std::int32_t> documented(Export which) {
  std::vector<std::int32_t> codes = {
      0,    -108, ZVA_INFO_NOT_FINITE, -100, -120, -1002, -1003, -1004, -1005, -1006, -1008, -6,
      1007, 10077};
  if (which != Export::kIndexTracking) codes.push_back(-101);
  if (which == Export::kSharpe) codes.push_back(-113);
  return codes;
}

struct Outcome {
  std::int32_t status, info;
  Vec x;
};

Outcome call(const Case& c) {
  Outcome o{-1, -1, {}};
  const std::int32_t n = kOrder;
  switch (c.which) {
    case Export::kIndexTracking:
      o.status =
          ZVAallocIT(&n, c.Q.data(), c.r.data(), c.s.data(), &c.rb, &c.meq, &c.mineq, c.A.data(),
                     c.b.data(), c.lb.data(), c.ub.data(), &c.level, o.x.data(), &o.info);
      break;
    case Export::kMeanVariance:
      o.status = ZVAallocMV(&n, c.Q.data(), c.r.data(), &c.meq, &c.mineq, c.A.data(), c.b.data(),
                            c.lb.data(), c.ub.data(), &c.level, o.x.data(), &o.info);
      break;
    case Export::kSharpe:
      o.status =
          ZVAallocSharpeRatio(&n, c.Q.data(), c.r.data(), &c.meq, &c.mineq, c.A.data(), c.b.data(),
                              c.lb.data(), c.ub.data(), &c.level, o.x.data(), &o.info);
      break;
  }
  return o;
}

TEST(AllocationExtremeData, ReturnsADocumentedCodeAndPrintsNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto o = zva::test_support::run_with_deadline([&] { return call(c); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(o.has_value()) << zva::test_support::kNoAnswer;
    const std::vector<std::int32_t> codes = documented(c.which);
    EXPECT_TRUE(std::find(codes.begin(), codes.end(), o->info) != codes.end()) << o->info;
    EXPECT_EQ(o->status, o->info == 0 ? 0 : o->info > 0 ? 6 : 5);
  }
}

}  // namespace
