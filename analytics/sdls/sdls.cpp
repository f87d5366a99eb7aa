// Semidefinite least squares: the X nearest to C with X - sigma I positive
// semidefinite under linear equalities and two-sided inequalities, through the
// dual over the constraint multipliers. The floor is taken out by the shift
// X = X' + sigma I; the dual works on packed symmetric parts of the data.
#include "analytics/sdls/sdls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/sdls/sdls_internal.h"
#include "toolkit/blocks.h"
#include "toolkit/dense.h"
#include "toolkit/helpers.h"
#include "toolkit/packed.h"
#include "toolkit/psd.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;
using toolkit::packed_length;
using toolkit::size_product;

// The floor is taken out only above these thresholds, in single precision.
constexpr double kEqualityShiftThreshold = double(1e-15f);
constexpr double kInequalityShiftThreshold = double(1e-30f);
// Bound of the free multipliers: 1e20 in single precision.
constexpr double kMultiplierBound = double(1e20f);

// ---------------------------------------------------------------------------
// Layouts. Each model's real workspace is its front segments followed by the
// dual area: multipliers, bounds, gradient, the solver's segment and the
// simulator's arrays, which the solver's segment must immediately precede.

struct EqualitySim {
  int* order;
  int* status;
  int* psd_iwork;
  double* bs;
  double* cp;
  double* ap;
  double* xp;
  double* v;
  double* projection_work;
};

template <class I, class R>
EqualitySim equality_sim_layout(int n, int m, Carver<I>& iw, Carver<R>& rw) {
  const std::int64_t L = packed_length(n);
  EqualitySim s{};
  s.order = iw.take(1);
  s.status = iw.take(1);
  s.psd_iwork = iw.take(toolkit::symmetric_eigen_iwork_size(n));
  s.bs = rw.take(m);
  s.cp = rw.take(L);
  s.ap = rw.take(size_product(m, L));
  s.xp = rw.take(L);
  s.v = rw.take(m);
  s.projection_work = rw.take(projection_work_size(n));
  return s;
}

struct InequalitySim {
  int* order;  // n, m, p
  int* status;
  int* psd_iwork;
  double* cp;
  double* ap;
  double* bs;
  double* bp;
  double* ls;
  double* us;
  double* xp;
  double* va;
  double* vb;
  double* negative_vb;
  double* projection_work;
};

template <class I, class R>
InequalitySim inequality_sim_layout(int n, int m, int p, Carver<I>& iw, Carver<R>& rw) {
  const std::int64_t L = packed_length(n);
  InequalitySim s{};
  s.order = iw.take(3);
  s.status = iw.take(1);
  s.psd_iwork = iw.take(toolkit::symmetric_eigen_iwork_size(n));
  s.cp = rw.take(L);
  s.ap = rw.take(size_product(m, L));
  s.bs = rw.take(m);
  s.bp = rw.take(size_product(p, L));
  s.ls = rw.take(p);
  s.us = rw.take(p);
  s.xp = rw.take(L);
  s.va = rw.take(m);
  s.vb = rw.take(p);
  s.negative_vb = rw.take(p);
  s.projection_work = rw.take(projection_work_size(n));
  return s;
}

template <class I, class R>
auto equality_dual_layout(int n, int m, Carver<I>& iw, Carver<R>& rw) {
  return dual_area_layout(m, iw, rw,
                          [n, m](auto& i, auto& r) { return equality_sim_layout(n, m, i, r); });
}

// The number of multipliers with inequalities, m + 2p, in 64 bits: the size
// query is asked before anything refuses a p near 2^30.
constexpr std::int64_t inequality_multipliers(int m, int p) {
  return toolkit::size_sum(m, size_product(2, p));
}

template <class I, class R>
auto inequality_dual_layout(int n, int m, int p, Carver<I>& iw, Carver<R>& rw) {
  return dual_area_layout(inequality_multipliers(m, p), iw, rw, [n, m, p](auto& i, auto& r) {
    return inequality_sim_layout(n, m, p, i, r);
  });
}

// Front segments of the two paths; `dual` is where the dual area starts.
struct Front {
  double* bs;
  double* ls;
  double* us;
  double* cprime;
  double* cp;
  double* xp;
  double* ap;
  double* bp;
  double* dual;
};

template <class I, class R>
Front front_layout(int n, int m, int p, Carver<I>&, Carver<R>& rw) {
  const std::int64_t L = packed_length(n);
  Front f{};
  f.bs = rw.take(m);
  f.ls = rw.take(p);
  f.us = rw.take(p);
  f.cprime = rw.take(toolkit::square(n));
  f.cp = rw.take(L);
  f.xp = rw.take(L);
  f.ap = rw.take(size_product(m, L));
  f.bp = rw.take(size_product(p, L));
  f.dual = rw.take(0);
  return f;
}

template <class I, class R>
Front model_layout(int n, int m, int p, Carver<I>& iw, Carver<R>& rw) {
  const Front f = front_layout(n, m, p, iw, rw);
  if (p == 0) {
    equality_dual_layout(n, m, iw, rw);
  } else {
    inequality_dual_layout(n, m, p, iw, rw);
  }
  return f;
}

const double* matrix_k(const double* M, int n, int k) {
  return M + static_cast<std::int64_t>(k) * toolkit::square(n);
}

// ---------------------------------------------------------------------------
// The dual solves; `projected` tells whether the final projection wrote XP.

void equality_dual(int n, const double* CP, int m, const double* AP, const double* bs, double tol,
                   int* iw, double* rw, double* XP, int& info, bool& projected) {
  info = 0;
  int solver_info = 0;
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto d = equality_dual_layout(n, m, ic, rc);
  const std::int64_t L = packed_length(n);
  if (m == 0) {
    project_if_finite(n, CP, d.sim.psd_iwork, d.sim.projection_work + L, XP, info);
  } else {
    toolkit::vector_fill(m, d.y, 0.0);
    toolkit::vector_fill(m, d.lower, -kMultiplierBound);
    toolkit::vector_fill(m, d.upper, kMultiplierBound);
    *d.sim.order = n;
    *d.sim.status = 0;
    toolkit::vector_copy(m, bs, d.sim.bs);
    toolkit::vector_copy(static_cast<int>(L), CP, d.sim.cp);
    toolkit::vector_copy(static_cast<int>(size_product(m, L)), AP, d.sim.ap);
    double f = 0.0;
    int iter = 0, nsim = 0;
    qn::n2qn1_run(sdls_dual_simulator, toolkit::append_label, m, d.y, tol, d.lower, d.upper,
                  d.run_ints, d.run_reals, f, d.g, iter, nsim, solver_info);
    sdls_primal_from_dual(n, CP, m, AP, d.y, d.sim.psd_iwork, d.sim.projection_work, XP, info);
  }
  projected = info >= 0;
  if (projected) info = solver_info;
}

void inequality_dual(int n, const double* CP, int m, const double* AP, const double* bs, int p,
                     const double* BP, const double* ls, const double* us, double tol, int* iw,
                     double* rw, double* XP, int& info, bool& projected) {
  info = 0;
  int solver_info = 0;
  // The workspaces hold h(h+9)/2 doubles for the solver, so h fits an int.
  const int h = static_cast<int>(inequality_multipliers(m, p));
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const auto d = inequality_dual_layout(n, m, p, ic, rc);
  const std::int64_t L = packed_length(n);
  toolkit::vector_fill(h, d.y, 0.0);
  toolkit::vector_fill(m, d.lower, -kMultiplierBound);
  toolkit::vector_fill(h - m, d.lower + m, 0.0);
  toolkit::vector_fill(h, d.upper, kMultiplierBound);
  d.sim.order[0] = n;
  d.sim.order[1] = m;
  d.sim.order[2] = p;
  *d.sim.status = 0;
  toolkit::vector_copy(static_cast<int>(L), CP, d.sim.cp);
  toolkit::vector_copy(static_cast<int>(size_product(m, L)), AP, d.sim.ap);
  toolkit::vector_copy(m, bs, d.sim.bs);
  toolkit::vector_copy(static_cast<int>(size_product(p, L)), BP, d.sim.bp);
  toolkit::vector_copy(p, ls, d.sim.ls);
  toolkit::vector_copy(p, us, d.sim.us);
  double f = 0.0;
  int iter = 0, nsim = 0;
  qn::n2qn1_run(sdls_ineq_dual_simulator, toolkit::append_label, h, d.y, tol, d.lower, d.upper,
                d.run_ints, d.run_reals, f, d.g, iter, nsim, solver_info);
  sdls_ineq_primal_from_dual(n, CP, m, AP, p, BP, d.y, d.sim.psd_iwork, d.sim.projection_work, XP,
                             info);
  projected = info >= 0;
  if (projected) info = solver_info;
}

// The exponent e of the units 2^e in which the model solves: that of the
// largest of sigma and the entries of C's upper triangle, so that the target is
// of order one there and every constant of the solve (the shift threshold, the
// projection's floor, the solver's own absolute figures) means what it means
// for data of unit size. With C and sigma all 0 the bounds b, l and u set it,
// and with those 0 too it is 0. The bounds lie at most 2^kBoundHeadroom above
// the units, so that none overflows when taken into them. Entries that are not
// finite are passed over (prepare refuses them). Taking data into units of a
// power of two changes no bit, so the whole solve follows the caller's scale.
constexpr int kBoundHeadroom = 960;

double largest_finite(int count, const double* x, double largest) {
  for (int k = 0; k < count; ++k) {
    const double a = std::fabs(x[k]);
    if (a > largest && a <= std::numeric_limits<double>::max()) largest = a;
  }
  return largest;
}

int units_exponent(int n, const double* C, int m, const double* b, int p, const double* l,
                   const double* u, double sigma) {
  double target = largest_finite(1, &sigma, 0.0);
  for (int j = 1; j <= n; ++j) target = largest_finite(j, C + toolkit::at(n, 1, j), target);
  const double bounds = largest_finite(p, u, largest_finite(p, l, largest_finite(m, b, 0.0)));
  if (target == 0.0) return bounds == 0.0 ? 0 : std::ilogb(bounds);
  if (bounds == 0.0) return std::ilogb(target);
  return std::max(std::ilogb(target), std::ilogb(bounds) - kBoundHeadroom);
}

// y := 2^e x for `count` doubles, rounded once as ldexp rounds: a product
// with 2^e where that is a normal double, which rounds the same way.
void scale_by_power_of_two(std::int64_t count, const double* x, int e, double* y) {
  if (e == 0) {
    for (std::int64_t k = 0; k < count; ++k) y[k] = x[k];
  } else if (e >= std::numeric_limits<double>::min_exponent - 1 &&
             e < std::numeric_limits<double>::max_exponent) {
    const double factor = std::ldexp(1.0, e);
    for (std::int64_t k = 0; k < count; ++k) y[k] = x[k] * factor;
  } else {
    for (std::int64_t k = 0; k < count; ++k) y[k] = std::ldexp(x[k], e);
  }
}

// b'_k := 2^-e b_k - sigma' trace(M_k) for the `count` matrices M_k, sigma' the
// floor in the units 2^e, when shifting; else b' := 2^-e b.
void shift_right_hand_sides(int n, int count, const double* M, const double* b, int e, double sigma,
                            bool shift, double* bs) {
  scale_by_power_of_two(count, b, -e, bs);
  if (!shift) return;
  for (int k = 0; k < count; ++k) {
    double t = 0.0;
    toolkit::matrix_trace(n, matrix_k(M, n, k), t);
    const double product = sigma * t;
    bs[k] -= product;
  }
}

void pack_symmetric_parts(int n, int count, const double* M, double* MP) {
  const std::int64_t L = packed_length(n);
  for (int k = 0; k < count; ++k) {
    toolkit::symmetric_part_packed(n, matrix_k(M, n, k), MP + static_cast<std::int64_t>(k) * L);
  }
}

// C' := 2^-e C less sigma' I when shifting (sigma' in the units), packed with
// the constraint matrices; the right-hand sides are taken into the units and
// shifted before. False (X zeroed, info set) when some data is not finite.
bool prepare(int n, const double* C, int m, const double* A, int p, const double* B, int e,
             double sigma, bool shift, const Front& w, double* X, int& info) {
  scale_by_power_of_two(toolkit::square(n), C, -e, w.cprime);
  if (shift) {
    for (int i = 1; i <= n; ++i) w.cprime[toolkit::at(n, i, i)] -= sigma;
  }
  toolkit::pack_upper(n, w.cprime, w.cp);
  pack_symmetric_parts(n, m, A, w.ap);
  pack_symmetric_parts(n, p, B, w.bp);
  const std::int64_t L = packed_length(n);
  const bool finite = all_finite(L, w.cp) && all_finite(size_product(m, L), w.ap) &&
                      all_finite(size_product(p, L), w.bp) && all_finite(m, w.bs) &&
                      all_finite(p, w.ls) && all_finite(p, w.us);
  if (!finite) {
    toolkit::matrix_fill(n, n, X, 0.0);
    info = kSdlsNotFinite;
  }
  return finite;
}

// X := 2^e (the unpacked XP + sigma' I), or zeros when the final projection
// failed. True when X holds a projection.
bool recover(int n, const Front& w, int e, double sigma, bool shift, bool projected, double* X) {
  if (!projected) {
    toolkit::matrix_fill(n, n, X, 0.0);
    return false;
  }
  toolkit::unpack_symmetric(n, w.xp, w.cprime);
  if (shift) {
    for (int i = 1; i <= n; ++i) w.cprime[toolkit::at(n, i, i)] += sigma;
  }
  scale_by_power_of_two(toolkit::square(n), w.cprime, e, X);
  return true;
}

// What the given-back test and the checks use after the set-up: the
// simulator's projection work as scratch (at least n*n doubles) and its arrays
// of inner products (m and p doubles; vb is null without inequalities).
struct AfterSetUp {
  double* scratch;
  double* va;
  double* vb;
};

AfterSetUp after_set_up_layout(int n, int m, int p, int* iw, double* dual) {
  Carver<int> di(iw);
  Carver<double> dr(dual);
  if (p == 0) {
    const auto d = equality_dual_layout(n, m, di, dr);
    return {d.sim.projection_work, d.sim.v, nullptr};
  }
  const auto d = inequality_dual_layout(n, m, p, di, dr);
  return {d.sim.projection_work, d.sim.va, d.sim.vb};
}

// Whether C itself is the answer: C' (in the units, less sigma' I when
// shifting) above the floor, so that it is its own projection, and the
// solver's stopping test met at its start, where all multipliers are 0: the
// root-mean-square of the gradient over the free multipliers within h tol (h
// the number of multipliers). The free ones are those of the equalities
// (their residuals at C) and of the inequality sides that C misses or meets
// exactly (their shortfall); a side that C holds strictly keeps its multiplier
// at 0. The values come from the packed data as the dual's gradient does.
bool target_is_answer(int n, const Front& w, int m, int p, double tol, const AfterSetUp& a) {
  if (!toolkit::above_floor_by_cholesky(n, w.cprime, toolkit::kEigenvalueFloor, a.scratch)) {
    return false;
  }
  long double squares = 0.0L;
  std::int64_t free_count = m;
  auto add = [&](long double r) {
    squares += r * r;
    ++free_count;
  };
  packed_inner_products(p, n, w.cp, w.bp, a.vb);
  for (int k = 0; k < p; ++k) {
    const long double below = static_cast<long double>(a.vb[k]) - w.ls[k];
    const long double above = static_cast<long double>(w.us[k]) - a.vb[k];
    if (!(below > 0.0L)) add(below);
    if (!(above > 0.0L)) add(above);
  }
  packed_inner_products(m, n, w.cp, w.ap, a.va);
  for (int i = 0; i < m; ++i) {
    const long double r = static_cast<long double>(a.va[i]) - w.bs[i];
    squares += r * r;
  }
  if (free_count == 0) return true;
  const long double h = static_cast<long double>(inequality_multipliers(m, p));
  return std::sqrt(squares / free_count) <= h * tol;
}

// The one body of both paths: units, shift, pack, the given-back test or the
// dual solve, recovery in the caller's units, and the checks with the caller's
// own data. `threshold` is the path's shift threshold.
void solve_model(int n, const double* C, int m, const double* A, const double* b, int p,
                 const double* B, const double* l, const double* u, double tol, double sigma,
                 double threshold, int* iw, double* rw, double* X, int& info) {
  info = 0;
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const Front w = model_layout(n, m, p, ic, rc);
  const int e = units_exponent(n, C, m, b, p, l, u, sigma);
  const double sigma_units = std::ldexp(sigma, -e);
  const double tol_units = std::clamp(std::ldexp(tol, -e), std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::max());
  const bool shift = sigma_units > threshold;
  shift_right_hand_sides(n, m, A, b, e, sigma_units, shift, w.bs);
  shift_right_hand_sides(n, p, B, l, e, sigma_units, shift, w.ls);
  shift_right_hand_sides(n, p, B, u, e, sigma_units, shift, w.us);
  if (!prepare(n, C, m, A, p, B, e, sigma_units, shift, w, X, info)) return;
  const AfterSetUp after = after_set_up_layout(n, m, p, iw, w.dual);
  if (target_is_answer(n, w, m, p, tol_units, after)) {
    toolkit::symmetric_from_upper(n, C, X);
  } else {
    bool projected = false;
    if (p == 0) {
      equality_dual(n, w.cp, m, w.ap, w.bs, tol_units, iw, w.dual, w.xp, info, projected);
    } else {
      inequality_dual(n, w.cp, m, w.ap, w.bs, p, w.bp, w.ls, w.us, tol_units, iw, w.dual, w.xp,
                      info, projected);
    }
    if (!recover(n, w, e, sigma_units, shift, projected, X)) return;
  }
  // An X that overflowed when taken back out of the units answers nothing,
  // whatever the solver reported: the call ends as an overflow (X all zeros).
  if (zero_if_not_finite(n, X)) {
    info = kSdlsNotFinite;
    return;
  }
  if (info >= 0) sdls_check_constraints(n, X, m, A, b, p, B, l, u, after.scratch, info);
}

}  // namespace

// ---------------------------------------------------------------------------

void sdls_workspace_size(int n, int m, int p, std::int64_t& liw, std::int64_t& lrw) {
  toolkit::measure_layout([n, m, p](auto& iw, auto& rw) { model_layout(n, m, p, iw, rw); }, liw,
                          lrw);
}

void sdls_solve(int n, const double* C, int m, const double* A, const double* b, int p,
                const double* B, const double* l, const double* u, double tol, double sigma,
                int* iw, double* rw, double* X, int& info) {
  info = 0;
  // A NaN sigma or tol passes the export's range tests: refuse it here.
  if (!std::isfinite(sigma) || !std::isfinite(tol)) {
    toolkit::matrix_fill(n, n, X, 0.0);
    info = kSdlsNotFinite;
    return;
  }
  if (p == 0) {
    sdls_equality_solve(n, C, m, A, b, tol, sigma, iw, rw, X, info);
  } else {
    sdls_inequality_solve(n, C, m, A, b, p, B, l, u, tol, sigma, iw, rw, X, info);
  }
}

void sdls_equality_solve(int n, const double* C, int m, const double* A, const double* b,
                         double tol, double sigma, int* iw, double* rw, double* X, int& info) {
  solve_model(n, C, m, A, b, 0, nullptr, nullptr, nullptr, tol, sigma, kEqualityShiftThreshold, iw,
              rw, X, info);
}

void sdls_inequality_solve(int n, const double* C, int m, const double* A, const double* b, int p,
                           const double* B, const double* l, const double* u, double tol,
                           double sigma, int* iw, double* rw, double* X, int& info) {
  solve_model(n, C, m, A, b, p, B, l, u, tol, sigma, kInequalityShiftThreshold, iw, rw, X, info);
}

void sdls_equality_dual(int n, const double* CP, int m, const double* AP, const double* bs,
                        double tol, int* iw, double* rw, double* XP, int& info) {
  bool projected = false;
  equality_dual(n, CP, m, AP, bs, tol, iw, rw, XP, info, projected);
}

void sdls_inequality_dual(int n, const double* CP, int m, const double* AP, const double* bs, int p,
                          const double* BP, const double* ls, const double* us, double tol, int* iw,
                          double* rw, double* XP, int& info) {
  bool projected = false;
  inequality_dual(n, CP, m, AP, bs, p, BP, ls, us, tol, iw, rw, XP, info, projected);
}

void sdls_dual_simulator(int& indic, void (*)(char*, const char*), int m, const double* y,
                         double& f, double* g, int* sim_ints, double* sim_reals) {
  const int n = sim_ints[0];
  Carver<int> ic(sim_ints);
  Carver<double> rc(sim_reals);
  const EqualitySim s = equality_sim_layout(n, m, ic, rc);
  sdls_primal_from_dual(n, s.cp, m, s.ap, y, s.psd_iwork, s.projection_work, s.xp, *s.status);
  if (*s.status < 0) {
    refuse_point(indic, f, m, g);
    return;
  }
  double by = 0.0;
  toolkit::vector_dot(m, s.bs, y, by);
  dual_value(n, s.xp, by, f);
  packed_inner_products(m, n, s.xp, s.ap, s.v);
  toolkit::vector_subtract_vector(m, s.v, s.bs, g);
}

void sdls_ineq_dual_simulator(int& indic, void (*)(char*, const char*), int h, const double* y,
                              double& f, double* g, int* sim_ints, double* sim_reals) {
  const int n = sim_ints[0], m = sim_ints[1], p = sim_ints[2];
  Carver<int> ic(sim_ints);
  Carver<double> rc(sim_reals);
  const InequalitySim s = inequality_sim_layout(n, m, p, ic, rc);
  sdls_ineq_primal_from_dual(n, s.cp, m, s.ap, p, s.bp, y, s.psd_iwork, s.projection_work, s.xp,
                             *s.status);
  if (*s.status < 0) {
    refuse_point(indic, f, h, g);
    return;
  }
  double by = 0.0, ly = 0.0, uy = 0.0;
  toolkit::vector_dot(m, s.bs, y, by);
  toolkit::vector_dot(p, s.ls, y + m, ly);
  toolkit::vector_dot(p, s.us, y + m + p, uy);
  dual_value(n, s.xp, (by + ly) - uy, f);
  packed_inner_products(m, n, s.xp, s.ap, s.va);
  packed_inner_products(p, n, s.xp, s.bp, s.vb);
  toolkit::vector_scale_copy(p, s.vb, -1.0, s.negative_vb);
  toolkit::vector_subtract_vector(m, s.va, s.bs, g);
  toolkit::vector_subtract_vector(p, s.vb, s.ls, g + m);
  toolkit::vector_add_vector(p, s.us, s.negative_vb, g + m + p);
}

void sdls_primal_from_dual(int n, const double* CP, int m, const double* AP, const double* y,
                           int* iwork, double* work, double* XP, int& info) {
  info = 0;
  double* sum = work;
  sdls_dual_combination(m, n, y, AP, sum);
  toolkit::packed_add(n, CP, sum, sum);
  project_if_finite(n, sum, iwork, work + packed_length(n), XP, info);
}

void sdls_ineq_primal_from_dual(int n, const double* CP, int m, const double* AP, int p,
                                const double* BP, const double* y, int* iwork, double* work,
                                double* XP, int& info) {
  info = 0;
  double* sum = work;
  sdls_ineq_dual_combination(m, p, n, y, AP, BP, sum);
  toolkit::packed_add(n, CP, sum, sum);
  project_if_finite(n, sum, iwork, work + packed_length(n), XP, info);
}

void sdls_dual_combination(int m, int n, const double* y, const double* AP, double* S) {
  // Column by column over the matrices: each S_e still sums its terms in the
  // order j = 1..m.
  const std::int64_t L = packed_length(n);
  for (std::int64_t e = 0; e < L; ++e) S[e] = 0.0;
  for (int j = 0; j < m; ++j) {
    const double* M = AP + j * L;
    for (std::int64_t e = 0; e < L; ++e) S[e] += M[e] * y[j];
  }
}

void sdls_ineq_dual_combination(int m, int p, int n, const double* y, const double* AP,
                                const double* BP, double* S) {
  sdls_dual_combination(m, n, y, AP, S);
  const std::int64_t L = packed_length(n);
  for (int k = 0; k < p; ++k) {
    const double* M = BP + k * L;
    const double w = y[m + k] - y[m + p + k];
    for (std::int64_t e = 0; e < L; ++e) S[e] += w * M[e];
  }
}

void packed_inner_products(int count, int n, const double* XP, const double* MP, double* v) {
  const std::int64_t L = packed_length(n);
  for (int k = 0; k < count; ++k) toolkit::packed_inner_product(n, XP, MP + k * L, v[k]);
}

namespace {

// The Frobenius norm of `count` doubles, summed in long double so that no
// square overflows or underflows.
long double frobenius_long(std::int64_t count, const double* x) {
  long double sum = 0.0L;
  for (std::int64_t k = 0; k < count; ++k) sum += static_cast<long double>(x[k]) * x[k];
  return std::sqrt(sum);
}

// How far <M, X> may lie from its bound (b_k, l_k or u_k). The size of the
// constraint is the larger of |bound| and the sum of |M_ij| sqrt(|X_ii X_jj|),
// the most |<M, X>| can be for a positive semidefinite X with that diagonal
// (|X_ij| <= sqrt(X_ii X_jj)): 1 for X_ii = 1, sqrt(X_ii X_jj) for a
// constraint on X_ij, 0 or not, so that an entry of a covariance is judged
// against the variances of its own two assets whatever the size of the
// others. kSdlsResidualTolerance of it is allowed, plus the rounding of the
// eigen-decompositions behind X, which move each entry by up to about
// 11 n eps |X|_F: kResidualRounding n eps |M|_F |X|_F, negligible beside 1e-5
// unless the constraint's own size lies far below the matrix's. Every term
// scales with C, b, l, u and X together.
constexpr long double kResidualRounding = 16.0L;
// The sums of a constraint's size and of its squares are formed in double
// when they land in this range, else again in long double, so that no product
// overflows or underflows.
constexpr double kSafeSumLow = 0x1p-900;
constexpr double kSafeSumHigh = 0x1p+900;

// A constraint at X: <M, X> as the elementwise sum of M_ij X_ij (trace(M X)
// for the symmetric X), and the two parts of its allowance that do not depend
// on the bound: the size sum_ij |M_ij| d_i d_j and the rounding term. d holds
// the roots sqrt(|X_ii|); x_norm is |X|_F. One pass over M.
struct Measure {
  long double value, size, rounding;
};

Measure measure_constraint(int n, const double* M, const double* X, const double* d,
                           long double x_norm) {
  double value = 0.0, size = 0.0, squares = 0.0;
  for (int j = 0; j < n; ++j) {
    const double* Mj = M + static_cast<std::int64_t>(j) * n;
    const double* Xj = X + static_cast<std::int64_t>(j) * n;
    const double dj = d[j];
    for (int i = 0; i < n; ++i) {
      const double a = Mj[i];
      value += a * Xj[i];
      size += std::fabs(a) * (d[i] * dj);
      squares += a * a;
    }
  }
  long double wide_value = value, wide_size = size, wide_squares = squares;
  const auto safe = [](double s) { return s == 0.0 || (s >= kSafeSumLow && s <= kSafeSumHigh); };
  if (!safe(value) || !safe(size) || !safe(squares)) {
    wide_value = wide_size = wide_squares = 0.0L;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const long double a = M[toolkit::at(n, i + 1, j + 1)];
        wide_value += a * X[toolkit::at(n, i + 1, j + 1)];
        wide_size += std::fabs(a) * (static_cast<long double>(d[i]) * d[j]);
        wide_squares += a * a;
      }
    }
  }
  const long double rounding = kResidualRounding * n * std::numeric_limits<double>::epsilon() *
                               std::sqrt(wide_squares) * x_norm;
  return {wide_value, wide_size, rounding};
}

long double allowance(const Measure& r, double bound) {
  const long double size = std::max(r.size, static_cast<long double>(std::fabs(bound)));
  return static_cast<long double>(kSdlsResidualTolerance) * size + r.rounding;
}

// Whether `value` lies within `allowed` of `bound` on the side `direction`
// asks (-1 not below, +1 not above, 0 either way), the gap taken in long
// double.
bool within(long double value, double bound, int direction, long double allowed) {
  const long double gap = value - bound;
  // Written so that a NaN fails.
  if (direction < 0) return gap >= -allowed;
  if (direction > 0) return gap <= allowed;
  return std::fabs(gap) <= allowed;
}

// What every check of X needs once: |X|_F, and the roots sqrt(|X_ii|) in the
// first n entries of W.
long double check_set_up(int n, const double* X, double* W) {
  for (int i = 1; i <= n; ++i) W[i - 1] = std::sqrt(std::fabs(X[toolkit::at(n, i, i)]));
  return frobenius_long(toolkit::square(n), X);
}

}  // namespace

void sdls_check_equalities(int n, const double* X, int m, const double* A, const double* b,
                           double* W, int& info) {
  if (m <= 0) return;
  const long double x_norm = check_set_up(n, X, W);
  for (int i = 0; i < m; ++i) {
    const Measure r = measure_constraint(n, matrix_k(A, n, i), X, W, x_norm);
    if (!within(r.value, b[i], 0, allowance(r, b[i]))) {
      info = kSdlsEqualityResidual;
      return;
    }
  }
}

void sdls_check_inequalities(int n, const double* X, int p, const double* B, const double* l,
                             const double* u, double* W, int& info) {
  if (p <= 0) return;
  const long double x_norm = check_set_up(n, X, W);
  for (int k = 0; k < p; ++k) {
    const Measure r = measure_constraint(n, matrix_k(B, n, k), X, W, x_norm);
    if (!within(r.value, l[k], -1, allowance(r, l[k])) ||
        !within(r.value, u[k], 1, allowance(r, u[k]))) {
      info = kSdlsInequalityResidual;
      return;
    }
  }
}

void sdls_check_constraints(int n, const double* X, int m, const double* A, const double* b, int p,
                            const double* B, const double* l, const double* u, double* W,
                            int& info) {
  sdls_check_equalities(n, X, m, A, b, W, info);
  if (info >= 0) sdls_check_inequalities(n, X, p, B, l, u, W, info);
}

}  // namespace zva::analytics
