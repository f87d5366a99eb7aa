// The scaling of the allocation problems, applied on the way in and undone on
// the way out: the weights' unit (index tracking and mean-variance), the
// objective's scale, the Sharpe model's room units and the rescale of its
// homogenised problem. All but the rescale are powers of two, so scaling and
// unscaling change no bit; the rescale divides the homogenised problem by
// kappa, which x = y / kappa does not see. What a call applied is its
// ScaleRecord, kept in the solve's summary.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "toolkit/workspace.h"

namespace zva::analytics {

struct ScaleRecord {
  int weights_shift = 0;       // the weights solved in units of 2^-weights_shift
  int objective_shift = 0;     // the objective multiplied by 2^objective_shift
  double room_unit = 1.0;      // maximum Sharpe: the shifted weights' unit (room_unit)
  double kappa_rescale = 1.0;  // maximum Sharpe: the kappa the problem was divided by
};

// The caller's right sides, bounds and (index tracking) linear term in the
// units of units_shift, in segments of their own.
template <class R>
struct UnitSegments {
  R* b;
  R* lb;
  R* ub;
  R* s;
};

template <class R>
UnitSegments<R> units_layout(std::int64_t n, std::int64_t m, toolkit::Carver<R>& rw) {
  UnitSegments<R> u;
  u.b = rw.take(m);
  u.lb = rw.take(n);
  u.ub = rw.take(n);
  u.s = rw.take(n);
  return u;
}

// Scales the objective 1/2 x'Hx + c'x (H n x n, c of n entries or null) by a
// power of two when its largest coefficient lies outside [1/16, 16], so that
// it lands in [1, 2). The minimiser is the same and the scaling exact, and the
// solver's absolute tests of multipliers, directions and steps then mean the
// same at every scale of the data: with Q near 1e-4 a bound multiplier of the
// wrong sign passed for zero, and a near-singular Q gave steps long enough to
// overrun a bound. Objectives of ordinary size are left as they are. Returns
// the shift applied (0 for none).
int scale_objective(int n, double* H, double* c);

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
                const double* H);

// dst := src 2^shift for count entries; false when a finite entry comes out
// infinite other than towards `loose` (the infinity that binds nothing: +inf
// for an upper bound or an inequality's right side, -inf for a lower bound;
// 0 for none).
bool scale_into_units(std::int64_t count, const double* src, int shift, double loose, double* dst);

// The problem in the units 2^-shift: b, lb, ub and s (may be null) into u,
// and the scalars in place. False when that would overflow a value that
// binds (data near the largest double beside a small problem): the caller's
// units then stay.
bool to_units(int n, int meq, int mineq, const double* b, const double* lb, const double* ub,
              const double* s, std::initializer_list<double*> scalars, int shift,
              const UnitSegments<double>& u);

// The unit of a room below 1/16: a power of two near it; 1 for ordinary room.
double unit_of_room(double room);

// The floors (locks included) leave the room 1 - sum c of the budget to the
// shifted weights: sum y' = (1 - sum c) kappa. Floors that leave almost
// nothing (1 - 1e-8 in all) would put y' at 1e-8 beside kappa near 1, within
// the solver's absolute tolerances and the verdict's activity test of zero.
// Returns the unit of that room (unit_of_room).
double room_unit(int n, const double* lb);

// The verdict judges each shifted weight in units of its own room, the
// smaller of the budget's room and its box's ub_j - c_j: a cap of 1e-9 on an
// asset would otherwise leave y'_j within the activity test of its bound 0
// as well as on its cap, and the multipliers fitted to that pair of nearly
// opposite constraints break complementarity at the optimum. units receives
// each weight's unit over the room's unit `solved` (a power of two, at most 1).
void asset_units(int n, const double* lb, const double* ub, double solved, double* units);

// H (N x N) and the columns of A (leading dimension N) with each y'_j in
// units[j] (exact: powers of two).
void scale_shifted_weights(int n, int columns, const double* units, double* H, double* A);

// The homogenised problem's right sides (`columns` of them) and the lower
// bounds of (y, kappa) (n + 1) divided by kappa: x = y / kappa stays as it is
// and the new kappa lies near 1.
void rescale_homogenised(int n, int columns, double kappa, double* b, double* lower);

}  // namespace zva::analytics
