// Evaluation of the QP at a point: the penalised objective, the Kuhn-Tucker
// residual, the largest constraint violation, the classification of the soft
// constraints and the corrective step back onto the active constraints.
//
// Constraint numbers follow the active list: among the first neq_kept entries
// an equality column number; then -i / +i the lower / upper bound of x_i, n+k
// hard inequality k (column ae+k of A), n+ah+k soft constraint k (column k of S).
#pragma once

namespace zva::qp {

// Code of refine_on_active_constraints when an equality entry of the list is
// below 1.
inline constexpr int kRefinementBadList = -18;

// w (1/2 x'Hx + p'x) + sum |s_k'x - t_k| (k <= ai) + sum max(0, s_k'x - t_k)
// (ai < k <= ai+aj), H read from its lower triangle. W(off+n .. off+2n-1) is
// scratch (1-based positions).
double penalized_objective(const double* H, int ldH, const double* S, int ldS, const double* p,
                           const double* t, const double* x, double* W, double w, int off, int n,
                           int ai, int aj);

// Euclidean length of g + sum_k lambda_k a_k over the active list; work holds
// nact + n doubles, work(nact+1 .. nact+n) the Lagrangian gradient on return.
void kuhn_tucker_residual(const double* S, int ldS, const double* A, int ldA, const double* g,
                          const double* lambda, double* work, const int* LIST, double& kt_residual,
                          int n, int nact, int neq_kept, int ae, int n_plus_ah, int soft_end);

// Largest violation of the hard equalities (absolute residual), hard
// inequalities and both bounds of every variable; -1e30 when there is nothing.
// A is read with leading dimension n.
void max_constraint_violation(int n, const double* x, int ae, int ah, const double* A,
                              const double* b, const double* CI, const double* CS, double& viol);

// Marks each soft constraint in IRE_soft (2 / -2 violated beyond tolerance, 1 in
// the factor, 0 otherwise) and, with flag 0, takes those at their kink into the
// orthogonal factor while nact < n. res(k) receives s_k'x - t_k; res(nsoft+1..)
// is ANFM01's work. With flag 1 on entry the factor is left alone and flag comes
// back 0 when a constraint marked 2 or -2 has become 0, else 1. Returns 0, or
// kBadArgumentList when the factor update refused its arguments.
[[nodiscard]] int classify_soft_constraints(const double* S, int ldS, const double* x,
                                            const double* t, double* Q, int ldQ, double* R, int ldR,
                                            double* res, int* IRE_soft, int* LIST, int n_plus_ah,
                                            int ai, int aj, int nsoft, int n, int& nact, int& flag,
                                            int unit);

// One least-length correction of x onto its active constraints when a scaled
// residual exceeds eps^0.75, undone if it raises the largest violation. IND is
// set to -18 when an equality entry of LIST is below 1, otherwise untouched.
// work holds nact + n doubles; `unit` is not used.
void refine_on_active_constraints(const double* Q, int ldQ, const double* R, int ldR,
                                  const double* A, int ldA, const double* b, const double* S,
                                  int ldS, const double* t, const double* CI, const double* CS,
                                  double* x, double* work, const int* LIST, int n, int nact, int ae,
                                  int neq_kept, int n_plus_ah, int unit, int& IND);

}  // namespace zva::qp
