// Index tracking: minimise 1/2 x'Qx - s'x under the caller's rows, the
// bounds and r'x >= rb + d, in the weights' units (model_frame.h).
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/allocation.h"
#include "analytics/allocation/model_frame.h"
#include "toolkit/dense.h"

namespace zva::analytics {

namespace {

using namespace frame;

// Index tracking on the data in the weights' units (b, lb, ub, s, rb and d),
// H and the segments formed by it_solve.
void it_in_units(int n, const QuadraticSegments<double>& seg, const double* r, const double* s,
                 double rb, int meq, int mineq, const double* A, const double* b, const double* lb,
                 const double* ub, double d, int* iw, double* x, SolveSummary& sum) {
  const ProblemSegments<int, double>& p = seg.problem;
  int meq_p = 0, mineq_p = 0;
  build_it_problem(n, rb, r, s, d, meq, mineq, A, b, meq_p, mineq_p, p.A, p.b, p.c);
  if (!prepare_rows(n, meq_p, mineq_p, p.A, p.b, lb, ub, p.solver, iw)) {
    sum.refused = kSolutionViolates;
    return;
  }
  sum.scale.objective_shift = scale_objective(n, seg.H, p.c);
  qp::qp_solve(n, seg.H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, iw, p.solver, p.multipliers, x,
               sum.solver, p.held);
  if (sum.solver < 0 && !solver_failure(sum.solver)) return;
  // A solver limit still gives weights; they stand when they pass both checks
  // and the verdict: 0 when it shows them optimal, the limit's warning when
  // only feasible. After a solver failure only weights shown optimal stand,
  // and a solver that found no feasible point (1001) leaves weights that
  // stand on the verdict alone.
  const double required = rb + d;
  settle_weights(
      n, kIndexTrackingRules, lb, ub, p.held, false, RowSet{meq, mineq, A, b},
      RowSet{0, 1, r, &required, -1.0}, p.solver, x, sum, [&](const double* w, SolveSummary& j) {
        // The caller's rows and the required return, each to the
        // tolerance times its size: the weights may be large (free
        // assets), and the verdict holds the rows to 1e-8 of their
        // size as well.
        int code = 0;
        check_qp_solution(n, w, meq, mineq, A, b, lb, ub, p.solver, code, RowTolerance::kScaled);
        // The required return r'x >= rb + d, with rb + d and r'x in long
        // double: a large rb and d that cancel would otherwise
        // swallow r'x (rb = 1e308, d = -1e308), and a product that
        // overflows would hide the return.
        if (measure_row_wide(n, r, static_cast<long double>(rb) + d, w, -1).excess >
            kSolutionTolerance) {
          code = kSolutionViolates;
        }
        j.checks = finite_check(n, w, code);
        if (j.checks == 0) {
          j.verdict = qp_verdict(n, seg.H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, w, iw, p.solver,
                                 &j.measures);
        }
      });
}

}  // namespace

void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb, const double* ub,
                    double d, int* iw, double* rw, double* x, int& info, SolveSummary& summary) {
  summary = SolveSummary{};
  quadratic_model(n, Q, r, s, meq, mineq, A, b, lb, ub, rb + d, static_cast<long double>(rb) + d,
                  {&rb, &d}, false, kIndexTrackingRules, iw, rw, x, info, summary,
                  [&](const QuadraticSegments<double>& seg, const UnitSegments<double>& u) {
                    it_in_units(n, seg, r, u.s, rb, meq, mineq, A, u.b, u.lb, u.ub, d, iw, x,
                                summary);
                  });
  finite_weights_on_failure(n, x, info);
}

void alloc_it_solve(int n, const double* Q, const double* r, const double* s, double rb, int meq,
                    int mineq, const double* A, const double* b, const double* lb, const double* ub,
                    double d, int* iw, double* rw, double* x, int& info) {
  SolveSummary summary;
  alloc_it_solve(n, Q, r, s, rb, meq, mineq, A, b, lb, ub, d, iw, rw, x, info, summary);
}

void alloc_it_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout(
      [&](auto& i, auto& r) { frame::quadratic_layout(n, meq, mineq, false, i, r); }, iw, rw);
}

}  // namespace zva::analytics
