#include "analytics/allocation/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/tolerances.h"
#include "toolkit/dense.h"
#include "toolkit/reductions.h"
#include "toolkit/scaling.h"

namespace zva::analytics {

// Scales the objective 1/2 x'Hx + c'x (H n x n, c of n entries or null) by a
// power of two when its largest coefficient lies outside [1/16, 16], so that
// it lands in [1, 2). The minimiser is the same and the scaling exact, and the
// solver's absolute tests of multipliers, directions and steps then mean the
// same at every scale of the data: with Q near 1e-4 a bound multiplier of the
// wrong sign passed for zero, and a near-singular Q gave steps long enough to
// overrun a bound. Objectives of ordinary size are left as they are.
int scale_objective(int n, double* H, double* c) {
  const std::int64_t nn = toolkit::square(n);
  double largest = 0.0;
  for (std::int64_t k = 0; k < nn; ++k) largest = std::fmax(largest, std::fabs(H[k]));
  for (int i = 0; c != nullptr && i < n; ++i) largest = std::fmax(largest, std::fabs(c[i]));
  if (!(largest > 0.0) || !std::isfinite(largest)) return 0;
  const int shift = toolkit::power_of_two_shift(largest, 1);
  if (shift >= -3 && shift <= 4) return 0;  // largest in [1/16, 16)
  toolkit::scale_by_power_of_two(nn, shift, H);
  if (c != nullptr) toolkit::scale_by_power_of_two(n, shift, c);
  return shift;
}

// Units of the weights. Index tracking and mean-variance are homogeneous:
// the right sides, the bounds and the required return (index tracking: also
// s) scaled by t scale the optimum by t. Both models solve, snap and judge in
// units where the weights are of order one and scale the weights back, so the
// solver's absolute tests mean the same at every scale of the caller's, and a
// factor of a power of two changes no bit of the answer.
//
// The size S of the optimum is read from the whole problem:
// - F, the size the constraints force on the weights: the largest
//   |b_k| / max_i |a_ki| over the equalities and the inequalities with
//   b_k < 0 (the required return among them), lb_i > 0 and -ub_i > 0; the
//   weights' largest magnitude is at least F / n;
// - C, the largest cap: b_k / max_i |a_ki| over the inequalities with
//   b_k > 0, -lb_i for lb_i < 0 and ub_i for ub_i > 0 (finite ones);
// - G = min(M, E), the size the objective gives the weights where nothing
//   forces one: M = max|c| / max|H|, the unconstrained minimiser's, within
//   the largest extent of a box E = max_i max(|lb_i|, |ub_i|) (infinite when
//   some weight is unbounded).
// S = F, unless F is at rounding level beside the caps (F <= kSnapRounding C:
// a right side of 4e-16 left in the data beside a cap of 23) or 0; then
// S = max(F, G). Each is a largest entry, so no single entry at rounding level
// moves S, and each scales with the data. Returns the shift k that takes S
// into [1, 2) as S 2^k; 0 when S is 0 or not finite.
int units_shift(int n, int meq, int mineq, const double* A, const double* b, const double* lb,
                const double* ub, const double* returns, double required, const double* c,
                const double* H) {
  double forced = 0.0, cap = 0.0;
  auto row_size = [&](const double* a, double rhs, double& size) {
    double largest = 0.0;
    toolkit::vector_norm_inf(n, a, largest);
    if (largest > 0.0 && std::isfinite(rhs)) size = std::fmax(size, std::fabs(rhs) / largest);
  };
  for (int k = 0; k < meq + mineq; ++k) {
    const double* a = A + std::int64_t{k} * n;
    if (k < meq || b[k] < 0.0) row_size(a, b[k], forced);
    if (k >= meq && b[k] > 0.0) row_size(a, b[k], cap);
  }
  if (required > 0.0) row_size(returns, required, forced);
  double extent = 0.0;
  for (int i = 0; i < n; ++i) {
    if (std::isfinite(lb[i])) {
      double& size = lb[i] > 0.0 ? forced : cap;
      size = std::fmax(size, std::fabs(lb[i]));
    }
    if (std::isfinite(ub[i])) {
      double& size = ub[i] < 0.0 ? forced : cap;
      size = std::fmax(size, std::fabs(ub[i]));
    }
    extent = std::fmax(extent, std::fmax(std::fabs(lb[i]), std::fabs(ub[i])));
  }
  double size = forced;
  if (forced <= kSnapRounding * cap && c != nullptr) {
    double largest_c = 0.0, largest_H = 0.0;
    toolkit::vector_norm_inf(n, c, largest_c);
    for (int j = 0; j < n; ++j) {
      double column = 0.0;
      toolkit::vector_norm_inf(n, H + std::int64_t{j} * n, column);
      largest_H = std::fmax(largest_H, column);
    }
    if (largest_H > 0.0) size = std::fmax(forced, std::fmin(largest_c / largest_H, extent));
  }
  return size > 0.0 && std::isfinite(size) ? toolkit::power_of_two_shift(size, 1) : 0;
}

// dst := src 2^shift for count entries; false when a finite entry comes out
// infinite other than towards `loose` (the infinity that binds nothing: +inf
// for an upper bound or an inequality's right side, -inf for a lower bound;
// 0 for none).
bool scale_into_units(std::int64_t count, const double* src, int shift, double loose, double* dst) {
  bool kept = true;
  for (std::int64_t i = 0; i < count; ++i) {
    dst[i] = std::ldexp(src[i], shift);
    if (std::isfinite(src[i]) && !std::isfinite(dst[i]) && dst[i] != loose) kept = false;
  }
  return kept;
}

// The problem in the units 2^-shift: b, lb, ub and s (may be null) into u,
// and the scalars in place. False when that would overflow a value that
// binds (data near the largest double beside a small problem): the caller's
// units then stay.
bool to_units(int n, int meq, int mineq, const double* b, const double* lb, const double* ub,
              const double* s, std::initializer_list<double*> scalars, int shift,
              const UnitSegments<double>& u) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  bool kept = scale_into_units(meq, b, shift, 0.0, u.b) &&
              scale_into_units(mineq, b + meq, shift, kInf, u.b + meq) &&
              scale_into_units(n, lb, shift, -kInf, u.lb) &&
              scale_into_units(n, ub, shift, kInf, u.ub);
  if (s != nullptr) kept = kept && scale_into_units(n, s, shift, 0.0, u.s);
  for (double* v : scalars) {
    const double scaled = std::ldexp(*v, shift);
    kept = kept && (std::isfinite(scaled) || !std::isfinite(*v));
  }
  if (!kept) return false;
  for (double* v : scalars) *v = std::ldexp(*v, shift);
  return true;
}

namespace {

// A weight's floor: lb when it is positive and finite, else 0.
double floor_of(double lb) { return lb > 0.0 && std::isfinite(lb) ? lb : 0.0; }

// The sum of the weights' floors (locks included).
double floors_total(int n, const double* lb) {
  double floors = 0.0;
  for (int j = 0; j < n; ++j) floors += floor_of(lb[j]);
  return floors;
}

}  // namespace

// The unit of a room below 1/16: a power of two near it; 1 for ordinary room.
double unit_of_room(double room) {
  if (!(room > 0.0 && room < kSmallRoom)) return 1.0;
  return std::ldexp(1.0, -toolkit::power_of_two_shift(room, 1));
}

// The floors (locks included) leave the room 1 - sum c of the budget to the
// shifted weights: sum y' = (1 - sum c) kappa. Floors that leave almost
// nothing (1 - 1e-8 in all) would put y' at 1e-8 beside kappa near 1, within
// the solver's absolute tolerances and the verdict's activity test of zero.
// Returns the unit of that room (unit_of_room).
double room_unit(int n, const double* lb) { return unit_of_room(1.0 - floors_total(n, lb)); }

// The verdict judges each shifted weight in units of its own room, the
// smaller of the budget's room and its box's ub_j - c_j: a cap of 1e-9 on an
// asset would otherwise leave y'_j within the activity test of its bound 0
// as well as on its cap, and the multipliers fitted to that pair of nearly
// opposite constraints break complementarity at the optimum. units receives
// each weight's unit over the room's unit `solved` (a power of two, at most 1).
void asset_units(int n, const double* lb, const double* ub, double solved, double* units) {
  const double floors = floors_total(n, lb);
  for (int j = 0; j < n; ++j) {
    double own = 1.0 - floors;
    if (std::isfinite(ub[j])) own = std::fmin(own, ub[j] - floor_of(lb[j]));
    units[j] = std::fmin(unit_of_room(own) / solved, 1.0);
  }
}

// H (N x N) and the columns of A (leading dimension N) with each y'_j in
// units[j] (exact: powers of two).
void scale_shifted_weights(int n, int columns, const double* units, double* H, double* A) {
  const int N = n + 1;
  for (int j = 1; j <= N; ++j) {
    for (int i = 1; i <= N; ++i) {
      if (i <= n) H[toolkit::at(N, i, j)] *= units[i - 1];
      if (j <= n) H[toolkit::at(N, i, j)] *= units[j - 1];
    }
  }
  for (int k = 0; k < columns; ++k) {
    for (int j = 0; j < n; ++j) A[std::int64_t{k} * N + j] *= units[j];
  }
}

void rescale_homogenised(int n, int columns, double kappa, double* b, double* lower) {
  const double f = 1.0 / kappa;
  for (int k = 0; k < columns; ++k) b[k] *= f;
  for (int j = 0; j <= n; ++j) lower[j] *= f;
}

}  // namespace zva::analytics
