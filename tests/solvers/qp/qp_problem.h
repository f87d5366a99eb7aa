// A QP in the front end's form with its workspaces, and a Kuhn-Tucker check of
// a solution with its multipliers, formed in long double.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "solvers/qp/active_set.h"
#include "solvers/qp/front_end.h"

namespace zva::qp::testing {

// Far beyond the 1e154 threshold that kkt_error and max_violation use to skip a bound, so a bound
// of plus or minus this value is ignored by both checks.
constexpr double kNoBound = 1e300;

// G'G / scale + shift I for a random n-by-n G with entries in [-1, 1]: positive
// definite for shift > 0, column-major, formed in long double.
inline std::vector<double> random_gram(std::mt19937& gen, int n, double scale, double shift) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> G(static_cast<std::size_t>(n) * n);
  for (auto& v : G) v = u(gen);
  std::vector<double> H(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Each entry is the long-double dot product of columns i and j of G; the same products are
      // summed in the same order for (i, j) and (j, i), so H comes out exactly symmetric.
      long double s = 0;
      for (int l = 0; l < n; ++l) s += (long double)G[l + i * n] * G[l + j * n];
      H[i + static_cast<std::size_t>(j) * n] =
          static_cast<double>(s / scale) + (i == j ? shift : 0.0);
    }
  return H;
}

// Constraint k is column k of A with leading dimension n, rows a'x against b(k), the meq
// equalities first; lambda holds n bound multipliers followed by meq + mineq constraint
// multipliers.
struct QpProblem {
  int n = 0, meq = 0, mineq = 0;
  std::vector<double> H;  // n x n column-major, full
  std::vector<double> c, A, b, lb, ub;
  std::vector<double> x, lambda;
  std::vector<int> iw;
  std::vector<double> rw;
  int info = 0;

  // One-based accessors, so loops can follow the solver's indexing.
  double h(int i, int j) const { return H[(i - 1) + static_cast<std::size_t>(j - 1) * n]; }
  double a(int i, int k) const { return A[(i - 1) + static_cast<std::size_t>(k - 1) * n]; }

  void solve() {
    std::int64_t ni = 0, nr = 0;
    // The workspace is sized by qp_solve_workspace_size, then given one spare entry and prefilled
    // with nonzero values rather than zeros.
    qp_solve_workspace_size(n, meq, mineq, ni, nr);
    iw.assign(static_cast<std::size_t>(ni) + 1, -77);
    rw.assign(static_cast<std::size_t>(nr) + 1, -7.0);
    // At least one element, so data() points into storage even when n or the constraint count is
    // zero.
    x.assign(std::max(n, 1), 0.0);
    lambda.assign(std::max(n + meq + mineq, 1), 0.0);
    // qp_solve receives a copy, so H stays as given for kkt_error and for later solves.
    std::vector<double> Hs = H;
    qp_solve(n, Hs.data(), c.data(), meq, mineq, A.empty() ? nullptr : A.data(),
             b.empty() ? nullptr : b.data(), lb.data(), ub.data(), iw.data(), rw.data(),
             lambda.data(), x.data(), info);
  }
};

// Largest violation of the Kuhn-Tucker conditions at (x, lambda), each scaled by
// 1 + the size of the terms it compares: feasibility, stationarity, signs and
// complementarity. Absent bounds (beyond 1e154) are ignored.
inline double kkt_error(const QpProblem& p, std::string* what = nullptr) {
  const int n = p.n, meq = p.meq, m = p.meq + p.mineq;
  double worst = 0.0;
  auto note = [&](double e, const std::string& label) {
    if (e > worst) {
      worst = e;
      if (what) *what = label;
    }
  };
  long double xmax = 1.0L;
  for (double v : p.x) xmax = std::max<long double>(xmax, std::fabs(v));
  // Residual r = a'x - b; equalities count |r|, inequalities only r > 0. Example: a = (1, 1), x =
  // (2, 3), b = 4 gives r = 1, size = 4 + 2 + 3 = 9, violation 0.1.
  for (int k = 1; k <= m; ++k) {
    long double r = 0, size = std::fabs(p.b[k - 1]);
    for (int i = 1; i <= n; ++i) {
      r += (long double)p.a(i, k) * p.x[i - 1];
      size += std::fabs((long double)p.a(i, k) * p.x[i - 1]);
    }
    r -= p.b[k - 1];
    const double viol =
        static_cast<double>((k <= meq ? std::fabs(r) : std::max(r, 0.0L)) / (1 + size));
    note(viol, "constraint " + std::to_string(k));
    const double lam = p.lambda[n + k - 1];
    // An inequality multiplier must be non-negative and must vanish unless its row is tight.
    if (k > meq) {
      note(static_cast<double>(std::fabs(lam * r) / (1 + size)),
           "complementarity " + std::to_string(k));
      note(-lam, "sign of inequality multiplier " + std::to_string(k));
    }
  }
  for (int i = 1; i <= n; ++i) {
    const double xi = p.x[i - 1], lo = p.lb[i - 1], up = p.ub[i - 1];
    const double sc = 1 + std::fabs(xi);
    if (lo > -1e154) note((lo - xi) / sc, "lower bound " + std::to_string(i));
    if (up < 1e154) note((xi - up) / sc, "upper bound " + std::to_string(i));
    const double lam = p.lambda[i - 1];
    // A negative bound multiplier belongs to the lower bound and a positive one to the upper, so
    // each is paired with the distance to its own bound.
    if (lam < 0)
      note(std::fabs(lam) * std::fabs(xi - lo) / sc, "lower complementarity " + std::to_string(i));
    if (lam > 0) note(lam * std::fabs(up - xi) / sc, "upper complementarity " + std::to_string(i));
  }
  for (int i = 1; i <= n; ++i) {
    long double g = p.c[i - 1], size = std::fabs(p.c[i - 1]);
    for (int j = 1; j <= n; ++j) {
      g += (long double)p.h(i, j) * p.x[j - 1];
      size += std::fabs((long double)p.h(i, j) * p.x[j - 1]);
    }
    // Stationarity: c + Hx + bound multipliers + sum of lambda_k a_k should vanish, scaled by the
    // sum of the absolute terms.
    g += p.lambda[i - 1];
    size += std::fabs(p.lambda[i - 1]);
    for (int k = 1; k <= m; ++k) {
      g += (long double)p.lambda[n + k - 1] * p.a(i, k);
      size += std::fabs((long double)p.lambda[n + k - 1] * p.a(i, k));
    }
    note(static_cast<double>(std::fabs(g) / (1 + size)), "stationarity " + std::to_string(i));
  }
  return worst;
}

}  // namespace zva::qp::testing

namespace zva::qp::testing {

// OPTR03 called directly on a QpProblem (bound kind 3, no soft constraints,
// weight 1), with the front end's workspace layout; the state survives between
// calls so that warm starts can follow a solve.
struct Optr03Run {
  // Held by reference, so the QpProblem must outlive the run.
  const QpProblem& p;
  std::vector<double> hr, work, Q, x;
  std::vector<int> ire, list, pivots;
  int nact = 0, neq_kept = 0, IND = 0, iterations = 0, obj_index = 1, mode = 0;
  int ldA;

  explicit Optr03Run(const QpProblem& problem) : p(problem), ldA(std::max(problem.n, 1)) {
    const int n = p.n;
    hr.assign(static_cast<std::size_t>(n) * (n + 1), 0.0);
    // Only the lower triangle of H is copied, into an n x (n + 1) array with leading dimension n.
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i) hr[(i - 1) + static_cast<std::size_t>(j - 1) * n] = p.h(i, j);
    work.assign(static_cast<std::size_t>(optr03_work_length(n, p.mineq, 0, 0)), 0.0);
    Q.assign(static_cast<std::size_t>(n) * n, 0.0);
    x.assign(n, 0.0);
    ire.assign(n + p.mineq, 0);
    list.assign(n + p.meq + p.mineq + 1, 0);
    pivots.assign(n, 0);
  }

  int run(int start_mode, int print_level = -20, int unit = 6, int limit = 0) {
    mode = start_mode;
    iterations = limit;
    obj_index = 1;
    double t = 0.0;
    // With no constraints, work's pointer is passed in place of A and b, so no null pointer
    // reaches OPTR03.
    OPTR03(work.data(), 1, p.A.empty() ? work.data() : p.A.data(), ldA, Q.data(), p.n, hr.data(),
           p.n, p.c.data(), &t, p.b.empty() ? work.data() : p.b.data(), p.lb.data(), p.ub.data(),
           x.data(), work.data(), obj_index, ire.data(), list.data(), pivots.data(), 1.0, 3, p.n,
           nact, p.meq, neq_kept, p.mineq, 0, 0, mode, IND, print_level, unit, iterations);
    // nact, neq_kept, IND and the arrays keep their values after the call, which is what a
    // following run reads.
    return IND;
  }

  // 0.5 y'Hy + c'y in long double; for n = 1, H = 2, c = 3, y = 1 it gives 1 + 3 = 4.
  double objective_at(const std::vector<double>& y) const {
    long double f = 0;
    for (int i = 1; i <= p.n; ++i) {
      long double hy = 0;
      for (int j = 1; j <= p.n; ++j) hy += (long double)p.h(i, j) * y[j - 1];
      f += y[i - 1] * (0.5L * hy + p.c[i - 1]);
    }
    return static_cast<double>(f);
  }

  // Largest violation of the bounds and constraints at x.
  double max_violation() const {
    // Unscaled, unlike kkt_error; worst starts at 0, so satisfied rows and bounds with negative
    // residuals add nothing.
    double worst = 0.0;
    for (int k = 1; k <= p.meq + p.mineq; ++k) {
      long double r = -p.b[k - 1];
      for (int i = 1; i <= p.n; ++i) r += (long double)p.a(i, k) * x[i - 1];
      worst = std::max(worst, static_cast<double>(k <= p.meq ? std::fabs(r) : r));
    }
    for (int i = 1; i <= p.n; ++i) {
      if (p.lb[i - 1] > -1e154) worst = std::max(worst, p.lb[i - 1] - x[i - 1]);
      if (p.ub[i - 1] < 1e154) worst = std::max(worst, x[i - 1] - p.ub[i - 1]);
    }
    return worst;
  }
};

}  // namespace zva::qp::testing
