// Mean-variance: minimise 1/2 x'Qx under the caller's rows, the bounds and
// mu'x >= target, after the feasibility pre-check, in the weights' units
// (model_frame.h); and its core, which the maximum Sharpe model's
// feasibility step runs.
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/allocation.h"
#include "analytics/allocation/model_frame.h"
#include "toolkit/dense.h"

namespace zva::analytics {

namespace {

using namespace frame;

void mv_core_lengths(std::int64_t n, std::int64_t meq, std::int64_t mineq, std::int64_t& int_length,
                     std::int64_t& real_length) {
  toolkit::measure_layout([&](auto& iw, auto& rw) { problem_layout(n, meq, mineq, true, iw, rw); },
                          int_length, real_length);
}

}  // namespace

namespace {

// The mean-variance solve; meq_p and mineq_p receive the counts of the
// conditioned problem left in the workspace.
void mv_core(int n, double* H, const double* mu, double target, int meq, int mineq, const double* A,
             const double* b, const double* lb, const double* ub, int* iw, double* rw, double* x,
             int& meq_p, int& mineq_p, int& info) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto p = problem_layout(n, meq, mineq, true, ic, rc);
  info = 0;
  build_mv_problem(n, mu, target, meq, mineq, A, b, meq_p, mineq_p, p.A, p.b, p.c);
  if (!prepare_rows(n, meq_p, mineq_p, p.A, p.b, lb, ub, p.solver, iw)) {
    info = kSolutionViolates;
    return;
  }
  if (n > 1) {
    qp_feasibility_precheck(n, lb, ub, meq_p, mineq_p, p.A, p.b, iw, p.solver, x, info);
    if (info != 0) {
      info = kSolutionViolates;
      return;
    }
  }
  qp::qp_solve(n, H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, iw, p.solver, p.multipliers, x, info,
               p.held);
}

}  // namespace

void alloc_mv_core(int n, double* H, const double* mu, double target, int meq, int mineq,
                   const double* A, const double* b, const double* lb, const double* ub, int* iw,
                   double* rw, double* x, int& info) {
  int meq_p = 0, mineq_p = 0;
  mv_core(n, H, mu, target, meq, mineq, A, b, lb, ub, iw, rw, x, meq_p, mineq_p, info);
}

namespace {

// Mean-variance on the data in the weights' units (b, lb, ub and target), H
// and the segments formed by mv_solve.
void mv_in_units(int n, const QuadraticSegments<double>& seg, const double* mu, int meq, int mineq,
                 const double* A, const double* b, const double* lb, const double* ub,
                 double target, int* iw, double* x, SolveSummary& sum) {
  sum.scale.objective_shift = scale_objective(n, seg.H, nullptr);
  int meq_p = 0, mineq_p = 0;
  mv_core(n, seg.H, mu, target, meq, mineq, A, b, lb, ub, iw, seg.after_H, x, meq_p, mineq_p,
          sum.solver);
  // mv_core refuses with kSolutionViolates before any solve (rows that
  // contradict each other, the pre-check), a code the solver never gives.
  if (sum.solver == kSolutionViolates) sum.refused = kSolutionViolates;
  // The caller's rows and the required return, as the caller wrote them.
  const RowSet caller{meq, mineq, A, b};
  const RowSet required{0, 1, mu, &target, -1.0};
  const ProblemSegments<int, double>& p = seg.problem;
  settle_weights(
      n, kMeanVarianceRules, lb, ub, p.held, false, caller, required, p.solver, x, sum,
      [&](const double* w, SolveSummary& j) {
        // After a solver limit the weights stand only when they
        // satisfy the problem that was posed, the return row
        // included.
        int code = solver_limit(j.solver) ? j.solver : 0;
        confirm_limited_solution(n, w, meq_p, mineq_p, p.A, p.b, lb, ub, p.solver, code);
        code = finite_check(n, w, code);
        j.checks = code < 0 ? code : 0;
        if (code < 0) return;
        // The posed problem is the built one, as conditioned (unit
        // rows, redundant rows dropped: the same feasible set); the
        // solver's work is free for the verdict. The caller's own
        // rows as well, so that a row the conditioning left out can
        // never be broken under a success; and each of them, and the
        // required return, to the tolerance of its size as the caller wrote it
        // (the conditioned rows are measured at unit length, where a
        // large coefficient hides a residual).
        j.verdict = qp_verdict(n, seg.H, p.c, meq_p, mineq_p, p.A, p.b, lb, ub, w, iw, p.solver,
                               &j.measures);
        if (feasibility_verdict(n, meq, mineq, A, b, lb, ub, w) == Verdict::kInfeasible ||
            !rows_hold(n, w, caller) || !rows_hold(n, w, required)) {
          j.verdict = Verdict::kInfeasible;
        }
      });
}

}  // namespace

void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info, SolveSummary& summary) {
  summary = SolveSummary{};
  quadratic_model(n, Q, mu, nullptr, meq, mineq, A, b, lb, ub, target, target, {&target}, true,
                  kMeanVarianceRules, iw, rw, x, info, summary,
                  [&](const QuadraticSegments<double>& seg, const UnitSegments<double>& u) {
                    mv_in_units(n, seg, mu, meq, mineq, A, u.b, u.lb, u.ub, target, iw, x, summary);
                  });
  finite_weights_on_failure(n, x, info);
}

void alloc_mv_solve(int n, const double* Q, const double* mu, int meq, int mineq, const double* A,
                    const double* b, const double* lb, const double* ub, double target, int* iw,
                    double* rw, double* x, int& info) {
  SolveSummary summary;
  alloc_mv_solve(n, Q, mu, meq, mineq, A, b, lb, ub, target, iw, rw, x, info, summary);
}

void alloc_mv_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw) {
  toolkit::measure_layout([&](auto& i, auto& r) { quadratic_layout(n, meq, mineq, true, i, r); },
                          iw, rw);
}

void alloc_mv_core_workspace_size(int n, int meq, int mineq, std::int64_t& iw, std::int64_t& rw) {
  mv_core_lengths(n, meq, mineq, iw, rw);
}

}  // namespace zva::analytics
