// Internals of the quasi-Newton solver: the packed three-block matrix, its
// factor and active-set helpers, the line search and the iteration.
//
// The quasi-Newton matrix M is kept in factor order: the m free variables take
// positions 1..m, the held ones m+1..n. Its n(n+1)/2 doubles hold three blocks
// one after the other: the LDL' factor of the free block packed by rows of its
// upper triangle (row r: D_r, then L(c, r) for c = r+1..m), the coupling block
// M(r, c) for r <= m < c row after row, and the held block M(r, c), m < r <= c,
// packed by rows. Positions below are 1-based, as in the solver's description.
#pragma once

#include <cstdint>

#include "solvers/quasi_newton/n2qn1.h"

namespace zva::qn::detail {

// 0-based index of entry (r, c), r <= c, of the packed three-block matrix of
// order n with m free variables.
struct QnLayout {
  std::int64_t n;
  std::int64_t m;

  // Start of row r of a triangle of order `size` packed by rows.
  static constexpr std::int64_t row_start(std::int64_t r, std::int64_t size) {
    return (r - 1) * size - (r - 1) * (r - 2) / 2;
  }
  constexpr std::int64_t free_size() const { return m * (m + 1) / 2; }
  constexpr std::int64_t held_start() const { return free_size() + m * (n - m); }
  constexpr std::int64_t index(std::int64_t r, std::int64_t c) const {
    if (c <= m) return row_start(r, m) + (c - r);
    if (r <= m) return free_size() + (r - 1) * (n - m) + (c - m - 1);
    return held_start() + row_start(r - m, n - m) + (c - r);
  }
};

// Scalar product used by a line search: out := u'v. Null means the plain sum
// of u_i v_i in index order.
using n2qn1_scalar_product = void (*)(int n, const double* u, const double* v, double& out,
                                      int* sim_ints, double* spare_real, double* sim_reals);

// Vector between variable order and factor order: code -1 gives
// target_i := source_index(i), any other code target_index(i) := source_i.
void permute_by_index(int code, int n, const double* source, double* target, const int* index);

// M := M + sigma z z' on the three-block matrix, keeping the free block an LDL'
// factor and tracking its rank in `rank`. z (factor order) is overwritten.
void factor_rank_one_update_free(double* qn_matrix, int n, int m, double* z, double sigma,
                                 double* w, int& rank, int supplied, double tolerance);

// Moves the free variable v to the first held position (m decreases by one).
void factor_drop_variable(int n, int v, int& m, double* qn_matrix, double* work,
                          int* factor_position);

// Names a held variable whose bound should be freed (chosen = 0 for none).
// Mode 1 tests the gradient, mode 0 the second-order gain along the direction
// a (factor order). b is written only at positions m+1..n and c only at 1..m,
// so one n-vector may serve as both.
void choose_bound_to_release(int mode, const int* bound_status, const int* factor_position,
                             const double* qn_matrix, const double* g, const double* a, double* b,
                             double* c, int n, int m, int& chosen, double gd, double& best,
                             double factor, double epsabs, const double* dxmin);

// Moves the held variable v to position m+1 and extends the free block's
// factor by it. The new pivot is computed first: when it is not positive (or
// not finite) nothing is changed and -1 is returned; otherwise 0, with m
// increased by one. With `zero_links` not 0 the new row's multipliers and its
// coupling entries are stored as 0. work: n - 1 doubles of scratch.
int free_block_add_variable(int n, int v, int& m, double* qn_matrix, double* work,
                            int* factor_position, int zero_links);

// x := L^-1 x with the unit lower factor of the free block (m variables).
void ldl_forward_substitution(const double* factor, int m, double* x);
// x := L'^-1 (D^-1 x) with the free block's factor.
void ldl_diagonal_back_substitution(const double* factor, int m, double* x);

// out_k := sum_{r=1..m} M(r, k) v_r for k = m+1..n, from the coupling block.
void coupling_block_product(int n, int m, const double* qn_matrix, const double* v, double* out);

// The line search along d from x (value f, slope gd < 0). States: 0 accepted,
// 1 accepted at tmax, 4 simulation limit, 5 the simulator stopped, 6 the step
// interval fell below tmin, negative: as 6 after a refused point.
void n2qn1_line_search(n2qn1_simulator simulator, label_routine printer, int n, double* x,
                       double& f, const double* d, double gd, double t0, double& tmin, double tmax,
                       double curvature, double decrease, n2qn1_scalar_product scalar_product,
                       int& counter, int nsim, int imp, int unit, int* sim_ints, double* spare_real,
                       double* sim_reals, double* trial_point, double* trial_gradient, double& t,
                       int& state);

// The iteration of the solver; the arguments are those the entry checked.
void n2qn1_main(n2qn1_simulator simulator, label_routine printer, int n, double* x, double& f,
                double* g, const double* dxmin, double& epsabs, double& dxmin_gradient, double df1,
                int& mode, int& iter, int& nsim, int imp, int unit, double* qn_matrix,
                double* direction, double* trial_point, double* solve_work, double* trial_gradient,
                const double* binf, const double* bsup, int* factor_position, int* bound_status,
                int& free_count, int* sim_ints, double* spare_real, double* sim_reals);

// The bound table (variable: status, five to a line) and the rule line.
void write_bound_table(int unit, int n, const int* bound_status);
void write_rule_line(int unit);

}  // namespace zva::qn::detail
