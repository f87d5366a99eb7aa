// What one solve of an allocation model found, and the model's code as a pure
// function of it. The models fill a SolveSummary as they go (the refusal before
// any solve, the solver's code, the checks and the verdict on the weights, the
// weights' scale and the worst row at its own size) and hand the caller
// export_code of it; tests read the summary instead of re-deriving it.
#pragma once

#include "analytics/allocation/allocation.h"
#include "analytics/allocation/qp_builders.h"
#include "analytics/allocation/scaling.h"
#include "analytics/allocation/verdict.h"

namespace zva::analytics {

// How a model settles its weights; each model has its own (below).
struct ModelRules {
  // A solve that found no feasible point (1001) leaves weights for the checks
  // and the verdict instead of kAllocNoFeasiblePoint.
  bool judge_without_feasible_point = false;
  // Weights shown optimal after a solver limit report 0, not the warning.
  bool optimum_clears_limit = false;
  // The weights go onto their bounds (snap_to_bounds) before they are judged.
  bool snap = true;
  // The code of weights that break a row or the required return at the row's
  // own size, in the caller's units.
  int violated = kAllocNotOptimal;
};

inline constexpr ModelRules kIndexTrackingRules{.judge_without_feasible_point = true,
                                                .optimum_clears_limit = true,
                                                .snap = true,
                                                .violated = kSolutionViolates};
inline constexpr ModelRules kMeanVarianceRules{.judge_without_feasible_point = false,
                                               .optimum_clears_limit = false,
                                               .snap = true,
                                               .violated = kAllocNotOptimal};
// Maximum Sharpe ratio: the weights are not snapped where the floors leave a
// room so small that one rounding of a weight is most of it.
inline constexpr ModelRules sharpe_rules(bool snap) {
  return {.judge_without_feasible_point = false,
          .optimum_clears_limit = false,
          .snap = snap,
          .violated = kAllocNotOptimal};
}

// Which solves ran (the maximum Sharpe ratio may solve again).
enum class SolvePath {
  kOnce,          // one solve
  kAwayFromApex,  // again with kappa >= 1/2 (the first cycled at the apex z = 0)
  kRescaled,      // again on the homogenised problem divided by kappa
};

struct SolveSummary {
  int refused = 0;  // a code given before any solve (contradicting rows, pre-check)
  int solver = 0;   // the solver's code
  SolvePath path = SolvePath::kOnce;
  ScaleRecord scale;         // what the scaling applied on the way in
  bool kappa_usable = true;  // maximum Sharpe: kappa finite and at least kKappaMin
  bool judged = false;       // the weights went to the checks and the verdict
  int checks = 0;            // the checks' failure code (negative), else 0
  Verdict verdict = Verdict::kInfeasible;
  VerdictMeasures measures;  // what the verdict measured
  bool finite = true;        // the weights are finite in the caller's units
  int worst_row = -1;        // the row (caller's order; the required return last)
  double worst_ratio = 0.0;  // with the largest excess over its own size (row_measure.h)
};

// A failure code of the solver; its weights still go to the verdict.
bool solver_failure(int code);
// A limit of the solver: its weights are feasible at best, a warning.
bool solver_limit(int code);

// The model's code: a refusal before any solve stands; then the solver's
// infeasibility (unless the rules judge its weights), an unusable kappa, and a
// solver code that leaves nothing to judge. Of weights judged: a failure of the
// checks stands (the solver's failure before it); after a solver failure only
// weights shown optimal stand (0), since the solver can stop on cycling at a
// degenerate optimum where more constraints meet than there are variables;
// weights shown infeasible give kAllocNotOptimal; after a limit, weights shown
// feasible give the warning (0 where shown optimal and the rules say so);
// otherwise 0 stands only for weights shown optimal. A code of 0 or a warning
// then needs finite weights in the caller's units (else kNotFinite) and every
// row held at its own size (else rules.violated).
int export_code(const SolveSummary& s, const ModelRules& rules);

}  // namespace zva::analytics
