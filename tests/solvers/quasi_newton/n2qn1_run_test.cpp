// Runs of the quasi-Newton solver on bound-constrained problems with known
// minimisers, and the information codes of the calling routine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "solvers/quasi_newton/n2qn1.h"

namespace zva::qn {
namespace {

// The problems read their data from sim_ints[0] (the problem number) and sim_reals.
enum Problem : int { kSeparable = 1, kRosenbrock = 2, kQuadratic = 3 };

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

void problem_simulator(int& /*indic*/, label_routine, int n, const double* x, double& f, double* g,
                       int* sim_ints, double* sim_reals) {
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
  }
}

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
    EXPECT_EQ(n2qn1_workspace_size(n, sim_int_length, sim_real_length, il, rl), 0);
    iw.assign(il, -7);
    rw.assign(rl, -7.0);
    g.assign(n < 1 ? 1 : n, 0.0);
    toolkit::Carver<int> ic(iw.data());
    toolkit::Carver<double> rc(rw.data());
    const auto s = n2qn1_run_layout(n, sim_int_length, sim_real_length, ic, rc);
    sim_ints = s.sim_ints;
    sim_reals = s.sim_reals;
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
    SolverRun run(2, 1, 0);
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
    SolverRun run(n, 1, 2 * n);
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

}  // namespace
}  // namespace zva::qn
