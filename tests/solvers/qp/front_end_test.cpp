// qp_solve on small problems with known optima, judged by the Kuhn-Tucker
// conditions with the returned multipliers.
#include "solvers/qp/front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/solvers/qp/qp_problem.h"

namespace zva::qp {
namespace {

using testing::kkt_error;
using testing::kNoBound;
using testing::QpProblem;

struct TableCase {
  const char* name;
  int n, meq, mineq;
  std::vector<double> H, c, A, b, lb, ub;
  std::vector<double> x;  // the known minimiser (empty: judged by Kuhn-Tucker only)
  int info;
};

const double F = kNoBound;

const TableCase kTable[] = {
    {"unconstrained_convex", 2, 0, 0, {2, 0, 0, 2}, {-2, -4}, {}, {}, {-F, -F}, {F, F}, {1, 2}, 0},
    {"upper_bound_active",
     2,
     0,
     0,
     {2, 0, 0, 2},
     {-2, -4},
     {},
     {},
     {-F, -F},
     {0.5, F},
     {0.5, 2},
     0},
    {"all_lower_bounds_active",
     3,
     0,
     0,
     {2, 1, 0, 1, 2, 0, 0, 0, 1},
     {1, 2, 3},
     {},
     {},
     {0, 0, 0},
     {1, 1, 1},
     {0, 0, 0},
     0},
    {"equality", 2, 1, 0, {1, 0, 0, 1}, {0, 0}, {1, 1}, {1}, {-F, -F}, {F, F}, {0.5, 0.5}, 0},
    {"inequality_active",
     2,
     0,
     1,
     {1, 0, 0, 1},
     {-1, -1},
     {1, 1},
     {1},
     {-F, -F},
     {F, F},
     {0.5, 0.5},
     0},
    {"inequality_inactive",
     2,
     0,
     1,
     {1, 0, 0, 1},
     {-0.1, -0.1},
     {1, 1},
     {1},
     {-F, -F},
     {F, F},
     {0.1, 0.1},
     0},
    // Three constraints through the origin, all active at the minimiser.
    {"degenerate_vertex",
     2,
     0,
     3,
     {1, 0, 0, 1},
     {-1, -1},
     {1, 0, 0, 1, 1, 1},
     {0, 0, 0},
     {-F, -F},
     {F, F},
     {0, 0},
     0},
    {"degenerate_vertex_with_bounds",
     2,
     0,
     1,
     {1, 0, 0, 1},
     {-1, -1},
     {1, 1},
     {1},
     {-F, -F},
     {0.5, 0.5},
     {0.5, 0.5},
     0},
    {"identical_equalities_equal_sides",
     2,
     2,
     0,
     {1, 0, 0, 1},
     {0, 0},
     {1, 1, 1, 1},
     {1, 1},
     {-F, -F},
     {F, F},
     {0.5, 0.5},
     0},
    {"identical_equalities_unequal_sides",
     2,
     2,
     0,
     {1, 0, 0, 1},
     {0, 0},
     {1, 1, 1, 1},
     {1, 2},
     {-F, -F},
     {F, F},
     {},
     kQpEqualitiesInconsistent},
    // Mean-variance: budget, long only, a return floor of 0.12.
    {"mean_variance",
     3,
     1,
     1,
     {0.04, 0.006, 0.002, 0.006, 0.09, 0.009, 0.002, 0.009, 0.16},
     {0, 0, 0},
     {1, 1, 1, -0.08, -0.12, -0.18},
     {1, -0.12},
     {0, 0, 0},
     {1, 1, 1},
     {},
     0},
    // More consistent equalities than variables.
    {"three_equalities_two_variables",
     2,
     3,
     0,
     {1, 0, 0, 1},
     {0, 0},
     {1, 1, 1, -1, 2, 0},
     {1, 0, 1},
     {-F, -F},
     {F, F},
     {0.5, 0.5},
     0},
    {"infeasible",
     2,
     0,
     1,
     {1, 0, 0, 1},
     {0, 0},
     {-1, -1},
     {-3},
     {0, 0},
     {1, 1},
     {},
     kQpInfeasible},
    // Concave in x1 on a box: a local minimum has x1 at a bound and x2 = 0.
    {"indefinite_box", 2, 0, 0, {-1, 0, 0, 1}, {0.1, 0}, {}, {}, {-1, -1}, {1, 1}, {}, 0},
    {"unbounded_linear_direction",
     2,
     0,
     0,
     {1, 0, 0, 0},
     {0, -1},
     {},
     {},
     {-F, -F},
     {F, F},
     {},
     kQpUnbounded},
    // A budget row and, far off, an inequality, with free variables: the
    // vertex start lies where both rows hold, 1e21 away, and rounding there
    // swamps the answer; the minimiser on the budget row is (9/13, 4/13).
    {"far_inequality_with_free_variables",
     2,
     1,
     1,
     {0.04, 0, 0, 0.09},
     {0, 0},
     {1, 1, -0.05, -0.1},
     {1, 1e20},
     {-F, -F},
     {F, F},
     {9.0 / 13, 4.0 / 13},
     0},
};

class QpTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(QpTable, SolvesWithKuhnTuckerResidualsBelowTolerance) {
  const TableCase& tc = GetParam();
  QpProblem p;
  p.n = tc.n;
  p.meq = tc.meq;
  p.mineq = tc.mineq;
  p.H = tc.H;
  p.c = tc.c;
  p.A = tc.A;
  p.b = tc.b;
  p.lb = tc.lb;
  p.ub = tc.ub;
  p.solve();
  ASSERT_EQ(p.info, tc.info);
  if (tc.info != 0) {
    for (std::size_t i = 0; i < tc.x.size(); ++i) EXPECT_EQ(p.x[i], tc.x[i]) << i;
    return;
  }
  std::string what;
  EXPECT_LT(kkt_error(p, &what), 1e-9) << what;
  for (std::size_t i = 0; i < tc.x.size(); ++i) EXPECT_NEAR(p.x[i], tc.x[i], 1e-9) << i;
}

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(SmallProblems, QpTable, ::testing::ValuesIn(kTable),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zva::qp

namespace zva::qp {
namespace {

using testing::kkt_error;
using testing::QpProblem;

// Random long-only mean-variance problems and random convex problems with mixed
// equalities, inequalities and boxes, all feasible by construction (the
// constraints hold at a known interior-ish point).
QpProblem random_problem(std::mt19937& gen, int n, int meq, int mineq, bool long_only) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  QpProblem p;
  p.n = n;
  p.meq = meq;
  p.mineq = mineq;
  p.H = testing::random_gram(gen, n, n, 0.01);
  p.c.resize(n);
  for (auto& v : p.c) v = u(gen);
  std::vector<double> x0(n);
  for (auto& v : x0) v = long_only ? 1.0 / n : 0.5 * u(gen);
  const int m = meq + mineq;
  p.A.resize(static_cast<std::size_t>(n) * m);
  p.b.resize(m);
  for (int k = 0; k < m; ++k) {
    long double ax = 0;
    for (int i = 0; i < n; ++i) {
      double a = (long_only && k == 0) ? 1.0 : u(gen);
      p.A[i + static_cast<std::size_t>(k) * n] = a;
      ax += (long double)a * x0[i];
    }
    p.b[k] = static_cast<double>(ax) + (k < meq ? 0.0 : 0.2 * (u(gen) + 1.0));
  }
  p.lb.resize(n);
  p.ub.resize(n);
  for (int i = 0; i < n; ++i) {
    p.lb[i] = long_only ? 0.0 : x0[i] - 1.0 - std::fabs(u(gen));
    p.ub[i] = long_only ? 1.0 : x0[i] + 1.0 + std::fabs(u(gen));
    if (!long_only && i % 5 == 4) p.ub[i] = 1e300;  // some absent bounds
  }
  return p;
}

TEST(QpSolveRandom, ConvexProblemsMeetKuhnTucker) {
  std::mt19937 gen(20261214);
  struct Shape {
    int n, meq, mineq;
    bool long_only;
  };
  const Shape shapes[] = {{2, 0, 1, false}, {3, 1, 2, false},  {5, 1, 3, true},
                          {8, 2, 5, false}, {10, 1, 4, true},  {15, 3, 10, false},
                          {25, 1, 6, true}, {30, 0, 40, false}};
  for (const Shape& s : shapes) {
    for (int rep = 0; rep < 20; ++rep) {
      SCOPED_TRACE("n=" + std::to_string(s.n) + " rep=" + std::to_string(rep));
      QpProblem p = random_problem(gen, s.n, s.meq, s.mineq, s.long_only);
      p.solve();
      ASSERT_EQ(p.info, 0);
      std::string what;
      EXPECT_LT(kkt_error(p, &what), 1e-9) << what;
    }
  }
}

}  // namespace
}  // namespace zva::qp

namespace zva::qp {
namespace {

using testing::QpProblem;

// One variable: the closed form on the feasible interval.
struct ScalarCase {
  const char* name;
  double h, c;
  int meq, mineq;
  std::vector<double> a, b;
  double lb, ub;
  double x;  // expected solution (x untouched, 42, on failure)
  int info;
};

const double kAbsent = 1e300;

const ScalarCase kScalarCases[] = {
    {"flat_tie_goes_to_ub", 0, 0, 0, 0, {}, {}, -1, 3, 3, 0},
    {"interior_minimum", 2, -2, 0, 0, {}, {}, 0, 5, 1, 0},
    {"minimum_clipped_to_lb", 2, -2, 0, 0, {}, {}, 3, 5, 3, 0},
    {"equality_outside_bounds", 1, 0, 1, 0, {2}, {4}, 0, 1, 42, kScalarEmptyInterval},
    {"equalities_disagree", 1, 0, 2, 0, {2, 3}, {4, 9}, 0, 5, 42, kScalarEqualitiesDisagree},
    {"zero_equality_row", 1, 0, 1, 0, {0}, {1}, 0, 5, 42, kScalarZeroEquality},
    {"zero_inequality_row", 1, 0, 0, 1, {0}, {-1}, 0, 5, 42, kScalarZeroInequality},
    {"empty_bounds", 1, 0, 0, 0, {}, {}, 2, 1, 42, kScalarEmptyInterval},
    {"inequalities_cut_interval", 2, -20, 0, 2, {1, -1}, {4, -1}, 0, 10, 4, 0},
    {"concave_picks_lower_end", -1, 0.5, 0, 0, {}, {}, -1, 1, -1, 0},
    // Falling without end toward an absent bound is unbounded, not a solution.
    {"linear_toward_absent_bound", 0, -1, 0, 0, {}, {}, 0, kAbsent, 42, kQpUnbounded},
    {"concave_toward_absent_bound", -1, 0, 0, 0, {}, {}, -kAbsent, 1, 42, kQpUnbounded},
    {"flat_without_bounds", 0, 0, 0, 0, {}, {}, -kAbsent, kAbsent, 0, 0},
};

class ScalarQp : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarQp, ClosedForm) {
  const ScalarCase& c = GetParam();
  double x = 42;
  int info = 99;
  double lambda = 7;
  double H = c.h;
  qp_solve(1, &H, &c.c, c.meq, c.mineq, c.a.data(), c.b.data(), &c.lb, &c.ub, nullptr, nullptr,
           &lambda, &x, info);
  EXPECT_EQ(info, c.info);
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(lambda, 7);  // never written for one variable
}

void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(OneVariable, ScalarQp, ::testing::ValuesIn(kScalarCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QpSolveArguments, RejectedProblemsLeaveTheMultipliersAlone) {
  for (int n : {0, -3}) {
    SCOPED_TRACE(n);
    double x = 5, lambda = 7, H = 1, c = 0, lb = 0, ub = 1;
    int info = 0;
    qp_solve(n, &H, &c, 0, 0, nullptr, nullptr, &lb, &ub, nullptr, nullptr, &lambda, &x, info);
    EXPECT_EQ(info, kQpInvalidArguments);
    EXPECT_EQ(lambda, 7);
  }
  QpProblem p;
  p.n = 3;
  p.H = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  p.c = {1, 1, 1};
  p.lb = {0, 2, 0};
  p.ub = {1, 1, 1};
  p.solve();
  EXPECT_EQ(p.info, kQpInvalidArguments);
  for (double l : p.lambda) EXPECT_EQ(l, 0.0);  // as the caller passed them
  p.ub[1] = 1e200;                              // absent: no longer crossed
  p.solve();
  EXPECT_EQ(p.info, 0);
}

TEST(QpSolveHessian, UpperTriangleIsIgnoredAndComesBackMirrored) {
  QpProblem sym;
  sym.n = 2;
  sym.H = {2, 1, 1, 3};
  sym.c = {-1, -1};
  sym.lb = {-1e300, -1e300};
  sym.ub = {1e300, 1e300};
  sym.solve();
  std::vector<double> H = {2, 1, 99, 3};  // column-major: H(1,2) = 99 is not read
  std::int64_t ni = 0, nr = 0;
  qp_solve_workspace_size(2, 0, 0, ni, nr);
  std::vector<int> iw(ni);
  std::vector<double> rw(nr), x(2), lambda(2);
  int info = 0;
  qp_solve(2, H.data(), sym.c.data(), 0, 0, nullptr, nullptr, sym.lb.data(), sym.ub.data(),
           iw.data(), rw.data(), lambda.data(), x.data(), info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(x, sym.x);
  EXPECT_EQ(H, (std::vector<double>{2, 1, 1, 3}));
  // (1/5) [3 -1; -1 2] (1, 1) = (0.4, 0.2)
  EXPECT_NEAR(x[0], 0.4, 1e-15);
  EXPECT_NEAR(x[1], 0.2, 1e-15);
}

// The final working set handed out: min 1/2 |x|^2 + c'x over [0, 1]^3 with
// c = (1, -2, -0.5) ends at x = (0, 1, 0.5), the first weight held on its
// lower bound, the second on its upper, the third free; one variable has no
// working set.
TEST(QpSolveWorkingSet, NamesTheBoundEachVariableIsHeldOn) {
  std::vector<double> H = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<double> c = {1, -2, -0.5}, lb = {0, 0, 0}, ub = {1, 1, 1};
  std::int64_t ni = 0, nr = 0;
  qp_solve_workspace_size(3, 0, 0, ni, nr);
  std::vector<int> iw(ni), held(3, 7);
  std::vector<double> rw(nr), x(3), lambda(3);
  int info = 0;
  qp_solve(3, H.data(), c.data(), 0, 0, nullptr, nullptr, lb.data(), ub.data(), iw.data(),
           rw.data(), lambda.data(), x.data(), info, held.data());
  ASSERT_EQ(info, 0);
  EXPECT_EQ(x, (std::vector<double>{0, 1, 0.5}));
  EXPECT_EQ(held, (std::vector<int>{-1, 1, 0}));
  double h = 1, one_c = -3, one_lb = 0, one_ub = 1, one_x = 0;
  int one_held = 7;
  qp_solve(1, &h, &one_c, 0, 0, nullptr, nullptr, &one_lb, &one_ub, nullptr, nullptr, nullptr,
           &one_x, info, &one_held);
  EXPECT_EQ(one_x, 1.0);
  EXPECT_EQ(one_held, 0);
}

// The retry with a plain cold start after -6. The first inequality,
// -1e-15 x2 <= 1e-9 (x2 >= -1e6 in effect), is too short to ever enter the
// factor. The vertex start of the first attempt puts x on x1 = 2000, where the
// minimiser along the face lies at x2 = -2000 * 1e-3 / 1.01e-6 = -1.98e6: the
// step meets the short inequality half-way, its factor update finds it
// dependent and the attempt ends with -6. The light start of the retry finds
// x = 0 feasible and optimal (c = 0). Without the retry the solve ends with -6.
TEST(QpSolveRetry, SingularFactorOnTheFirstAttemptIsRetriedFromAColdStart) {
  QpProblem p;
  p.n = 2;
  p.mineq = 2;
  // The upper triangle holds garbage: both attempts read the lower one.
  p.H = {1, 1e-3, 99, 1.01e-6};
  p.c = {0, 0};
  p.A = {0, -1e-15, 1, 0};
  p.b = {1e-9, 2000};
  p.lb = {-F, -F};
  p.ub = {F, F};

  // The first attempt alone, as qp_solve makes it.
  {
    std::int64_t ni = 0, nr = 0;
    qp_solve_workspace_size(p.n, p.meq, p.mineq, ni, nr);
    std::vector<int> iw(ni);
    std::vector<double> rw(nr), x(2, 0.0), lambda(4, 0.0), H = p.H;
    double objective = 0.0;
    int start = 1, info = 0, iterations = 0;
    qp_solver_interface(H.data(), p.c.data(), p.A.data(), p.b.data(), p.lb.data(), p.ub.data(), 3,
                        p.meq, p.mineq, x.data(), objective, rw.data(), iw.data(), lambda.data(),
                        -20, 6, p.n, start, info, iterations);
    ASSERT_EQ(info, kSingularFactor);
    EXPECT_LT(x[1], -9e5);  // it moved toward the face minimiser first
  }

  p.solve();
  ASSERT_EQ(p.info, kQpSolved);
  EXPECT_EQ(p.x, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(p.lambda, (std::vector<double>(4, 0.0)));
  EXPECT_LT(kkt_error(p), 1e-12);
}

// The iterations qp_solve hands out are those of every run it made, each
// counted by a run of qp_solver_interface alone from the same start: the
// working-set problem above passes on its vertex start (one run); the retry
// problem runs the vertex start, which ends with -6 before it counts an
// iteration, and then the light start (start mode 2). One variable takes no
// iteration.
TEST(QpSolveIterations, AddsUpTheRunsMade) {
  struct Case {
    const char* name;
    QpProblem p;
    std::vector<int> starts;  // the runs qp_solve makes, in order
  };
  std::vector<Case> cases(2);
  cases[0].name = "one_run";
  cases[0].p.n = 3;
  cases[0].p.H = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  cases[0].p.c = {1, -2, -0.5};
  cases[0].p.lb = {0, 0, 0};
  cases[0].p.ub = {1, 1, 1};
  cases[0].starts = {1};
  cases[1].name = "vertex_start_then_light_start";
  cases[1].p.n = 2;
  cases[1].p.mineq = 2;
  cases[1].p.H = {1, 1e-3, 99, 1.01e-6};
  cases[1].p.c = {0, 0};
  cases[1].p.A = {0, -1e-15, 1, 0};
  cases[1].p.b = {1e-9, 2000};
  cases[1].p.lb = {-F, -F};
  cases[1].p.ub = {F, F};
  cases[1].starts = {1, 2};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    const QpProblem& p = tc.p;
    std::int64_t ni = 0, nr = 0;
    qp_solve_workspace_size(p.n, p.meq, p.mineq, ni, nr);
    std::vector<int> iw(ni);
    std::vector<double> rw(nr);
    const int m = p.n + p.meq + p.mineq;
    int expected = 0;
    for (const int first : tc.starts) {
      std::vector<double> H = p.H, x(p.n, 0.0), lambda(m, 0.0);
      double objective = 0.0;
      int start = first, info = 0, iterations = 0;
      qp_solver_interface(H.data(), p.c.data(), p.A.empty() ? nullptr : p.A.data(),
                          p.b.empty() ? nullptr : p.b.data(), p.lb.data(), p.ub.data(), 3, p.meq,
                          p.mineq, x.data(), objective, rw.data(), iw.data(), lambda.data(), -20, 6,
                          p.n, start, info, iterations);
      expected += iterations;
    }
    std::vector<double> H = p.H, x(p.n), lambda(m);
    int info = 0, iterations = -1;
    qp_solve(p.n, H.data(), p.c.data(), p.meq, p.mineq, p.A.empty() ? nullptr : p.A.data(),
             p.b.empty() ? nullptr : p.b.data(), p.lb.data(), p.ub.data(), iw.data(), rw.data(),
             lambda.data(), x.data(), info, nullptr, &iterations);
    ASSERT_EQ(info, 0);
    EXPECT_GE(expected, 1);
    EXPECT_EQ(iterations, expected);
  }
  double h = 1, c = -3, lb = 0, ub = 1, x = 0;
  int info = 0, iterations = -1;
  qp_solve(1, &h, &c, 0, 0, nullptr, nullptr, &lb, &ub, nullptr, nullptr, nullptr, &x, info,
           nullptr, &iterations);
  EXPECT_EQ(iterations, 0);
}

// The pass limit reached at the exact minimiser. min 1/2 (1e-6 x1^2 + 1e8 x2^2)
// - 1.1e8 x2 with x1 >= 0 has its minimiser (0, 1.1) on the bound with
// multiplier exactly 0. The cancelling terms in x2 keep the reduced gradient at
// one rounding unit, so every third stationary pass forms the multipliers, drops
// the bound at its zero multiplier (which restarts the stall count, so the pass
// cannot finish), and the next pass adds it back at zero distance; a tiny step
// along x2 in between clears the cycling test. The solver's own rules end this at
// the pass limit, reported as the warning 1007 with x at the minimiser; with
// x1 >= -1 (bound inactive) the same problem returns 0. The callers check x on
// every warning, so the weights stay usable.
TEST(QpSolveDegenerate, ZeroMultiplierAtRoundingLevelGradientEndsAtThePassLimit) {
  QpProblem p;
  p.n = 2;
  p.H = {1e-6, 0, 0, 1e8};
  p.c = {0, -1.1e8};
  p.lb = {0, -F};
  p.ub = {F, F};
  p.solve();
  EXPECT_EQ(p.info, 1007);
  EXPECT_EQ(p.x[0], 0.0);
  EXPECT_NEAR(p.x[1], 1.1, 1e-15);

  p.lb = {-1, -F};
  p.solve();
  EXPECT_EQ(p.info, kQpSolved);
  EXPECT_NEAR(p.x[0], 0.0, 1e-12);
  EXPECT_NEAR(p.x[1], 1.1, 1e-15);
}

}  // namespace
}  // namespace zva::qp

namespace zva::qp {
namespace {

TEST(QpInfoCode, MapsEverySolverCode) {
  const int table[][2] = {{0, 0},       {1, 1007},    {-1, -1002}, {-2, -1003},  {-3, -1004},
                          {-4, -1005},  {-11, -1006}, {-12, 1001}, {-13, -1003}, {-14, 10077},
                          {-15, -1008}, {-6, -6},     {-5, -5},    {-18, -18}};
  for (const auto& row : table) EXPECT_EQ(qp_info_code(row[0]), row[1]) << row[0];
}

}  // namespace
}  // namespace zva::qp

namespace zva::qp {
namespace {

// The test an answer must pass before qp_solve keeps it, on one small problem:
// H = I (2 x 2), 0 <= x1 <= 10, -10 <= x2 <= 1, one inequality x1 + x2 <= b.
// Each case's c is formed so that Hx + c + lambda_bounds + a mu = 0 holds
// exactly, so only the signs and places of the multipliers decide.
struct AnswerCase {
  const char* name;
  double x1, x2, b;
  double lower1, upper2, mu;  // lambda: bound entry of x1, of x2, inequality
  bool passes;
};

const AnswerCase kAnswerCases[] = {
    // x1 on its lower bound (entry -multiplier), x2 on its upper (+multiplier).
    {"right_signs", 0, 1, 1, -1, 1, 1, true},
    {"inactive_inequality_without_multiplier", 0, 1, 3, -1, 1, 0, true},
    {"positive_entry_at_a_lower_bound", 0, 1, 1, 1, 1, 1, false},
    {"negative_entry_at_an_upper_bound", 0, 1, 1, -1, -1, 1, false},
    {"bound_multiplier_off_its_bound", 0.5, 0.5, 1, -1, 1, 1, false},
    {"negative_inequality_multiplier", 0, 1, 1, -1, 1, -1, false},
    {"inequality_multiplier_on_a_slack_row", 0, 1, 3, -1, 1, 1, false},
    // Wrong signs below the tolerance times the gradient's terms count as 0.
    {"negligible_wrong_signs", 0, 1, 1, 1e-12, -1e-12, -1e-12, true},
};

class AnswerMeasure : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerMeasure, KeepsOnlyMultipliersOfTheRightSignOnTheirConstraints) {
  const AnswerCase& k = GetParam();
  const double H[4] = {1, 0, 0, 1}, A[2] = {1, 1}, lb[2] = {0, -10}, ub[2] = {10, 1};
  const double x[2] = {k.x1, k.x2}, lambda[3] = {k.lower1, k.upper2, k.mu}, b[1] = {k.b};
  const double c[2] = {-(k.x1 + k.lower1 + k.mu), -(k.x2 + k.upper2 + k.mu)};
  const double measure = answer_measure(2, H, c, 0, 1, A, b, lb, ub, lambda, x);
  if (k.passes) {
    EXPECT_LE(measure, 1.0);
  } else {
    EXPECT_EQ(measure, std::numeric_limits<double>::infinity());
  }
}

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Signs, AnswerMeasure, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A row whose right side is tiny beside a coefficient of 1, x1 + 1e-12 x2 <=
// 1e-12 with x2 = 0.5, next to the bound x1 >= 0 (H = I): both meet near
// x1 = 5e-13. c is formed as above. A pair of large opposite multipliers on
// the bound and the row, with x1 off its bound by 5e-13, fits stationarity
// but not complementarity (5e-4 against an objective of scale 0.5). A row
// multiplier on the row with a slack of 1e-17, the rounding of the point but
// far above 1e-9 of the row's own size 2e-12, holds.
struct SmallRowCase {
  const char* name;
  double x1, lower1, mu;  // lambda: bound entry of x1, inequality
  bool passes;
};

const SmallRowCase kSmallRowCases[] = {
    {"paired_multipliers_on_a_bound_and_a_row", 5e-13, -1e9, 1e9, false},
    {"one_pair_member_alone", 5e-13, 0, 1e-2, true},
    {"row_met_to_the_rounding_of_the_point", 5e-13 - 1e-17, 0, 1e-2, true},
};

class AnswerMeasureSmallRow : public ::testing::TestWithParam<SmallRowCase> {};

TEST_P(AnswerMeasureSmallRow, MeasuresTheRowAndThePairAtThePointsScale) {
  const SmallRowCase& k = GetParam();
  const double H[4] = {1, 0, 0, 1}, A[2] = {1, 1e-12}, b[1] = {1e-12};
  const double lb[2] = {0, -10}, ub[2] = {10, 10};
  const double x[2] = {k.x1, 0.5}, lambda[3] = {k.lower1, 0, k.mu};
  const double c[2] = {-(k.x1 + k.lower1 + k.mu), -(0.5 + 1e-12 * k.mu)};
  const double measure = answer_measure(2, H, c, 0, 1, A, b, lb, ub, lambda, x);
  if (k.passes) {
    EXPECT_LE(measure, 1.0);
  } else {
    EXPECT_GT(measure, 1.0);
  }
}

void PrintTo(const SmallRowCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Scale, AnswerMeasureSmallRow, ::testing::ValuesIn(kSmallRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zva::qp
