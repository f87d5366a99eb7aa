#include "analytics/simulation/gbm.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/finite.h"
#include "toolkit/psd.h"
#include "toolkit/random.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace tk = zva::toolkit;

namespace {

using tk::Carver;

struct GbmSegments {
  double* r;            // N: the returns of the step
  double* dtmu;         // N: dt * mu
  double* L;            // N x N: the lower factor
  int* repair_iwork;    // the factor's integer workspace
  double* repair_work;  // the factor's real workspace
  double* draws;        // 2N: z, then L z (carved by correlated_increment)
};

GbmSegments gbm_layout(int N, Carver<int>& iw, Carver<double>& rw) {
  const std::int64_t n = N < 1 ? 0 : N;
  GbmSegments s{};
  s.r = rw.take(n);
  s.dtmu = rw.take(n);
  s.L = rw.take(tk::square(n));
  s.repair_iwork = iw.take(tk::symmetric_eigen_iwork_size(n));
  s.repair_work = rw.take(tk::psd_cholesky_factor_work_size(n));
  s.draws = rw.take(tk::size_product(2, n));
  return s;
}

}  // namespace

void gbm_workspace_size(int N, std::int64_t& iw, std::int64_t& rw) {
  tk::measure_layout([&](Carver<int>& i, Carver<double>& r) { gbm_layout(N, i, r); }, iw, rw);
}

void correlated_increment(int N, const double* dtmu, const double* L, double sdt, double* work,
                          double* r) {
  Carver<double> real(work);
  double* const z = real.take(N);
  double* const Lz = real.take(N);
  // The caller has started the stream once; reseeding before every draw from the
  // clock's millisecond would restart every draw made in millisecond 500 from
  // one fixed state, so those draws would all be the same number.
  tk::normal_draw_vector(N, 0.0, 1.0, z, tk::kNoReseed);
  tk::lower_times_vector(N, L, z, Lz);
  tk::vector_add_scaled(N, dtmu, Lz, sdt, r);
}

void gbm_simulation(int N, int H, int M, const double* S0, const double* mu, const double* Sigma,
                    int* iw, double* rw, double* out, int& info) {
  if (N < 1 || M < 0) {
    info = kGbmBadDimension;
    return;
  }
  Carver<int> ints(iw);
  Carver<double> reals(rw);
  const GbmSegments ws = gbm_layout(N, ints, reals);

  info = 0;
  tk::matrix_set_row(M, N, out, S0, 1, info);  // -2 when M < 1, overwritten below
  // A negative step has no square root: every price after S0 would be NaN.
  if (H < 0) {
    info = kGbmNegativeHorizon;
    return;
  }
  // A NaN or an infinity in S0 or mu would run through every later price.
  tk::finite_check('A', N, 1, S0, info);
  if (info == 0) tk::finite_check('A', N, 1, mu, info);
  if (info != 0) return;
  // With M = 0 there is no step, and dt is not formed.
  const double dt = M > 0 ? static_cast<double>(H) / static_cast<double>(M) : 0.0;
  const double sdt = std::sqrt(dt);
  tk::vector_scale_copy(N, mu, dt, ws.dtmu);
  tk::psd_cholesky_factor(N, Sigma, ws.repair_iwork, ws.repair_work, ws.L, info);
  if (info != 0) return;
  if (M < 2) return;

  tk::start_stream();
  for (int t = 1; t < M; ++t) {
    correlated_increment(N, ws.dtmu, ws.L, sdt, ws.draws, ws.r);
    for (int j = 1; j <= N; ++j) {
      out[tk::at(M, t + 1, j)] = (ws.r[j - 1] + 1.0) * out[tk::at(M, t, j)];
    }
  }
  // Prices beyond the largest double are not a path: report them, keeping what
  // was computed.
  tk::finite_check('A', M, N, out, info);
}

}  // namespace zva::analytics
