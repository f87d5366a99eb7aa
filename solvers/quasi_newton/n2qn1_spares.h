// Routines of the quasi-Newton solver's toolbox beside its main loop: the
// standalone line search nlis0, the plain scalar product it takes, the
// free-block factor routines on a bare LDL' factor, the product with the
// coupling block and a guarded cubic-interpolation step. The solver itself
// calls only packed_ldl_factor (to factor a starting matrix the caller gives);
// the others are not called by it. Matrices use the packed three-block storage
// of n2qn1_internal.h.
#pragma once

#include "solvers/quasi_newton/n2qn1.h"
#include "solvers/quasi_newton/n2qn1_internal.h"

namespace zva::qn {

// out_k := sum_{r=1..m} M(r, k) v_r for k = m+1..n from the coupling block;
// out_1..n := 0 when m = 0; nothing when m = n.
void offdiag_block_product(int n, int m, const double* qn_matrix, const double* v, double* out);

// The solver's line search as a routine of its own (23 arguments). Before
// anything it checks n >= 1, fpn < 0, t > 0, tmax > 0 and
// 0 < decrease < curvature < 1 (a NaN fails); a failed check sets state 6 and
// returns without a message or a simulator call. Otherwise it searches from x0
// (value f0, slope fpn) along d with the given factors, slopes from
// `scalar_product` (null: the plain one), the trial gradients in g, and leaves
// x0, f0, t, tmin, state and counter as the solver's line search does (the
// counter holds the limit plus one at state 4). The simulator receives
// sim_ints and sim_reals, the scalar product all three arrays.
void nlis0(int n, n2qn1_simulator simulator, label_routine printer,
           detail::n2qn1_scalar_product scalar_product, double* x0, double& f0, double fpn,
           double& t, double& tmin, double tmax, const double* d, double* g, double curvature,
           double decrease, int imp, int unit, int& state, int& counter, int limit,
           double* trial_point, int* sim_ints, double* spare_real, double* sim_reals);

// Moves the held variable v to position m+1 and extends the free block's factor
// by it; status 0 with m increased, or -1 when the new pivot is not positive
// (the matrix, m and the positions are then unchanged). zero_flag 1 stores the
// new row's multipliers and coupling entries as 0. work: n doubles.
void factor_add_variable(int& status, int n, int v, int& m, double* qn_matrix, double* work,
                         int* factor_position, int zero_flag);

// With rank >= m: w := L^-1 x and x := (L D L')^-1 x for the factor L packed by
// rows (row r: D_r, then L(c, r) for c > r); with rank < m nothing.
void packed_ldl_solve(const double* L, int m, double* x, double* w, int rank);

// In-place L D L' factorisation of the symmetric A (upper triangle packed by
// rows); a pivot <= 0 (or NaN) is set to 0, its row is not used, and the rank
// counts one less.
void packed_ldl_factor(double* A, int n, int& rank);

// out := sum_{i=1..n} x_i y_i in index order (0 when n <= 0). The second form
// is the one nlis0 takes as its scalar product; it ignores the three arrays.
void dot_product(int n, const double* x, const double* y, double& out);
void dot_product(int n, const double* x, const double* y, double& out, int* sim_ints,
                 double* spare_real, double* sim_reals);

// L D L' := L D L' + sigma z z' on a bare factor of order n (z overwritten),
// with the rank counter, supplied flag and tolerance of the free-block update.
void factor_rank_one_update(double* L, int n, double* z, double sigma, double* w, int& rank,
                            int supplied, double tolerance);

// t := the minimiser of the cubic through (t, ft, at) and (ta, fa, da), with
// guards that return lower or upper where the cubic gives no usable step, and
// the result kept inside [lower, upper]: equal abscissae (ta = t) give a bound
// instead of dividing by zero, and a NaN comes back as lower.
void safeguarded_cubic_step(double& t, double ft, double at, double ta, double fa, double da,
                            double lower, double upper);

}  // namespace zva::qn
