#include "solvers/qp/step_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/solvers/qp/qp_test_support.h"

namespace zva::qp {
namespace {

using testing::uniform;

constexpr double kAbsent = 1e200;

// The solver's work vector and status for n variables, ah hard inequalities
// and ai + aj soft constraints; positions 1-based as the solver keeps them.
struct Ratio {
  int n, ah, ai, aj;
  std::vector<double> W, CI, CS, x, S;
  std::vector<int> IRE, L;
  Ratio(int n_, int ah_ = 0, int ai_ = 0, int aj_ = 0)
      : n(n_),
        ah(ah_),
        ai(ai_),
        aj(aj_),
        W(3 * (n_ + ah_ + ai_ + aj_) + 2 * n_ + 4, 0.0),
        CI(n_, -kAbsent),
        CS(n_, kAbsent),
        x(n_, 0.0),
        S(n_ * (ai_ + aj_) + 1, 0.0),
        IRE(n_ + ah_ + ai_ + aj_, 0),
        L(n_ + ai_ + aj_ + 2, 77) {}
  int soft_end() const { return n + ah + ai + aj + 1; }
  double& w(int pos) { return W[pos - 1]; }
  double& d(int i) { return w(soft_end() - 1 + i); }
  double& deriv(int c) { return w(soft_end() - 1 + c); }  // a'd of constraint c > n
  int run(int kind, int mode, double& step, int nact = 0) {
    compute_step_length(S.data(), n, nullptr, CI.data(), CS.data(), x.data(), step, W.data(),
                        IRE.data(), L.data(), kind, n, ah, ai, aj, nact, mode);
    return mode;
  }
};

TEST(ComputeStepLength, TiesAbsentBoundsAndZeroRatios) {
  {
    // Two upper bounds at distance 2: the smaller index wins.
    Ratio r(3);
    r.CS = {2, 2, kAbsent};
    r.d(1) = r.d(2) = 1.0;
    double step = 0;
    EXPECT_EQ(r.run(3, 0, step), 1);
    EXPECT_EQ(step, 2.0);
    EXPECT_EQ(r.L[0], 1);
  }
  {
    // A hard inequality at the same distance as a bound takes the place.
    Ratio r(2, 1);
    r.CS = {2, kAbsent};
    r.d(1) = 1.0;
    r.w(r.n + 1) = -4.0;  // a'x - b
    r.deriv(r.n + 1) = 2.0;
    double step = 0;
    EXPECT_EQ(r.run(3, 0, step), 1);
    EXPECT_EQ(step, 2.0);
    EXPECT_EQ(r.L[0], 3);
  }
  {
    // 1e200 is absent; sqrt(big) exactly is present.
    Ratio r(2);
    r.CS = {kAbsent, std::sqrt(1.7976931348623157e308)};
    r.d(1) = r.d(2) = 1.0;
    double step = 0;
    EXPECT_EQ(r.run(2, 0, step), 11);  // 1.34e154 is far too long
    EXPECT_EQ(r.L[0], 2);
    r.CS[1] = kAbsent;
    EXPECT_EQ(r.run(2, 0, step), -1);
  }
  {
    // Already on the bound (ratio 0), lower bounds ignored with kind 2, and a
    // variable marked active is not tested.
    Ratio r(3);
    r.CS = {0, kAbsent, 5};
    r.CI = {-kAbsent, -1, -kAbsent};
    r.d(1) = 1.0, r.d(2) = -1.0, r.d(3) = 1.0;
    r.IRE = {0, 0, 1};
    double step = 0;
    EXPECT_EQ(r.run(2, 0, step), -1);
    EXPECT_EQ(r.run(3, 0, step), 1);
    EXPECT_EQ(r.L[0], -2);
    EXPECT_EQ(step, 1.0);
  }
}

TEST(ComputeStepLength, GivenNaturalStep) {
  struct Case {
    const char* name;
    double bound;
    int result;
    double step;
    int l1;
  };
  const Case cases[] = {{"bound beyond the step", 2.0, 2, 1.0, 77},
                        {"bound exactly at the step", 1.0, 3, 1.0, 1},
                        {"bound before the step", 0.5, 1, 0.5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ratio r(2);
    r.CS = {c.bound, kAbsent};
    r.d(1) = 1.0;
    double step = 1.0;
    EXPECT_EQ(r.run(3, 1, step), c.result);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(r.L[0], c.l1);
  }
}

TEST(ComputeStepLength, SoftKinks) {
  {
    // Negative curvature: soft kinks do not bound the step.
    Ratio r(2, 0, 0, 1);
    r.d(1) = 1.0;
    r.w(3) = -1.0, r.deriv(3) = 2.0;
    double step = 0;
    EXPECT_EQ(r.run(3, 0, step), -1);
  }
  // Linear along d (g'd = -1) with positive-part kinks ahead (mark 0), given by
  // their residuals and derivatives sd; each adds sd to the slope at its kink
  // -residual / sd. The step is always the distance to the first kink.
  struct Case {
    const char* name;
    std::vector<double> residual, sd;
    int result;
    double step;
    int l1;
  };
  const Case cases[] = {// One kink at 0.5: the slope turns to +1 there.
                        {"kink stops the descent", {-1.0}, {2.0}, 1, 0.5, 3},
                        // One kink at 2: the slope stays -0.5 beyond it.
                        {"descent continues past the kink", {-1.0}, {0.5}, -1, 0.0, 0},
                        // Kinks at 2 (constraint 3) and 1 (constraint 4) met in two groups: the
                        // slope is -0.4 after the first and +0.2 after the second, so the search
                        // goes on to the second group and then reports the first kink.
                        {"slope turns at the second group", {-1.2, -0.6}, {0.6, 0.6}, 1, 1.0, 4},
                        // The same with sd = 0.4: -0.6, then -0.2, and no kink is left.
                        {"slope never turns", {-0.8, -0.4}, {0.4, 0.4}, -1, 0.0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int kinks = static_cast<int>(c.sd.size());
    Ratio r(2, 0, 0, kinks);
    r.d(1) = 1.0;
    r.w(1) = -1.0;  // g'd = -1
    for (int k = 1; k <= kinks; ++k) {
      r.w(2 + k) = c.residual[k - 1];
      r.deriv(2 + k) = c.sd[k - 1];
    }
    double step = 0;
    EXPECT_EQ(r.run(3, 2, step), c.result);
    if (c.result == 1) {
      EXPECT_EQ(step, c.step);
      EXPECT_EQ(r.L[0], c.l1);
    }
  }
  {
    // The step alone (f2): a bound at 3 and a kink at 1 give step 3, no constraint.
    Ratio r(2, 0, 0, 1);
    r.CS = {3, kAbsent};
    r.d(1) = 1.0;
    r.w(3) = -1.0, r.deriv(3) = 1.0;
    double step = 0;
    EXPECT_EQ(r.run(3, 102, step), 0);
    EXPECT_EQ(step, 3.0);
    EXPECT_EQ(r.L[0], 77);
    // Without f2 the kink blocks first.
    EXPECT_EQ(r.run(3, 2, step), 1);
    EXPECT_EQ(step, 1.0);
    EXPECT_EQ(r.L[0], 3);
  }
  {
    // Two absolute-value kinks within tol of each other form one group: their
    // slope changes 2 * 0.3 + 2 * 0.3 = 1.2 turn the slope -1 non-negative.
    Ratio r(2, 0, 2, 0);
    r.d(1) = 1.0;
    r.w(1) = -1.0;
    r.IRE = {0, 0, 2, 2};
    r.w(3) = 0.6, r.deriv(3) = -0.3;  // kink at 2
    r.w(4) = 0.6, r.deriv(4) = -0.3;  // kink at 2
    double step = 0;
    EXPECT_EQ(r.run(0, 2, step), 1);
    EXPECT_EQ(step, 2.0);
    EXPECT_EQ(r.L[0], 3);  // the earlier of equal kinks
  }
}

TEST(ComputeStepLength, TooLongStep) {
  Ratio r(2);
  r.CS = {4e7, kAbsent};
  r.d(1) = 1.0;
  double step = 0;
  EXPECT_EQ(r.run(3, 0, step), 11);
  EXPECT_EQ(step, 4e7);
  EXPECT_EQ(r.L[0], 1);
}

// The ratio test on small random polytopes (a box and random inequalities around
// an interior point): the step stops exactly at the first constraint that the
// ray meets, found here by an independent scan, and the point reached lies on
// it while satisfying every other constraint.
TEST(ComputeStepLength, StopsAtTheFirstBlockingConstraintOfAPolytope) {
  std::mt19937 gen(2718);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + trial % 4, ah = trial % 5;
    Ratio r(n, ah);
    std::vector<double> A(n * ah), b(ah);
    for (int i = 0; i < n; ++i) {
      r.CI[i] = uniform(gen, -3.0, -0.5);
      r.CS[i] = uniform(gen, 0.5, 3.0);
      r.x[i] = uniform(gen, -0.4, 0.4);
      r.d(i + 1) = uniform(gen);
    }
    const int kind = 1 + trial % 3;
    for (int k = 0; k < ah; ++k) {
      long double ax = 0, ad = 0;
      for (int i = 0; i < n; ++i) {
        A[k * n + i] = uniform(gen);
        ax += (long double)A[k * n + i] * r.x[i];
        ad += (long double)A[k * n + i] * r.d(i + 1);
      }
      b[k] = static_cast<double>(ax) + uniform(gen, 0.2, 2.0);
      r.w(n + k + 1) = static_cast<double>(ax) - b[k];
      r.deriv(n + k + 1) = static_cast<double>(ad);
    }
    // Independent scan of every constraint's distance along d.
    double best = 1e300;
    int expected = 0;
    for (int i = 1; i <= n; ++i) {
      const double di = r.d(i);
      if ((kind & 2) && di > 0 && (r.CS[i - 1] - r.x[i - 1]) / di < best)
        best = (r.CS[i - 1] - r.x[i - 1]) / di, expected = i;
      if ((kind & 1) && di < 0 && (r.CI[i - 1] - r.x[i - 1]) / di < best)
        best = (r.CI[i - 1] - r.x[i - 1]) / di, expected = -i;
    }
    for (int k = 1; k <= ah; ++k) {
      const double ad = r.deriv(n + k);
      if (ad > 0 && -r.w(n + k) / ad < best) best = -r.w(n + k) / ad, expected = n + k;
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    double step = 0;
    const int result = r.run(kind, 0, step);
    if (expected == 0) {
      EXPECT_EQ(result, -1);
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(r.L[0], expected);
    EXPECT_DOUBLE_EQ(step, best);
    // The point reached: on the blocking constraint, inside every other one.
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) y[i] = r.x[i] + step * r.d(i + 1);
    for (int i = 1; i <= n; ++i) {
      if (kind & 1) {
        EXPECT_GE(y[i - 1] - r.CI[i - 1], -1e-14);
      }
      if (kind & 2) {
        EXPECT_GE(r.CS[i - 1] - y[i - 1], -1e-14);
      }
    }
    if (expected < 0) {
      EXPECT_NEAR(y[-expected - 1], r.CI[-expected - 1], 1e-14);
    }
    if (expected > 0 && expected <= n) {
      EXPECT_NEAR(y[expected - 1], r.CS[expected - 1], 1e-14);
    }
    for (int k = 1; k <= ah; ++k) {
      long double ay = 0;
      for (int i = 0; i < n; ++i) ay += (long double)A[(k - 1) * n + i] * y[i];
      const double slack = b[k - 1] - static_cast<double>(ay);
      if (expected == n + k) {
        EXPECT_NEAR(slack, 0.0, 1e-13);
      } else {
        EXPECT_GT(slack, -1e-13);
      }
    }
  }
}

}  // namespace
}  // namespace zva::qp
