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

// b'_k := b_k - sigma trace(M_k) for the `count` matrices M_k, when shifting;
// else b' := b.
void shift_right_hand_sides(int n, int count, const double* M, const double* b, double sigma,
                            bool shift, double* bs) {
  if (!shift) {
    toolkit::vector_copy(count, b, bs);
    return;
  }
  for (int k = 0; k < count; ++k) {
    double t = 0.0;
    toolkit::matrix_trace(n, matrix_k(M, n, k), t);
    const double product = sigma * t;
    bs[k] = b[k] - product;
  }
}

void pack_symmetric_parts(int n, int count, const double* M, double* MP) {
  const std::int64_t L = packed_length(n);
  for (int k = 0; k < count; ++k) {
    toolkit::symmetric_part_packed(n, matrix_k(M, n, k), MP + static_cast<std::int64_t>(k) * L);
  }
}

// Steps common to both paths: shift C, pack it and the constraint matrices,
// and refuse data that is not finite. The right-hand sides are shifted by the
// caller. False (X zeroed, info set) when something is not finite.
bool prepare(int n, const double* C, int m, const double* A, int p, const double* B, double sigma,
             bool shift, const Front& w, double* X, int& info) {
  if (shift) {
    toolkit::add_to_diagonal(n, C, -sigma, w.cprime);
  } else {
    toolkit::matrix_copy(n, n, C, w.cprime);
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

// X := the unpacked XP shifted back by sigma I, or zeros when the final
// projection failed. True when X holds a projection.
bool recover(int n, const Front& w, double sigma, bool shift, bool projected, double* X) {
  if (!projected) {
    toolkit::matrix_fill(n, n, X, 0.0);
    return false;
  }
  toolkit::unpack_symmetric(n, w.xp, w.cprime);
  if (shift) {
    toolkit::add_to_diagonal(n, w.cprime, sigma, X);
  } else {
    toolkit::matrix_copy(n, n, w.cprime, X);
  }
  return true;
}

// Scratch for the residual checks after the solve: the simulator's projection
// work, which holds at least n*n doubles.
template <class Layout>
double* check_scratch(Layout layout) {
  return layout.sim.projection_work;
}

// Whether C itself is the answer: C' (C - sigma I, or C) above the floor, so
// that it is its own projection, every inequality holding at it, and the
// root-mean-square of the equality residuals at it within h tol (h the number
// of multipliers), the solver's stopping test at its start, where all
// multipliers are 0 and the gradient is those residuals. The residuals come
// from the packed data as the dual's gradient does. scratch: n*n; va: m;
// vb: p.
bool target_is_answer(int n, const Front& w, int m, int p, double tol, double* scratch, double* va,
                      double* vb) {
  if (!toolkit::above_floor_by_cholesky(n, w.cprime, toolkit::kEigenvalueFloor, scratch)) {
    return false;
  }
  packed_inner_products(p, n, w.cp, w.bp, vb);
  for (int k = 0; k < p; ++k) {
    if (!(w.ls[k] <= vb[k] && vb[k] <= w.us[k])) return false;
  }
  if (m == 0) return true;
  packed_inner_products(m, n, w.cp, w.ap, va);
  long double squares = 0.0L;
  for (int i = 0; i < m; ++i) {
    const long double r = static_cast<long double>(va[i]) - w.bs[i];
    squares += r * r;
  }
  const long double h = p == 0 ? m : static_cast<long double>(inequality_multipliers(m, p));
  return std::sqrt(squares / m) <= h * tol;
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
  info = 0;
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const Front w = model_layout(n, m, 0, ic, rc);
  const bool shift = sigma > kEqualityShiftThreshold;
  shift_right_hand_sides(n, m, A, b, sigma, shift, w.bs);
  if (!prepare(n, C, m, A, 0, nullptr, sigma, shift, w, X, info)) return;
  Carver<int> di(iw);
  Carver<double> dr(w.dual);
  const auto d = equality_dual_layout(n, m, di, dr);
  if (target_is_answer(n, w, m, 0, tol, check_scratch(d), d.sim.v, nullptr)) {
    toolkit::symmetric_from_upper(n, C, X);
  } else {
    bool projected = false;
    equality_dual(n, w.cp, m, w.ap, w.bs, tol, iw, w.dual, w.xp, info, projected);
    if (!recover(n, w, sigma, shift, projected, X)) return;
  }
  if (info >= 0 && m > 0) sdls_check_equalities(n, X, m, A, b, check_scratch(d), info);
  guard_finite_result(n, X, info);
}

void sdls_inequality_solve(int n, const double* C, int m, const double* A, const double* b, int p,
                           const double* B, const double* l, const double* u, double tol,
                           double sigma, int* iw, double* rw, double* X, int& info) {
  info = 0;
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const Front w = model_layout(n, m, p, ic, rc);
  const bool shift = sigma > kInequalityShiftThreshold;
  shift_right_hand_sides(n, m, A, b, sigma, shift, w.bs);
  shift_right_hand_sides(n, p, B, l, sigma, shift, w.ls);
  shift_right_hand_sides(n, p, B, u, sigma, shift, w.us);
  if (!prepare(n, C, m, A, p, B, sigma, shift, w, X, info)) return;
  Carver<int> di(iw);
  Carver<double> dr(w.dual);
  const auto d = inequality_dual_layout(n, m, p, di, dr);
  if (target_is_answer(n, w, m, p, tol, check_scratch(d), d.sim.va, d.sim.vb)) {
    toolkit::symmetric_from_upper(n, C, X);
  } else {
    bool projected = false;
    inequality_dual(n, w.cp, m, w.ap, w.bs, p, w.bp, w.ls, w.us, tol, iw, w.dual, w.xp, info,
                    projected);
    if (!recover(n, w, sigma, shift, projected, X)) return;
  }
  if (info >= 0) sdls_check_constraints(n, X, m, A, b, p, B, l, u, check_scratch(d), info);
  guard_finite_result(n, X, info);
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

// The two parts of the allowance that do not depend on the bound: the size
// sum_ij |M_ij| sqrt(|X_ii X_jj|) and the rounding term; x_norm is |X|_F. The
// roots sqrt(|X_ii|) go in the first n entries of W, which the product M X
// overwrites afterwards.
struct Reach {
  long double size, rounding;
};

Reach constraint_reach(int n, const double* M, const double* X, long double x_norm, double* W) {
  double* const d = W;
  for (int i = 1; i <= n; ++i) d[i - 1] = std::sqrt(std::fabs(X[toolkit::at(n, i, i)]));
  long double size = 0.0L, squares = 0.0L;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      const long double a = M[toolkit::at(n, i, j)];
      size += std::fabs(a) * (static_cast<long double>(d[i - 1]) * d[j - 1]);
      squares += a * a;
    }
  }
  const long double rounding =
      kResidualRounding * n * std::numeric_limits<double>::epsilon() * std::sqrt(squares) * x_norm;
  return {size, rounding};
}

long double allowance(const Reach& r, double bound) {
  const long double size = std::max(r.size, static_cast<long double>(std::fabs(bound)));
  return static_cast<long double>(kSdlsResidualTolerance) * size + r.rounding;
}

// Whether `value` lies within `allowed` of `bound` on the side `direction`
// asks (-1 not below, +1 not above, 0 either way). The gap is taken in long
// double, exactly.
bool within(double value, double bound, int direction, long double allowed) {
  const long double gap = static_cast<long double>(value) - bound;
  // Written so that a NaN fails.
  if (direction < 0) return gap >= -allowed;
  if (direction > 0) return gap <= allowed;
  return std::fabs(gap) <= allowed;
}

// <M, X> as trace(M X), W the product's scratch.
double constraint_value(int n, const double* M, const double* X, double* W) {
  toolkit::matrix_multiply_square(n, M, X, W);
  double t = 0.0;
  toolkit::matrix_trace(n, W, t);
  return t;
}

}  // namespace

void sdls_check_equalities(int n, const double* X, int m, const double* A, const double* b,
                           double* W, int& info) {
  if (m <= 0) return;
  const long double x_norm = frobenius_long(toolkit::square(n), X);
  for (int i = 0; i < m; ++i) {
    const double* Ai = matrix_k(A, n, i);
    const long double allowed = allowance(constraint_reach(n, Ai, X, x_norm, W), b[i]);
    const double t = constraint_value(n, Ai, X, W);
    if (!within(t, b[i], 0, allowed)) {
      info = kSdlsEqualityResidual;
      return;
    }
  }
}

void sdls_check_inequalities(int n, const double* X, int p, const double* B, const double* l,
                             const double* u, double* W, int& info) {
  if (p <= 0) return;
  const long double x_norm = frobenius_long(toolkit::square(n), X);
  for (int k = 0; k < p; ++k) {
    const double* Bk = matrix_k(B, n, k);
    const Reach reach = constraint_reach(n, Bk, X, x_norm, W);
    const double t = constraint_value(n, Bk, X, W);
    if (!within(t, l[k], -1, allowance(reach, l[k])) ||
        !within(t, u[k], 1, allowance(reach, u[k]))) {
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
