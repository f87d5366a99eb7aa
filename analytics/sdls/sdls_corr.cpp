// Nearest correlation matrix with an eigenvalue floor s. The floor is taken out
// by the change of variable X = (1 - s) Y + s I, C' = (C - s I) / (1 - s); Y is
// the nearest correlation matrix to C', found through the dual of its n
// unit-diagonal constraints.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analytics/sdls/sdls.h"
#include "analytics/sdls/sdls_internal.h"
#include "toolkit/blocks.h"
#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/helpers.h"
#include "toolkit/packed.h"
#include "toolkit/psd.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

using toolkit::Carver;

// Below this floor the change of variable is skipped: 1e-15 in single precision.
constexpr double kTransformThreshold = double(1e-15f);
// Largest floor accepted.
constexpr double kLargestFloor = 0.999999999999999;
// Bounds of the multipliers: free in practice.
constexpr double kMultiplierBound = 1e20;

// The simulator's reals: the data CP, its projection XP at the current
// multipliers with XP's diagonal, and the projection's work (the sum
// CP + Diag(y), then the work of nearest_psd_packed). Its integers: the status
// of the last projection, then the projection's work.
struct CorrSim {
  int* status;
  int* psd_iwork;
  double* cp;
  double* xp;
  double* diagonal;
  double* projection_work;
};

template <class I, class R>
CorrSim corr_sim_layout(int n, Carver<I>& iw, Carver<R>& rw) {
  const std::int64_t L = toolkit::packed_length(n);
  CorrSim s{};
  s.status = iw.take(1);
  s.psd_iwork = iw.take(toolkit::symmetric_eigen_iwork_size(n));
  s.cp = rw.take(L);
  s.xp = rw.take(L);
  s.diagonal = rw.take(n);
  s.projection_work = rw.take(projection_work_size(n));
  return s;
}

// The model's workspaces: C' (later the unpacked Y), the final packed Y, then
// the dual area.
struct CorrLayout {
  double* cprime;
  double* bp;
  DualArea<CorrSim> dual;
};

template <class I, class R>
CorrLayout corr_layout(int n, Carver<I>& iw, Carver<R>& rw) {
  CorrLayout w{};
  w.cprime = rw.take(toolkit::square(n));
  w.bp = rw.take(toolkit::packed_length(n));
  w.dual = dual_area_layout(n, iw, rw, [n](auto& i, auto& r) { return corr_sim_layout(n, i, r); });
  return w;
}

// Every |X_ii - 1| within `bound`, a NaN failing; else info := kSdlsEqualityResidual.
void check_unit_diagonal(int n, const double* X, double bound, int& info) {
  for (int i = 1; i <= n; ++i) {
    if (!(std::fabs(X[toolkit::at(n, i, i)] - 1.0) <= bound)) {
      info = kSdlsEqualityResidual;
      return;
    }
  }
}

// The bound on |X_ii - 1| that a result with info 0 must meet. The solver stops
// when the 2-norm of the gradient (the Y_ii - 1) is at most n^1.5 tol, and
// X_ii - 1 = (1 - s)(Y_ii - 1) up to a few roundings; the limits' 1e-5 is
// accepted too. A solve that ends with every multiplier held by its bound also
// reports success, without meeting the diagonal: this bound catches it.
double converged_diagonal_bound(int n, double tol, double s) {
  const double order = static_cast<double>(n);
  const double stop = (1.0 - s) * (order * std::sqrt(order) * tol);
  const double rounding = 8.0 * std::numeric_limits<double>::epsilon();
  return std::max(kSdlsResidualTolerance, stop * (1.0 + 1e-9) + rounding);
}

}  // namespace

void sdls_corr_workspace_size(int n, std::int64_t& liw, std::int64_t& lrw) {
  toolkit::measure_layout([n](auto& iw, auto& rw) { corr_layout(n, iw, rw); }, liw, lrw);
}

void corr_primal_from_dual(int n, const double* CP, const double* y, int* iwork, double* work,
                           double* XP, int& info) {
  info = 0;
  double* sum = work;
  toolkit::packed_diagonal_matrix(n, y, sum);
  toolkit::packed_add(n, CP, sum, sum);
  project_if_finite(n, sum, iwork, work + toolkit::packed_length(n), XP, info);
}

void corr_dual_simulator(int& indic, void (*)(char*, const char*), int n, const double* y,
                         double& f, double* g, int* sim_ints, double* sim_reals) {
  Carver<int> iw(sim_ints);
  Carver<double> rw(sim_reals);
  const CorrSim s = corr_sim_layout(n, iw, rw);
  corr_primal_from_dual(n, s.cp, y, s.psd_iwork, s.projection_work, s.xp, *s.status);
  if (*s.status < 0) {
    refuse_point(indic, f, n, g);
    return;
  }
  double t = 0.0;
  for (int i = 0; i < n; ++i) t += y[i];
  dual_value(n, s.xp, t, f);
  toolkit::packed_diagonal(n, s.xp, s.diagonal);
  for (int i = 0; i < n; ++i) g[i] = s.diagonal[i] - 1.0;
}

void sdls_corr_solve(int n, const double* C, double tol, double s, int* iw, double* rw, double* X,
                     int& info) {
  int iter = 0, nsim = 0;
  sdls_corr_solve_counted(n, C, tol, s, iw, rw, X, info, iter, nsim);
}

void sdls_corr_solve_counted(int n, const double* C, double tol, double s, int* iw, double* rw,
                             double* X, int& info, int& iter, int& nsim) {
  iter = 0;
  nsim = 0;
  if (s < 0.0 || s > kLargestFloor) {
    info = kSdlsCorrFloorOutOfRange;
    return;
  }
  // A NaN floor passes the range test above; it and a non-finite tol are refused.
  if (!std::isfinite(s) || !std::isfinite(tol)) {
    info = kSdlsNotFinite;
    return;
  }
  info = 0;
  // The only correlation matrix of order 1 is [1], which meets any floor below 1.
  if (n == 1) {
    const bool finite = std::isfinite(C[0]);
    X[0] = finite ? 1.0 : 0.0;
    if (!finite) info = kSdlsNotFinite;
    return;
  }
  Carver<int> ic(iw);
  Carver<double> rc(rw);
  const CorrLayout w = corr_layout(n, ic, rc);
  // The upper triangle of C must be finite before any eigen-decomposition sees it.
  int finite = 0;
  toolkit::finite_check('U', n, n, C, finite);
  if (finite != 0) {
    toolkit::matrix_fill(n, n, X, 0.0);
    info = kSdlsNotFinite;
    return;
  }
  // The diagonal of C only adds a constant to the distance once X_ii = 1, so it
  // is replaced by 1: a diagonal far from 1 would otherwise drive the
  // multipliers out to their bounds and swamp the off-diagonal entries in the
  // eigen-decompositions.
  const bool transform = s > kTransformThreshold;
  toolkit::matrix_copy(n, n, C, w.cprime);
  for (int i = 1; i <= n; ++i) w.cprime[toolkit::at(n, i, i)] = transform ? 1.0 - s : 1.0;
  if (transform) toolkit::matrix_scale_copy(n, n, w.cprime, 1.0 / (1.0 - s), w.cprime);
  toolkit::vector_fill(n, w.dual.y, 0.0);
  toolkit::vector_fill(n, w.dual.lower, -kMultiplierBound);
  toolkit::vector_fill(n, w.dual.upper, kMultiplierBound);
  *w.dual.sim.status = 0;
  toolkit::pack_upper(n, w.cprime, w.dual.sim.cp);
  // Off-diagonal entries may still overflow when the floor is taken out.
  if (!all_finite(toolkit::packed_length(n), w.dual.sim.cp)) {
    toolkit::matrix_fill(n, n, X, 0.0);
    info = kSdlsNotFinite;
    return;
  }

  // A correlation matrix above the floor is its own nearest: C' then has every
  // eigenvalue above the projection's floor, so Y = C' and X = C with its unit
  // diagonal. It is given as it is, not rebuilt from eigenvectors.
  if (toolkit::above_floor_by_cholesky(n, w.cprime, toolkit::kEigenvalueFloor,
                                       w.dual.sim.projection_work)) {
    toolkit::symmetric_from_upper(n, C, X);
    for (int i = 1; i <= n; ++i) X[toolkit::at(n, i, i)] = 1.0;
    return;
  }

  double f = 0.0;
  int solver_info = 0;
  qn::n2qn1_run(corr_dual_simulator, toolkit::append_label, n, w.dual.y, tol, w.dual.lower,
                w.dual.upper, w.dual.run_ints, w.dual.run_reals, f, w.dual.g, iter, nsim,
                solver_info);

  // The final projection reuses the simulator's projection work.
  corr_primal_from_dual(n, w.dual.sim.cp, w.dual.y, w.dual.sim.psd_iwork,
                        w.dual.sim.projection_work, w.bp, info);
  if (info < 0) {
    toolkit::matrix_fill(n, n, X, 0.0);
    return;
  }
  toolkit::unpack_symmetric(n, w.bp, w.cprime);
  if (transform) {
    toolkit::matrix_scale_copy(n, n, w.cprime, 1.0 - s, w.cprime);
    toolkit::add_to_diagonal(n, w.cprime, s, X);
  } else {
    toolkit::matrix_copy(n, n, w.cprime, X);
  }
  info = solver_info;
  guard_finite_result(n, X, info);
  if (info > 0) check_unit_diagonal(n, X, kSdlsResidualTolerance, info);
  if (info == 0) check_unit_diagonal(n, X, converged_diagonal_bound(n, tol, s), info);
}

}  // namespace zva::analytics
