// Risk-budgeting allocation: long-only weights summing to 1 whose risk
// contributions x_i (Sigma x)_i are proportional to given budgets. The model
// minimises F(y) = y'Ry / 2 - sum_i b_i ln y_i over y > 0 on the correlation
// matrix R by a damped Newton method and maps y back to weights.
#pragma once

#include <cstdint>

namespace zva::analytics {

// Information codes of risk_budgeting_solve besides 0.
inline constexpr int kRiskBudgetingNoConvergence = -1;  // or a singular Hessian
inline constexpr int kRiskBudgetingBadOrder = -101;     // n < 1
inline constexpr int kRiskBudgetingBadBudget = -103;    // a budget <= 0, NaN or infinite
inline constexpr int kRiskBudgetingBadMode = -104;      // a mode other than 1
inline constexpr int kRiskBudgetingNotPositiveDefinite = -108;

// liw := 2n; lrw := n(2n + 7) + 1 (0 for n < 1).
void risk_budgeting_workspace_size(int n, std::int64_t& liw, std::int64_t& lrw);

// F, gradient g and Hessian H (n x n) of the correlation-scale objective at
// x > 0, for the covariance Sigma (n x n) and the budgets b.
void risk_budgeting_evaluate(int n, const double* Sigma, const double* b, const double* x,
                             double& F, double* g, double* H);

// x := the weights for the covariance Sigma (n x n) and the budgets, with
// mode 1 (the only mode). Workspaces of the sizes above.
// info: 0 success, every x_i > 0; -101, -103, -104 a rejected argument and
// -108 a Sigma that is not positive definite (or not finite), x untouched; -1
// a singular Hessian or no step below 1e-6 within the first 99 iterations, x
// then holding the last iterate y of the correlation-scale problem.
// Budgets are scaled to sum 1 before the iteration (the weights do not change,
// and the step tolerance then does not depend on their scale); each Newton
// step is halved until the new iterate stays inside y > 0.
void risk_budgeting_solve(int n, const double* Sigma, const double* budgets, int mode, int* iw,
                          double* rw, double* x, int& info);

}  // namespace zva::analytics
