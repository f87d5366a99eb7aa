#include "analytics/allocation/precheck.h"

#include <algorithm>
#include <cstdint>

#include "analytics/allocation/qp_builders.h"
#include "analytics/allocation/row_measure.h"
#include "analytics/allocation/workspace_lengths.h"
#include "solvers/qp/front_end.h"
#include "toolkit/dense.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;
using toolkit::size_product;
using toolkit::size_sum;
using toolkit::square;

// Segments of the feasibility pre-check: the linear program in (x, t) and the
// solver's work, whose first entries afterwards hold the constraint values.
template <class R>
struct PrecheckSegments {
  R* point;
  R* H1;
  R* c1;
  R* A1;
  R* lower;
  R* upper;
  R* multipliers;
  R* solver;
};

template <class I, class R>
PrecheckSegments<R> precheck_layout(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                                    Carver<I>& iw, Carver<R>& rw) {
  const std::int64_t N = size_sum(n, 1);
  const std::int64_t m = size_sum(meq, mineq);
  PrecheckSegments<R> s;
  s.point = rw.take(N);
  s.H1 = rw.take(square(N));
  s.c1 = rw.take(N);
  s.A1 = rw.take(size_product(N, m));
  s.lower = rw.take(N);
  s.upper = rw.take(N);
  s.multipliers = rw.take(size_sum(N, m));
  std::int64_t qi = 0, qr = 0;
  qp_lengths(N, meq, mineq, qi, qr);
  s.solver = rw.take(std::max(qr, m));
  iw.take(qi);
  return s;
}

}  // namespace

void qp_feasibility_precheck_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                                            std::int64_t& real_length) {
  toolkit::measure_layout([&](auto& iw, auto& rw) { precheck_layout(n, meq, mineq, iw, rw); },
                          int_length, real_length);
}

void qp_feasibility_precheck(int n, const double* lb, const double* ub, int meq, int mineq,
                             const double* A, const double* b, int* iw, double* rw, double* x,
                             int& info) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto s = precheck_layout(n, meq, mineq, ic, rc);
  const int N = n + 1;
  const int m = meq + mineq;
  build_phase1_problem(n, lb, ub, meq, mineq, A, N, s.lower, s.upper, s.A1, s.H1, s.c1, info);
  if (info < 0) return;
  auto attempt = [&](bool light) {
    info = 0;
    if (light) {
      qp::qp_solve_light_start(N, s.H1, s.c1, meq, mineq, s.A1, b, s.lower, s.upper, iw, s.solver,
                               s.multipliers, s.point, info);
    } else {
      qp::qp_solve(N, s.H1, s.c1, meq, mineq, s.A1, b, s.lower, s.upper, iw, s.solver,
                   s.multipliers, s.point, info);
    }
    toolkit::vector_copy(n, s.point, x);
    if (info != 0) return;
    // Largest one-sided excess a'x - b over every row, equalities included.
    toolkit::transpose_times_vector(n, m, A, x, s.solver);
    double excess = 0.0;
    for (int k = 0; k < m; ++k) {
      excess = std::max(excess, measure_row(s.solver[k], 0.0, b[k], 1).residual);
    }
    if (excess > kSolutionTolerance) {
      info = kPhase1PointViolates;
      return;
    }
    check_qp_solution(n, x, meq, mineq, A, b, lb, ub, s.solver, info);
  };
  // The vertex start may put the point at a vertex so far away (a row far off
  // with free variables) that rounding alone breaks the tolerance; the light
  // start from x = 0 then has its turn. (A failure of the solve itself has
  // already had it inside qp_solve.)
  attempt(false);
  if (info == kPhase1PointViolates || info == kSolutionViolates) attempt(true);
}

}  // namespace zva::analytics
