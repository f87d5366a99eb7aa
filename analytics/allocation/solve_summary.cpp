/*
 * Turns a SolveSummary into the model's code in a fixed order: a refusal, then solver
 * infeasibility, an unusable kappa and unjudged weights, then the judged code, which non-finite
 * weights or a violated row can still overturn.
 */
#include "analytics/allocation/solve_summary.h"

#include "analytics/allocation/allocation.h"
#include "analytics/allocation/tolerances.h"
#include "solvers/qp/front_end.h"
#include "toolkit/finite.h"

namespace zva::analytics {

bool solver_failure(int code) {
  // Every code from kQpNoConstraintToAdd up to kQpUnbounded inclusive counts, so this relies on
  // their numeric order.
  return code <= qp::kQpUnbounded && code >= qp::kQpNoConstraintToAdd;
}

bool solver_limit(int code) { return code == qp::kQpIterationLimit || code == qp::kQpPhase1Limit; }

namespace {

// The code of the weights judged after a solve that ended on s.solver.
int judged_code(const SolveSummary& s, const ModelRules& rules) {
  const bool failure = solver_failure(s.solver);
  if (s.checks < 0) return failure ? s.solver : s.checks;
  const bool optimal = s.verdict == Verdict::kOptimal;
  // After a solver failure only an optimal verdict gives 0; feasible weights keep the solver's
  // code.
  if (failure) return optimal ? 0 : s.solver;
  if (s.verdict == Verdict::kInfeasible) return kAllocNotOptimal;
  if (solver_limit(s.solver)) return optimal && rules.optimum_clears_limit ? 0 : s.solver;
  return optimal ? 0 : kAllocNotOptimal;
}

}  // namespace

int export_code(const SolveSummary& s, const ModelRules& rules) {
  if (s.refused != 0) return s.refused;
  if (s.solver == qp::kQpInfeasible && !rules.judge_without_feasible_point) {
    return kAllocNoFeasiblePoint;
  }
  if (!s.kappa_usable) return kAllocKappaTooSmall;
  if (!s.judged) return s.solver;
  const int code = judged_code(s, rules);
  if (code < 0) return code;
  if (!s.finite) return toolkit::kNotFinite;
  // The negated <= also sends a NaN ratio to rules.violated.
  if (!(s.worst_ratio <= kSolutionTolerance)) return rules.violated;
  return code;
}

}  // namespace zva::analytics
