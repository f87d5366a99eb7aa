// The feasibility pre-check of a built problem: does some point meet its rows
// and bounds?
#pragma once

#include <cstdint>

namespace zva::analytics {

// Lengths of the workspaces that qp_feasibility_precheck needs for a problem
// of n variables with meq equality and mineq inequality columns.
void qp_feasibility_precheck_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                                            std::int64_t& real_length);

// Tests that the constraints (A, b, meq, mineq) and bounds of a built problem
// admit a point, by a linear program in (x, t) whose t enters no constraint;
// x receives the point found. info: 0 feasible; kPhase1SetupFailed; the
// nonzero code of the program's solve; kPhase1PointViolates when that solve
// succeeded but a row is exceeded by more than kSolutionTolerance;
// kSolutionViolates from check_qp_solution.
void qp_feasibility_precheck(int n, const double* lb, const double* ub, int meq, int mineq,
                             const double* A, const double* b, int* iw, double* rw, double* x,
                             int& info);

}  // namespace zva::analytics
