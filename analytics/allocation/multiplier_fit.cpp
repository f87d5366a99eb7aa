#include "analytics/allocation/multiplier_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/tolerances.h"

namespace zva::analytics::verdict_fit {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Which constraints are in the fit, and their multipliers: the states of
// multiplier_fit.h read and written, and the slots of the rows. A bound in the
// fit takes its variable's row out of the least-squares problem (its
// multiplier absorbs that row of the residual): the variable is eliminated.
struct FitState {
  const JudgedPoint& d;
  const VerdictSegments<int, double>& s;

  double h(int i, int j) const {
    return i >= j ? d.H[i + std::int64_t{j} * d.n] : d.H[j + std::int64_t{i} * d.n];
  }
  double& qr(int i, int j) const { return s.qr[i + std::int64_t{j} * d.n]; }

  int kind(int i) const { return s.bound_state[i] & 3; }
  bool in_fit_bound(int i) const { return (s.bound_state[i] >> 2) & kInFit; }
  bool blocked_bound(int i) const { return (s.bound_state[i] >> 2) & kBlocked; }
  void set_in_fit_bound(int i, bool on) const {
    s.bound_state[i] = on ? s.bound_state[i] | (kInFit << 2) : s.bound_state[i] & ~(kInFit << 2);
  }
  bool eliminated(int i) const { return kind(i) != kNoBound && in_fit_bound(i); }
  bool signed_bound(int i) const { return kind(i) == kLower || kind(i) == kUpper; }

  bool in_fit_row(int k) const { return s.row_state[k] >= 0 && (s.row_state[k] & kInFit); }
  bool blocked_row(int k) const { return s.row_state[k] >= 0 && (s.row_state[k] & kBlocked); }
  void set_in_fit_row(int k, bool on) const {
    s.row_state[k] = on ? s.row_state[k] | kInFit : s.row_state[k] & ~kInFit;
  }
  int slot(int k) const { return s.row_state[k] >> 2; }
  double& z_row(int k) const { return s.slots[slot(k) + (k < d.meq ? 0 : 1)]; }
  double& lam_row(int k) const { return s.slots[slot(k)]; }  // inequalities only
};

// ---- The least-squares solve over the constraints in the fit ----

// g := Hx + c.
void gradient(const FitState& f, double* g) {
  const JudgedPoint& d = f.d;
  for (int i = 0; i < d.n; ++i) {
    double t = d.c != nullptr ? d.c[i] : 0.0;
    for (int j = 0; j < d.n; ++j) t += f.h(i, j) * d.x[j];
    g[i] = t;
  }
}

// Length of row k's normal on the rows not taken by a bound in the fit.
double masked_length(const FitState& f, int k) {
  const double* a = f.d.column(k);
  double big = 0.0;
  for (int i = 0; i < f.d.n; ++i) {
    if (!f.eliminated(i)) big = std::max(big, std::fabs(a[i]));
  }
  if (big == 0.0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < f.d.n; ++i) {
    if (!f.eliminated(i)) sum += (a[i] / big) * (a[i] / big);
  }
  return big * std::sqrt(sum);
}

// Reflector I - tau u u' (u_r = 1) taking v(r..n-1) onto beta e_r.
void make_reflector(const FitState& f, int r, double* v) {
  const int n = f.d.n;
  const double alpha = v[r];
  const double tail = length(n - r - 1, v + r + 1);
  if (tail == 0.0) {
    f.s.tau[r] = 0.0;
    return;
  }
  const double beta = -std::copysign(std::hypot(alpha, tail), alpha);
  f.s.tau[r] = (beta - alpha) / beta;
  const double scale = 1.0 / (alpha - beta);
  for (int i = r + 1; i < n; ++i) v[i] *= scale;
  v[r] = beta;
}

void apply_reflector(const FitState& f, int j, double* y) {
  if (f.s.tau[j] == 0.0) return;
  const int n = f.d.n;
  const double* u = f.s.qr + std::int64_t{j} * n;
  double t = y[j];
  for (int i = j + 1; i < n; ++i) t += u[i] * y[i];
  t *= f.s.tau[j];
  y[j] -= t;
  for (int i = j + 1; i < n; ++i) y[i] -= t * u[i];
}

// Householder factor of the rows in the fit, each normal masked to the free
// rows and scaled to unit length, in row order; a dependent one gets z = 0
// (and with drop_dependent leaves the active set). Returns the rank.
int factor(const FitState& f, bool drop_dependent) {
  const JudgedPoint& d = f.d;
  int r = 0;
  for (int k = 0; k < d.m(); ++k) {
    if (!f.in_fit_row(k)) continue;
    if (!drop_dependent) f.z_row(k) = 0.0;
    if (r == d.n) {
      if (drop_dependent) f.s.row_state[k] = -1;
      continue;
    }
    double* v = f.s.qr + std::int64_t{r} * d.n;
    const double* a = d.column(k);
    for (int i = 0; i < d.n; ++i) v[i] = f.eliminated(i) ? 0.0 : a[i];
    const double len = length(d.n, v);
    bool dependent = !(len > 0.0);
    if (!dependent) {
      for (int i = 0; i < d.n; ++i) v[i] /= len;
      for (int j = 0; j < r; ++j) apply_reflector(f, j, v);
      dependent = !(length(d.n - r, v + r) > kVerdictDependent);
    }
    if (dependent) {
      if (drop_dependent) f.s.row_state[k] = -1;
      continue;
    }
    make_reflector(f, r, v);
    f.s.order[r++] = k;
  }
  return r;
}

// Least squares over the rows and bounds in the fit: their trial multipliers
// z (rows' slots, bound_z), and the residual rho.
void least_squares(const FitState& f) {
  const JudgedPoint& d = f.d;
  const auto& s = f.s;
  gradient(f, s.rho);
  for (int i = 0; i < d.n; ++i) s.rhs[i] = f.eliminated(i) ? 0.0 : -s.rho[i];
  const int r = factor(f, /*drop_dependent=*/false);
  for (int j = 0; j < r; ++j) apply_reflector(f, j, s.rhs);
  for (int j = r - 1; j >= 0; --j) {
    double t = s.rhs[j];
    for (int l = j + 1; l < r; ++l) t -= f.qr(j, l) * s.rhs[l];
    s.rhs[j] = t / f.qr(j, j);
  }
  for (int j = 0; j < r; ++j) {
    const int k = s.order[j];
    f.z_row(k) = s.rhs[j] / masked_length(f, k);
  }
  for (int k = 0; k < d.m(); ++k) {
    if (!f.in_fit_row(k)) continue;
    const double zk = f.z_row(k);
    const double* a = d.column(k);
    for (int i = 0; i < d.n; ++i) s.rho[i] += zk * a[i];
  }
  for (int i = 0; i < d.n; ++i) {
    if (!f.eliminated(i)) continue;
    s.bound_z[i] = f.kind(i) == kLower ? s.rho[i] : -s.rho[i];
    s.rho[i] = 0.0;
  }
}

// ---- The constraints in the fit ----

// Drops equality rows that depend on earlier ones (their span is what the
// fit needs), then gives every active row its slots and puts the equalities
// and fixed variables into the fit.
void prepare(const FitState& f) {
  const JudgedPoint& d = f.d;
  const auto& s = f.s;
  for (int k = 0; k < d.meq; ++k) f.set_in_fit_row(k, true);
  for (int i = 0; i < d.n; ++i) s.bound_state[i] &= 3;
  factor(f, /*drop_dependent=*/true);
  int slot = 0;
  for (int k = 0; k < d.m(); ++k) {
    if (s.row_state[k] < 0) continue;
    s.row_state[k] = (slot << 2) | (k < d.meq ? kInFit : 0);
    slot += k < d.meq ? 1 : 2;
  }
  for (int i = 0; i < d.n; ++i) {
    s.bound_lam[i] = 0.0;
    if (f.kind(i) == kFixed) f.set_in_fit_bound(i, true);
  }
}

// Puts every active inequality and single bound into the fit.
void put_signed(const FitState& f) {
  for (int k = f.d.meq; k < f.d.m(); ++k) {
    if (f.s.row_state[k] >= 0) f.set_in_fit_row(k, true);
  }
  for (int i = 0; i < f.d.n; ++i) {
    if (f.signed_bound(i)) f.set_in_fit_bound(i, true);
  }
}

// Takes the signed constraints out of the fit: all of them, or those whose
// trial multiplier is not positive.
void drop_signed(const FitState& f, bool only_nonpositive) {
  for (int k = f.d.meq; k < f.d.m(); ++k) {
    if (f.in_fit_row(k) && (!only_nonpositive || !(f.z_row(k) > 0.0))) {
      f.set_in_fit_row(k, false);
    }
  }
  for (int i = 0; i < f.d.n; ++i) {
    if (f.signed_bound(i) && f.in_fit_bound(i) && (!only_nonpositive || !(f.s.bound_z[i] > 0.0))) {
      f.set_in_fit_bound(i, false);
    }
  }
}

// Every signed constraint in the fit has a positive trial multiplier.
bool signs_hold(const FitState& f) {
  for (int k = f.d.meq; k < f.d.m(); ++k) {
    if (f.in_fit_row(k) && !(f.z_row(k) > 0.0)) return false;
  }
  for (int i = 0; i < f.d.n; ++i) {
    if (f.signed_bound(i) && f.in_fit_bound(i) && !(f.s.bound_z[i] > 0.0)) return false;
  }
  return true;
}

// lambda := z over the signed constraints in the fit.
void accept(const FitState& f) {
  for (int k = f.d.meq; k < f.d.m(); ++k) {
    if (f.s.row_state[k] >= 0) f.lam_row(k) = f.in_fit_row(k) ? f.z_row(k) : 0.0;
  }
  for (int i = 0; i < f.d.n; ++i) f.s.bound_lam[i] = f.in_fit_bound(i) ? f.s.bound_z[i] : 0.0;
}

// Largest |multiplier| times the largest entry of its normal.
double multiplier_scale(const FitState& f) {
  double scale = 0.0;
  for (int k = 0; k < f.d.m(); ++k) {
    if (f.in_fit_row(k)) {
      scale = std::max(scale, std::fabs(f.z_row(k)) * max_abs(f.d.n, f.d.column(k)));
    }
  }
  for (int i = 0; i < f.d.n; ++i) {
    if (f.eliminated(i)) scale = std::max(scale, std::fabs(f.s.bound_z[i]));
  }
  return scale;
}

// ---- The Lawson-Hanson iteration ----

// The first fit: every active constraint when their signs allow, else those
// of positive multiplier, else the equalities and fixed variables alone.
void start_fit(const FitState& f) {
  least_squares(f);
  put_signed(f);
  least_squares(f);
  if (!signs_hold(f)) {
    drop_signed(f, /*only_nonpositive=*/true);
    least_squares(f);
    if (!signs_hold(f)) {
      drop_signed(f, false);
      least_squares(f);
    }
  }
  accept(f);
}

// Enters the signed constraint outside the fit along whose inward normal the
// residual falls most; false when none gains.
bool enter_best(const FitState& f, double scale) {
  const JudgedPoint& d = f.d;
  const auto& s = f.s;
  double best = kVerdictEnterThreshold * scale;
  int best_row = -1, best_bound = -1;
  for (int k = d.meq; k < d.m(); ++k) {
    if (s.row_state[k] < 0 || f.in_fit_row(k) || f.blocked_row(k)) continue;
    const double* a = d.column(k);
    double t = 0.0;
    for (int i = 0; i < d.n; ++i) t -= a[i] * s.rho[i];
    const double len = length(d.n, a);
    if (len > 0.0 && t / len > best) {
      best = t / len;
      best_row = k;
      best_bound = -1;
    }
  }
  for (int i = 0; i < d.n; ++i) {
    if (!f.signed_bound(i) || f.in_fit_bound(i) || f.blocked_bound(i)) continue;
    const double t = f.kind(i) == kLower ? s.rho[i] : -s.rho[i];
    if (t > best) {
      best = t;
      best_bound = i;
      best_row = -1;
    }
  }
  if (best_row < 0 && best_bound < 0) return false;
  if (best_row >= 0) {
    f.set_in_fit_row(best_row, true);
    f.lam_row(best_row) = 0.0;
  } else {
    f.set_in_fit_bound(best_bound, true);
    s.bound_lam[best_bound] = 0.0;
  }
  least_squares(f);
  const bool gained = best_row >= 0 ? f.z_row(best_row) > 0.0 : s.bound_z[best_bound] > 0.0;
  if (!gained) {  // rounding: the entered constraint adds nothing; keep it out
    if (best_row >= 0) {
      f.set_in_fit_row(best_row, false);
      s.row_state[best_row] |= kBlocked;
    } else {
      f.set_in_fit_bound(best_bound, false);
      s.bound_state[best_bound] |= kBlocked << 2;
    }
    least_squares(f);
  }
  return true;
}

// The step from lambda toward z at which lambda reaches 0.
double step_to_zero(double lam, double z) {
  const double den = lam - z;
  return den > 0.0 ? std::max(0.0, lam / den) : 0.0;
}

// Inner loop: while a signed z is not positive, step from lambda toward z
// until the first signed multiplier reaches 0, drop those at 0, and solve
// again.
void settle(const FitState& f) {
  const JudgedPoint& d = f.d;
  const auto& s = f.s;
  for (int guard = 0; guard <= d.m() + d.n; ++guard) {
    double alpha = 1.0;
    int first_row = -1, first_bound = -1;
    for (int k = d.meq; k < d.m(); ++k) {
      if (f.in_fit_row(k) && !(f.z_row(k) > 0.0)) {
        const double t = step_to_zero(f.lam_row(k), f.z_row(k));
        if (first_row < 0 && first_bound < 0) alpha = 2.0;
        if (t < alpha) {
          alpha = t;
          first_row = k;
          first_bound = -1;
        }
      }
    }
    for (int i = 0; i < d.n; ++i) {
      if (f.signed_bound(i) && f.in_fit_bound(i) && !(s.bound_z[i] > 0.0)) {
        const double t = step_to_zero(s.bound_lam[i], s.bound_z[i]);
        if (first_row < 0 && first_bound < 0) alpha = 2.0;
        if (t < alpha) {
          alpha = t;
          first_bound = i;
          first_row = -1;
        }
      }
    }
    if (first_row < 0 && first_bound < 0) return;
    for (int k = d.meq; k < d.m(); ++k) {
      if (!f.in_fit_row(k)) continue;
      double& lam = f.lam_row(k);
      lam = k == first_row ? 0.0 : lam + alpha * (f.z_row(k) - lam);
      if (!(lam > 0.0)) {
        f.set_in_fit_row(k, false);
        lam = 0.0;
      }
    }
    for (int i = 0; i < d.n; ++i) {
      if (!f.signed_bound(i) || !f.in_fit_bound(i)) continue;
      double& lam = s.bound_lam[i];
      lam = i == first_bound ? 0.0 : lam + alpha * (s.bound_z[i] - lam);
      if (!(lam > 0.0)) {
        f.set_in_fit_bound(i, false);
        lam = 0.0;
      }
    }
    least_squares(f);
  }
}

// Lawson-Hanson iteration from start_fit. Returns the stationarity measure:
// the residual over the larger of gscale and the fitted sum's scale.
double lawson_hanson(const FitState& f, double gscale) {
  start_fit(f);
  const int cap = 3 * (f.d.m() + f.d.n) + 10;
  for (int iter = 0; iter < cap; ++iter) {
    const double scale = std::max(gscale, multiplier_scale(f));
    const double measure = ratio(max_abs(f.d.n, f.s.rho), scale);
    if (measure <= kVerdictStationarityTolerance) return measure;
    if (!enter_best(f, scale)) return measure;
    settle(f);
    accept(f);
  }
  return ratio(max_abs(f.d.n, f.s.rho), std::max(gscale, multiplier_scale(f)));
}

// ---- The measures ----

// Scale of the gradient's terms: max_i sum_j |H_ij x_j| + |c_i|.
double gradient_scale(const FitState& f) {
  const JudgedPoint& d = f.d;
  double scale = 0.0;
  for (int i = 0; i < d.n; ++i) {
    double t = d.c != nullptr ? std::fabs(d.c[i]) : 0.0;
    for (int j = 0; j < d.n; ++j) t += std::fabs(f.h(i, j) * d.x[j]);
    scale = std::max(scale, t);
  }
  return scale;
}

// Complementarity: the sum over the signed constraints in the fit of
// |multiplier| times |slack| (what the objective could still fall by were
// each met exactly), over the scale of the objective's terms
// gscale sum_i |x_i|. A fit that pairs a constraint the point keeps clear of
// with a nearly parallel one (a row with a coefficient of 4e11 on a weight
// held at 0, beside that weight's bound) needs multipliers large enough
// that this sum shows it.
double complementarity(const FitState& f, double gscale) {
  const JudgedPoint& d = f.d;
  double gap = 0.0, size = 0.0;
  for (int i = 0; i < d.n; ++i) size += std::fabs(d.x[i]);
  for (int k = d.meq; k < d.m(); ++k) {
    if (!f.in_fit_row(k)) continue;
    const double* a = d.column(k);
    double v = 0.0;
    for (int i = 0; i < d.n; ++i) v += a[i] * d.x[i];
    gap += std::fabs(f.z_row(k)) * std::fabs(d.b[k] - v);
  }
  for (int i = 0; i < d.n; ++i) {
    if (!f.eliminated(i)) continue;
    const double bound = f.kind(i) == kUpper ? d.ub[i] : d.lb[i];
    if (f.kind(i) != kFixed) gap += std::fabs(f.s.bound_z[i]) * std::fabs(d.x[i] - bound);
  }
  if (!(gap > 0.0)) return gap == 0.0 ? 0.0 : kInf;
  return ratio(gap, gscale * size);
}

}  // namespace

double length(int n, const double* v) {
  double big = 0.0;
  for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(v[i]));
  if (big == 0.0 || !std::isfinite(big)) return big;
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += (v[i] / big) * (v[i] / big);
  return big * std::sqrt(s);
}

double max_abs(int n, const double* v) {
  double big = 0.0;
  for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(v[i]));
  return big;
}

double ratio(double violation, double scale) {
  if (!(violation < kInf)) return kInf;
  if (violation <= 0.0) return 0.0;
  const double r = violation / scale;
  return r < kInf ? r : kInf;
}

FitMeasures fit_multipliers(const JudgedPoint& d, const VerdictSegments<int, double>& s) {
  const FitState f{d, s};
  prepare(f);
  const double gscale = gradient_scale(f);
  const double stationarity = lawson_hanson(f, gscale);
  return {stationarity, complementarity(f, gscale)};
}

}  // namespace zva::analytics::verdict_fit
