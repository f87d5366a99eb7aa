// OPTR03 called directly: argument checks, start modes, warm starts, the
// iteration limit, negative curvature after a release, and its messages.
#include "solvers/qp/active_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/solvers/qp/qp_problem.h"

namespace zva::qp {
namespace {

using testing::kNoBound;
using testing::Optr03Run;
using testing::QpProblem;

std::string captured_stdout(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// min 1/2 |x|^2 - x1 - x2  s.t.  x1 + x2 <= 1, 0 <= x <= 1: x = (1/2, 1/2).
QpProblem small_problem() {
  QpProblem p;
  p.n = 2;
  p.mineq = 1;
  p.H = {1, 0, 0, 1};
  p.c = {-1, -1};
  p.A = {1, 1};
  p.b = {1};
  p.lb = {0, 0};
  p.ub = {1, 1};
  return p;
}

TEST(Optr03Arguments, RejectsWhatItCannotSolve) {
  struct Case {
    const char* name;
    std::function<void(QpProblem&, Optr03Run&)> change;
    int mode;
    int expected;
  };
  const Case cases[] = {
      {"accepted", [](QpProblem&, Optr03Run&) {}, 1, kLocalMinimum},
      {"crossed_bounds", [](QpProblem& p, Optr03Run&) { p.lb[1] = 5, p.ub[1] = 4; }, 1,
       kInvalidArguments},
      {"absent_upper_bound_below_lower",
       [](QpProblem& p, Optr03Run&) { p.lb[1] = 5, p.ub[1] = 1e200, p.b[0] = 10; }, 1,
       kLocalMinimum},
      {"warm_start_status_out_of_range", [](QpProblem&, Optr03Run& r) { r.ire[0] = 2; }, 3,
       kInvalidArguments},
      {"cold_start_ignores_status", [](QpProblem&, Optr03Run& r) { r.ire[0] = 2; }, 1,
       kLocalMinimum},
      {"leading_dimension_of_A_below_n", [](QpProblem&, Optr03Run& r) { r.ldA = 1; }, 1,
       kInvalidArguments},
      {"bad_mode", [](QpProblem&, Optr03Run&) {}, 7, kInvalidArguments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QpProblem p = small_problem();
    Optr03Run r(p);
    c.change(p, r);
    EXPECT_EQ(r.run(c.mode), c.expected);
  }
}

TEST(Optr03Arguments, BoundsOnlyProblemNeedsNoConstraintMatrix) {
  QpProblem p = small_problem();
  p.mineq = 0;
  p.A.clear();
  p.b.clear();
  Optr03Run r(p);
  r.ldA = 1;  // never read without hard constraints
  EXPECT_EQ(r.run(6), kLocalMinimum);
  EXPECT_NEAR(r.x[0], 1.0, 1e-12);
  EXPECT_NEAR(r.x[1], 1.0, 1e-12);
}

TEST(Optr03Arguments, OneVariableIsRefused) {
  QpProblem p;
  p.n = 1;
  p.H = {1};
  p.c = {1};
  p.lb = {0};
  p.ub = {1};
  Optr03Run r(p);
  EXPECT_EQ(r.run(1), kInvalidArguments);
}

TEST(Optr03Arguments, InvalidChannelIsReportedOnStandardOutputAtAnyPrintLevel) {
  QpProblem p = small_problem();
  Optr03Run r(p);
  const std::string out = captured_stdout([&] { r.run(1, -20, 0); });
  EXPECT_EQ(r.IND, kInvalidArguments);
  EXPECT_EQ(out, "\n\n\n\n" + std::string(80, '*') + "\n\n\n" +
                     "          END OF OPTR03.                \n"
                     "          INVALID NUMBER FOR THE OUTPUT CHANEL NUMBER.\n");
}

TEST(Optr03WarmStart, InconsistentActiveSetsAreRefused) {
  QpProblem p = small_problem();
  struct Case {
    const char* name;
    std::function<void(Optr03Run&)> corrupt;
  };
  const Case cases[] = {
      {"nact_beyond_n", [](Optr03Run& r) { r.nact = 3; }},
      {"nact_beyond_list", [](Optr03Run& r) { r.nact += 1; }},
      {"entry_without_mark", [](Optr03Run& r) { r.list[0] = -1; }},
      {"mark_without_entry", [](Optr03Run& r) { r.ire[0] = 1; }},
      {"neq_kept_beyond_ae", [](Optr03Run& r) { r.neq_kept = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Optr03Run r(p);
    ASSERT_EQ(r.run(1), kLocalMinimum);
    ASSERT_EQ(r.nact, 1);  // the inequality, list entry n + 1
    c.corrupt(r);
    EXPECT_EQ(r.run(3), kInvalidArguments);
  }
}

TEST(Optr03WarmStart, RestartsFromTheSolutionItLeft) {
  QpProblem p = small_problem();
  for (int mode : {3, 5, 0, -1, -2}) {
    SCOPED_TRACE(mode);
    Optr03Run r(p);
    ASSERT_EQ(r.run(1), kLocalMinimum);
    EXPECT_EQ(r.run(mode), kLocalMinimum);
    // One pass with a zero step on the optimal face, then the multipliers.
    EXPECT_LE(r.iterations, 1);
    EXPECT_NEAR(r.x[0], 0.5, 1e-12);
    EXPECT_NEAR(r.x[1], 0.5, 1e-12);
    // Mode -1 rebuilds its factors through the feasible-point phase and keeps
    // them: it stays a mode -1 start.
    if (mode == -1) {
      EXPECT_EQ(r.mode, -1);
    }
  }
}

TEST(Optr03Modes, ModeSixEndsWithModeOne) {
  QpProblem p = small_problem();
  Optr03Run r(p);
  EXPECT_EQ(r.run(6), kLocalMinimum);
  EXPECT_EQ(r.mode, 1);
}

// Random strictly convex problems (some variables without bounds, more or fewer
// inequalities than variables): every start mode reaches the same minimiser,
// and x never leaves the feasible set. Modes 4 to 6 keep x feasible also while
// the active count equals its start value.
TEST(Optr03Modes, EveryColdStartReachesTheFeasibleMinimiser) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int rep = 0; rep < 300; ++rep) {
    SCOPED_TRACE(rep);
    const int n = 2 + static_cast<int>(gen() % 6);
    QpProblem p;
    p.n = n;
    p.meq = static_cast<int>(gen() % 2);
    p.mineq = 1 + static_cast<int>(gen() % (n + 2));
    const int m = p.meq + p.mineq;
    p.H = testing::random_gram(gen, n, 1.0, 0.1);
    p.c.resize(n);
    for (auto& v : p.c) v = 3 * u(gen);
    p.A.resize(static_cast<std::size_t>(n) * m);
    for (auto& v : p.A) v = u(gen);
    p.b.resize(m);
    for (int k = 0; k < m; ++k) p.b[k] = k < p.meq ? 0.0 : 0.3 * (u(gen) + 1.0);
    p.lb.resize(n);
    p.ub.resize(n);
    for (int i = 0; i < n; ++i) {
      const bool absent = gen() % 2 == 0;
      p.lb[i] = absent ? -kNoBound : -1 - std::fabs(u(gen));
      p.ub[i] = absent ? kNoBound : 1 + std::fabs(u(gen));
    }
    std::vector<double> reference;
    for (int mode : {1, 6, 2, 4}) {
      SCOPED_TRACE(mode);
      Optr03Run r(p);
      ASSERT_EQ(r.run(mode), kLocalMinimum);
      EXPECT_LT(r.max_violation(), 1e-9);
      if (reference.empty()) {
        reference = r.x;
      } else {
        for (int i = 0; i < n; ++i) EXPECT_NEAR(r.x[i], reference[i], 1e-7) << i;
      }
    }
  }
}

// min 1/2 x'Hx - x1 with H = [1 1; 1 0] on 0 <= x1 <= 10, |x2| <= 10, from x = 0
// with x1 on its lower bound. The face x1 = 0 is flat (null curvature) and
// stationary; the multiplier of the bound is -1, so it is released, and the
// released direction is coupled to the null one: the reduced Hessian of the
// free face is indefinite. The step taken must have negative curvature and
// lower the objective.
TEST(Optr03Curvature, ReleaseIntoAnIndefiniteNullBlockFollowsNegativeCurvature) {
  QpProblem p;
  p.n = 2;
  p.H = {1, 1, 1, 0};
  p.c = {-1, 0};
  p.lb = {0, -10};
  p.ub = {10, 10};
  Optr03Run r(p);
  r.x = {0.0, 0.0};
  // Two passes: the zero step on the flat face, then the release and its step.
  ASSERT_EQ(r.run(2, -20, 6, 1), kIterationLimit);
  EXPECT_EQ(r.iterations, 2);
  const std::vector<double> dx = r.x;
  long double curvature = 0;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) curvature += dx[i - 1] * p.h(i, j) * dx[j - 1];
  EXPECT_LT(static_cast<double>(curvature), 0.0);
  EXPECT_LT(r.objective_at(r.x), r.objective_at({0.0, 0.0}));
  // Run to the end: the vertex (10, -10), objective 50 - 100 - 10 = -60.
  Optr03Run full(p);
  full.x = {0.0, 0.0};
  ASSERT_EQ(full.run(2), kLocalMinimum);
  EXPECT_NEAR(full.x[0], 10.0, 1e-12);
  EXPECT_NEAR(full.x[1], -10.0, 1e-12);
  EXPECT_NEAR(full.objective_at(full.x), -60.0, 1e-10);
}

TEST(Optr03Limits, IterationLimitCountsOnePassMore) {
  QpProblem p = small_problem();
  Optr03Run r(p);
  EXPECT_EQ(r.run(1, -20, 6, 1), kIterationLimit);
  EXPECT_EQ(r.iterations, 2);
  const std::string out = captured_stdout([&] { Optr03Run(p).run(1, 7, 6, 1); });
  EXPECT_EQ(out, "\n\n\n\n" + std::string(80, '*') + "\n\n\n" +
                     "          END OF OPTR03.                \n"
                     "          THE LIMIT FOR THE ITERATION NUMBER HAS BEEN PASSED.\n");
}

// The messages of one solve of small_problem() at print levels 7 to 10, built
// here line by line from the layouts: every text indented by 10, blank lines
// before each layout, integers in 7 columns, reals E22.16 / E14.8.
std::string expected_messages(int level) {
  const std::string ind(10, ' ');
  const std::string stars = "\n\n\n\n" + std::string(80, '*') + "\n\n\n";
  const std::string dashes = "\n\n\n\n" + std::string(80, '-') + "\n\n\n";
  auto line = [&](const std::string& text, const std::string& field) {
    return "\n\n\n" + ind + text + field + "\n";
  };
  const std::string point = "\n\n" + ind + "POINT COMPUTED:     0.4999999999999999E+00\n" +
                            std::string(30, ' ') + "0.5000000000000000E+00\n";
  const std::string start_point = "\n\n" + ind + "POINT COMPUTED:     0.0000000000000000E+00\n" +
                                  std::string(30, ' ') + "0.1000000000000000E+01\n";
  auto list = [&](int count, const std::string& entries) {
    return line("NUMBER OF ACTIVE CONSTRAINTS:", "      " + std::to_string(count)) + "\n\n" + ind +
           "ACTIVE CONSTRAINTS:\n\n" + entries + "\n";
  };
  std::string s;
  if (level >= 9) {
    // Pass 0 at the vertex (lower bounds), drop -2 and add the inequality
    // (printed 3); pass 1 drops -1 and moves to the minimiser.
    if (level >= 10)
      s += "\n\n" + ind + "POINT COMPUTED:     0.0000000000000000E+00\n" + std::string(30, ' ') +
           "0.0000000000000000E+00\n";
    s += dashes + ind + "ITERATION:       0\n";
    s += line("DELETED CONSTRAINT: ", "     -2");
    s += list(1, "    -1");
    s += line("A DESCENT DIRECTION OF POSITIVE CURVATURE HAS BEEN COMPUTED.", "");
    s += line("ADDED CONSTRAINT: ", "      3");
    if (level >= 10) s += start_point;
    s += dashes + ind + "ITERATION:       1\n";
    s += line("DELETED CONSTRAINT: ", "     -1");
    s += list(1, "     3");
    s += line("A DESCENT DIRECTION OF POSITIVE CURVATURE HAS BEEN COMPUTED.", "");
  }
  if (level >= 10) s += point;
  s += stars + ind + "END OF OPTR03.                \n" + ind + "A LOCAL MINIMUM HAS BEEN FOUND.\n";
  if (level >= 8) {
    s += line("NUMBER OF ITERATIONS: ", "      2");
    s += point;
    s += "\n" + ind + "NORM OF THE KUHN-TUCKER VECTOR: 0.1110223024625157E-15\n";
    s += list(1, "     3");
    s += "\n" + ind + "LAGRANGE MULTIPLIERS:\n  0.50000000E+00\n";
    s += "\n" + ind + "OBJECTIVE FUNCTION: -.7499999999999999E+00\n";
  }
  return s;
}

TEST(Optr03Messages, PrintLevelsSevenToTen) {
  QpProblem p = small_problem();
  for (int level = 7; level <= 10; ++level) {
    SCOPED_TRACE(level);
    Optr03Run r(p);
    const std::string out = captured_stdout([&] { r.run(6, level); });
    EXPECT_EQ(r.IND, kLocalMinimum);
    EXPECT_EQ(out, expected_messages(level));
  }
  // Below 7 nothing is written.
  Optr03Run quiet(p);
  EXPECT_EQ(captured_stdout([&] { quiet.run(6, 6); }), "");
}

}  // namespace
}  // namespace zva::qp

namespace zva::qp {
namespace {

// An equality of column 2 kept first in the list (column 1 is zero, recorded as
// dependent) is printed as n + 2 = 7 among the active constraints.
TEST(Optr03Messages, KeptEqualityIsPrintedAfterTheVariables) {
  QpProblem p;
  p.n = 5;
  p.meq = 2;
  p.H.assign(25, 0.0);
  for (int i = 0; i < 5; ++i) p.H[i * 6] = 1.0;
  p.c.assign(5, 0.0);
  p.A.assign(10, 0.0);
  p.A[5] = 1.0;  // column 2: x1 = 1
  p.b = {0, 1};
  p.lb.assign(5, -testing::kNoBound);
  p.ub.assign(5, testing::kNoBound);
  Optr03Run r(p);
  const std::string out = captured_stdout([&] { r.run(1, 8); });
  ASSERT_EQ(r.IND, kLocalMinimum);
  EXPECT_EQ(r.neq_kept, 1);
  EXPECT_EQ(r.list[0], 2);
  EXPECT_NE(out.find("          ACTIVE CONSTRAINTS:\n\n     7\n"), std::string::npos) << out;
  EXPECT_EQ(r.list[0], 2);  // restored after printing
}

}  // namespace
}  // namespace zva::qp

namespace zva::qp {
namespace {

// Soft constraints: 1/2 |x|^2 + p'x plus |s'x - t| (absolute kind) or
// max(0, s'x - t) (positive-part kind), no hard constraints and no bounds.
TEST(Optr03Soft, PenaltiesMoveTheMinimiserOrHoldItAtTheKink) {
  struct Case {
    const char* name;
    std::vector<double> p, s;
    double t;
    int ai, aj;
    std::vector<double> x;
  };
  const Case cases[] = {
      // x1 - 1 = 0 where x1 < 2: the penalty's slope -1 moves x1 to 1.
      {"absolute_pulls", {0, 0}, {1, 0}, 2, 1, 0, {1, 0}},
      // x2 - 3 + 1 = 0 beyond the kink at 1.
      {"positive_part_pushes_back", {0, -3}, {0, 1}, 1, 0, 1, {0, 2}},
      // x1 - 0.5 changes sign across the kink at 1 only with the penalty's
      // slopes -1 and +1: the minimiser sits on the kink.
      {"held_at_the_kink", {-1.5, 0}, {1, 0}, 1, 1, 0, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = 2, nsoft = 1;
    std::vector<double> hr{1, 0, 0, 1, 0, 0};  // H = I in the H/R array
    std::vector<double> Q(4), x(2), W(optr03_work_length(n, 0, c.ai, c.aj));
    std::vector<double> CI{-kNoBound, -kNoBound}, CS{kNoBound, kNoBound};
    std::vector<int> IRE(n + nsoft), L(n + nsoft + 2), piv(n);
    int obj_index = 1, nact = 0, neq_kept = 0, mode = 1, IND = 0, iterations = 0;
    double b = 0;
    OPTR03(c.s.data(), n, &b, n, Q.data(), n, hr.data(), n, c.p.data(), &c.t, &b, CI.data(),
           CS.data(), x.data(), W.data(), obj_index, IRE.data(), L.data(), piv.data(), 1.0, 0, n,
           nact, 0, neq_kept, 0, c.ai, c.aj, mode, IND, -20, 6, iterations);
    ASSERT_EQ(IND, kLocalMinimum);
    EXPECT_NEAR(x[0], c.x[0], 1e-12);
    EXPECT_NEAR(x[1], c.x[1], 1e-12);
  }
}

// A soft constraint met after the release of a constraint whose multiplier is
// exactly 0, where the step's rescale 1 + rho b6 / lam' would divide by
// lam' = -lam = 0. min 1/2 (1e-6 x1^2 + 1e8 x2^2) - 1.1e8 x2 + |1e-13 x1|,
// x1 <= 0: the large, cancelling terms in x2 leave a reduced gradient of one
// rounding unit (about 1.5e-8) after every Newton step, so the multipliers are
// formed on the third stationary pass (by the stall count) and the upper bound
// of x1, whose multiplier g1 is exactly 0, is released without the solve
// ending there. The direction leaves the bound (d1 = -1000), and the soft
// constraint lies along the released bound with rho = 1e-13, so its margin
// |rho| + lam stays below tol and the step is rescaled. Before the mend the
// scale was infinite: the natural step became 0 * inf and x NaN.
TEST(Optr03Soft, ReleaseWithZeroMultiplierLeavesTheStepFinite) {
  const int n = 2, nsoft = 1;
  std::vector<double> hr{1e-6, 0, 0, 1e8, 0, 0};  // H = diag(1e-6, 1e8) in the H/R array
  std::vector<double> p{0, -1.1e8}, s{1e-13, 0};
  double t = 0, b = 0;
  std::vector<double> Q(4), x(2), W(optr03_work_length(n, 0, 1, 0));
  std::vector<double> CI{-kNoBound, -kNoBound}, CS{0, kNoBound};
  std::vector<int> IRE(n + nsoft), L(n + nsoft + 2), piv(n);
  int obj_index = 1, nact = 0, neq_kept = 0, mode = 1, IND = 0, iterations = 0;
  OPTR03(s.data(), n, &b, n, Q.data(), n, hr.data(), n, p.data(), &t, &b, CI.data(), CS.data(),
         x.data(), W.data(), obj_index, IRE.data(), L.data(), piv.data(), 1.0, 2, n, nact, 0,
         neq_kept, 0, 1, 0, mode, IND, -20, 6, iterations);
  ASSERT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1])) << x[0] << " " << x[1];
  EXPECT_EQ(IND, kLocalMinimum);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_NEAR(x[1], 1.1, 1e-15);
}

}  // namespace
}  // namespace zva::qp
