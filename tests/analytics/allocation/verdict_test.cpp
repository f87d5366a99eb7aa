// The verdict on small problems whose optimum is known by hand (derivations in
// the comments), each judged at its optimum and at points beside it, with
// workspaces of exactly the queried lengths.
#include "analytics/allocation/verdict.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "solvers/qp/front_end.h"

namespace zva::analytics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* name;
  int n;
  std::vector<double> H;  // column-major; only the lower triangle is read
  std::vector<double> c;
  int meq, mineq;
  std::vector<double> A;  // n x (meq + mineq), column-major
  std::vector<double> b;
  std::vector<double> lb, ub;
  std::vector<double> x;
  Verdict expected;
};

const std::vector<double> kFree2 = {-kInf, -kInf};
const std::vector<double> kOpen2 = {kInf, kInf};

// Scales H and c of a case by f: the same optimum at every scale.
Case scaled(Case c, const char* name, double f) {
  c.name = name;
  for (double& v : c.H) v *= f;
  for (double& v : c.c) v *= f;
  return c;
}

// clang-format off
// min 1/2 (x1^2 + 4 x2^2) - x1 - 4 x2: x = (1, 1).
const Case kUnconstrained{"unconstrained optimum", 2, {1, 0, 0, 4}, {-1, -4}, 0, 0, {}, {},
                          kFree2, kOpen2, {1, 1}, Verdict::kOptimal};
const Case kUnconstrainedOff{"unconstrained, 1e-3 off", 2, {1, 0, 0, 4}, {-1, -4}, 0, 0, {}, {},
                             kFree2, kOpen2, {1, 1.001}, Verdict::kFeasible};

const Case kCases[] = {
    kUnconstrained,
    kUnconstrainedOff,
    scaled(kUnconstrained, "unconstrained optimum, data times 1e6", 1e6),
    scaled(kUnconstrained, "unconstrained optimum, data times 1e-9", 1e-9),
    scaled(kUnconstrainedOff, "1e-3 off, data times 1e6", 1e6),
    scaled(kUnconstrainedOff, "1e-3 off, data times 1e-9", 1e-9),
    // min 1/2 (.04 x1^2 + .09 x2^2) on x1 + x2 = 1: x = (9, 4) / 13.
    {"budget optimum", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 0, {1, 1}, {1}, kFree2, kOpen2,
     {9.0 / 13, 4.0 / 13}, Verdict::kOptimal},
    {"budget, equal weights", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 0, {1, 1}, {1}, kFree2, kOpen2,
     {0.5, 0.5}, Verdict::kFeasible},
    {"budget broken by 1e-7", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 0, {1, 1}, {1}, kFree2, kOpen2,
     {9.0 / 13 + 1e-7, 4.0 / 13}, Verdict::kInfeasible},
    // The budget row again times 100 (dependent equalities of different length):
    // the same optimum, its residual of 1e-9 relative to the row's size 100.
    {"budget and 100 x budget", 2, {0.04, 0, 0, 0.09}, {0, 0}, 2, 0, {1, 1, 100, 100}, {1, 100},
     kFree2, kOpen2, {9.0 / 13, 4.0 / 13}, Verdict::kOptimal},
    // Off by 1e-7 absolutely, 1e-9 of the row's size: within tolerance, and the
    // gradient's part along the row, .04e-9 / 2, is 7e-10 of its scale.
    {"100 x budget met to 1e-9 of its size", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 0, {100, 100},
     {100}, kFree2, kOpen2, {9.0 / 13 + 1e-9, 4.0 / 13}, Verdict::kOptimal},
    // The budget as two opposite inequalities: the gradient (.36, .36) / 13 is
    // met only by the row -x1 - x2 <= -1 with multiplier .36 / 13; a plain
    // least-squares fit splits it into multipliers of both signs.
    {"budget as two opposite inequalities", 2, {0.04, 0, 0, 0.09}, {0, 0}, 0, 2,
     {1, 1, -1, -1}, {1, -1}, kFree2, kOpen2, {9.0 / 13, 4.0 / 13}, Verdict::kOptimal},
    {"budget as equality and two inequalities", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 2,
     {1, 1, 1, 1, -1, -1}, {1, 1, -1}, kFree2, kOpen2, {9.0 / 13, 4.0 / 13}, Verdict::kOptimal},
    // min 1/2 |x - (2, -1)|^2 on [0, 1]^2: x = (1, 0), both bounds binding.
    {"bounds binding", 2, {1, 0, 0, 1}, {-2, 1}, 0, 0, {}, {}, {0, 0}, {1, 1}, {1, 0},
     Verdict::kOptimal},
    {"bounds, interior point", 2, {1, 0, 0, 1}, {-2, 1}, 0, 0, {}, {}, {0, 0}, {1, 1}, {1, 0.5},
     Verdict::kFeasible},
    // At (0, 0) the lower bound of x1 would need the multiplier -2.
    {"bounds, wrong vertex", 2, {1, 0, 0, 1}, {-2, 1}, 0, 0, {}, {}, {0, 0}, {1, 1}, {0, 0},
     Verdict::kFeasible},
    {"bound violated", 2, {1, 0, 0, 1}, {-2, 1}, 0, 0, {}, {}, {0, 0}, {1, 1}, {1 + 1e-7, 0},
     Verdict::kInfeasible},
    // min 1/2 |x - (1, 0)|^2 with x2 >= 0: the bound is met with multiplier 0.
    {"weakly active bound", 2, {1, 0, 0, 1}, {-1, 0}, 0, 0, {}, {}, {-kInf, 0}, kOpen2, {1, 0},
     Verdict::kOptimal},
    // lb = ub fixes x2 at .3; x1 = 2 from min 1/2 |x - (2, 2)|^2.
    {"fixed variable", 2, {1, 0, 0, 1}, {-2, -2}, 0, 0, {}, {}, {0, 0.3}, {5, 0.3}, {2, 0.3},
     Verdict::kOptimal},
    // Mean-variance at the largest attainable return: budget, -mu'x <= -.1
    // with mu = (.05, .1), bounds [0, 1]. x = (0, 1) is the only feasible
    // point; four active normals in two dimensions.
    {"vertex of four active constraints", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 1,
     {1, 1, -0.05, -0.1}, {1, -0.1}, {0, 0}, {1, 1}, {0, 1}, Verdict::kOptimal},
    // Three assets, budget and a cap x1 + x2 <= .5 that binds: with
    // H = I, c = 0 the optimum is (.25, .25, .5); x + nu 1 + lambda (1, 1, 0)
    // = 0 gives nu = -.5 and the cap's multiplier lambda = .25.
    {"binding cap", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 1, 1, {1, 1, 1, 1, 1, 0},
     {1, 0.5}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}, {0.25, 0.25, 0.5}, Verdict::kOptimal},
    // The cap would bind as x1 + x2 >= .5 at the same point: wrong sign.
    {"cap of the wrong sign", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}, 1, 1,
     {1, 1, 1, -1, -1, 0}, {1, -0.5}, {-kInf, -kInf, -kInf}, {kInf, kInf, kInf},
     {0.25, 0.25, 0.5}, Verdict::kFeasible},
    // A row with b = +inf binds nothing; b = -inf is never met.
    {"row without bound", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 1, {1, 1, 1, 0}, {1, kInf}, kFree2,
     kOpen2, {9.0 / 13, 4.0 / 13}, Verdict::kOptimal},
    {"row of -inf", 2, {0.04, 0, 0, 0.09}, {0, 0}, 1, 1, {1, 1, 1, 0}, {1, -kInf}, kFree2,
     kOpen2, {9.0 / 13, 4.0 / 13}, Verdict::kInfeasible},
    // Bounds beyond sqrt of the largest double are absent, as for the solver.
    {"absent bounds", 2, {1, 0, 0, 4}, {-1, -4}, 0, 0, {}, {}, {-1e200, -1e200}, {1e200, 1e200},
     {1, 1}, Verdict::kOptimal},
    {"weights with a NaN", 2, {1, 0, 0, 4}, {-1, -4}, 0, 0, {}, {}, kFree2, kOpen2, {1, kNaN},
     Verdict::kInfeasible},
    // Upper triangle not read.
    {"upper triangle ignored", 2, {1, 0, kNaN, 4}, {-1, -4}, 0, 0, {}, {}, kFree2, kOpen2, {1, 1},
     Verdict::kOptimal},
    // A budget of 1e-8 on two assets of equal variance: the optimum
    // (5e-9, 5e-9) keeps clear of the bounds at its own scale, and (0, 1e-8),
    // though within 1e-8 of the bound, is no optimum.
    {"budget of 1e-8, optimum", 2, {0.04, 0, 0, 0.04}, {0, 0}, 1, 0, {1, 1}, {1e-8}, {0, 0},
     kOpen2, {5e-9, 5e-9}, Verdict::kOptimal},
    {"budget of 1e-8, all on one asset", 2, {0.04, 0, 0, 0.04}, {0, 0}, 1, 0, {1, 1}, {1e-8},
     {0, 0}, kOpen2, {0, 1e-8}, Verdict::kFeasible},
    // H = diag(.04, .09, .01, .05), the budget and the row 1e-11 (x1 + x2) + x3
    // <= 1e-11 (a row with a coefficient of 1e11 on x3, at unit length), x >= 0.
    // With x3 = 0 and x1 : x2 = 9 : 4 (equal gradients .36 s / 13 for
    // x1 + x2 = s) the optimum has .05 (1 - s) = .36 s / 13. At s = 0.4 the
    // gradients differ by .019, which only a row multiplier near 1.9e9 paired
    // with the bound on x3 can fit, while the row's slack is 6e-12: the
    // complementarity sum shows it.
    {"large row beside a bound, optimum", 4,
     {0.04, 0, 0, 0, 0, 0.09, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.05}, {0, 0, 0, 0}, 1, 1,
     {1, 1, 1, 1, 1e-11, 1e-11, 1, 0}, {1, 1e-11}, {0, 0, 0, 0},
     {kInf, kInf, kInf, kInf},
     {9.0 / 13 * (0.05 / (0.05 + 0.36 / 13)), 4.0 / 13 * (0.05 / (0.05 + 0.36 / 13)), 0,
      1 - 0.05 / (0.05 + 0.36 / 13)},
     Verdict::kOptimal},
    {"large row beside a bound, paired multipliers", 4,
     {0.04, 0, 0, 0, 0, 0.09, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 0.05}, {0, 0, 0, 0}, 1, 1,
     {1, 1, 1, 1, 1e-11, 1e-11, 1, 0}, {1, 1e-11}, {0, 0, 0, 0}, {kInf, kInf, kInf, kInf},
     {9.0 / 13 * 0.4, 4.0 / 13 * 0.4, 0, 0.6}, Verdict::kFeasible},
};
// clang-format on

const char* verdict_name(Verdict v) {
  switch (v) {
    case Verdict::kOptimal:
      return "optimal";
    case Verdict::kFeasible:
      return "feasible";
    case Verdict::kInfeasible:
      return "infeasible";
  }
  return "unknown";
}

// A failing case prints as its name, shape, point and expected verdict.
void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << c.name << "\" n=" << c.n << " meq=" << c.meq << " mineq=" << c.mineq
      << " x=" << ::testing::PrintToString(c.x) << " expected " << verdict_name(c.expected);
}

class VerdictCases : public ::testing::TestWithParam<Case> {};

TEST_P(VerdictCases, JudgesThePoint) {
  const Case& c = GetParam();
  std::int64_t li = 0, lr = 0;
  qp_verdict_workspace_size(c.n, c.meq, c.mineq, li, lr);
  std::vector<int> iw(li);
  std::vector<double> rw(lr);
  VerdictMeasures m;
  const Verdict v = qp_verdict(c.n, c.H.data(), c.c.data(), c.meq, c.mineq, c.A.data(), c.b.data(),
                               c.lb.data(), c.ub.data(), c.x.data(), iw.data(), rw.data(), &m);
  EXPECT_EQ(static_cast<int>(v), static_cast<int>(c.expected))
      << verdict_name(v) << " instead of " << verdict_name(c.expected) << ": infeasibility "
      << m.infeasibility << " stationarity " << m.stationarity;
  // The feasibility part alone agrees.
  const Verdict f = feasibility_verdict(c.n, c.meq, c.mineq, c.A.data(), c.b.data(), c.lb.data(),
                                        c.ub.data(), c.x.data());
  EXPECT_EQ(f == Verdict::kInfeasible, c.expected == Verdict::kInfeasible);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string s;
  for (const char* p = info.param.name; *p; ++p) {
    s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(HandMade, VerdictCases, ::testing::ValuesIn(kCases), case_name);

// The verdict runs in the solver's workspace after the solve: it must never
// need more than qp_solve for the same problem.
TEST(Verdict, FitsInTheSolversWorkspace) {
  for (int n : {1, 2, 3, 7, 40, 301}) {
    for (int meq : {0, 1, 2, n, 3 * n + 10}) {
      for (int mineq : {0, 1, 5, 2 * n + 3}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(meq) + " " + std::to_string(mineq));
        std::int64_t vi = 0, vr = 0, qi = 0, qr = 0;
        qp_verdict_workspace_size(n, meq, mineq, vi, vr);
        qp::qp_solve_workspace_size(n, meq, mineq, qi, qr);
        EXPECT_LE(vi, qi);
        EXPECT_LE(vr, qr);
      }
    }
  }
}

}  // namespace
}  // namespace zva::analytics
