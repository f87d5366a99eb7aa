// Runs of the quasi-Newton solver on bound-constrained problems with known
// minimisers, and the information codes of the calling routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solvers/quasi_newton/n2qn1.h"
#include "tests/solvers/quasi_newton/qn_test_support.h"

namespace zva::qn {
namespace {

// The problems read their data from sim_ints[0] (the problem number) and sim_reals.
enum Problem : int {
  kSeparable = 1,
  kRosenbrock,
  kQuadratic,
  kUnbounded,       // -sum x_i
  kRefuseTrials,    // separable; every point after the first is refused
  kStopSecondCall,  // separable; the second call sets indic to 0
  kShifted,         // separable minus sim_reals[2n]
  kReciprocal,      // sum 1 / x_i: the infimum lies at infinity
  kDenseQuadratic,  // 1/2 x'Ax + b'x, A (n x n) then b in sim_reals
};

// f = sum c_i (x_i - a_i)^2 with c in sim_reals[0..n-1] and a in sim_reals[n..2n-1].
void separable(int n, const double* x, double& f, double* g, const double* data) {
  f = 0;
  for (int i = 0; i < n; ++i) {
    const double r = x[i] - data[n + i];
    f += data[i] * r * r;
    g[i] = 2 * data[i] * r;
  }
}

void rosenbrock(const double* x, double& f, double* g) {
  const double a = x[1] - x[0] * x[0];
  const double b = 1 - x[0];
  f = 100 * a * a + b * b;
  g[0] = -400 * a * x[0] - 2 * b;
  g[1] = 200 * a;
}

// 1/2 x'Qx - c'x with Q = [[2, -1], [-1, 2]] and c = (-1, 3).
void quadratic(const double* x, double& f, double* g) {
  g[0] = 2 * x[0] - x[1] + 1;
  g[1] = -x[0] + 2 * x[1] - 3;
  f = 0.5 * (2 * x[0] * x[0] - 2 * x[0] * x[1] + 2 * x[1] * x[1]) + x[0] - 3 * x[1];
}

// sim_ints: [0] the problem, [1] the number of calls.
void problem_simulator(int& indic, label_routine, int n, const double* x, double& f, double* g,
                       int* sim_ints, double* sim_reals) {
  ++sim_ints[1];
  switch (sim_ints[0]) {
    case kSeparable:
      separable(n, x, f, g, sim_reals);
      break;
    case kRosenbrock:
      rosenbrock(x, f, g);
      break;
    case kQuadratic:
      quadratic(x, f, g);
      break;
    case kUnbounded:
      f = 0;
      for (int i = 0; i < n; ++i) f -= x[i], g[i] = -1;
      break;
    case kRefuseTrials:
      separable(n, x, f, g, sim_reals);
      if (sim_ints[1] > 1) indic = -1;
      break;
    case kStopSecondCall:
      separable(n, x, f, g, sim_reals);
      if (sim_ints[1] == 2) indic = 0;
      break;
    case kReciprocal:
      f = 0;
      for (int i = 0; i < n; ++i) f += 1 / x[i], g[i] = -1 / (x[i] * x[i]);
      break;
    case kDenseQuadratic:
      test::dense_quadratic(n, sim_reals, x, f, g);
      break;
    case kShifted:
      separable(n, x, f, g, sim_reals);
      f -= sim_reals[2 * n];
      break;
  }
}

constexpr double kBig = 1e30;

struct SolverRun {
  std::vector<int> iw;
  std::vector<double> rw;
  std::vector<double> g;
  double f = 0;
  int iter = 0, nsim = 0, info = 99;
  int* sim_ints = nullptr;
  double* sim_reals = nullptr;

  SolverRun(int n, std::int64_t sim_int_length, std::int64_t sim_real_length) {
    std::int64_t il = 0, rl = 0;
    EXPECT_EQ(n2qn1_workspace_size(n, sim_int_length, sim_real_length, il, rl), n < 1 ? -2 : 0);
    iw.assign(il, -7);
    rw.assign(rl, -7.0);
    g.assign(n < 1 ? 1 : n, 0.0);
    toolkit::Carver<int> ic(iw.data());
    toolkit::Carver<double> rc(rw.data());
    const auto s = n2qn1_run_layout(n, sim_int_length, sim_real_length, ic, rc);
    sim_ints = s.sim_ints;
    sim_reals = s.sim_reals;
    for (std::int64_t k = 0; k < sim_int_length; ++k) sim_ints[k] = 0;
  }
  void solve(n2qn1_simulator sim, int n, double* x, double tol, const double* binf,
             const double* bsup) {
    n2qn1_run(sim, nullptr, n, x, tol, binf, bsup, iw.data(), rw.data(), f, g.data(), iter, nsim,
              info);
  }
};

struct Case {
  const char* name;
  int problem;
  std::vector<double> x0, binf, bsup, xstar;
  double fstar;
};

TEST(N2qn1Run, SmallProblemsReachTheirMinimisers) {
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"rosenbrock_x1_le_half",
       kRosenbrock,
       {-1.2, 1},
       {-inf, -inf},
       {0.5, inf},
       {0.5, 0.25},
       0.25},
      {"rosenbrock_x1_ge_1.5", kRosenbrock, {2, 2}, {1.5, -inf}, {inf, inf}, {1.5, 2.25}, 0.25},
      {"quadratic", kQuadratic, {3, 0}, {0.5, -inf}, {inf, inf}, {0.5, 1.75}, -2.3125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun run(2, 2, 0);
    run.sim_ints[0] = c.problem;
    std::vector<double> x = c.x0;
    run.solve(problem_simulator, 2, x.data(), 1e-9, c.binf.data(), c.bsup.data());
    EXPECT_EQ(run.info, 0);
    EXPECT_NEAR(x[0], c.xstar[0], 1e-6);
    EXPECT_NEAR(x[1], c.xstar[1], 1e-6);
    EXPECT_NEAR(run.f, c.fstar, 1e-10);
  }
}

// sum c_i (x_i - a_i)^2 on the box [-1, 1]^n with every third a_i outside it:
// x* is the clamp of a. At n = 151 the limits are 302 iterations and 906 simulations.
TEST(N2qn1Run, SeparableProblemReachesTheClampOfItsCentre) {
  for (int n : {5, 151}) {
    SCOPED_TRACE(n);
    SolverRun run(n, 2, 2 * n);
    run.sim_ints[0] = kSeparable;
    std::vector<double> x(n), lo(n, -1.0), hi(n, 1.0), xstar(n);
    for (int i = 0; i < n; ++i) {
      run.sim_reals[i] = 1.0 + (i % 7);
      const double a = (i % 3 == 0) ? (i % 2 == 0 ? 2.5 : -3.0) : 0.9 * std::sin(i + 1.0);
      run.sim_reals[n + i] = a;
      xstar[i] = a < -1 ? -1 : (a > 1 ? 1 : a);
      x[i] = 0.1 * std::cos(i * 1.0);
    }
    double fstar = 0;
    for (int i = 0; i < n; ++i) {
      const double r = xstar[i] - run.sim_reals[n + i];
      fstar += run.sim_reals[i] * r * r;
    }
    const double tol = 1e-8;
    run.solve(problem_simulator, n, x.data(), tol, lo.data(), hi.data());
    EXPECT_EQ(run.info, 0);
    // The stop test bounds the root mean square of the free gradient by n tol,
    // so |g_i| <= sqrt(n) n tol and |x_i - x*_i| <= |g_i| / (2 c_i).
    const double gradient_bound = std::sqrt(double(n)) * n * tol;
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], xstar[i], gradient_bound / (2 * run.sim_reals[i])) << i;
    EXPECT_NEAR(run.f, fstar, 1e-10 * (1 + fstar));
    EXPECT_LT(run.iter, n == 5 ? 300 : 302);
  }
}

// Each information code that a run can reach, with the limits it was given.
TEST(N2qn1Run, InformationCodes) {
  struct Case {
    const char* name;
    int problem;
    int n;
    double tol;
    double offset;  // constant added to the separable problem's centre term
    int info;
  };
  const Case cases[] = {
      {"simulator_stop", kStopSecondCall, 3, 1e-8, 1, kN2qn1SimulatorStop},
      {"iteration_limit", kReciprocal, 3, 0, 0, kN2qn1IterationLimit},
      {"simulation_limit", kRefuseTrials, 3, 1e-8, 1, kN2qn1SimulationLimit},
      {"unbounded", kUnbounded, 3, 1e-8, 0, kN2qn1SimulationLimit},
      {"line_search", kSeparable, 3, 0, 1, kN2qn1LineSearchFailed},
      // f = 0 at the start gives df1 = 1e-15 and a resolution of 1e-25 / gmax.
      {"line_search_tiny_resolution", kShifted, 3, 0, 0, kN2qn1LineSearchTinyStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun run(c.n, 2, 2 * c.n + 1);
    run.sim_ints[0] = c.problem;
    // The reciprocal problem runs off towards +inf: no upper bound stops it.
    std::vector<double> x(c.n, 0.5), lo(c.n, c.problem == kReciprocal ? 0.25 : -kBig),
        hi(c.n, c.problem == kReciprocal ? std::numeric_limits<double>::infinity() : kBig);
    for (int i = 0; i < c.n; ++i) run.sim_reals[i] = 1 + i, run.sim_reals[c.n + i] = -0.3 * i;
    run.sim_reals[0] += c.offset;
    if (c.problem == kShifted) {
      double f0 = 0;
      for (int i = 0; i < c.n; ++i) {
        const double r = x[i] - run.sim_reals[c.n + i];
        f0 += run.sim_reals[i] * r * r;
      }
      run.sim_reals[2 * c.n] = f0;
    }
    run.solve(problem_simulator, c.n, x.data(), c.tol, lo.data(), hi.data());
    EXPECT_EQ(run.info, c.info);
    EXPECT_LE(run.iter, 301);
    EXPECT_LE(run.nsim, 901);
  }
}

// Convex quadratics on the box [-1, 1]^n, started inside or at corners: the
// returned point meets the optimality conditions of the box (|g_i| small on
// free variables, g pointing outwards on those at a bound), whichever of the
// converged or the step-length exit the run ends with.
TEST(N2qn1Run, RandomBoxQuadraticsMeetTheOptimalityConditions) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 2 + trial % 9;
    SCOPED_TRACE(trial);
    SolverRun run(n, 2, n * n + n);
    run.sim_ints[0] = kDenseQuadratic;
    std::vector<double> B(n * n);
    for (double& v : B) v = u(rng);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double s = i == j ? 0.05 : 0.0;  // B'B + 0.05 I
        for (int k = 0; k < n; ++k) s += B[k * n + i] * B[k * n + j];
        run.sim_reals[i * n + j] = s;
      }
      run.sim_reals[n * n + i] = 3 * u(rng);
    }
    std::vector<double> x(n), lo(n, -1.0), hi(n, 1.0);
    for (double& v : x) v = trial % 2 ? (u(rng) > 0 ? 1.0 : -1.0) : 0.9 * u(rng);
    run.solve(problem_simulator, n, x.data(), 1e-9, lo.data(), hi.data());
    ASSERT_TRUE(run.info == kN2qn1Success || run.info == kN2qn1LineSearchFailed) << run.info;
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      EXPECT_GE(x[i], -1.0);
      EXPECT_LE(x[i], 1.0);
      if (x[i] <= -1 + 1e-9)
        EXPECT_GT(run.g[i], -1e-6);
      else if (x[i] >= 1 - 1e-9)
        EXPECT_LT(run.g[i], 1e-6);
      else
        EXPECT_LT(std::fabs(run.g[i]), 1e-6);
    }
  }
}

// An inconsistent call comes back as -1102 after the one evaluation at the
// start, with x unchanged and the limits that were given still in the cells:
// max(2n, 300) iterations and three times as many simulations.
TEST(N2qn1Run, InconsistentCallKeepsTheLimits) {
  struct Case {
    int n;
    int iter, nsim;
  };
  const Case cases[] = {{0, 300, 900}, {10, 300, 900}, {150, 300, 900}, {151, 302, 906}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const int size = c.n < 1 ? 1 : c.n;
    SolverRun run(c.n, 2, 2 * size);
    run.sim_ints[0] = kSeparable;
    std::vector<double> x(size, 0.0), lo(size, -1.0), hi(size, 1.0);
    x[0] = -2;  // below its bound
    testing::internal::CaptureStdout();
    run.solve(problem_simulator, c.n, x.data(), 1e-8, lo.data(), hi.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.info, kN2qn1InconsistentCall);
    EXPECT_EQ(run.sim_ints[1], 1);
    EXPECT_EQ(x[0], -2);
    EXPECT_EQ(run.iter, c.iter);
    EXPECT_EQ(run.nsim, c.nsim);
    // The call is refused before the solver could write its inconsistent-call text.
    EXPECT_EQ(out, "");
  }
}

// A NaN tolerance or a non-finite start is refused as an inconsistent call.
TEST(N2qn1Run, NonFiniteInputsAreInconsistent) {
  for (double tol : {std::nan(""), 1e-8}) {
    SCOPED_TRACE(tol);
    SolverRun run(2, 2, 4);
    run.sim_ints[0] = kSeparable;
    run.sim_reals[0] = run.sim_reals[1] = 1;
    run.sim_reals[2] = std::isnan(tol) ? 0 : std::numeric_limits<double>::infinity();
    std::vector<double> x(2, 0.0), lo(2, -1.0), hi(2, 1.0);
    testing::internal::CaptureStdout();
    run.solve(problem_simulator, 2, x.data(), tol, lo.data(), hi.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(run.info, kN2qn1InconsistentCall);
  }
}

// Workspace lengths in 64 bits: 2n + 1 and n + n(n+9)/2 plus the simulator's,
// refused from 2^31 elements on.
TEST(N2qn1Run, WorkspaceSizes) {
  struct Case {
    int n;
    std::int64_t sim_ints, sim_reals;
    int status;
    std::int64_t ints, reals;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 3, 6},
      {4, 2, 3, 0, 11, 4 + 26 + 3},
      {46340, 0, 0, 0, 92681, 46340 + 1073906330LL},  // 46340 * 46349 / 2
      {65536, 0, 0, -2, 131073, 65536 + 2147778560LL},
      {0, 5, 5, -2, 6, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::int64_t ints = 0, reals = 0;
    EXPECT_EQ(n2qn1_workspace_size(c.n, c.sim_ints, c.sim_reals, ints, reals), c.status);
    EXPECT_EQ(ints, c.ints);
    EXPECT_EQ(reals, c.reals);
  }
}

}  // namespace
}  // namespace zva::qn
