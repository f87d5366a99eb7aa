// OPTR01, the feasible-point phase, called directly.
#include "solvers/qp/feasible_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zva::qp {
namespace {

constexpr double kAbsent = 1e300;

// One feasible-point problem with room for the phase's work.
struct Phase1 {
  int n = 2, ae = 0, ah = 0, kind = 3, ldA = 2;
  std::vector<double> A, b, CI, CS, x;
  std::vector<double> Q, R, W;
  std::vector<int> LIST, IRE;
  int nact = 0, neq_kept = 0, IND = 0, mode = 1;

  int run(int entered_mode, int unit = 6, int print_level = -20) {
    Q.assign(static_cast<std::size_t>(n) * n, 0.0);
    R.assign(static_cast<std::size_t>(n) * n, 0.0);
    W.assign(3 * n + 2 * ah + 1, 0.0);
    LIST.assign(n + ae + ah + 2, 0);
    IRE.resize(n + ah, 0);
    if (x.empty()) x.assign(n, 0.0);
    mode = entered_mode;
    OPTR01(A.empty() ? W.data() : A.data(), ldA, Q.data(), n, R.data(), n, CI.data(), CS.data(),
           b.empty() ? W.data() : b.data(), x.data(), W.data(), LIST.data(), IRE.data(), kind, n,
           nact, ae, neq_kept, ah, IND, print_level, unit, mode);
    return IND;
  }

  // Largest violation of the bounds, inequalities and equalities at x.
  double violation() const {
    double worst = 0.0;
    for (int k = 0; k < ae + ah; ++k) {
      double r = -b[k];
      for (int i = 0; i < n; ++i) r += A[i + k * ldA] * x[i];
      worst = std::max(worst, k < ae ? std::fabs(r) : r);
    }
    for (int i = 0; i < n; ++i) {
      if (CI[i] > -1e154) worst = std::max(worst, CI[i] - x[i]);
      if (CS[i] < 1e154) worst = std::max(worst, x[i] - CS[i]);
    }
    return worst;
  }
};

std::string framed(const std::string& text) {
  return "\n\n\n\n" + std::string(80, '*') + "\n\n\n" +
         "          END OF  OPTR01.               \n" + "          " + text + "\n";
}

TEST(Optr01Arguments, ComplaintsAndRejections) {
  struct Case {
    const char* name;
    std::function<void(Phase1&)> change;
    int mode, unit;
    std::string out_stdout;
  };
  const Case cases[] = {
      {"mode_0", [](Phase1&) {}, 0, 6, framed("INVALID INTEGER VARIABLES.")},
      {"mode_23", [](Phase1&) {}, 23, 6, framed("INVALID INTEGER VARIABLES.")},
      {"one_variable", [](Phase1& p) { p.n = 1; }, 1, 6, framed("INVALID INTEGER VARIABLES.")},
      {"ldA_below_n", [](Phase1& p) { p.ldA = 1; }, 1, 6, framed("INVALID INTEGER VARIABLES.")},
      {"kind_4", [](Phase1& p) { p.kind = 4; }, 1, 6, framed("INVALID INTEGER VARIABLES.")},
      {"kind_4_channel_0", [](Phase1& p) { p.kind = 4; }, 1, 0,
       framed("INVALID NUMBER FOR THE WRITING CHANEL.")},
      {"crossed_bounds", [](Phase1& p) { p.CI[1] = 1, p.CS[1] = 0; }, 1, 6,
       framed("CI(I).GT.CS(I) FOR I=    2")},
      {"bad_status_kept", [](Phase1& p) { p.IRE[0] = 7; }, 12, 6, framed("INCORRECT VECTOR IRE.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phase1 p;
    p.ah = 1;
    p.A = {1, 1};
    p.b = {5};
    p.CI = {0, 0};
    p.CS = {1, 1};
    p.IRE = {0, 0, 0};
    c.change(p);
    ::testing::internal::CaptureStdout();
    p.run(c.mode, c.unit);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out_stdout);
    EXPECT_EQ(p.IND, kPhase1BadArguments);
  }
}

TEST(Optr01Arguments, AcceptedVariants) {
  // An absent upper bound below the lower one is no crossing.
  Phase1 a;
  a.CI = {0, 1};
  a.CS = {1, kAbsent};
  EXPECT_EQ(a.run(1), kPhase1Feasible);
  // Mode 11 clears the marks it is given.
  Phase1 b;
  b.CI = {0, 0};
  b.CS = {1, 1};
  b.IRE = {7, 0};
  EXPECT_EQ(b.run(11), kPhase1Feasible);
  EXPECT_NE(b.IRE[0], 7);
  // Without hard constraints the leading dimension of A is not looked at.
  Phase1 c;
  c.ldA = 1;
  c.CI = {0, 0};
  c.CS = {1, 1};
  EXPECT_EQ(c.run(1), kPhase1Feasible);
}

TEST(Optr01Equalities, DependentRowsAreRecordedAndTested) {
  struct Case {
    const char* name;
    int n, ae;
    std::vector<double> A, b;
    int expected, neq_kept;
  };
  const Case cases[] = {
      {"equal_columns_equal_sides", 2, 2, {1, 1, 1, 1}, {1, 1}, kPhase1Feasible, 1},
      {"equal_columns_unequal_sides", 2, 2, {1, 1, 1, 1}, {1, 2}, kPhase1EqualitiesInconsistent, 1},
      // More equalities than variables: the third is dependent and holds.
      {"three_consistent_in_two", 2, 3, {1, 1, 1, -1, 2, 0}, {1, 0, 1}, kPhase1Feasible, 2},
      {"three_inconsistent_in_two",
       2,
       3,
       {1, 1, 1, -1, 2, 0},
       {1, 0, 3},
       kPhase1EqualitiesInconsistent,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phase1 p;
    p.n = c.n;
    p.ae = c.ae;
    p.A = c.A;
    p.b = c.b;
    p.kind = 0;
    p.CI = {-kAbsent, -kAbsent};
    p.CS = {kAbsent, kAbsent};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(p.run(1), c.expected);
    // No complaint about the argument list of a factor update.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(p.neq_kept, c.neq_kept);
    EXPECT_EQ(p.LIST[c.ae - 1], c.ae);  // the dependent one, recorded last
    if (c.expected == kPhase1Feasible) {
      EXPECT_LT(p.violation(), 1e-12);
    }
  }
}

TEST(Optr01Phase1, FindsFeasiblePointsOrProvesThereAreNone) {
  struct Case {
    const char* name;
    std::vector<double> A, b, CI, CS;
    int mode, expected;
  };
  const Case cases[] = {
      {"inside_at_once", {1, 1}, {5}, {-1, -1}, {1, 1}, 1, kPhase1Feasible},
      {"no_feasible_point", {-1, -1}, {-3}, {0, 0}, {1, 1}, 1, kPhase1Infeasible},
      {"vertex_start", {-1, -1}, {-1.5}, {0, 0}, {1, 1}, 11, kPhase1Feasible},
      // The violated inequality leans 1e-11 toward the free variable x2, so the
      // steepest descent on the face x1 = 0 has a slope below the tolerance: the
      // multipliers, not a step, decide (here: no feasible point).
      {"flat_face_infeasible", {-1, -1e-11}, {-2}, {0, -1}, {1, 1}, 1, kPhase1Infeasible},
      // The only active constraint (x1 >= 0) leaves: nothing to downdate.
      {"drop_only_active_constraint", {-1, 0}, {-0.5}, {0, -5}, {1, 5}, 1, kPhase1Feasible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phase1 p;
    p.ah = 1;
    p.A = c.A;
    p.b = c.b;
    p.CI = c.CI;
    p.CS = c.CS;
    EXPECT_EQ(p.run(c.mode), c.expected);
    if (c.expected == kPhase1Feasible) {
      EXPECT_LT(p.violation(), 1e-12);
      // Every active constraint of the list holds with equality.
      for (int k = p.neq_kept + 1; k <= p.nact; ++k) {
        const int cn = p.LIST[k - 1];
        if (cn < 0) {
          EXPECT_EQ(p.x[-cn - 1], p.CI[-cn - 1]);
        } else if (cn <= p.n) {
          EXPECT_EQ(p.x[cn - 1], p.CS[cn - 1]);
        }
      }
    }
  }
}

// An entering constraint that the factor finds dependent on the active ones. The
// first inequality, 1e-15 x2 >= 0 in effect, is too short to ever enter the
// factor (its length lies below the dependence tolerance), yet it holds within
// tol for any x2 down to -1800. From x = (1, 0) on x1 >= 1, the violated
// 1e4 (x1 + x2) <= 5e3 gives the free direction d = (0, -1e4), along which the
// short inequality blocks at once (a'd = 1e-11 > tol). The phase stops with
// the singular-factor code and leaves the active set as it was. Before the
// mend the inequality stayed counted (nact 2, LIST(2) = 3, IRE(3) = 1) over an
// R whose second column it had never reached.
TEST(Optr01Phase1, DependentEnteringConstraintIsUndone) {
  Phase1 p;
  p.ah = 3;
  p.kind = 0;
  p.A = {0, -1e-15, -1, 0, 1e4, 1e4};
  p.b = {0, -1, 5e3};
  p.CI = {-kAbsent, -kAbsent};
  p.CS = {kAbsent, kAbsent};
  EXPECT_EQ(p.run(1), kPhase1SingularFactor);
  EXPECT_EQ(p.nact, 1);
  EXPECT_EQ(p.LIST[0], p.n + 2);
  EXPECT_EQ(p.IRE[p.n + 0], 0);  // the short inequality: not active
  EXPECT_EQ(p.IRE[p.n + 1], 1);  // x1 >= 1: still active
  EXPECT_EQ(p.IRE[p.n + 2], 2);  // still violated
  // x stays where the active set put it: on x1 = 1, not moved along d.
  EXPECT_DOUBLE_EQ(p.x[0], 1.0);
  EXPECT_EQ(p.x[1], 0.0);
  // R describes the one active constraint: |R(1,1)| = |a| = 1.
  EXPECT_DOUBLE_EQ(std::fabs(p.R[0]), 1.0);
}

TEST(Optr01Phase1, FactorOnlyModeBuildsTheMarkedActiveSet) {
  Phase1 p;
  p.ae = 1;
  p.ah = 1;
  p.A = {1, 1, 1, -1};
  p.b = {1, 0};
  p.CI = {0, 0};
  p.CS = {1, 1};
  p.IRE = {-1, 0, 1};
  EXPECT_EQ(p.run(22), kPhase1Feasible);
  EXPECT_EQ(p.mode, 2);
  EXPECT_EQ(p.nact, 2);  // the equality and the marked lower bound of x1
  EXPECT_EQ(p.LIST[0], 1);
  EXPECT_EQ(p.LIST[1], -1);
  EXPECT_EQ(p.IRE[2], 0);  // no room for the marked inequality
}

}  // namespace
}  // namespace zva::qp
