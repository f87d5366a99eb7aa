#include "solvers/qp/residuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solvers/qp/orthogonal_factor.h"
#include "tests/solvers/qp/qp_test_support.h"

namespace zva::qp {
namespace {

using testing::factor_error;
using testing::identity;
using testing::Mat;
using testing::orthogonality_error;

TEST(PenalizedObjective, WeightAndSoftTerms) {
  // n = 2, H = [2 1; 1 4] (upper triangle poisoned), p = (1, -1), x = (1, 2):
  // 1/2 x'Hx + p'x = 1/2 (2 + 4 + 16) - 1 = 10.
  Mat h(2, 2);
  h(1, 1) = 2, h(2, 1) = 1, h(2, 2) = 4, h(1, 2) = 1e300;
  const std::vector<double> p{1, -1}, x{1, 2};
  // Soft: |s1'x - t1| with s1 = (1, 1), t1 = 5 -> 2; max(0, s2'x - t2) with
  // s2 = (0, 1), t2 = 2 -> exactly 0; s3 = (1, 0), t3 = 0 -> 1.
  const std::vector<double> S{1, 1, 0, 1, 1, 0}, t{5, 2, 0};
  struct Case {
    const char* name;
    double w;
    int ai, aj;
    double expected;
  };
  const Case cases[] = {{"weight 1, no soft", 1.0, 0, 0, 10.0},
                        {"weight 2 doubles the quadratic part only", 2.0, 1, 2, 20.0 + 2 + 0 + 1},
                        {"soft terms", 1.0, 1, 2, 10.0 + 2 + 0 + 1},
                        {"positive part at exactly zero adds nothing", 1.0, 0, 2, 10.0 + 0 + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> W(20, 0.0);
    // The positive-part columns follow the ai absolute-value ones.
    const double* s = c.ai == 0 ? S.data() + 2 : S.data();
    const double* tt = c.ai == 0 ? t.data() + 1 : t.data();
    const double v = penalized_objective(h.data(), 2, s, 2, p.data(), tt, x.data(), W.data(), c.w,
                                         3, 2, c.ai, c.aj);
    EXPECT_DOUBLE_EQ(v, c.expected);
    EXPECT_DOUBLE_EQ(W[3 + 2 - 1], 0.5 * (2 * 1 + 1 * 2) + 1);  // scratch y(1) at W(off+n)
  }
  std::vector<double> W(20, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(penalized_objective(h.data(), 2, S.data(), 2, p.data(), t.data(), x.data(),
                                             W.data(), nan, 3, 2, 0, 0)));
}

TEST(KuhnTuckerResidual, LagrangianGradientLength) {
  // n = 3; active: equality column 2 of A, lower bound of x_1, inequality 1
  // (column ae + 1 = 3 of A), soft constraint 1 (column 1 of S).
  const int n = 3, ae = 2, ah = 1;
  Mat A(n, 3);
  A(1, 1) = 9, A(2, 2) = 1, A(3, 2) = 1, A(1, 3) = 2, A(2, 3) = -1;
  Mat S(n, 1);
  S(3, 1) = 4;
  const std::vector<double> g{1, 2, 3}, lambda{0.5, 2, -1, 0.25};
  const std::vector<int> list{2, -1, n + 1, n + ah + 1};
  std::vector<double> work(4 + n, 0.0);
  double kt = 0;
  kuhn_tucker_residual(S.data(), n, A.data(), n, g.data(), lambda.data(), work.data(), list.data(),
                       kt, n, 4, 1, ae, n + ah, n + ah + 1 + 1);
  // g + 0.5 (0,1,1) + 2 (-1,0,0) - (2,-1,0) + 0.25 (0,0,4) = (-3, 3.5, 4.5).
  EXPECT_DOUBLE_EQ(work[4], -3.0);
  EXPECT_DOUBLE_EQ(work[5], 3.5);
  EXPECT_DOUBLE_EQ(work[6], 4.5);
  EXPECT_NEAR(kt, std::sqrt(9.0 + 12.25 + 20.25), 1e-15);
  // Nothing active: the length of g.
  kuhn_tucker_residual(S.data(), n, A.data(), n, g.data(), lambda.data(), work.data(), list.data(),
                       kt, n, 0, 0, ae, n + ah, n + ah + 2);
  EXPECT_NEAR(kt, std::sqrt(14.0), 1e-15);
}

TEST(MaxConstraintViolation, LargestOfEqualitiesInequalitiesAndBounds) {
  // n = 2, x = (1, 1).
  const std::vector<double> x{1, 1};
  struct Case {
    const char* name;
    int ae, ah;
    std::vector<double> A, b, CI, CS;
    double expected;
  };
  const Case cases[] = {
      {"everything slack", 0, 1, {1, 1}, {5}, {0, 0}, {2, 2}, -1.0},
      {"equality residuals -3 and +5", 2, 0, {1, 0, 0, 1}, {4, -4}, {-9, -9}, {9, 9}, 5.0},
      {"violated inequality", 0, 1, {1, 1}, {1.5}, {-9, -9}, {9, 9}, 0.5},
      {"violated bounds", 0, 0, {}, {}, {1.25, 0}, {9, 0.5}, 0.5},
      {"nothing at all", 0, 0, {}, {}, {-1e300, -1e300}, {1e300, 1e300}, -1e30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double viol = 0;
    max_constraint_violation(2, x.data(), c.ae, c.ah, c.A.data(), c.b.data(), c.CI.data(),
                             c.CS.data(), viol);
    EXPECT_EQ(viol, c.expected);
  }
}

// The orthogonal factor of one active equality a = (1, 1, 0) in n = 3.
struct Refine {
  int n = 3;
  Mat q = identity(3), r = Mat(3, 3);
  Mat A = Mat(3, 2);
  std::vector<double> b{2, 10}, CI{-5, -5, -5}, CS{5, 5, 5}, work = std::vector<double>(8, 0.0);
  std::vector<int> list{1};
  Refine() {
    A(1, 1) = 1, A(2, 1) = 1;  // equality x1 + x2 = 2
    A(1, 2) = 1, A(3, 2) = 1;  // inequality x1 + x3 <= 10
    std::vector<double> v(3);
    int i = 0;
    EXPECT_EQ(ANFM01(q.data(), 3, r.data(), 3, A.col(1), v.data(), 3, 1, i, 6), 0);
  }
  int run(std::vector<double>& x) {
    int ind = 0;
    refine_on_active_constraints(q.data(), 3, r.data(), 3, A.data(), 3, b.data(), nullptr, 3,
                                 nullptr, CI.data(), CS.data(), x.data(), work.data(), list.data(),
                                 n, 1, 1, 1, n + 1, 6, ind);
    return ind;
  }
};

TEST(RefineOnActiveConstraints, CorrectsOnlyWhenNeededAndUseful) {
  {
    // Residual 1e-12 scaled by |b| + 1 = 3 is below tol: x stays bit for bit.
    Refine f;
    std::vector<double> x{1.0, 1.0 - 1e-12, 0.3};
    const auto x0 = x;
    EXPECT_EQ(f.run(x), 0);
    EXPECT_EQ(std::memcmp(x.data(), x0.data(), sizeof(double) * 3), 0);
  }
  {
    // Off by 1e-6: the least-length correction moves both x1 and x2 by 5e-7.
    Refine f;
    std::vector<double> x{1.0, 1.0 - 1e-6, 0.3};
    EXPECT_EQ(f.run(x), 0);
    EXPECT_NEAR(x[0], 1.0 + 5e-7, 1e-15);
    EXPECT_NEAR(x[1], 1.0 - 5e-7, 1e-15);
    EXPECT_EQ(x[2], 0.3);
  }
  {
    // Equality residual 1e-3, x1 already 9e-4 above its upper bound: the
    // correction would raise that to 1.4e-3, above the residual, so it is undone.
    Refine f;
    f.CS[0] = 1.0 - 9e-4;
    std::vector<double> x{1.0, 1.0 - 1e-3, 0.3};
    EXPECT_EQ(f.run(x), 0);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 1.0 - 1e-3, 1e-15);
  }
  {
    // x3's bound violation 0.05 dominates before and after: a tie keeps the step.
    Refine f;
    f.CS[2] = 0.25;
    std::vector<double> x{1.0, 1.0 - 1e-3, 0.3};
    EXPECT_EQ(f.run(x), 0);
    EXPECT_NEAR(x[0], 1.0 + 5e-4, 1e-15);
    EXPECT_NEAR(x[1], 1.0 - 5e-4, 1e-15);
  }
  {
    // An equality entry below 1: -18, x untouched.
    Refine f;
    f.list = {0};
    std::vector<double> x{1.0, 0.0, 0.3};
    const auto x0 = x;
    EXPECT_EQ(f.run(x), -18);
    EXPECT_EQ(x, x0);
  }
}

TEST(ClassifySoftConstraints, MarksAndTakesKinksIntoTheFactor) {
  // n = 3, no hard inequalities; soft constraints (columns of S, x = (1, 2, 3)):
  //   1 absolute |x1 - 1| at its kink, 2 absolute x2 - 0 > 0, 3 absolute -x3 < 0,
  //   4 positive part x1 + x2 - 3 at its kink, 5 positive part x3 - 4 < 0.
  const int n = 3;
  Mat S(n, 5);
  S(1, 1) = 1, S(2, 2) = 1, S(3, 3) = -1, S(1, 4) = 1, S(2, 4) = 1, S(3, 5) = 1;
  const std::vector<double> t{1, 0, 0, 3, 4}, x{1, 2, 3};
  struct Case {
    const char* name;
    int nact0;  // active bounds already in the factor
    int flag;
    std::vector<int> ire_in;
    std::vector<int> ire_out;
    int nact_out, flag_out;
  };
  const Case cases[] = {
      {"kinks enter the factor", 0, 0, {0, 0, 0, 0, 0}, {1, 2, -2, 1, 0}, 2, 0},
      {"no room: kinks marked 0", 3, 0, {0, 0, 0, 0, 0}, {0, 2, -2, 0, 0}, 3, 0},
      {"report only: -2 at its kink becomes 0", 0, 1, {-2, 2, -2, 0, 0}, {0, 2, -2, 0, 0}, 0, 0},
      {"report only: nothing lost", 0, 1, {0, 2, 2, 0, 0}, {0, 2, -2, 0, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mat q = identity(n), hr(n, n + 1);
    std::vector<std::vector<double>> active;
    std::vector<int> list(n + 1, 0);
    std::vector<double> v(n);
    for (int b = 1; b <= c.nact0; ++b) {
      int i = b;
      EXPECT_EQ(ANFM01(q.data(), n, hr.col(2), n, nullptr, v.data(), n, b, i, 6), 0);
      active.push_back(testing::coefficient_vector(b, {}, n));
      list[b - 1] = b;
    }
    int nact = c.nact0, flag = c.flag;
    std::vector<int> ire = c.ire_in;
    std::vector<double> res(5 + n, -7.0);
    EXPECT_EQ(classify_soft_constraints(S.data(), n, x.data(), t.data(), q.data(), n, hr.col(2), n,
                                        res.data(), ire.data(), list.data(), n + 0, 3, 2, 5, n,
                                        nact, flag, 6),
              0);
    EXPECT_EQ(ire, c.ire_out);
    EXPECT_EQ(nact, c.nact_out);
    EXPECT_EQ(flag, c.flag_out);
    EXPECT_EQ(res[1], 2.0);
    EXPECT_EQ(res[2], -3.0);
    EXPECT_EQ(res[4], -1.0);
    for (int k = 1; k <= nact - c.nact0; ++k) {
      const int col = list[c.nact0 + k - 1] - n;
      active.emplace_back(S.col(col), S.col(col) + n);
    }
    EXPECT_LT(orthogonality_error(q, n), 1e-15);
    EXPECT_LT(factor_error(q, hr, 1, active, n), 1e-15);
  }
}

}  // namespace
}  // namespace zva::qp
