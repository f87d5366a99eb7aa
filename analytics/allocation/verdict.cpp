#include "analytics/allocation/verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/allocation/row_measure.h"
#include "toolkit/machine.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;
using toolkit::size_product;
using toolkit::size_sum;
using toolkit::square;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Row states: -1 not active (or a dependent equality); otherwise
// (slot << 2) | kInFit | kBlocked. Bound states: kNoBound, kLower, kUpper or
// kFixed (both bounds active), | kInFit << 2 | kBlocked << 2.
constexpr int kInFit = 1;
constexpr int kBlocked = 2;
constexpr int kNoBound = 0;
constexpr int kLower = 1;
constexpr int kUpper = 2;
constexpr int kFixed = 3;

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
                                     Carver<I>& iw, Carver<R>& rw) {
  VerdictSegments<I, R> s;
  s.qr = rw.take(square(n));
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

struct Data {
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

// violation / scale, infinite when the violation is not a number.
double ratio(double violation, double scale) {
  if (!(violation < kInf)) return kInf;
  if (violation <= 0.0) return 0.0;
  const double r = violation / scale;
  return r < kInf ? r : kInf;
}

// Largest scaled violation; with states, marks the active rows (state 0) and
// bounds (kLower, kUpper, kFixed), the others -1 and kNoBound. Feasibility
// measures a row as every check of the models does (measure_row: its size
// max(1, |b|, sum |a_i x_i|), long double where the double sums overflow) and
// a bound against max(1, |bound|); activity, which lets a constraint carry a
// multiplier, is relative to the point's own scale X = max_j |x_j|: a row
// whose slack exceeds the tolerance times max(|b|, sum |a_i x_i|,
// X max_i |a_i|), or a bound farther than the tolerance times max(X, |bound|),
// is not active. Problems scaled by t thus keep their active sets (a weight of
// 5e-9 beside a budget of 1e-8 is clear of its bound 0).
double scaled_violation(const Data& d, int* row_state, int* bound_state) {
  double worst = 0.0;
  double scale = 0.0;
  for (int i = 0; i < d.n; ++i) {
    if (!std::isfinite(d.x[i])) return kInf;
    scale = std::max(scale, std::fabs(d.x[i]));
  }
  for (int k = 0; k < d.m(); ++k) {
    if (row_state != nullptr) row_state[k] = -1;
    if (k >= d.meq && d.b[k] == kInf) continue;  // binds nothing
    const double* a = d.column(k);
    const RowMeasure row = measure_row(d.n, a, d.b[k], d.x, k < d.meq ? 0 : 1);
    worst = std::max(worst, row.excess);
    const double own = std::max(row.own_size, scale * max_abs(d.n, a));
    if (row_state != nullptr &&
        (k < d.meq || row.residual >= -kVerdictFeasibilityTolerance * own)) {
      row_state[k] = 0;
    }
  }
  for (int i = 0; i < d.n; ++i) {
    int state = kNoBound;
    if (d.lower_present(i)) {
      worst = std::max(worst, ratio(d.lb[i] - d.x[i], std::max(1.0, std::fabs(d.lb[i]))));
      const double own = std::max(scale, std::fabs(d.lb[i]));
      if (d.x[i] - d.lb[i] <= kVerdictFeasibilityTolerance * own) state |= kLower;
    }
    if (d.upper_present(i)) {
      worst = std::max(worst, ratio(d.x[i] - d.ub[i], std::max(1.0, std::fabs(d.ub[i]))));
      const double own = std::max(scale, std::fabs(d.ub[i]));
      if (d.ub[i] - d.x[i] <= kVerdictFeasibilityTolerance * own) state |= kUpper;
    }
    if (bound_state != nullptr) bound_state[i] = state;
  }
  return worst;
}

// The multiplier fit: minimise |g + sum_k lambda_k a_k + sum_i mu_i n_i| over
// the active rows k and bounds i (n_i = -e_i for a lower bound, +e_i for an
// upper or fixed one), lambda of inequalities and mu of single bounds >= 0,
// by the active-set method of Lawson and Hanson. A bound in the fit takes its
// variable's row out of the least-squares problem (its multiplier absorbs that
// row of the residual), so the factor holds only the general rows.
class Fit {
 public:
  Fit(const Data& d, const VerdictSegments<int, double>& s) : d_(d), s_(s) {}

  // Scale of the gradient's terms: max_i sum_j |H_ij x_j| + |c_i|.
  double gradient_scale() const {
    double scale = 0.0;
    for (int i = 0; i < d_.n; ++i) {
      double t = d_.c != nullptr ? std::fabs(d_.c[i]) : 0.0;
      for (int j = 0; j < d_.n; ++j) t += std::fabs(h(i, j) * d_.x[j]);
      scale = std::max(scale, t);
    }
    return scale;
  }

  // Drops equality rows that depend on earlier ones (their span is what the
  // fit needs), then gives every active row its slots and puts the equalities
  // and fixed variables into the fit.
  void prepare() {
    for (int k = 0; k < d_.meq; ++k) set_in_fit_row(k, true);
    for (int i = 0; i < d_.n; ++i) s_.bound_state[i] &= 3;
    factor(/*drop_dependent=*/true);
    int slot = 0;
    for (int k = 0; k < d_.m(); ++k) {
      if (s_.row_state[k] < 0) continue;
      s_.row_state[k] = (slot << 2) | (k < d_.meq ? kInFit : 0);
      slot += k < d_.meq ? 1 : 2;
    }
    for (int i = 0; i < d_.n; ++i) {
      s_.bound_lam[i] = 0.0;
      if (kind(i) == kFixed) set_in_fit_bound(i, true);
    }
  }

  // Least squares over the rows and bounds in the fit: z, and rho.
  void solve() {
    gradient(s_.rho);
    for (int i = 0; i < d_.n; ++i) s_.rhs[i] = eliminated(i) ? 0.0 : -s_.rho[i];
    const int r = factor(/*drop_dependent=*/false);
    for (int j = 0; j < r; ++j) apply_reflector(j, s_.rhs);
    for (int j = r - 1; j >= 0; --j) {
      double t = s_.rhs[j];
      for (int l = j + 1; l < r; ++l) t -= qr(j, l) * s_.rhs[l];
      s_.rhs[j] = t / qr(j, j);
    }
    for (int j = 0; j < r; ++j) {
      const int k = s_.order[j];
      z_row(k) = s_.rhs[j] / masked_length(k);
    }
    for (int k = 0; k < d_.m(); ++k) {
      if (!in_fit_row(k)) continue;
      const double zk = z_row(k);
      const double* a = d_.column(k);
      for (int i = 0; i < d_.n; ++i) s_.rho[i] += zk * a[i];
    }
    for (int i = 0; i < d_.n; ++i) {
      if (!eliminated(i)) continue;
      s_.bound_z[i] = kind(i) == kLower ? s_.rho[i] : -s_.rho[i];
      s_.rho[i] = 0.0;
    }
  }

  // Complementarity: the sum over the signed constraints in the fit of
  // |multiplier| times |slack| (what the objective could still fall by were
  // each met exactly), over the scale of the objective's terms
  // gscale sum_i |x_i|. A fit that pairs a constraint the point keeps clear of
  // with a nearly parallel one (a row with a coefficient of 4e11 on a weight
  // held at 0, beside that weight's bound) needs multipliers large enough
  // that this sum shows it.
  double complementarity(double gscale) {
    double gap = 0.0, size = 0.0;
    for (int i = 0; i < d_.n; ++i) size += std::fabs(d_.x[i]);
    for (int k = d_.meq; k < d_.m(); ++k) {
      if (!in_fit_row(k)) continue;
      const double* a = d_.column(k);
      double v = 0.0;
      for (int i = 0; i < d_.n; ++i) v += a[i] * d_.x[i];
      gap += std::fabs(z_row(k)) * std::fabs(d_.b[k] - v);
    }
    for (int i = 0; i < d_.n; ++i) {
      if (!eliminated(i)) continue;
      const double bound = kind(i) == kUpper ? d_.ub[i] : d_.lb[i];
      if (kind(i) != kFixed) gap += std::fabs(s_.bound_z[i]) * std::fabs(d_.x[i] - bound);
    }
    if (!(gap > 0.0)) return gap == 0.0 ? 0.0 : kInf;
    return ratio(gap, gscale * size);
  }

  // Lawson-Hanson iteration, started from the fit of every active constraint
  // when its signs allow. Returns the stationarity measure.
  double run(double gscale) {
    solve();
    put_signed();
    solve();
    if (!signs_hold()) {
      drop_signed(/*only_nonpositive=*/true);
      solve();
      if (!signs_hold()) {
        drop_signed(false);
        solve();
      }
    }
    accept();
    const int cap = 3 * (d_.m() + d_.n) + 10;
    for (int iter = 0; iter < cap; ++iter) {
      const double scale = std::max(gscale, multiplier_scale());
      const double measure = ratio(max_abs(d_.n, s_.rho), scale);
      if (measure <= kVerdictStationarityTolerance) return measure;
      if (!enter_best(scale)) return measure;
      settle();
      accept();
    }
    return ratio(max_abs(d_.n, s_.rho), std::max(gscale, multiplier_scale()));
  }

 private:
  double h(int i, int j) const {
    return i >= j ? d_.H[i + std::int64_t{j} * d_.n] : d_.H[j + std::int64_t{i} * d_.n];
  }
  double& qr(int i, int j) { return s_.qr[i + std::int64_t{j} * d_.n]; }

  int kind(int i) const { return s_.bound_state[i] & 3; }
  bool in_fit_bound(int i) const { return (s_.bound_state[i] >> 2) & kInFit; }
  bool blocked_bound(int i) const { return (s_.bound_state[i] >> 2) & kBlocked; }
  void set_in_fit_bound(int i, bool on) {
    s_.bound_state[i] = on ? s_.bound_state[i] | (kInFit << 2) : s_.bound_state[i] & ~(kInFit << 2);
  }
  bool eliminated(int i) const { return kind(i) != kNoBound && in_fit_bound(i); }

  bool in_fit_row(int k) const { return s_.row_state[k] >= 0 && (s_.row_state[k] & kInFit); }
  bool blocked_row(int k) const { return s_.row_state[k] >= 0 && (s_.row_state[k] & kBlocked); }
  void set_in_fit_row(int k, bool on) {
    s_.row_state[k] = on ? s_.row_state[k] | kInFit : s_.row_state[k] & ~kInFit;
  }
  int slot(int k) const { return s_.row_state[k] >> 2; }
  double& z_row(int k) { return s_.slots[slot(k) + (k < d_.meq ? 0 : 1)]; }
  double& lam_row(int k) { return s_.slots[slot(k)]; }  // inequalities only

  // rho := Hx + c.
  void gradient(double* g) const {
    for (int i = 0; i < d_.n; ++i) {
      double t = d_.c != nullptr ? d_.c[i] : 0.0;
      for (int j = 0; j < d_.n; ++j) t += h(i, j) * d_.x[j];
      g[i] = t;
    }
  }

  // Length of row k's normal on the rows not taken by a bound in the fit.
  double masked_length(int k) const {
    const double* a = d_.column(k);
    double big = 0.0;
    for (int i = 0; i < d_.n; ++i) {
      if (!eliminated(i)) big = std::max(big, std::fabs(a[i]));
    }
    if (big == 0.0) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < d_.n; ++i) {
      if (!eliminated(i)) sum += (a[i] / big) * (a[i] / big);
    }
    return big * std::sqrt(sum);
  }

  // Householder factor of the rows in the fit, each normal masked to the free
  // rows and scaled to unit length, in row order; a dependent one gets z = 0
  // (and with drop_dependent leaves the active set). Returns the rank.
  int factor(bool drop_dependent) {
    int r = 0;
    for (int k = 0; k < d_.m(); ++k) {
      if (!in_fit_row(k)) continue;
      if (!drop_dependent) z_row(k) = 0.0;
      if (r == d_.n) {
        if (drop_dependent) s_.row_state[k] = -1;
        continue;
      }
      double* v = s_.qr + std::int64_t{r} * d_.n;
      const double* a = d_.column(k);
      for (int i = 0; i < d_.n; ++i) v[i] = eliminated(i) ? 0.0 : a[i];
      const double len = length(d_.n, v);
      bool dependent = !(len > 0.0);
      if (!dependent) {
        for (int i = 0; i < d_.n; ++i) v[i] /= len;
        for (int j = 0; j < r; ++j) apply_reflector(j, v);
        dependent = !(length(d_.n - r, v + r) > kVerdictDependent);
      }
      if (dependent) {
        if (drop_dependent) s_.row_state[k] = -1;
        continue;
      }
      make_reflector(r, v);
      s_.order[r++] = k;
    }
    return r;
  }

  // Reflector I - tau u u' (u_r = 1) taking v(r..n-1) onto beta e_r.
  void make_reflector(int r, double* v) {
    const double alpha = v[r];
    const double tail = length(d_.n - r - 1, v + r + 1);
    if (tail == 0.0) {
      s_.tau[r] = 0.0;
      return;
    }
    const double beta = -std::copysign(std::hypot(alpha, tail), alpha);
    s_.tau[r] = (beta - alpha) / beta;
    const double f = 1.0 / (alpha - beta);
    for (int i = r + 1; i < d_.n; ++i) v[i] *= f;
    v[r] = beta;
  }

  void apply_reflector(int j, double* y) {
    if (s_.tau[j] == 0.0) return;
    const double* u = s_.qr + std::int64_t{j} * d_.n;
    double t = y[j];
    for (int i = j + 1; i < d_.n; ++i) t += u[i] * y[i];
    t *= s_.tau[j];
    y[j] -= t;
    for (int i = j + 1; i < d_.n; ++i) y[i] -= t * u[i];
  }

  bool signed_bound(int i) const { return kind(i) == kLower || kind(i) == kUpper; }

  // Puts every active inequality and single bound into the fit.
  void put_signed() {
    for (int k = d_.meq; k < d_.m(); ++k) {
      if (s_.row_state[k] >= 0) set_in_fit_row(k, true);
    }
    for (int i = 0; i < d_.n; ++i) {
      if (signed_bound(i)) set_in_fit_bound(i, true);
    }
  }

  void drop_signed(bool only_nonpositive) {
    for (int k = d_.meq; k < d_.m(); ++k) {
      if (in_fit_row(k) && (!only_nonpositive || !(z_row(k) > 0.0))) set_in_fit_row(k, false);
    }
    for (int i = 0; i < d_.n; ++i) {
      if (signed_bound(i) && in_fit_bound(i) && (!only_nonpositive || !(s_.bound_z[i] > 0.0))) {
        set_in_fit_bound(i, false);
      }
    }
  }

  bool signs_hold() {
    for (int k = d_.meq; k < d_.m(); ++k) {
      if (in_fit_row(k) && !(z_row(k) > 0.0)) return false;
    }
    for (int i = 0; i < d_.n; ++i) {
      if (signed_bound(i) && in_fit_bound(i) && !(s_.bound_z[i] > 0.0)) return false;
    }
    return true;
  }

  // lambda := z over the signed constraints in the fit.
  void accept() {
    for (int k = d_.meq; k < d_.m(); ++k) {
      if (s_.row_state[k] >= 0) lam_row(k) = in_fit_row(k) ? z_row(k) : 0.0;
    }
    for (int i = 0; i < d_.n; ++i) s_.bound_lam[i] = in_fit_bound(i) ? s_.bound_z[i] : 0.0;
  }

  // Largest |multiplier| times the largest entry of its normal.
  double multiplier_scale() {
    double scale = 0.0;
    for (int k = 0; k < d_.m(); ++k) {
      if (in_fit_row(k)) scale = std::max(scale, std::fabs(z_row(k)) * max_abs(d_.n, d_.column(k)));
    }
    for (int i = 0; i < d_.n; ++i) {
      if (eliminated(i)) scale = std::max(scale, std::fabs(s_.bound_z[i]));
    }
    return scale;
  }

  // Enters the signed constraint outside the fit along whose inward normal the
  // residual falls most; false when none gains.
  bool enter_best(double scale) {
    double best = kVerdictEnterThreshold * scale;
    int best_row = -1, best_bound = -1;
    for (int k = d_.meq; k < d_.m(); ++k) {
      if (s_.row_state[k] < 0 || in_fit_row(k) || blocked_row(k)) continue;
      const double* a = d_.column(k);
      double t = 0.0;
      for (int i = 0; i < d_.n; ++i) t -= a[i] * s_.rho[i];
      const double len = length(d_.n, a);
      if (len > 0.0 && t / len > best) {
        best = t / len;
        best_row = k;
        best_bound = -1;
      }
    }
    for (int i = 0; i < d_.n; ++i) {
      if (!signed_bound(i) || in_fit_bound(i) || blocked_bound(i)) continue;
      const double t = kind(i) == kLower ? s_.rho[i] : -s_.rho[i];
      if (t > best) {
        best = t;
        best_bound = i;
        best_row = -1;
      }
    }
    if (best_row < 0 && best_bound < 0) return false;
    if (best_row >= 0) {
      set_in_fit_row(best_row, true);
      lam_row(best_row) = 0.0;
    } else {
      set_in_fit_bound(best_bound, true);
      s_.bound_lam[best_bound] = 0.0;
    }
    solve();
    const bool gained = best_row >= 0 ? z_row(best_row) > 0.0 : s_.bound_z[best_bound] > 0.0;
    if (!gained) {  // rounding: the entered constraint adds nothing; keep it out
      if (best_row >= 0) {
        set_in_fit_row(best_row, false);
        s_.row_state[best_row] |= kBlocked;
      } else {
        set_in_fit_bound(best_bound, false);
        s_.bound_state[best_bound] |= kBlocked << 2;
      }
      solve();
    }
    return true;
  }

  // Inner loop: while a signed z is not positive, step from lambda toward z
  // until the first signed multiplier reaches 0, drop those at 0, and solve
  // again.
  void settle() {
    for (int guard = 0; guard <= d_.m() + d_.n; ++guard) {
      double alpha = 1.0;
      int first_row = -1, first_bound = -1;
      for (int k = d_.meq; k < d_.m(); ++k) {
        if (in_fit_row(k) && !(z_row(k) > 0.0)) {
          const double t = step_to_zero(lam_row(k), z_row(k));
          if (first_row < 0 && first_bound < 0) alpha = 2.0;
          if (t < alpha) {
            alpha = t;
            first_row = k;
            first_bound = -1;
          }
        }
      }
      for (int i = 0; i < d_.n; ++i) {
        if (signed_bound(i) && in_fit_bound(i) && !(s_.bound_z[i] > 0.0)) {
          const double t = step_to_zero(s_.bound_lam[i], s_.bound_z[i]);
          if (first_row < 0 && first_bound < 0) alpha = 2.0;
          if (t < alpha) {
            alpha = t;
            first_bound = i;
            first_row = -1;
          }
        }
      }
      if (first_row < 0 && first_bound < 0) return;
      for (int k = d_.meq; k < d_.m(); ++k) {
        if (!in_fit_row(k)) continue;
        double& lam = lam_row(k);
        lam = k == first_row ? 0.0 : lam + alpha * (z_row(k) - lam);
        if (!(lam > 0.0)) {
          set_in_fit_row(k, false);
          lam = 0.0;
        }
      }
      for (int i = 0; i < d_.n; ++i) {
        if (!signed_bound(i) || !in_fit_bound(i)) continue;
        double& lam = s_.bound_lam[i];
        lam = i == first_bound ? 0.0 : lam + alpha * (s_.bound_z[i] - lam);
        if (!(lam > 0.0)) {
          set_in_fit_bound(i, false);
          lam = 0.0;
        }
      }
      solve();
    }
  }

  static double step_to_zero(double lam, double z) {
    const double den = lam - z;
    return den > 0.0 ? std::max(0.0, lam / den) : 0.0;
  }

  const Data& d_;
  const VerdictSegments<int, double>& s_;
};

}  // namespace

void qp_verdict_workspace_size(int n, int meq, int mineq, std::int64_t& int_length,
                               std::int64_t& real_length) {
  toolkit::measure_layout([&](auto& iw, auto& rw) { verdict_layout(n, meq, mineq, iw, rw); },
                          int_length, real_length);
}

Verdict feasibility_verdict(int n, int meq, int mineq, const double* A, const double* b,
                            const double* lb, const double* ub, const double* x,
                            VerdictMeasures* measures) {
  // The caller's bounds as written: every finite one counts, also beyond the
  // magnitude the solver takes for an absent bound.
  const Data d{
      n, meq, mineq, nullptr, nullptr, A, b, lb, ub, x, std::numeric_limits<double>::infinity()};
  const double worst = scaled_violation(d, nullptr, nullptr);
  if (measures != nullptr) *measures = {worst, 0.0};
  return worst <= kVerdictFeasibilityTolerance ? Verdict::kFeasible : Verdict::kInfeasible;
}

Verdict qp_verdict(int n, const double* H, const double* c, int meq, int mineq, const double* A,
                   const double* b, const double* lb, const double* ub, const double* x, int* iw,
                   double* rw, VerdictMeasures* measures) {
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto s = verdict_layout(n, meq, mineq, ic, rc);
  const Data d{n, meq, mineq, H, c, A, b, lb, ub, x, std::sqrt(toolkit::overflow_threshold())};
  VerdictMeasures m;
  m.infeasibility = scaled_violation(d, s.row_state, s.bound_state);
  if (!(m.infeasibility <= kVerdictFeasibilityTolerance)) {
    if (measures != nullptr) *measures = m;
    return Verdict::kInfeasible;
  }
  Fit fit(d, s);
  fit.prepare();
  const double gscale = fit.gradient_scale();
  m.stationarity = fit.run(gscale);
  m.complementarity = fit.complementarity(gscale);
  if (measures != nullptr) *measures = m;
  return m.stationarity <= kVerdictStationarityTolerance &&
                 m.complementarity <= kVerdictComplementarityTolerance
             ? Verdict::kOptimal
             : Verdict::kFeasible;
}

}  // namespace zva::analytics
