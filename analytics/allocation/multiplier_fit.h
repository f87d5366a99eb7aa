// The multiplier fit of the verdict (verdict.h): the problem and point
// judged, the verdict's workspace, the states of the constraints the
// feasibility pass marks active, and the fit of the Kuhn-Tucker multipliers
// over them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/workspace.h"

namespace zva::analytics::verdict_fit {

// Row states: -1 not active (or a dependent equality); otherwise
// (slot << 2) | kInFit | kBlocked. Bound states: kNoBound, kLower, kUpper or
// kFixed (both bounds active), | kInFit << 2 | kBlocked << 2.
inline constexpr int kInFit = 1;
inline constexpr int kBlocked = 2;
inline constexpr int kNoBound = 0;
inline constexpr int kLower = 1;
inline constexpr int kUpper = 2;
inline constexpr int kFixed = 3;

template <class I, class R>
struct VerdictSegments {
  R* qr;           // n x n: Householder factor of the columns in the fit
  R* tau;          // n: its reflector factors
  R* rhs;          // n: transformed right-hand side, then the solution
  R* rho;          // n: residual g + sum of multiplier times normal
  R* bound_lam;    // n: multiplier of each variable's active bound
  R* bound_z;      // n: its trial value
  R* slots;        // min(meq, n) + 2 mineq: z of an equality; lambda, z of an inequality
  I* row_state;    // meq + mineq
  I* bound_state;  // n
  I* order;        // n: the rows factored, in order
};

template <class I, class R>
VerdictSegments<I, R> verdict_layout(std::int64_t n, std::int64_t meq, std::int64_t mineq,
                                     toolkit::Carver<I>& iw, toolkit::Carver<R>& rw) {
  using toolkit::size_product;
  using toolkit::size_sum;
  VerdictSegments<I, R> s;
  s.qr = rw.take(toolkit::square(n));
  s.tau = rw.take(n);
  s.rhs = rw.take(n);
  s.rho = rw.take(n);
  s.bound_lam = rw.take(n);
  s.bound_z = rw.take(n);
  s.slots = rw.take(size_sum(std::min(meq, n), size_product(2, mineq)));
  s.row_state = iw.take(size_sum(meq, mineq));
  s.bound_state = iw.take(n);
  s.order = iw.take(n);
  return s;
}

// The problem and the point judged.
struct JudgedPoint {
  int n, meq, mineq;
  const double* H;
  const double* c;
  const double* A;
  const double* b;
  const double* lb;
  const double* ub;
  const double* x;
  double absent;  // magnitude beyond which a bound is absent

  int m() const { return meq + mineq; }
  const double* column(int k) const { return A + std::int64_t{k} * n; }
  bool lower_present(int i) const { return lb[i] >= -absent; }
  bool upper_present(int i) const { return ub[i] <= absent; }
};

// Euclidean length, scaled against overflow.
double length(int n, const double* v);
double max_abs(int n, const double* v);
// violation / scale, infinite when the violation is not a number.
double ratio(double violation, double scale);

struct FitMeasures {
  double stationarity;
  double complementarity;
};

// The multiplier fit at the point d.x, whose active rows (state 0) and bounds
// (kLower, kUpper, kFixed) s.row_state and s.bound_state mark: minimise
// |g + sum_k lambda_k a_k + sum_i mu_i n_i| over them (n_i = -e_i for a lower
// bound, +e_i for an upper or fixed one), lambda of inequalities and mu of
// single bounds >= 0, by the active-set method of Lawson and Hanson. Returns
// the remaining residual over the scale of the gradient's terms and of the
// fitted sum (stationarity), and the complementarity of the fitted multipliers
// over the objective's scale.
FitMeasures fit_multipliers(const JudgedPoint& d, const VerdictSegments<int, double>& s);

}  // namespace zva::analytics::verdict_fit
