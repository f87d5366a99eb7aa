// The verdict on a solution of a convex quadratic program
//
//   minimise 1/2 x'Hx + c'x  subject to  a_k'x = b_k (k < meq),
//   a_k'x <= b_k (meq <= k < meq + mineq),  lb <= x <= ub,
//
// judged from the point alone, whatever the solver said of it. A bound beyond
// sqrt of the largest double in magnitude is absent (the solver's rule); an
// inequality with b_k = +inf binds nothing.
//
// Feasibility: every row holds to kVerdictFeasibilityTolerance times its size
// max(1, |b_k|, sum_i |a_ki x_i|), every bound to the same times
// max(1, |bound|). Kuhn-Tucker: the constraints met within that tolerance at
// the point's own scale X = max_i |x_i| (a row's max(|b_k|, sum_i |a_ki x_i|,
// X max_i |a_ki|), a bound's max(X, |bound|)) form the active set (only they
// carry multipliers), so that a problem scaled by t keeps its active set;
// multipliers of the active normals are fitted to -(Hx + c) by least squares
// with the signs of inequalities and bounds kept (an active-set non-negative
// least squares, so that duplicate and opposite rows find the multipliers that
// exist), and the point is optimal when the remaining residual is at most
// kVerdictStationarityTolerance times the size of the terms of the gradient
// and of the fitted sum, and the sum of |multiplier| times |slack| over the
// fitted inequalities and bounds (complementarity) is at most
// kVerdictComplementarityTolerance times the objective's scale
// (max_i sum_j |H_ij x_j| + |c_i|) times sum_i |x_i|.
#pragma once

#include <cstdint>

#include "analytics/allocation/tolerances.h"

namespace zva::analytics {

enum class Verdict : int {
  kOptimal = 0,     // feasible, and the Kuhn-Tucker conditions hold
  kFeasible = 1,    // feasible, optimality not shown
  kInfeasible = 2,  // a row or bound violated, or x not finite
};

// What the verdict measured, for tests and diagnostics: the largest violation
// over its tolerance's scale (feasible when at most kVerdictFeasibilityTolerance)
// and the stationarity residual over the gradient's scale (0 when the
// stationarity test did not run).
struct VerdictMeasures {
  double infeasibility = 0.0;
  double stationarity = 0.0;
  double complementarity = 0.0;  // sum |multiplier slack| over the objective's scale
};

// Workspace lengths of qp_verdict for n variables, meq equality and mineq
// inequality rows. They never exceed those of qp_solve for the same problem,
// so a model judges a solution in the solver's workspace once the solve is over.
void qp_verdict_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                               std::int64_t& real_length);

// Judges x. H (n x n, column-major) is read in its lower triangle; c may be
// null (zero). iw and rw hold the lengths of qp_verdict_workspace_size.
Verdict qp_verdict(int n, const double* H, const double* c, int meq, int mineq, const double* A,
                   const double* b, const double* lb, const double* ub, const double* x, int* iw,
                   double* rw, VerdictMeasures* measures = nullptr);

// Feasibility part alone: kFeasible or kInfeasible. Needs no workspace.
Verdict feasibility_verdict(int n, int meq, int mineq, const double* A, const double* b,
                            const double* lb, const double* ub, const double* x,
                            VerdictMeasures* measures = nullptr);

}  // namespace zva::analytics
