// Ratio test of the active-set QP solver: how far x may move along the search
// direction before a bound, a hard inequality or a soft constraint's kink is met.
#pragma once

namespace zva::qp {

// W is the solver's work vector: W(1..n) the gradient, W(n+k) the value a'x - b
// of hard inequality k, W(n+ah+k) the residual of soft constraint k, the
// direction d at W(soft_end..soft_end+n-1) and the directional derivative of
// constraint c > n at W(soft_end-1+c), with soft_end = n+ah+ai+aj+1.
// L is the list position where a blocking constraint is appended (L(1)).
// mode on entry: m + 10 f1 + 100 f2 with m 0 (no natural step: unbounded unless
// something blocks), 1 (the natural step is given in `step`) or 2 (linear along
// d: search the soft kinks); f2 asks for the step alone, f1 for one more slope
// correction. On return mode is the result: -1 unbounded, 0 a step without a
// constraint (f2), 1 a constraint blocks, 2 the given step is shorter than any
// blocking distance, 3 a constraint blocks exactly at the given step, 11 as 1
// with a step too long (step (1 + max |d_i|) > 2^26). Where a result reports a
// constraint but none blocks, L(1) receives 0.
void compute_step_length(const double* S, int ldS, const double* t, const double* CI,
                         const double* CS, const double* x, double& step, double* W, const int* IRE,
                         int* L, int kind, int n, int ah, int ai, int aj, int nact, int& mode);

}  // namespace zva::qp
