// The solver's toolbox routines without a caller: nlis0 against the solver's
// own line search on the same problems, its entry checks and the step
// doubling that used to run for ever; the bare-factor routines against dense
// references; the guarded cubic step against cubics with a known minimiser.
#include "solvers/quasi_newton/n2qn1_spares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "tests/solvers/quasi_newton/qn_test_support.h"

namespace zva::qn {
namespace {

using test::Dense;
using test::pack;
using test::scaled_difference;
using test::spd_matrix;
using test::unpack;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kResidual = 1e-14;

// ---------------------------------------------------------------- nlis0

enum Problem : int {
  kQuadratic = 1,  // f = sum_i w_i (x_i - 1)^2, w_i = i
  kRosenbrock,     // two variables
  kRefuse,         // indic = -2 beyond x_1 = 0.3, quadratic inside
  kStopAt,         // indic = 0 beyond x_1 = 0.5
  kLinear,         // f = -sum x_i
  kNotANumber,     // f = NaN beyond x_1 = 0.2
  kHuge,           // f = 1e300 - 1e-300 sum x_i, slope -1e-300 per unit of x_1
};

// sim_ints: [0] the problem, [1] the number of calls; sim_reals: x_1 of each
// call.
void simulator(int& indic, label_routine, int n, const double* x, double& f, double* g,
               int* sim_ints, double* sim_reals) {
  sim_reals[sim_ints[1]++] = x[0];
  switch (sim_ints[0]) {
    case kQuadratic:
    case kRefuse:
    case kNotANumber:
    case kStopAt:
      f = 0;
      for (int i = 0; i < n; ++i) {
        f += (i + 1) * (x[i] - 1) * (x[i] - 1);
        g[i] = 2 * (i + 1) * (x[i] - 1);
      }
      if (sim_ints[0] == kRefuse && x[0] > 0.3) indic = -2;
      if (sim_ints[0] == kStopAt && x[0] > 0.5) indic = 0;
      if (sim_ints[0] == kNotANumber && x[0] > 0.2) f = kNaN;
      break;
    case kRosenbrock:
      f = 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
      g[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
      g[1] = 200 * (x[1] - x[0] * x[0]);
      break;
    case kLinear:
      f = 0;
      for (int i = 0; i < n; ++i) f -= x[i], g[i] = -1;
      break;
    case kHuge:
      f = 1e300;
      for (int i = 0; i < n; ++i) f -= 1e-300 * x[i], g[i] = -1e-300;
      break;
  }
}

struct Outcome {
  std::vector<double> x, g, trial;
  double f = 0, t = 0, tmin = 0;
  int state = -99, counter = 0, calls = 0;
  std::vector<double> log;
};

struct SearchCase {
  const char* name;
  int problem;
  std::vector<double> x, d;
  double t, tmin, tmax;
  int limit;
};

// The state of a line search from x along d, with f and the slope at x.
Outcome start(const SearchCase& c) {
  Outcome o;
  o.x = c.x;
  o.g.assign(c.x.size(), 0.0);
  o.trial.assign(c.x.size(), 0.0);
  o.t = c.t;
  o.tmin = c.tmin;
  o.log.assign(2000, 0.0);
  return o;
}

double value_and_slope(const SearchCase& c, double& slope) {
  int ints[2] = {c.problem == kRefuse || c.problem == kStopAt || c.problem == kNotANumber
                     ? int{kQuadratic}
                     : c.problem,
                 0};
  double log[1];
  std::vector<double> g(c.x.size());
  double f = 0;
  int indic = 4;
  simulator(indic, nullptr, static_cast<int>(c.x.size()), c.x.data(), f, g.data(), ints, log);
  slope = std::inner_product(g.begin(), g.end(), c.d.begin(), 0.0);
  return f;
}

const SearchCase kSearches[] = {
    {"quadratic accepted at once", kQuadratic, {0, 0, 0}, {1, 1, 1}, 0.5, 1e-12, 1e10, 100},
    {"quadratic extrapolates", kQuadratic, {0, 0}, {0.01, 0.02}, 1, 1e-12, 1e10, 100},
    {"quadratic interpolates", kQuadratic, {0, 0}, {1, 1}, 30, 1e-12, 1e10, 100},
    {"rosenbrock", kRosenbrock, {-1.2, 1}, {1, 0.2}, 1, 1e-12, 1e10, 100},
    {"refused points", kRefuse, {0}, {1}, 1, 1e-12, 1e10, 100},
    {"simulator stops", kStopAt, {0}, {1}, 1, 1e-12, 1e10, 100},
    {"NaN values", kNotANumber, {0}, {1}, 1, 1e-12, 1e10, 100},
    {"linear to tmax", kLinear, {0, 0}, {1, 2}, 1, 1e-12, 7.5, 100},
    {"simulation limit", kQuadratic, {0, 0}, {1, 1}, 30, 1e-12, 1e10, 2},
    {"tmin above tmax", kLinear, {0}, {1}, 1e-3, 0.5, 0.25, 100},
};

TEST(Nlis0, SameStatesAndStepsAsTheSolversLineSearch) {
  for (const auto& c : kSearches) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    double gd = 0;
    const double f0 = value_and_slope(c, gd);
    ASSERT_LT(gd, 0);

    Outcome live = start(c);
    int live_ints[2] = {c.problem, 0};
    live.f = f0;
    detail::n2qn1_line_search(simulator, nullptr, n, live.x.data(), live.f, c.d.data(), gd, c.t,
                              live.tmin, c.tmax, 0.99, 1e-4, nullptr, live.counter, c.limit, 0, 6,
                              live_ints, nullptr, live.log.data(), live.trial.data(), live.g.data(),
                              live.t, live.state);
    live.calls = live_ints[1];

    Outcome spare = start(c);
    int spare_ints[2] = {c.problem, 0};
    spare.f = f0;
    nlis0(n, simulator, nullptr, dot_product, spare.x.data(), spare.f, gd, spare.t, spare.tmin,
          c.tmax, c.d.data(), spare.g.data(), 0.99, 1e-4, 0, 6, spare.state, spare.counter, c.limit,
          spare.trial.data(), spare_ints, nullptr, spare.log.data());
    spare.calls = spare_ints[1];

    EXPECT_EQ(spare.state, live.state);
    EXPECT_EQ(spare.t, live.t);
    EXPECT_EQ(spare.tmin, live.tmin);
    EXPECT_EQ(spare.counter, live.counter);
    EXPECT_EQ(spare.calls, live.calls);
    EXPECT_EQ(spare.x, live.x);
    EXPECT_EQ(spare.f, live.f);
    EXPECT_EQ(spare.trial, live.trial);
    EXPECT_EQ(spare.g, live.g);
    EXPECT_EQ(spare.log, live.log);
  }
}

// What the routine itself promises, beside agreeing with the live search.
TEST(Nlis0, CounterTminAndFactors) {
  const int ints_size = 2;
  std::vector<double> log(2000);
  double x = 0, f = 1, t = 30, tmin = 1e-12, g = 0, trial = 0, d = 1;
  int ints[ints_size] = {kQuadratic, 0};
  int state = -99, counter = 5;
  // One call allowed beyond the five already made, at a step too long: the
  // counter ends at the limit plus one and x stays where it was.
  nlis0(1, simulator, nullptr, dot_product, &x, f, -2, t, tmin, 1e10, &d, &g, 0.99, 1e-4, 0, 6,
        state, counter, 6, &trial, ints, nullptr, log.data());
  EXPECT_EQ(state, 4);
  EXPECT_EQ(counter, 7);
  EXPECT_EQ(ints[1], 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(f, 1);

  // tmin above tmax: the caller's tmin becomes tmax.
  x = 0, f = 0, t = 1e-3, tmin = 0.5, counter = 0, ints[1] = 0;
  ints[0] = kLinear;
  nlis0(1, simulator, nullptr, dot_product, &x, f, -1, t, tmin, 0.25, &d, &g, 0.99, 1e-4, 0, 6,
        state, counter, 100, &trial, ints, nullptr, log.data());
  EXPECT_EQ(tmin, 0.25);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(x, 0.25);

  // The curvature factor given is the one used: the slope -1 at t = 0.5 on
  // (x - 1)^2 from 0 meets 0.99 gd = -1.98 but not 0.1 gd = -0.2.
  for (double curvature : {0.99, 0.1}) {
    SCOPED_TRACE(curvature);
    x = 0, f = 1, t = 0.5, tmin = 1e-12, counter = 0, ints[0] = kQuadratic, ints[1] = 0;
    nlis0(1, simulator, nullptr, dot_product, &x, f, -2, t, tmin, 1e10, &d, &g, curvature, 1e-4, 0,
          6, state, counter, 100, &trial, ints, nullptr, log.data());
    EXPECT_EQ(state, 0);
    EXPECT_GT(g, curvature * -2);  // the slope at the accepted point
    if (curvature == 0.99) {
      EXPECT_EQ(ints[1], 1);
    } else {
      EXPECT_GT(ints[1], 1);
    }
  }
}

// The scalar product handed in gives the slopes and sees all three arrays.
TEST(Nlis0, UsesTheScalarProductGiven) {
  auto doubled = [](int n, const double* u, const double* v, double& out, int* ints, double* spare,
                    double* reals) {
    out = 0;
    for (int i = 0; i < n; ++i) out += 2 * u[i] * v[i];
    spare[0] += 1;
    EXPECT_NE(ints, nullptr);
    EXPECT_NE(reals, nullptr);
  };
  std::vector<double> log(2000);
  double x = 0, f = 1, t = 0.5, tmin = 1e-12, g = 0, trial = 0, d = 1, spare = 0;
  int ints[2] = {kQuadratic, 0};
  int state = -99, counter = 0;
  // In the doubled product the slope at t = 0.5 is -2 against fpn = -2: the
  // curvature test fails and the search goes on.
  nlis0(1, simulator, nullptr, doubled, &x, f, -2, t, tmin, 1e10, &d, &g, 0.99, 1e-4, 0, 6, state,
        counter, 100, &trial, ints, &spare, log.data());
  EXPECT_GE(spare, 2);
  EXPECT_GT(ints[1], 1);
}

// An inconsistent call: state 6, no simulator call, nothing else written.
TEST(Nlis0, EntryChecks) {
  struct Case {
    const char* name;
    int n;
    double fpn, t, tmax, curvature, decrease;
  };
  const Case cases[] = {
      {"n = 0", 0, -1, 1, 10, 0.99, 1e-4},        {"fpn = 0", 1, 0, 1, 10, 0.99, 1e-4},
      {"fpn NaN", 1, kNaN, 1, 10, 0.99, 1e-4},    {"t = 0", 1, -1, 0, 10, 0.99, 1e-4},
      {"t NaN", 1, -1, kNaN, 10, 0.99, 1e-4},     {"tmax = 0", 1, -1, 1, 0, 0.99, 1e-4},
      {"tmax NaN", 1, -1, 1, kNaN, 0.99, 1e-4},   {"factors swapped", 1, -1, 1, 10, 1e-4, 0.99},
      {"decrease 0", 1, -1, 1, 10, 0.99, 0},      {"curvature 1", 1, -1, 1, 10, 1, 1e-4},
      {"decrease NaN", 1, -1, 1, 10, 0.99, kNaN}, {"curvature NaN", 1, -1, 1, 10, kNaN, 1e-4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> log(10);
    double x = 0, f = 1, t = c.t, tmin = 1e-12, g = 7, trial = 7, d = 1;
    int ints[2] = {kQuadratic, 0};
    int state = -99, counter = 3;
    nlis0(c.n, simulator, nullptr, dot_product, &x, f, c.fpn, t, tmin, c.tmax, &d, &g, c.curvature,
          c.decrease, 5, 6, state, counter, 100, &trial, ints, nullptr, log.data());
    EXPECT_EQ(state, 6);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(g, 7);
    EXPECT_EQ(tmin, 1e-12);
    EXPECT_TRUE(std::isnan(c.t) ? std::isnan(t) : t == c.t);
  }
}

// Slopes so small that f + 0.9 t fpn and f + t fpn agree until t overflows:
// the doubling used to run for ever. It stops past tmax, the first trial is at
// tmax, and the search ends (accepted at tmax, on the simulation limit or on
// tmin, depending on what f shows in double there).
TEST(Nlis0, StepDoublingStopsAtTmax) {
  const double slopes[] = {-1e-300, -4.9e-324};
  const double tmaxes[] = {1e20, std::numeric_limits<double>::max()};
  for (double fpn : slopes) {
    for (double tmax : tmaxes) {
      SCOPED_TRACE(testing::Message() << fpn << " " << tmax);
      std::vector<double> log(2000);
      double x = 0, f = 1e300, t = 1, tmin = 1e-12, g = 0, trial = 0, d = 1;
      int ints[2] = {kHuge, 0};
      int state = -99, counter = 0;
      nlis0(1, simulator, nullptr, dot_product, &x, f, fpn, t, tmin, tmax, &d, &g, 0.99, 1e-4, 0, 6,
            state, counter, 2000, &trial, ints, nullptr, log.data());
      EXPECT_TRUE(state == 1 || state == 4 || state == 6) << state;
      EXPECT_EQ(log[0], tmax);
      EXPECT_LE(ints[1], 2000);
    }
  }
}

// ---------------------------------------------------------------- factors

TEST(SpareFactors, OffdiagonalBlockProduct) {
  const int n = 5;
  const Dense M = spd_matrix(n);
  const double v[n] = {0.5, -1.25, 2, 3, -4};
  for (int m = 0; m <= n; ++m) {
    SCOPED_TRACE(m);
    const std::vector<double> qn = pack(M, m);
    std::vector<double> out(n, 99.0);
    offdiag_block_product(n, m, qn.data(), v, out.data());
    for (int k = 0; k < n; ++k) {
      if (m == 0) {
        EXPECT_EQ(out[k], 0.0);
      } else if (k < m) {
        EXPECT_EQ(out[k], 99.0);  // only the held positions are written
      } else {
        long double want = 0;
        for (int r = 0; r < m; ++r) want += M(r, k) * v[r];
        EXPECT_NEAR(out[k], static_cast<double>(want), 1e-13);
      }
    }
  }
}

// The factorisation reproduces the matrix; non-positive pivots are zeroed and
// lower the rank.
TEST(SpareFactors, PackedLdlFactor) {
  for (int n : {1, 2, 5}) {
    SCOPED_TRACE(n);
    const Dense M = spd_matrix(n);
    std::vector<double> A = pack(M, 0);  // every entry in the held block: plain packed rows
    int rank = -1;
    packed_ldl_factor(A.data(), n, rank);
    EXPECT_EQ(rank, n);
    EXPECT_LT(scaled_difference(unpack(A.data(), n, n), M), kResidual);
  }
  struct Case {
    double a11, a12, a22;
    int rank;
    double d1, d2;
  };
  const Case cases[] = {
      {4, 2, 1, 1, 4, 0},     // second pivot 1 - 1 = 0
      {-1, 2, 3, 1, 0, 3},    // first pivot negative: its row is not used
      {kNaN, 0, 2, 1, 0, 2},  // a NaN pivot counts as not positive
      {4, 2, 0.5, 1, 4, 0},   // second pivot -0.5
      {0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    double A[3] = {c.a11, c.a12, c.a22};
    int rank = -1;
    packed_ldl_factor(A, 2, rank);
    EXPECT_EQ(rank, c.rank);
    EXPECT_EQ(A[0], c.d1);
    EXPECT_EQ(A[2], c.d2);
  }
  double one[1] = {-3};
  int rank = -1;
  packed_ldl_factor(one, 1, rank);
  EXPECT_EQ(rank, 0);
  EXPECT_EQ(one[0], 0);
}

TEST(SpareFactors, PackedLdlSolve) {
  const int m = 4;
  const Dense M = spd_matrix(m);
  const std::vector<double> L = pack(M, m);
  const double b[m] = {1, -2, 0.5, 3};
  std::vector<double> x(b, b + m), w(m, 0.0);
  packed_ldl_solve(L.data(), m, x.data(), w.data(), m);
  for (int i = 0; i < m; ++i) {  // M x = b
    long double r = 0;
    for (int j = 0; j < m; ++j) r += M(i, j) * x[j];
    EXPECT_NEAR(static_cast<double>(r), b[i], 1e-13);
  }
  for (int i = 0; i < m; ++i) {  // L w = b with the unit lower factor
    long double r = w[i];
    for (int k = 0; k < i; ++k) r += L[test::packed_index(m, m, k + 1, i + 1)] * w[k];
    EXPECT_NEAR(static_cast<double>(r), b[i], 1e-13);
  }
  // A rank below m leaves x and w alone.
  std::vector<double> y(b, b + m), v(m, 7.0);
  packed_ldl_solve(L.data(), m, y.data(), v.data(), m - 1);
  EXPECT_EQ(y, std::vector<double>(b, b + m));
  EXPECT_EQ(v, std::vector<double>(m, 7.0));
}

TEST(SpareFactors, RankOneUpdateOnABareFactor) {
  const int n = 4;
  const Dense M = spd_matrix(n);
  const double z0[n] = {0.3, -1, 2, 0.5};
  for (double sigma : {0.75, -0.05}) {
    SCOPED_TRACE(sigma);
    std::vector<double> L = pack(M, n);
    std::vector<double> z(z0, z0 + n), w(n, 0.0);
    int rank = n;
    factor_rank_one_update(L.data(), n, z.data(), sigma, w.data(), rank, 0, 0.0);
    EXPECT_EQ(rank, n);
    Dense want = M;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) want(i, j) += sigma * z0[i] * z0[j];
    EXPECT_LT(scaled_difference(unpack(L.data(), n, n), want), kResidual);
  }
}

TEST(SpareFactors, AddVariableReportsAStatus) {
  const int n = 4, m = 2;
  const Dense M = spd_matrix(n);
  std::vector<double> qn = pack(M, m), work(n);
  std::vector<int> position = {1, 2, 3, 4};
  int free = m, status = -99;
  factor_add_variable(status, n, 3, free, qn.data(), work.data(), position.data(), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(free, m + 1);
  EXPECT_LT(scaled_difference(unpack(qn.data(), n, free), M), kResidual);

  Dense S(2);  // the Schur complement of variable 2 is 1 - 1 = 0
  S(0, 0) = S(0, 1) = S(1, 0) = S(1, 1) = 1;
  std::vector<double> qs = pack(S, 1), ws(2);
  const std::vector<double> qs0 = qs;
  std::vector<int> ps = {1, 2};
  int fs = 1;
  factor_add_variable(status, 2, 2, fs, qs.data(), ws.data(), ps.data(), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(fs, 1);
  EXPECT_EQ(qs, qs0);
}

TEST(SpareFactors, DotProduct) {
  const double x[3] = {1e16, 1, -1e16};
  const double y[3] = {1, 1, 1};
  double out = 5;
  dot_product(3, x, y, out);
  EXPECT_EQ(out, 0.0);  // (1e16 + 1) rounds to 1e16 first: index order
  dot_product(0, x, y, out);
  EXPECT_EQ(out, 0.0);
  out = 5;
  dot_product(-2, x, y, out);
  EXPECT_EQ(out, 0.0);
}

// ---------------------------------------------------------------- cubic step

// p(s) = s^3 / 3 - c^2 s + k: minimiser c, p'(s) = s^2 - c^2. Scaled by `a`
// the slopes grow past 1 and the step takes the form for a large z.
struct Cubic {
  double c, a;
  double f(double s) const { return a * (s * s * s / 3 - c * c * s); }
  double g(double s) const { return a * (s * s - c * c); }
};

TEST(SafeguardedCubicStep, FindsTheMinimiserOfACubic) {
  struct Case {
    double c, a, t, ta;
  };
  const Case cases[] = {
      {1.3, 1, 1, 2},      // small z, bracket to the right
      {1.3, 1, 2, 1},      // the same from the other end
      {1.3, 100, 1, 2},    // large z
      {0.7, 1e4, 0.5, 2},  // larger still
      {1.3, 1, 0.5, 1},    // both slopes negative: extrapolation to the right
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c << " " << c.a << " " << c.t << " " << c.ta);
    const Cubic p{c.c, c.a};
    double t = c.t;
    safeguarded_cubic_step(t, p.f(c.t), p.g(c.t), c.ta, p.f(c.ta), p.g(c.ta), 0, 10);
    EXPECT_NEAR(t, c.c, 1e-12);
  }
  // A quadratic is a cubic too: (s - 0.4)^2 from 0 and 1.
  double t = 0;
  safeguarded_cubic_step(t, 0.16, -0.8, 1, 0.36, 1.2, -5, 5);
  EXPECT_NEAR(t, 0.4, 1e-15);
  // The minimiser outside [lower, upper] is clamped.
  const Cubic p{1.3, 1};
  t = 1;
  safeguarded_cubic_step(t, p.f(1), p.g(1), 2, p.f(2), p.g(2), 0, 1.1);
  EXPECT_EQ(t, 1.1);
}

// Where the cubic gives nothing: a bound, never a NaN.
TEST(SafeguardedCubicStep, Guards) {
  struct Case {
    const char* name;
    double t, ft, at, ta, fa, da;
    double want;
  };
  // Bounds [-1, 3].
  const Case cases[] = {
      // z = -2.5 + 3 = 0.5, disc = 0.25 - 1 < 0, at < 0: upper.
      {"negative disc, at < 0", 0, 0, -0.5, 1, -1, -2, 3},
      // z = 2.5 - 2.25 = 0.25, disc = 0.0625 - 1 < 0, at > 0: lower.
      {"negative disc, at > 0", 0, 0, 0.5, 1, 0.75, 2, -1},
      // |z| > 1 with z and h of opposite signs.
      {"large z without a root", 0, 0, -5, 1, -3.5, -10, 3},
      // ta = t: e = 0 would give z = -inf and t = NaN.
      {"equal abscissae, at < 0", 1, 0, -1, 1, 0, 2, 3},
      {"equal abscissae, at > 0", 1, 0, 1, 1, 0, 2, -1},
      // z is NaN: no usable cubic, the bound the slope points to.
      {"NaN value", 0, kNaN, -1, 1, 0, 1, 3},
      {"NaN slope", 0, 0, kNaN, 1, 0, 1, -1},
      // e = inf, at = 0: numerator inf * 0 = NaN, which the final clamp maps
      // to lower (std::max would have kept it).
      {"NaN step", 0, 0, 0, std::numeric_limits<double>::infinity(), 0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double t = c.t;
    safeguarded_cubic_step(t, c.ft, c.at, c.ta, c.fa, c.da, -1, 3);
    EXPECT_EQ(t, c.want);
  }
}

}  // namespace
}  // namespace zva::qn
