// Builders of the allocation problems and the solution check. The built
// problems are judged by what they state: each constraint evaluated at points
// chosen by hand on either side of it, and exact entries where the layout is
// the point.
#include "analytics/allocation/qp_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analytics/allocation/precheck.h"
#include "analytics/allocation/row_measure.h"
#include "analytics/allocation/snap.h"

namespace zva::analytics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A built problem: rows x (meq + mineq) matrix, right-hand sides and counts.
struct Built {
  int rows;
  int meq = 0;
  int mineq = 0;
  std::vector<double> A;
  std::vector<double> b;
  std::vector<double> c;

  Built(int rows_, int max_cols)
      : rows(rows_), A(rows_ * max_cols, -7.0), b(max_cols, -7.0), c(rows_, -7.0) {}

  // a_k'z - b_k for column k (1-based), in long double.
  long double residual(int k, const std::vector<double>& z) const {
    long double s = 0.0L;
    for (int i = 0; i < rows; ++i) s += static_cast<long double>(A[(k - 1) * rows + i]) * z[i];
    return s - b[k - 1];
  }

  // True when z satisfies every equality and inequality within 1e-12.
  bool holds(const std::vector<double>& z) const {
    for (int k = 1; k <= meq; ++k) {
      if (std::fabs(static_cast<double>(residual(k, z))) > 1e-12) return false;
    }
    for (int k = meq + 1; k <= meq + mineq; ++k) {
      if (residual(k, z) > 1e-12L) return false;
    }
    return true;
  }

  std::vector<double> column(int k) const {
    return {A.begin() + (k - 1) * rows, A.begin() + k * rows};
  }
};

// Caller's constraints of three assets: x1 + x2 + x3 = 1 and x1 - x3 <= 0.2.
const std::vector<double> kA3 = {1, 1, 1, 1, 0, -1};
const std::vector<double> kB3 = {1, 0.2};

TEST(AllocationBuilders, IndexTrackingAppendsTheReturnRowAndNegatesS) {
  const std::vector<double> r = {0.05, 0.07, 0.11}, s = {1, -2, 3};
  Built p(3, 3);
  build_it_problem(3, 0.04, r.data(), s.data(), 0.02, 1, 1, kA3.data(), kB3.data(), p.meq, p.mineq,
                   p.A.data(), p.b.data(), p.c.data());
  EXPECT_EQ(p.meq, 1);
  EXPECT_EQ(p.mineq, 2);
  EXPECT_EQ(p.c, (std::vector<double>{-1, 2, -3}));
  EXPECT_EQ(std::vector<double>(p.A.begin(), p.A.begin() + 6), kA3);
  EXPECT_EQ(p.column(3), (std::vector<double>{-0.05, -0.07, -0.11}));
  EXPECT_EQ(p.b, (std::vector<double>{1, 0.2, -(0.02 + 0.04)}));
  // The return row reads r'x >= rb + d = 0.06.
  EXPECT_LT(p.residual(3, {0.5, 0.0, 0.5}), 0.0L);  // r'x = 0.08
  EXPECT_GT(p.residual(3, {1.0, 0.0, 0.0}), 0.0L);  // r'x = 0.05
}

TEST(AllocationBuilders, WithoutCallerRowsOnlyTheReturnRowIsBuilt) {
  const std::vector<double> mu = {0.05, 0.10};
  Built p(2, 1);
  build_mv_problem(2, mu.data(), 0.09, 0, 0, nullptr, nullptr, p.meq, p.mineq, p.A.data(),
                   p.b.data(), p.c.data());
  EXPECT_EQ(p.meq, 0);
  EXPECT_EQ(p.mineq, 1);
  EXPECT_EQ(p.A, (std::vector<double>{-0.05, -0.10}));
  EXPECT_EQ(p.b, (std::vector<double>{-0.09}));
  EXPECT_EQ(p.c, (std::vector<double>{0, 0}));

  const std::vector<double> s = {3, 4};
  Built q(2, 1);
  build_it_problem(2, 0.01, mu.data(), s.data(), 0.02, 0, 0, nullptr, nullptr, q.meq, q.mineq,
                   q.A.data(), q.b.data(), q.c.data());
  EXPECT_EQ(q.mineq, 1);
  EXPECT_EQ(q.b, (std::vector<double>{-(0.02 + 0.01)}));
}

TEST(AllocationBuilders, MeanVarianceAlternativeBuildsTheSameProblem) {
  const std::vector<double> mu = {0.05, 0.07, 0.11};
  Built p(3, 3), q(3, 3);
  build_mv_problem(3, mu.data(), 0.08, 1, 1, kA3.data(), kB3.data(), p.meq, p.mineq, p.A.data(),
                   p.b.data(), p.c.data());
  build_mv_problem_alt(3, mu.data(), 0.08, 1, 1, kA3.data(), kB3.data(), q.meq, q.mineq, q.A.data(),
                       q.b.data(), q.c.data());
  EXPECT_EQ(p.A, q.A);
  EXPECT_EQ(p.b, q.b);
  EXPECT_EQ(p.c, q.c);
  EXPECT_EQ(p.mineq, q.mineq);
  EXPECT_EQ(p.column(3), (std::vector<double>{-0.05, -0.07, -0.11}));
  EXPECT_EQ(p.b[2], -0.08);
}

// z = (y, kappa) = kappa (x, 1) satisfies the homogenised rows exactly when x
// satisfies the caller's rows and bounds and the budget, with mu'y - rf kappa = 1.
TEST(AllocationBuilders, SharpeRowsHomogeniseEveryCallerRowAndTheBounds) {
  const std::vector<double> mu = {0.06, 0.08, 0.12};
  const std::vector<double> lb = {0.0, 0.1, -0.5}, ub = {0.6, 0.7, 0.8};
  const double rf = 0.02;
  Built p(4, 2 + 2 + 6);
  build_sharpe_problem(3, mu.data(), rf, 1, 1, kA3.data(), kB3.data(), lb.data(), ub.data(), p.meq,
                       p.mineq, p.A.data(), p.b.data());
  EXPECT_EQ(p.meq, 3);
  EXPECT_EQ(p.mineq, 7);
  EXPECT_EQ(p.column(1), (std::vector<double>{1, 1, 1, -1}));
  EXPECT_EQ(p.column(2), (std::vector<double>{0.06, 0.08, 0.12, -rf}));
  EXPECT_EQ(p.column(3), (std::vector<double>{1, 1, 1, -1}));     // caller's equality
  EXPECT_EQ(p.column(4), (std::vector<double>{1, 0, -1, -0.2}));  // caller's inequality
  EXPECT_EQ(p.column(6), (std::vector<double>{0, -1, 0, 0.1}));
  EXPECT_EQ(p.column(10), (std::vector<double>{0, 0, 1, -0.8}));
  EXPECT_EQ(p.b, (std::vector<double>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

  auto homogenised = [&](std::vector<double> x) {
    const double excess = mu[0] * x[0] + mu[1] * x[1] + mu[2] * x[2] - rf;
    const double kappa = 1.0 / excess;
    return std::vector<double>{x[0] * kappa, x[1] * kappa, x[2] * kappa, kappa};
  };
  EXPECT_TRUE(p.holds(homogenised({0.3, 0.3, 0.4})));
  EXPECT_FALSE(p.holds(homogenised({0.6, 0.3, 0.1})));    // x1 - x3 > 0.2
  EXPECT_FALSE(p.holds(homogenised({0.1, 0.05, 0.85})));  // x2 < 0.1, x3 > 0.8
}

TEST(AllocationBuilders, SharpeLeavesOutTheRowsOfAbsentBounds) {
  const std::vector<double> mu = {0.06, 0.08};
  const double big = std::sqrt(std::numeric_limits<double>::max());
  const std::vector<double> lb = {-kInf, kNaN}, ub = {kInf, 2 * big};
  Built p(3, 2 + 4);
  build_sharpe_problem(2, mu.data(), 0.01, 0, 0, nullptr, nullptr, lb.data(), ub.data(), p.meq,
                       p.mineq, p.A.data(), p.b.data());
  EXPECT_EQ(p.meq, 2);
  EXPECT_EQ(p.mineq, 0);
  for (double v : std::vector<double>(p.A.begin(), p.A.begin() + 6)) EXPECT_TRUE(std::isfinite(v));

  const std::vector<double> lb2 = {-big, 0.0}, ub2 = {big, kInf};
  Built q(3, 2 + 4);
  build_sharpe_problem(2, mu.data(), 0.01, 0, 0, nullptr, nullptr, lb2.data(), ub2.data(), q.meq,
                       q.mineq, q.A.data(), q.b.data());
  EXPECT_EQ(q.mineq, 3);  // both lower rows and the upper row of x1
  EXPECT_EQ(q.column(3), (std::vector<double>{-1, 0, -big}));
  EXPECT_EQ(q.column(4), (std::vector<double>{0, -1, 0}));
  EXPECT_EQ(q.column(5), (std::vector<double>{1, 0, -big}));

  // An inequality with b = +inf binds nothing and is left out; the finite one
  // beside it stays.
  const std::vector<double> A = {1, -1, 2, 3}, b = {kInf, 0.5};
  const std::vector<double> box_lb = {0, 0}, box_ub = {1, 1};
  Built r(3, 2 + 2 + 4);
  build_sharpe_problem(2, mu.data(), 0.01, 0, 2, A.data(), b.data(), box_lb.data(), box_ub.data(),
                       r.meq, r.mineq, r.A.data(), r.b.data());
  EXPECT_EQ(r.meq, 2);
  EXPECT_EQ(r.mineq, 1 + 4);
  EXPECT_EQ(r.column(3), (std::vector<double>{2, 3, -0.5}));
  for (double v : r.A) EXPECT_TRUE(std::isfinite(v));
}

TEST(AllocationBuilders, PhaseOneProgramMinimisesAFreeVariable) {
  Built p(3, 3);
  const std::vector<double> mu = {0.05, 0.07, 0.11};
  build_mv_problem(3, mu.data(), 0.08, 1, 1, kA3.data(), kB3.data(), p.meq, p.mineq, p.A.data(),
                   p.b.data(), p.c.data());
  const std::vector<double> lb = {0, 0, 0}, ub = {1, 1, 1};
  std::vector<double> lb1(4, 7), ub1(4, 7), A1(12, 7), H1(16, 7), c1(4, 7);
  int info = 5;
  build_phase1_problem(3, lb.data(), ub.data(), p.meq, p.mineq, p.A.data(), 4, lb1.data(),
                       ub1.data(), A1.data(), H1.data(), c1.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(H1, std::vector<double>(16, 0.0));
  EXPECT_EQ(c1, (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(lb1, (std::vector<double>{0, 0, 0, -1}));
  EXPECT_EQ(ub1, (std::vector<double>{1, 1, 1, 999999986991104.0}));
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(A1[k * 4 + i], p.A[k * 3 + i]);
    EXPECT_EQ(A1[k * 4 + 3], 0.0);
  }
}

// check_qp_solution on x1 = 0 (equality) and x2 <= 0.5 (inequality), whose
// residuals are formed exactly; tau = 1e-8 in single precision.
TEST(AllocationBuilders, SolutionCheckTolerance) {
  const double tau = 9.99999993922529e-09;
  const double above = std::nextafter(tau, 1.0);
  struct Case {
    const char* name;
    double x1, x2;
    int info;
  };
  const Case kCases[] = {
      {"feasible", 0.0, 0.3, 0},
      {"equality residual exactly tau", tau, 0.3, 0},
      {"equality residual exactly -tau", -tau, 0.3, 0},
      {"equality residual beyond tau", above, 0.3, -100},
      {"equality residual beyond -tau", -above, 0.3, -100},
      {"inequality exceeded by tau", 0.0, 0.5 + tau, 0},
      {"inequality exceeded beyond tau", 0.0, 0.5 + 2 * tau, -100},
      {"lower bound missed", 0.0, -1.5, -100},
      {"NaN never fails", kNaN, kNaN, 0},
  };
  const std::vector<double> A = {1, 0, 0, 1}, b = {0, 0.5}, lb = {-1, -1}, ub = {1, 1};
  // These rows have size 1 at every x here: both ways of measuring agree.
  for (const RowTolerance rows : {RowTolerance::kAbsolute, RowTolerance::kScaled}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      const std::vector<double> x = {c.x1, c.x2};
      std::vector<double> work(2);
      int info = 3;
      check_qp_solution(2, x.data(), 1, 1, A.data(), b.data(), lb.data(), ub.data(), work.data(),
                        info, rows);
      EXPECT_EQ(info, c.info);
      if (!std::isnan(c.x1)) {
        EXPECT_EQ(work, x);  // the constraint values a'x
      }
    }
  }
  // Bounds 0 <= x2 <= 0 alone: a miss of exactly tau passes, just beyond fails.
  const std::vector<double> zero = {0, 0};
  std::vector<double> work(1);
  for (const auto& [x2, expected] :
       {std::pair{tau, 0}, std::pair{-tau, 0}, std::pair{above, -100}, std::pair{-above, -100}}) {
    const std::vector<double> x = {0.0, x2};
    int info = 3;
    check_qp_solution(2, x.data(), 0, 0, A.data(), b.data(), zero.data(), zero.data(), work.data(),
                      info);
    EXPECT_EQ(info, expected) << x2;
  }
}

// The row 64 x1 + 64 x2 = 64 (or <= 64) at x1 = 2^19, x2 = 1 - 2^19 + delta:
// a'x - b = 64 delta exactly, the row's size 64 (2^20 - 1 + delta), so the
// scaled tolerance is tau times about 6.7e7 = 0.67. An infinite right side
// has no finite size and keeps the absolute tolerance.
TEST(AllocationBuilders, SolutionCheckScaledByTheRowsSize) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double delta;  // x2 - (1 - 2^19)
    double b;
    bool equality;
    int absolute, scaled;
  };
  const Case kCases[] = {
      {"met exactly", 0.0, 64, true, 0, 0},
      {"rounding of a large row, above", 0x1p-30, 64, true, -100, 0},
      {"rounding of a large row, below", -0x1p-30, 64, true, -100, 0},
      {"a quarter, within 1e-8 of the size", 0x1p-8, 64, true, -100, 0},
      {"two, beyond 1e-8 of the size", 0x1p-5, 64, true, -100, -100},
      {"inequality exceeded by rounding", 0x1p-30, 64, false, -100, 0},
      {"inequality exceeded by two", 0x1p-5, 64, false, -100, -100},
      {"inequality slack", -0x1p-5, 64, false, 0, 0},
      {"infinite right side of an equality", 0.0, kInf, true, -100, -100},
  };
  const std::vector<double> A = {64, 64}, lb = {-kInf, -kInf}, ub = {kInf, kInf};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> x = {0x1p19, 1.0 - 0x1p19 + c.delta};
    const int meq = c.equality ? 1 : 0;
    std::vector<double> work(1);
    int info = 3;
    check_qp_solution(2, x.data(), meq, 1 - meq, A.data(), &c.b, lb.data(), ub.data(), work.data(),
                      info);
    EXPECT_EQ(info, c.absolute);
    check_qp_solution(2, x.data(), meq, 1 - meq, A.data(), &c.b, lb.data(), ub.data(), work.data(),
                      info, RowTolerance::kScaled);
    EXPECT_EQ(info, c.scaled);
  }
}

// Weights left by a solver limit (1007, 10077, any positive code) are checked;
// success and failures pass untouched. Rows: x1 + x2 = 1, 0 <= x <= 1.
TEST(AllocationBuilders, LimitedSolutionsAreConfirmedOrRefused) {
  struct Case {
    int info_in;
    double x1, x2;
    int info_out;
  };
  const Case kCases[] = {
      {1007, 0.4, 0.6, 1007},   {1007, 0.4, 0.7, -100}, {10077, 0.5, 0.5, 10077},
      {10077, 1.5, -0.5, -100}, {0, 0.4, 0.7, 0},       {-1002, 0.4, 0.7, -1002},
  };
  const std::vector<double> A = {1, 1}, b = {1}, lb = {0, 0}, ub = {1, 1};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.info_in);
    const std::vector<double> x = {c.x1, c.x2};
    std::vector<double> work(1);
    int info = c.info_in;
    confirm_limited_solution(2, x.data(), 1, 0, A.data(), b.data(), lb.data(), ub.data(),
                             work.data(), info);
    EXPECT_EQ(info, c.info_out);
  }
}

// Cash weight w = 1 - sum x in [lo, hi] and the return mu'x + l w >= r.
TEST(AllocationBuilders, CashProblemsStateTheCashRangeAndTheReturn) {
  const std::vector<double> mu = {0.05, 0.09}, A = {1, -1}, b = {0.3};
  const double l = 0.01, r = 0.04;
  struct Case {
    const char* name;
    double lo, hi;
    int meq, mineq;
  };
  const Case kCases[] = {
      {"range", 0.1, 0.3, 0, 4},
      {"width just below 1e-5 fixes the cash at lo", 0.2, 0.2 + 9.99e-6, 1, 2},
      {"NaN width counts as a range", 0.2, kNaN, 0, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Built p(2, 5);
    build_mv_cash_problem(2, mu.data(), l, r, 0, 1, A.data(), b.data(), c.lo, c.hi, p.meq, p.mineq,
                          p.A.data(), p.b.data(), p.c.data());
    EXPECT_EQ(p.meq, c.meq);
    EXPECT_EQ(p.mineq, c.mineq);
    EXPECT_EQ(p.c, (std::vector<double>{0, 0}));
    // cash 0.2, x = (0.4, 0.4): return 0.02 + 0.036 + 0.002 = 0.058 >= 0.04.
    EXPECT_TRUE(p.holds({0.4, 0.4}));
    // x1 - x2 = 0.5 > 0.3 breaks the caller's row.
    EXPECT_FALSE(p.holds({0.6, 0.1}));
    // Return 0.01 * 0.9 + 0.05 * 0.05 + 0.09 * 0.05 = 0.016 < 0.04.
    EXPECT_FALSE(p.holds({0.05, 0.05}));
    if (c.meq == 0 && !std::isnan(c.hi)) {
      EXPECT_TRUE(p.holds({0.35, 0.35}));   // cash 0.3
      EXPECT_FALSE(p.holds({0.3, 0.3}));    // cash 0.4 > hi
      EXPECT_FALSE(p.holds({0.48, 0.48}));  // cash 0.04 < lo
    }
    if (c.meq == 1) {
      EXPECT_FALSE(p.holds({0.35, 0.35}));  // cash 0.3 != lo
    }
  }

  // Utility: c = q - mu; the cash row as above without the return.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Built p(2, 5);
    build_utility_cash_problem(2, mu.data(), 0.03, 0, 1, A.data(), b.data(), c.lo, c.hi, p.meq,
                               p.mineq, p.A.data(), p.b.data(), p.c.data());
    EXPECT_EQ(p.meq, c.meq);
    EXPECT_EQ(p.mineq, c.mineq - 1);
    EXPECT_DOUBLE_EQ(p.c[0], 0.03 - 0.05);
    EXPECT_DOUBLE_EQ(p.c[1], 0.03 - 0.09);
    EXPECT_TRUE(p.holds({0.4, 0.4}));
    if (!std::isnan(c.hi)) {
      EXPECT_FALSE(p.holds({0.05, 0.05}));  // cash 0.9
    }
  }

  // Index tracking with cash: the range widened by 1e-8 (single precision).
  const std::vector<double> s = {1, 2};
  Built p(2, 4);
  build_it_cash_problem(2, 0.01, mu.data(), s.data(), 0.02, 0, 1, A.data(), b.data(), 0.1, 0.3,
                        p.meq, p.mineq, p.A.data(), p.b.data(), p.c.data());
  EXPECT_EQ(p.meq, 0);
  EXPECT_EQ(p.mineq, 4);
  EXPECT_EQ(p.c, (std::vector<double>{-1, -2}));
  EXPECT_EQ(p.b[1], (-0.02) - 0.01);
  EXPECT_EQ(p.b[2], (1.0 - 0.1) + 9.99999993922529e-09);
  EXPECT_EQ(p.b[3], (0.3 - 1.0) + 9.99999993922529e-09);
  EXPECT_TRUE(p.holds({0.4, 0.4}));   // return 0.056 >= 0.03
  EXPECT_FALSE(p.holds({0.1, 0.1}));  // cash 0.8
  EXPECT_FALSE(p.holds({0.2, 0.2}));  // cash 0.6, return 0.028 < 0.03
}

// (x, t) with t_i >= |x_i - w0_i|.
TEST(AllocationBuilders, DeviationProblemBoundsTheAbsoluteDeviation) {
  const std::vector<double> A = {1, 1}, b = {1}, w0 = {0.3, 0.7};
  Built p(4, 5);
  int info = 9;
  build_deviation_constraints(2, 1, 0, A.data(), b.data(), w0.data(), p.meq, p.mineq, p.A.data(),
                              p.b.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(p.meq, 1);
  EXPECT_EQ(p.mineq, 4);
  EXPECT_EQ(p.column(1), (std::vector<double>{1, 1, 0, 0}));
  EXPECT_TRUE(p.holds({0.5, 0.5, 0.2, 0.2}));
  EXPECT_TRUE(p.holds({0.5, 0.5, 0.3, 0.25}));
  EXPECT_FALSE(p.holds({0.5, 0.5, 0.19, 0.2}));
  EXPECT_FALSE(p.holds({0.1, 0.9, 0.2, 0.19}));
  EXPECT_FALSE(p.holds({0.5, 0.6, 0.2, 0.2}));  // budget

  const std::vector<double> Q = {4, 1, 1, 9}, v = {2, 3};
  std::vector<double> H(16, 7);
  build_deviation_hessian(2, Q.data(), 0.5, v.data(), H.data(), info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(H, (std::vector<double>{4, 1, 0, 0, 1, 9, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 2.25}));
}

TEST(AllocationBuilders, HomogenisedProblemKeepsTheEqualitiesFirst) {
  const std::vector<double> mu = {0.06, 0.08}, A = {1, 0, 1, -1}, b = {0.4, 0.1};
  const std::vector<double> lb = {0, 0.1}, ub = {1, 0.9};
  Built p(3, 1 + 1 + 4 + 1);
  build_homogenised_problem(2, mu.data(), 1, 1, A.data(), b.data(), lb.data(), ub.data(), p.meq,
                            p.mineq, p.A.data(), p.b.data());
  EXPECT_EQ(p.meq, 2);
  EXPECT_EQ(p.mineq, 5);
  EXPECT_EQ(p.column(1), (std::vector<double>{1, 0, -0.4}));
  EXPECT_EQ(p.column(2), (std::vector<double>{0.06, 0.08, 0}));
  EXPECT_EQ(p.column(3), (std::vector<double>{-1, 0, 0}));
  EXPECT_EQ(p.column(6), (std::vector<double>{0, 1, -0.9}));
  EXPECT_EQ(p.column(7), (std::vector<double>{1, -1, -0.1}));
  EXPECT_EQ(p.b, (std::vector<double>{0, 1, 0, 0, 0, 0, 0}));
}

// The snap to the bounds, on three weights (bounds [0, 1] unless given) and
// at most one row, each way it can go: a weight the solver holds on a bound
// (held: -1 lower, +1 upper) within the tolerance of it, or a rounding away
// from a bound, lands on it (the nearer one); one whose move would break a row
// that held keeps its value; a row that did not hold does not veto; a weight
// below 0 is raised when asked, whatever it breaks. Expected weights worked by
// hand.
struct SnapCase {
  const char* name;
  std::vector<double> x;
  std::vector<double> a;  // one row sign a'x (= or <=) sign b, or none when empty
  double b;
  bool equality;
  double sign;
  bool never_negative;
  std::vector<double> expected;
  std::vector<double> lb = {0, 0, 0};
  std::vector<double> ub = {1, 1, 1};
  std::vector<int> held = {};  // the solver's working set, or none when empty
};

const SnapCase kSnapCases[] = {
    {"on_both_bounds", {3e-9, 0.5, 1 - 4e-9}, {}, 0, false, 1, false, {0, 0.5, 1}, {0, 0, 0},
     {1, 1, 1}, {-1, 0, 1}},
    {"beyond_the_tolerance_stays", {2e-8, 0.5, 1 - 3e-8}, {}, 0, false, 1, false,
     {2e-8, 0.5, 1 - 3e-8}, {0, 0, 0}, {1, 1, 1}, {-1, 0, 1}},
    {"nearer_bound_of_a_narrow_box",
     {0.5, 0.5, 0.5},
     {},
     0,
     false,
     1,
     false,
     {0.5 - 4e-9, 0.5 + 4e-9, 0.5 - 3e-9},
     {0.5 - 4e-9, 0.5 - 6e-9, 0.5 - 3e-9},
     {0.5 + 6e-9, 0.5 + 4e-9, 0.5 + 2e-8},
     {-1, 1, -1}},
    {"infinite_bounds_untouched", {1e-12, -1e-12, 0.5}, {}, 0, false, 1, false,
     {1e-12, -1e-12, 0.5}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}},
    // 1e9 x0 + x1 + x2 = 1.1 holds at x0 = 1e-10; at x0 = 0 it is off by 0.1.
    {"veto_by_a_large_coefficient", {1e-10, 0.5, 0.5}, {1e9, 1, 1}, 1.1, true, 1, false,
     {1e-10, 0.5, 0.5}, {0, 0, 0}, {1, 1, 1}, {-1, 0, 0}},
    // 1e14 x0 + x1 + x2 = 1 is off by 1e-3 at x0 = 1e-17: no veto, and the
    // snap mends it.
    {"broken_row_no_veto", {1e-17, 0.5, 0.5}, {1e14, 1, 1}, 1.0, true, 1, false, {0, 0.5, 0.5}},
    // The floor mu'x >= 0.6 (sign -1) holds with x2 = 5e-9 earning 0.5; at
    // x2 = 0 the return is 0.1.
    {"veto_by_a_floor", {0.5, 0.5, 5e-9}, {0.1, 0.1, 1e8}, 0.6, false, -1, false,
     {0.5, 0.5, 5e-9}, {0, 0, 0}, {1, 1, 1}, {0, 0, -1}},
    // 1e9 x0 + x1 + x2 = 0.999 holds at x0 = -1e-12, not at x0 = 0.
    {"negative_raised_whatever_it_breaks", {-1e-12, 0.5, 0.5}, {1e9, 1, 1}, 0.999, true, 1, true,
     {0, 0.5, 0.5}},
    {"negative_kept_unless_asked", {-1e-12, 0.5, 0.5}, {1e9, 1, 1}, 0.999, true, 1, false,
     {-1e-12, 0.5, 0.5}},
    {"nan_untouched", {kNaN, 1e-12, 0.5}, {}, 0, false, 1, true, {kNaN, 1e-12, 0.5}},
    // Weights the solver leaves free stay, however near a bound: 3e-9 and
    // 4e-9 from the bounds at weights near 1, half a budget of 1e-8.
    {"free_weights_near_bounds_stay", {3e-9, 0.5, 1 - 4e-9}, {}, 0, false, 1, false,
     {3e-9, 0.5, 1 - 4e-9}},
    {"free_weights_at_a_small_scale_stay", {5e-9, 5e-9, 0.0}, {}, 0, false, 1, false,
     {5e-9, 5e-9, 0.0}},
    // A rounding at the weights' scale (64 eps of 5e-9 is 7.1e-23), and a held
    // bound within 1e-8 of that scale (5e-17).
    {"rounding_at_a_small_scale", {5e-9, 5e-9, 5e-23}, {}, 0, false, 1, false, {5e-9, 5e-9, 0.0}},
    {"held_at_a_small_scale", {5e-9, 5e-9, 4e-17}, {}, 0, false, 1, false, {5e-9, 5e-9, 0.0},
     {0, 0, 0}, {1, 1, 1}, {0, 0, -1}},
    // 4e10 x0 + x1 + x2 <= 1.2499 is broken by 1e-4 at x0 = 2.5e-11, a weight
    // the solver left free within 1e-8 of its bound: the move mends the row.
    // With b = 1.26 the row holds, and the weight stays.
    {"free_weight_mends_a_row", {2.5e-11, 0.125, 0.125}, {4e10, 1, 1}, 1.2499, false, 1, false,
     {0, 0.125, 0.125}},
    {"free_weight_beside_a_met_row_stays", {2.5e-11, 0.125, 0.125}, {4e10, 1, 1}, 1.26, false, 1,
     false, {2.5e-11, 0.125, 0.125}},
    {"held_beyond_a_small_scale_stays", {5e-9, 5e-9, 6e-17}, {}, 0, false, 1, false,
     {5e-9, 5e-9, 6e-17}, {0, 0, 0}, {1, 1, 1}, {0, 0, -1}},
};

class SnapToBounds : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapToBounds, MovesOnlyWhatKeepsTheRows) {
  const SnapCase& c = GetParam();
  const int n = 3;
  RowSet rows;
  if (!c.a.empty()) rows = RowSet{c.equality ? 1 : 0, c.equality ? 0 : 1, c.a.data(), &c.b, c.sign};
  std::vector<double> x = c.x, work(snap_work_length(rows, RowSet{}), -7.0);
  snap_to_bounds(n, c.lb.data(), c.ub.data(), c.held.empty() ? nullptr : c.held.data(),
                 c.never_negative, rows, RowSet{}, work.data(), x.data());
  for (int i = 0; i < n; ++i) {
    if (std::isnan(c.expected[i])) {
      EXPECT_TRUE(std::isnan(x[i])) << i;
    } else {
      EXPECT_EQ(x[i], c.expected[i]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Allocation, SnapToBounds, ::testing::ValuesIn(kSnapCases),
                         [](const ::testing::TestParamInfo<SnapCase>& info) {
                           return std::string(info.param.name);
                         });

// rows_hold measures each row against max(1, |b|, sum |a_i x_i|) as written:
// a large coefficient on a weight a rounding away from 0 shows, and a row
// scaled as a whole keeps its relative tolerance.
TEST(AllocationChecks, RowsHoldAtTheCallersScale) {
  struct Case {
    std::vector<double> a;
    double b;
    std::vector<double> x;
    bool holds;
  };
  const Case kCases[] = {
      {{1, 0}, 1, {1 + 5e-9, 0}, true},       // off by 5e-9 of size 1
      {{1, 0}, 1, {1 + 2e-8, 0}, false},      // off by 2e-8 of size 1
      {{1e12, 0}, 1e12, {1 + 5e-9, 0}, true},   // off by 5e3 of size 1e12
      {{1e12, 0}, 1e12, {1 + 2e-8, 0}, false},  // off by 2e4 of size 1e12
      {{1e12, 1}, 1, {2e-16, 1}, false},      // off by 2e-4 of size 1.0002
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.a[0] * c.x[0]);
    EXPECT_EQ(rows_hold(2, c.x.data(), RowSet{1, 0, c.a.data(), &c.b}), c.holds);
  }
  // An inequality with b = +inf binds nothing; a floor with b = -inf (sign -1)
  // neither; a NaN weight fails.
  const std::vector<double> a = {1.0, 1.0}, x = {1e300, 1e300}, xn = {kNaN, 0.0};
  const double minus_inf = -kInf, one = 1.0;
  EXPECT_TRUE(rows_hold(2, x.data(), RowSet{0, 1, a.data(), &kInf}));
  EXPECT_TRUE(rows_hold(2, x.data(), RowSet{0, 1, a.data(), &minus_inf, -1.0}));
  EXPECT_FALSE(rows_hold(2, xn.data(), RowSet{0, 1, a.data(), &one}));
}

}  // namespace
}  // namespace zva::analytics
