// qp_solve on small problems with known optima, judged by the Kuhn-Tucker
// conditions with the returned multipliers.
#include "solvers/qp/front_end.h"

#include <gtest/gtest.h>

#include <cmath>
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
  if (tc.info != 0) return;
  std::string what;
  EXPECT_LT(kkt_error(p, &what), 1e-9) << what;
  for (std::size_t i = 0; i < tc.x.size(); ++i) EXPECT_NEAR(p.x[i], tc.x[i], 1e-9) << i;
}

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
  std::vector<double> G(static_cast<std::size_t>(n) * n);
  for (auto& v : G) v = u(gen);
  p.H.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      long double s = 0;
      for (int l = 0; l < n; ++l) s += (long double)G[l + i * n] * G[l + j * n];
      p.H[i + j * n] = static_cast<double>(s / n) + (i == j ? 0.01 : 0.0);
    }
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
