#include "analytics/simulation/gbm.h"

#include <cmath>

#include "toolkit/dense.h"
#include "toolkit/psd.h"
#include "toolkit/random.h"

namespace zva::analytics {

namespace tk = zva::toolkit;

void gbm_workspace_size(int N, std::int64_t& iw, std::int64_t& rw) {
  const std::int64_t n = N < 1 ? 0 : N;
  iw = 12 * n;
  rw = n * (5 * n + 31);
}

void correlated_increment(int N, const double* dtmu, const double* L, double sdt, double* work,
                          double* r) {
  double* z = work;
  double* Lz = work + N;
  // The caller has seeded the stream once; reseeding before every draw from the
  // clock's millisecond would restart every draw made in millisecond 500 from
  // one fixed state, so those draws would all be the same number.
  tk::normal_draw_vector(N, 0.0, 1.0, z, tk::kNoReseed);
  tk::lower_times_vector(N, L, z, Lz);
  tk::vector_add_scaled(N, dtmu, Lz, sdt, r);
}

void gbm_simulation(int N, int H, int M, const double* S0, const double* mu, const double* Sigma,
                    int* iw, double* rw, double* out, int& info) {
  if (N < 1 || M < 0) {
    info = -2;
    return;
  }
  const std::int64_t n = N;
  // Real workspace, 1-based: 1..N returns of the step; N+1..2N dt*mu;
  // 2N+1..2N+N^2 the factor L; N^2+2N+1..5N^2+29N the repair's workspace;
  // 5N^2+29N+1..5N^2+30N the draws z; 5N^2+30N+1..5N^2+31N L*z.
  double* r = rw;
  double* dtmu = rw + n;
  double* L = rw + 2 * n;
  double* repair_work = rw + 2 * n + n * n;
  double* draws = rw + 5 * n * n + 29 * n;

  // With M = 0 there is no step, and dt is not formed.
  const double dt = M > 0 ? static_cast<double>(H) / static_cast<double>(M) : 0.0;
  const double sdt = std::sqrt(dt);
  info = 0;
  tk::matrix_set_row(M, N, out, S0, 1, info);  // -2 when M < 1, overwritten below
  tk::vector_scale_copy(N, mu, dt, dtmu);
  tk::psd_cholesky_factor(N, Sigma, iw, repair_work, L, info);
  if (info != 0) return;
  if (M < 2) return;

  tk::seed_fresh_stream();
  for (int t = 1; t < M; ++t) {
    correlated_increment(N, dtmu, L, sdt, draws, r);
    for (int j = 1; j <= N; ++j) {
      out[tk::at(M, t + 1, j)] = (r[j - 1] + 1.0) * out[tk::at(M, t, j)];
    }
  }
}

}  // namespace zva::analytics
