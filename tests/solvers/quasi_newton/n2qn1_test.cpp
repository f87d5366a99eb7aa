// The solver's entry and iteration: argument checks, entry modes, exit modes
// and the faults they must not have.
#include "solvers/quasi_newton/n2qn1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/solvers/quasi_newton/qn_test_support.h"

namespace zva::qn {
namespace {

using test::Dense;
using test::pack;
using test::unpack;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum Kind : int { kQuadratic = 1, kStopAlways };

// sim_ints: [0] kind, [1] calls; sim_reals: A (n x n, row-major) then b, for
// f = 1/2 x'Ax + b'x.
void simulator(int& indic, label_routine, int n, const double* x, double& f, double* g,
               int* sim_ints, double* sim_reals) {
  ++sim_ints[1];
  switch (sim_ints[0]) {
    case kQuadratic:
    case kStopAlways:
      test::dense_quadratic(n, sim_reals, x, f, g);
      if (sim_ints[0] == kStopAlways) indic = 0;
      break;
  }
}

struct Solve {
  int n;
  std::vector<double> x, g, dxmin, binf, bsup, rw, reals;
  std::vector<int> iw;
  int ints[2] = {kQuadratic, 0};
  double f = 0, df1 = 1, epsabs = 1e-10, spare = 0;
  int imp = 0, unit = 6, mode = 1, iter = 100, nsim = 300;

  explicit Solve(int size)
      : n(size),
        x(size, 0.0),
        g(size, 0.0),
        dxmin(size, 1e-8),
        binf(size, -kInf),
        bsup(size, kInf),
        rw(size * (size + 9) / 2, 0.0),
        reals(size * size + size, 0.0),
        iw(2 * size + 1, 0) {}

  void set_quadratic(const Dense& A, const std::vector<double>& b) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) reals[i * n + j] = static_cast<double>(A(i, j));
      reals[n * n + i] = b[i];
    }
  }
  // f and g at x, as the caller of the solver provides them (not counted).
  void evaluate() {
    int indic = 4;
    const int calls = ints[1];
    const int kind = ints[0];
    ints[0] = kind == kStopAlways ? kQuadratic : kind;
    simulator(indic, nullptr, n, x.data(), f, g.data(), ints, reals.data());
    ints[0] = kind;
    ints[1] = calls;
  }
  void run() {
    n2qn1(simulator, nullptr, n, x.data(), f, g.data(), dxmin.data(), df1, epsabs, imp, unit, mode,
          iter, nsim, binf.data(), bsup.data(), iw.data(), rw.data(), ints, &spare, reals.data());
  }
  int calls() const { return ints[1]; }
  // Runs and returns the printed lines.
  std::vector<std::string> run_printed() {
    testing::internal::CaptureStdout();
    run();
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  int* position() { return iw.data(); }
  int* status() { return iw.data() + n; }
  int& free_count() { return iw[2 * n]; }
};

Dense matrix2(double a, double b, double c) {
  Dense M(2);
  M(0, 0) = a;
  M(0, 1) = M(1, 0) = b;
  M(1, 1) = c;
  return M;
}

// Every inconsistent argument ends the call with mode 2 before any simulator
// call, leaving x, f, g, iter, nsim and epsabs as they were. NaN and infinite
// values are refused as well, and df1 must be positive in every mode.
TEST(N2qn1Entry, InconsistentArgumentsEndInModeTwoWithNothingTouched) {
  struct Case {
    const char* name;
    void (*spoil)(Solve&);
  };
  const Case cases[] = {
      {"n_zero", [](Solve& s) { s.n = 0; }},
      {"df1_zero_mode1", [](Solve& s) { s.df1 = 0; }},
      {"df1_zero_mode2", [](Solve& s) { s.df1 = 0, s.mode = 2; }},
      {"df1_negative_mode3", [](Solve& s) { s.df1 = -1, s.mode = 3; }},
      {"df1_nan", [](Solve& s) { s.df1 = kNaN; }},
      {"df1_infinite", [](Solve& s) { s.df1 = kInf; }},
      {"epsabs_negative", [](Solve& s) { s.epsabs = -1e-9; }},
      {"epsabs_nan", [](Solve& s) { s.epsabs = kNaN; }},
      {"epsabs_infinite", [](Solve& s) { s.epsabs = kInf; }},
      {"imp_negative", [](Solve& s) { s.imp = -1; }},
      {"imp_six", [](Solve& s) { s.imp = 6; }},
      {"mode_zero", [](Solve& s) { s.mode = 0; }},
      {"mode_five", [](Solve& s) { s.mode = 5; }},
      {"iter_zero", [](Solve& s) { s.iter = 0; }},
      {"nsim_zero", [](Solve& s) { s.nsim = 0; }},
      {"f_nan", [](Solve& s) { s.f = kNaN; }},
      {"dxmin_zero", [](Solve& s) { s.dxmin[1] = 0; }},
      {"dxmin_nan", [](Solve& s) { s.dxmin[1] = kNaN; }},
      {"x_below_binf", [](Solve& s) { s.binf[0] = 0.5; }},
      {"x_above_bsup", [](Solve& s) { s.bsup[1] = -0.5; }},
      {"x_nan", [](Solve& s) { s.x[0] = kNaN; }},
      {"binf_nan", [](Solve& s) { s.binf[1] = kNaN; }},
      {"g_nan", [](Solve& s) { s.g[0] = kNaN; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s(2);
    s.set_quadratic(matrix2(2, 0, 1), {1, 1});
    s.evaluate();
    c.spoil(s);
    const Solve before = s;
    testing::internal::CaptureStdout();
    s.run();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.calls(), 0);
    EXPECT_EQ(s.iter, before.iter);
    EXPECT_EQ(s.nsim, before.nsim);
    // Bitwise, so that a NaN compares equal to itself.
    EXPECT_EQ(std::memcmp(s.x.data(), before.x.data(), 2 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(s.g.data(), before.g.data(), 2 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&s.f, &before.f, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&s.epsabs, &before.epsabs, sizeof(double)), 0);
  }
}

// Mode 4 continues from int_work: a state that is not a previous run's is refused.
TEST(N2qn1Entry, ContinuationRefusesAnInconsistentIntegerState) {
  struct Case {
    const char* name;
    std::vector<int> iw;  // positions, statuses, free count for n = 3
  };
  const Case cases[] = {
      {"free_count_above_n", {1, 2, 3, 0, 0, 0, 4}},
      {"free_count_negative", {1, 2, 3, -1, -1, -1, -1}},
      {"status_two", {1, 2, 3, 0, 0, 2, 2}},
      {"position_zero", {0, 2, 3, 0, 0, 1, 2}},
      {"position_above_n", {1, 2, 4, 0, 0, 1, 2}},
      {"position_twice", {1, 1, 3, 0, 0, 1, 2}},
      {"held_variable_in_free_block", {1, 2, 3, 0, -1, 1, 2}},
      {"garbage", {-7, -7, -7, -7, -7, -7, -7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s(3);
    s.set_quadratic(test::spd_matrix(3), {1, -1, 1});
    s.evaluate();
    s.mode = 4;
    s.iw = c.iw;
    testing::internal::CaptureStdout();
    s.run();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.calls(), 0);
    EXPECT_EQ(s.iw, c.iw);
  }
}

// A start whose scaled projected gradient meets the stop test ends at once.
TEST(N2qn1Iteration, StartAtTheMinimiserEndsInModeOneWithoutACall) {
  Solve s(2);
  s.set_quadratic(matrix2(2, 1, 3), {0, 0});
  s.evaluate();
  s.run();
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.iter, 1);
  EXPECT_EQ(s.nsim, 1);
  EXPECT_EQ(s.calls(), 0);
  EXPECT_EQ(s.x, (std::vector<double>{0, 0}));
}

TEST(N2qn1Iteration, LimitsAndSimulatorStop) {
  // iter = 1: one iteration, then exit mode 4 with iter = 2.
  Solve a(2);
  a.set_quadratic(matrix2(2, 1, 3), {1, -2});
  a.evaluate();
  a.iter = 1;
  a.run();
  EXPECT_EQ(a.mode, 4);
  EXPECT_EQ(a.iter, 2);

  // nsim = 1: the first trial would be the second simulation: exit mode 5,
  // nsim = 2, and one final evaluation at the unchanged x.
  Solve b(2);
  b.set_quadratic(matrix2(2, 1, 3), {1, -2});
  b.x = {0.25, 0.5};
  b.evaluate();
  b.nsim = 1;
  b.run();
  EXPECT_EQ(b.mode, 5);
  EXPECT_EQ(b.nsim, 2);
  EXPECT_EQ(b.calls(), 1);
  EXPECT_EQ(b.x, (std::vector<double>{0.25, 0.5}));

  // indic = 0 at the first trial point: exit mode 0 with x at that point.
  Solve c(2);
  c.set_quadratic(matrix2(2, 1, 3), {1, -2});
  c.evaluate();
  c.ints[0] = kStopAlways;
  c.run();
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.calls(), 1);
  EXPECT_NE(c.x, (std::vector<double>{0, 0}));
}

// A run on the quadratic from each entry mode reaches the minimiser; modes 2
// and 3 with a matrix that is not positive definite fall back on the diagonal.
TEST(N2qn1Iteration, EveryEntryModeReachesTheMinimiser) {
  const Dense A = matrix2(2, -1, 2);  // minimiser of 1/2 x'Ax - (-1, 3)'x with x1 >= 0.5
  struct Case {
    const char* name;
    int mode;
    Dense start;
  };
  const Case cases[] = {
      {"diagonal", 1, matrix2(1, 0, 1)},
      {"matrix", 2, matrix2(3, 1, 1)},
      {"matrix_indefinite", 2, matrix2(1, 2, 1)},
      {"factor", 3, matrix2(3, 1, 1)},
      {"factor_nonpositive", 3, matrix2(-1, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s(2);
    s.set_quadratic(A, {1, -3});
    s.binf[0] = 0.5;
    s.x = {2, 0};
    s.evaluate();
    s.mode = c.mode;
    if (c.mode == 2) {
      s.rw[0] = static_cast<double>(c.start(0, 0));
      s.rw[1] = static_cast<double>(c.start(0, 1));
      s.rw[2] = static_cast<double>(c.start(1, 1));
    } else if (c.mode == 3) {
      s.rw[0] = static_cast<double>(c.start(0, 0));  // D_1, L(2,1), D_2
      s.rw[1] = static_cast<double>(c.start(0, 1));
      s.rw[2] = static_cast<double>(c.start(1, 1));
    }
    s.run();
    EXPECT_EQ(s.mode, 1);
    EXPECT_NEAR(s.x[0], 0.5, 1e-9);
    EXPECT_NEAR(s.x[1], 1.75, 1e-8);
    EXPECT_NEAR(s.f, -2.3125, 1e-12);
  }
}

// Mode 2 factors the caller's matrix in place: stopped before any update (nsim
// = 1), the factor reproduces the matrix.
TEST(N2qn1Iteration, ModeTwoFactorReproducesTheMatrix) {
  const int n = 4;
  const Dense M = test::spd_matrix(n);
  Solve s(n);
  s.set_quadratic(M, {1, -2, 0.5, 3});
  s.evaluate();
  for (int r = 0, k = 0; r < n; ++r)
    for (int c = r; c < n; ++c) s.rw[k++] = static_cast<double>(M(r, c));
  s.mode = 2;
  s.nsim = 1;
  s.run();
  ASSERT_EQ(s.mode, 5);
  EXPECT_EQ(s.free_count(), n);
  EXPECT_LT(test::scaled_difference(unpack(s.rw.data(), n, n), M), 1e-15);
}

// A broken factor (continuation with a negative pivot) gives a slope gd >= 0
// while the gradient is far from zero: the run ends in mode 6, not as converged.
TEST(N2qn1Iteration, AscentDirectionIsNotConvergence) {
  for (double pivot : {-1.0, kNaN}) {
    SCOPED_TRACE(pivot);
    Solve s(1);
    Dense A(1);
    A(0, 0) = 2;
    s.set_quadratic(A, {-4});
    s.evaluate();
    s.mode = 4;
    s.iw = {1, 0, 1};
    s.rw[0] = pivot;
    s.run();
    EXPECT_EQ(s.mode, 6);
    EXPECT_EQ(s.calls(), 0);
  }
}

// A held variable whose Schur complement is 0 wins the second-order test and
// its release gives a zero pivot: exit mode 7 with the integer state and the
// matrix as they were, so that the state stays usable.
TEST(N2qn1Iteration, FailedReleaseRestoresTheState) {
  Solve s(2);
  s.set_quadratic(matrix2(1, 0, 1), {1e-3, -1});
  s.binf[1] = 0;
  s.evaluate();
  s.mode = 4;
  s.iw = {1, 2, 0, -1, 1};  // variable 2 held on its lower bound
  const std::vector<double> qn = pack(matrix2(1, 1, 1), 1);
  for (int k = 0; k < 3; ++k) s.rw[k] = qn[k];
  const std::vector<int> iw0 = s.iw;
  const std::vector<double> rw0(s.rw.begin(), s.rw.begin() + 3);
  s.run();
  EXPECT_EQ(s.mode, 7);
  EXPECT_EQ(s.calls(), 0);
  EXPECT_EQ(s.iw, iw0);
  EXPECT_EQ(std::vector<double>(s.rw.begin(), s.rw.begin() + 3), rw0);
}

// A variable that the direction pushes onto its bound within its resolution is
// held before any simulator call.
TEST(N2qn1Iteration, BoundReachedWithinResolutionIsHeldBeforeTheSearch) {
  Solve s(2);
  s.set_quadratic(matrix2(1, 0, 1), {0, 1});
  s.bsup[0] = 0.5e-8;  // x_1 = 0 lies half a resolution below it
  s.evaluate();
  s.mode = 4;
  s.iw = {1, 2, 0, 0, 2};
  const std::vector<double> qn = pack(matrix2(1, 0.9, 1), 2);  // d_1 > 0 through the coupling
  for (int k = 0; k < 3; ++k) s.rw[k] = qn[k];
  s.nsim = 1;
  s.run();
  EXPECT_EQ(s.mode, 5);
  EXPECT_EQ(s.calls(), 1);  // the final evaluation only
  EXPECT_EQ(s.status()[0], 1);
  EXPECT_EQ(s.free_count(), 1);
  EXPECT_EQ(s.x[0], 0);
}

// A resolution so large that the sum of its squares overflows: epsabs is
// still scaled to a finite value, so the run does not end at once as converged
// (no step is significant at that resolution: the line search says so).
TEST(N2qn1Iteration, HugeResolutionDoesNotMakeEveryPointOptimal) {
  Solve s(2);
  s.set_quadratic(matrix2(2, 0, 1), {1, 1});
  s.evaluate();
  s.dxmin = {1e200, 1e200};
  s.epsabs = 1e-6;
  s.iter = 1;
  s.run();
  EXPECT_EQ(s.mode, 6);
  EXPECT_TRUE(std::isfinite(s.epsabs));
  EXPECT_GT(s.epsabs, 0);
}

// After one iteration from a caller's factor, with a held variable whose
// release was weighed (its Schur complement solved) and refused, the matrix is
// the dense BFGS update of the start with s = x1 - x0 and y = g1 - g0.
TEST(N2qn1Iteration, UpdateAfterAWeighedReleaseIsTheDenseBfgsUpdate) {
  const int n = 3;
  Dense M0(n), A(n);
  const double m0[3][3] = {{4, 0.01, 0.01}, {0.01, 2, 0.5}, {0.01, 0.5, 1}};
  const double a[3][3] = {{3, 0.2, 0.1}, {0.2, 1.5, 0.3}, {0.1, 0.3, 2}};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) M0(i, j) = m0[i][j], A(i, j) = a[i][j];
  Solve s(n);
  s.x = {0, 1, 1};
  // g0 = A x0 + b = (-0.1, 3, -2): variable 1 on its lower bound with an inward gradient.
  s.set_quadratic(A, {-0.1 - 0.3, 3 - 1.8, -2 - 2.3});
  s.binf[0] = 0;
  s.evaluate();
  const std::vector<double> x0 = s.x, g0 = s.g;
  const std::vector<double> factor = pack(M0, n);
  for (std::size_t k = 0; k < factor.size(); ++k) s.rw[k] = factor[k];
  s.mode = 3;
  s.iter = 1;
  s.run();
  ASSERT_EQ(s.mode, 4);
  ASSERT_EQ(s.status()[0], -1);
  ASSERT_EQ(s.calls(), 1);  // one trial, accepted

  long double sv[n], yv[n], Ms[n] = {}, sMs = 0, ys = 0;
  for (int i = 0; i < n; ++i) sv[i] = s.x[i] - x0[i], yv[i] = s.g[i] - g0[i];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) Ms[i] += M0(i, j) * sv[j];
  for (int i = 0; i < n; ++i) sMs += sv[i] * Ms[i], ys += yv[i] * sv[i];
  Dense expected(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      expected(i, j) = M0(i, j) - Ms[i] * Ms[j] / sMs + yv[i] * yv[j] / ys;
  std::vector<int> position(s.position(), s.position() + n);
  EXPECT_LT(test::scaled_difference(unpack(s.rw.data(), n, s.free_count()),
                                    test::in_factor_order(expected, position)),
            1e-13);
}

// True when `lines` holds `block` as consecutive lines.
bool holds(const std::vector<std::string>& lines, const std::vector<std::string>& block) {
  if (block.size() > lines.size()) return false;
  for (std::size_t k = 0; k + block.size() <= lines.size(); ++k)
    if (std::equal(block.begin(), block.end(), lines.begin() + k)) return true;
  return false;
}

// The messages of the release, the hold, the failed release and the
// replaced starting matrix, in the scenarios above.
TEST(N2qn1Messages, ReleaseHoldAndReplacement) {
  {
    SCOPED_TRACE("failed release");
    Solve s(2);
    s.set_quadratic(matrix2(1, 0, 1), {1e-3, -1});
    s.binf[1] = 0;
    s.evaluate();
    s.mode = 4;
    s.iw = {1, 2, 0, -1, 1};
    const std::vector<double> qn = pack(matrix2(1, 1, 1), 1);
    for (int k = 0; k < 3; ++k) s.rw[k] = qn[k];
    s.imp = 2;
    const std::vector<std::string> out = s.run_printed();
    EXPECT_TRUE(
        holds(out, {" n2qn1   1 iters     1 simuls   f=  0.0000000D+00 residu  0.71D+00xxxx",
                    " n2qn1   1 iters     1 simuls   f=  0.0000000D+00   borne   2  desactivee",
                    " n2qn1 erreur dans la mise a jour de l", "", " " + std::string(79, '-'),
                    " N2QN1: sortie en mode  7"}));
    EXPECT_TRUE(holds(out, {"          |     1:  0 |    2: -1 |"}));
  }
  {
    SCOPED_TRACE("hold");
    Solve s(2);
    s.set_quadratic(matrix2(1, 0, 1), {0, 1});
    s.bsup[0] = 0.5e-8;
    s.evaluate();
    s.mode = 4;
    s.iw = {1, 2, 0, 0, 2};
    const std::vector<double> qn = pack(matrix2(1, 0.9, 1), 2);
    for (int k = 0; k < 3; ++k) s.rw[k] = qn[k];
    s.nsim = 1;
    s.imp = 2;
    EXPECT_TRUE(holds(s.run_printed(), {"     n2qn1: bsup   1 activee", ""}));
  }
  {
    SCOPED_TRACE("replacement");
    Solve s(2);
    s.set_quadratic(matrix2(2, -1, 2), {1, -3});
    s.x = {2, 0};
    s.evaluate();
    s.mode = 3;
    s.rw[0] = -1;
    s.rw[2] = 1;
    s.imp = 1;
    const std::vector<std::string> out = s.run_printed();
    ASSERT_GE(out.size(), 20u);
    EXPECT_EQ(out[17], "     optimalite relative demandee:    " + out[17].substr(38));
    EXPECT_EQ(out[18], " n2qn1 remplace le hessien initial (qui n est pas defini positif)");
    EXPECT_EQ(out[19], " par une diagonale positive");
  }
}

}  // namespace
}  // namespace zva::qn
