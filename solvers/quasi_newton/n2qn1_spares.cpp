/*
 * Thin entry points over the solver's detail routines, plus a packed LDL' factorization, dot
 * products and a safeguarded cubic step. Most functions adapt or check their arguments and then
 * delegate. The block product handles an empty free block itself, the line search answers
 * inconsistent parameters with state 6, and the LDL' solve does nothing when the rank is below m.
 * The factor and the safeguarded step work on their own, with the factor using the QnLayout with
 * every variable free.
 */
#include "solvers/quasi_newton/n2qn1_spares.h"

#include <cmath>
#include <cstdint>

namespace zva::qn {

using detail::QnLayout;
using Index = std::int64_t;

void offdiag_block_product(int n, int m, const double* qn_matrix, const double* v, double* out) {
  // With no free variables the coupling block is empty, so all n entries of out are zeroed here
  // instead of delegating.
  if (m == 0) {
    for (Index k = 0; k < n; ++k) out[k] = 0.0;
    return;
  }
  detail::coupling_block_product(n, m, qn_matrix, v, out);
}

void nlis0(int n, n2qn1_simulator simulator, label_routine printer,
           detail::n2qn1_scalar_product scalar_product, double* x0, double& f0, double fpn,
           double& t, double& tmin, double tmax, const double* d, double* g, double curvature,
           double decrease, int imp, int unit, int& state, int& counter, int limit,
           double* trial_point, int* sim_ints, double* spare_real, double* sim_reals) {
  // Written so that a NaN fails every test.
  const bool consistent = n >= 1 && fpn < 0 && t > 0 && tmax > 0 && decrease > 0 &&
                          decrease < curvature && curvature < 1;
  // State 6 is returned without any simulation and without changing x0, f0, t or counter.
  if (!consistent) {
    state = 6;
    return;
  }
  // t serves as both the starting step and the output, so on return it holds the step the search
  // ended on; g receives the trial gradient.
  detail::n2qn1_line_search(simulator, printer, n, x0, f0, d, fpn, t, tmin, tmax, curvature,
                            decrease, scalar_product, counter, limit, imp, unit, sim_ints,
                            spare_real, sim_reals, trial_point, g, t, state);
}

void factor_add_variable(int& status, int n, int v, int& m, double* qn_matrix, double* work,
                         int* factor_position, int zero_flag) {
  status = detail::free_block_add_variable(n, v, m, qn_matrix, work, factor_position, zero_flag);
}

void packed_ldl_solve(const double* L, int m, double* x, double* w, int rank) {
  // A rank below m leaves x and w untouched.
  if (rank < m) return;
  detail::ldl_forward_substitution(L, m, x);
  // w keeps the forward-substituted vector before the diagonal and back steps overwrite x.
  for (Index i = 0; i < m; ++i) w[i] = x[i];
  detail::ldl_diagonal_back_substitution(L, m, x);
}

void packed_ldl_factor(double* A, int n, int& rank) {
  const QnLayout lay{n, n};
  auto a = [&](Index r, Index c) -> double& { return A[lay.index(r, c)]; };
  rank = n;
  for (Index r = 1; r <= n; ++r) {
    const double pivot = a(r, r);
    // A non-positive or NaN pivot is zeroed and its row is not used for elimination, lowering rank
    // by one; for example n = 2 with a(1,1) = -1 gives rank 1.
    if (!(pivot > 0)) {
      a(r, r) = 0;
      --rank;
      continue;
    }
    for (Index c = r + 1; c <= n; ++c) {
      const double multiplier = a(r, c) / pivot;
      // Row c loses that multiple of row r while a(r, c) is still the original entry.
      for (Index cc = c; cc <= n; ++cc) a(c, cc) -= multiplier * a(r, cc);
      // The upper-triangle slot of row r then holds the L multiplier, while the diagonal holds D.
      a(r, c) = multiplier;
    }
  }
}

void dot_product(int n, const double* x, const double* y, double& out) {
  out = 0.0;
  for (Index i = 0; i < n; ++i) out += x[i] * y[i];
}

void dot_product(int n, const double* x, const double* y, double& out, int*, double*, double*) {
  dot_product(n, x, y, out);
}

void factor_rank_one_update(double* L, int n, double* z, double sigma, double* w, int& rank,
                            int supplied, double tolerance) {
  // With every variable free there is no coupling or held block to update.
  detail::factor_rank_one_update_free(L, n, n, z, sigma, w, rank, supplied, tolerance);
}

void safeguarded_cubic_step(double& t, double ft, double at, double ta, double fa, double da,
                            double lower, double upper) {
  // Where the cubic gives no usable step: the bound the slope at t points to.
  const double toward_slope = at < 0 ? upper : lower;
  // e is the signed distance from t to the other point; e == 0 keeps the fallback bound.
  const double e = ta - t;
  double next = toward_slope;
  if (e != 0) {
    const double z = at + da - 3 * (fa - ft) / e;
    double r = 0;
    bool usable = false;
    if (std::fabs(z) <= 1) {
      const double disc = z * z - at * da;
      if (disc >= 0) {
        r = std::sqrt(disc);
        usable = true;
      }
    } else {
      // z^2 - at da as z (z - (at / z) da), without squaring a large z.
      const double h = z - (at / z) * da;
      if (z >= 0 && h >= 0) {
        r = std::sqrt(z) * std::sqrt(h);
        usable = true;
      } else if (z <= 0 && h <= 0) {
        r = std::sqrt(-z) * std::sqrt(-h);
        usable = true;
      }
    }
    if (usable) {
      // r takes the sign of ta - t (positive when ta is above t).
      const double sign = -e >= 0 ? 1.0 : -1.0;
      r = sign * r;
      double numerator = 0, denominator = 0;
      if (sign * (at + z) > 0) {
        numerator = e * at;
        denominator = at + z + r;
      } else {
        numerator = e * (at + z - r);
        denominator = at + 2 * z + da;
      }
      // A tiny denominator that would push the step past the bracket width is replaced by the
      // bound against the slope at t.
      if (std::fabs(denominator) < 1 &&
          (upper - lower) * std::fabs(denominator) <= std::fabs(numerator)) {
        next = at >= 0 ? lower : upper;
      } else {
        next = t + numerator / denominator;
      }
    }
  }
  // The lower bound first; a NaN ends at the lower bound.
  if (!(next >= lower)) next = lower;
  if (next > upper) next = upper;
  t = next;
}

}  // namespace zva::qn
