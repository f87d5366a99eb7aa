// The 18 exported functions. Each tests its arguments without writing, zeroes
// its outputs and info, returns the first failed test's code, and otherwise
// runs its model inside the shared frame.
#include <cstdint>

#include "analytics/allocation/allocation.h"
#include "analytics/analysis/modified_var.h"
#include "analytics/analysis/portfolio.h"
#include "analytics/api/run_model.h"
#include "analytics/modeling/covariance.h"
#include "analytics/modeling/returns.h"
#include "analytics/sdls/sdls.h"
#include "analytics/simulation/gbm.h"
#include "toolkit/finite.h"
#include "zva_mirabo.h"

using zva::api::Check;
using zva::api::extent;
using zva::api::first_failure;
using zva::api::MatrixInput;
using zva::api::Output;
using zva::api::run_model;
using zva::api::zero_output;
namespace model = zva::analytics;

static_assert(zva::toolkit::kNotFinite == ZVA_INFO_NOT_FINITE);

namespace {

using Copies = const double* const*;

// Code of the first i with lo[i] > hi[i], else 0.
std::int32_t first_inverted_bound(std::int64_t n, const double* lo, const double* hi,
                                  std::int32_t code) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (lo[i] > hi[i]) return code;
  }
  return 0;
}

// The three allocation exports share their argument tests (positions differ
// only by the two extra leading inputs of index tracking).
struct AllocArgs {
  int n, meq, mineq;
  const double *Q, *A, *b, *lb, *ub;
};

std::int32_t alloc_verdict(const AllocArgs& a, std::initializer_list<Check> leading, int shift) {
  std::int32_t verdict = first_failure({{a.mineq < 0, 305 + shift},
                                        {a.meq < 0, 304 + shift},
                                        {a.n < 2, 301},
                                        {a.ub == nullptr, 309 + shift},
                                        {a.lb == nullptr, 308 + shift},
                                        {a.b == nullptr, 307 + shift},
                                        {a.A == nullptr, 306 + shift}});
  if (verdict == 0) verdict = first_failure(leading);
  if (verdict == 0) verdict = first_failure({{a.Q == nullptr, 302}});
  if (verdict == 0) verdict = first_inverted_bound(a.n, a.lb, a.ub, 308 + shift);
  return verdict;
}

template <class SizeQuery, class Model>
std::int32_t run_allocation(const AllocArgs& a, double* x, std::int32_t* info, SizeQuery size,
                            Model&& solve) {
  std::int64_t iw = 0, rw = 0;
  size(a.n, a.meq, a.mineq, iw, rw);
  const int m = a.meq + a.mineq;
  return run_model(iw, rw, {{a.Q, a.n, a.n}, {a.A, a.n, m}}, Output{x, a.n}, info,
                   [&](int* iwork, double* rwork, Copies c, int& inf) {
                     solve(c[0], c[1], iwork, rwork, inf);
                   });
}

// Mean-variance and maximum Sharpe ratio share their arguments, tests and frame;
// `level` is the target return or the risk-free return.
using AllocSize = void (*)(int, int, int, std::int64_t&, std::int64_t&);
using MeanVarianceSolve = void (*)(int, const double*, const double*, int, int, const double*,
                                   const double*, const double*, const double*, double, int*,
                                   double*, double*, int&);

std::int32_t mean_variance_export(const std::int32_t* n, const double* Q, const double* mu,
                                  const std::int32_t* meq, const std::int32_t* mineq,
                                  const double* A, const double* b, const double* lb,
                                  const double* ub, const double* level, double* x,
                                  std::int32_t* info, AllocSize size, MeanVarianceSolve solve) {
  const AllocArgs a{*n, *meq, *mineq, Q, A, b, lb, ub};
  const std::int32_t verdict = alloc_verdict(a, {{mu == nullptr, 303}}, 0);
  zero_output(x, a.n);
  *info = 0;
  if (verdict != 0) return verdict;
  return run_allocation(a, x, info, size,
                        [&](const double* q, const double* cons, int* iw, double* rw, int& inf) {
                          solve(a.n, q, mu, a.meq, a.mineq, cons, b, lb, ub, *level, iw, rw, x,
                                inf);
                        });
}

// Shared by the two returns exports: tests, zeroing and the run.
template <class Model>
std::int32_t returns_export(const std::int32_t* T, const std::int32_t* N, const double* P,
                            const std::int32_t* L, double* out, std::int32_t* info, Model&& run) {
  const int t = *T, n = *N, lag = *L;
  std::int32_t verdict =
      first_failure({{lag <= 0 || lag >= t, 304}, {n <= 0, 302}, {t < 2, 301}, {P == nullptr, 303}});
  if (verdict == 0) {
    const std::int64_t count = extent(t, n);
    for (std::int64_t k = 0; k < count; ++k) {
      if (P[k] <= 0.0) {
        verdict = 303;
        break;
      }
    }
  }
  const std::int64_t out_count = extent(static_cast<std::int64_t>(t) - lag, n);
  zero_output(out, out_count);
  *info = 0;
  if (verdict != 0) return verdict;
  return run_model(0, 0, {{P, t, n}}, Output{out, out_count, true, t - lag, n}, info,
                   [&](int*, double*, Copies c, int& inf) { run(t, n, c[0], lag, out, inf); });
}

// Shared by covariance and correlation.
template <class SizeQuery, class Model>
std::int32_t moments_export(const std::int32_t* T, const std::int32_t* N, const double* R,
                            double* out, std::int32_t* info, SizeQuery size, Model&& run) {
  const int t = *T, n = *N;
  const std::int32_t verdict = first_failure({{n <= 0, 302}, {t < 2, 301}, {R == nullptr, 303}});
  const std::int64_t out_count = extent(n, n);
  zero_output(out, out_count);
  *info = 0;
  if (verdict != 0) return verdict;
  std::int64_t iw = 0, rw = 0;
  size(t, n, iw, rw);
  return run_model(iw, rw, {{R, t, n}}, Output{out, out_count, true, n, n}, info,
                   [&](int*, double* rwork, Copies c, int& inf) { run(t, n, c[0], rwork, out, inf); });
}

// Shared by the two ex-post exports.
template <class Model>
std::int32_t expost_export(const std::int32_t* n, const double* x, double* out, std::int32_t* info,
                           int min_length, Model&& run) {
  const int len = *n;
  const std::int32_t verdict = first_failure({{len < min_length, 301}, {x == nullptr, 302}});
  *out = 0.0;
  *info = 0;
  if (verdict != 0) return verdict;
  return run_model(0, 0, {}, Output{out, 1}, info,
                   [&](int*, double*, Copies, int& inf) { run(len, x, *out, inf); });
}

}  // namespace

extern "C" {

ZVA_API std::int32_t ZVAallocIT(const std::int32_t* n, const double* Q, const double* r,
                                const double* s, const double* rb, const std::int32_t* meq,
                                const std::int32_t* mineq, const double* A, const double* b,
                                const double* lb, const double* ub, const double* d, double* x,
                                std::int32_t* info) noexcept {
  const AllocArgs a{*n, *meq, *mineq, Q, A, b, lb, ub};
  const std::int32_t verdict = alloc_verdict(a, {{s == nullptr, 304}, {r == nullptr, 303}}, 2);
  zero_output(x, a.n);
  *info = 0;
  if (verdict != 0) return verdict;
  return run_allocation(a, x, info, model::alloc_it_workspace_size,
                        [&](const double* q, const double* cons, int* iw, double* rw, int& inf) {
                          model::alloc_it_solve(a.n, q, r, s, *rb, a.meq, a.mineq, cons, b, lb, ub,
                                                *d, iw, rw, x, inf);
                        });
}

ZVA_API std::int32_t ZVAallocMV(const std::int32_t* n, const double* Q, const double* mu,
                                const std::int32_t* meq, const std::int32_t* mineq,
                                const double* A, const double* b, const double* lb,
                                const double* ub, const double* target, double* x,
                                std::int32_t* info) noexcept {
  return mean_variance_export(n, Q, mu, meq, mineq, A, b, lb, ub, target, x, info,
                              model::alloc_mv_workspace_size, model::alloc_mv_solve);
}

ZVA_API std::int32_t ZVAallocSharpeRatio(const std::int32_t* n, const double* Q, const double* mu,
                                         const std::int32_t* meq, const std::int32_t* mineq,
                                         const double* A, const double* b, const double* lb,
                                         const double* ub, const double* rf, double* x,
                                         std::int32_t* info) noexcept {
  return mean_variance_export(n, Q, mu, meq, mineq, A, b, lb, ub, rf, x, info,
                              model::alloc_sharpe_ratio_workspace_size,
                              model::alloc_sharpe_ratio_solve);
}

ZVA_API std::int32_t ZVAanalysisExanteModifiedVaR(const std::int32_t* T, const std::int32_t* N,
                                                  const double* w, const double* R,
                                                  const double* Sigma, const double* c,
                                                  double* out, std::int32_t* info) noexcept {
  const int t = *T, n = *N;
  const double conf = *c;
  const std::int32_t verdict = first_failure({{conf <= 0.0 || conf >= 1.0, 306},
                                              {n <= 0, 302},
                                              {t < 4, 301},
                                              {Sigma == nullptr, 305},
                                              {R == nullptr, 304},
                                              {w == nullptr, 303}});
  *out = 0.0;
  *info = 0;
  if (verdict != 0) return verdict;
  std::int64_t iw = 0, rw = 0;
  model::modified_var_workspace_size(t, n, iw, rw);
  return run_model(iw, rw, {{R, t, n}, {Sigma, n, n}}, Output{out, 1}, info,
                   [&](int*, double* rwork, Copies cp, int& inf) {
                     model::modified_var(t, n, w, cp[0], cp[1], conf, rwork, *out, inf);
                   });
}

ZVA_API std::int32_t ZVAanalysisExanteNormalVaR(const std::int32_t* N, const double* Sigma,
                                                const double* mu, const double* w,
                                                const double* c, double* out,
                                                std::int32_t* info) noexcept {
  const int n = *N;
  const double conf = *c;
  const std::int32_t verdict = first_failure({{conf <= 0.0 || conf >= 1.0, 305},
                                              {n <= 0, 301},
                                              {w == nullptr, 304},
                                              {mu == nullptr, 303},
                                              {Sigma == nullptr, 302}});
  *out = 0.0;
  *info = 0;
  if (verdict != 0) return verdict;
  return run_model(0, 0, {{Sigma, n, n}}, Output{out, 1}, info,
                   [&](int*, double*, Copies cp, int& inf) {
                     model::normal_var(n, cp[0], mu, w, conf, *out, inf);
                   });
}

ZVA_API std::int32_t ZVAanalysisExanteReturn(const std::int32_t* N, const double* mu,
                                             const double* w, double* out,
                                             std::int32_t* info) noexcept {
  const int n = *N;
  const std::int32_t verdict =
      first_failure({{n <= 0, 301}, {w == nullptr, 303}, {mu == nullptr, 302}});
  *out = 0.0;
  *info = 0;
  if (verdict != 0) return verdict;
  return run_model(0, 0, {}, Output{out, 1}, info, [&](int*, double*, Copies, int& inf) {
    model::portfolio_return(n, mu, w, *out, inf);
  });
}

ZVA_API std::int32_t ZVAanalysisExanteVolatility(const std::int32_t* N, const double* Sigma,
                                                 const double* w, double* out,
                                                 std::int32_t* info) noexcept {
  const int n = *N;
  const std::int32_t verdict =
      first_failure({{n <= 0, 301}, {w == nullptr, 303}, {Sigma == nullptr, 302}});
  *out = 0.0;
  *info = 0;
  if (verdict != 0) return verdict;
  return run_model(0, 0, {{Sigma, n, n}}, Output{out, 1}, info,
                   [&](int*, double*, Copies cp, int& inf) {
                     model::portfolio_volatility(n, cp[0], w, *out, inf);
                   });
}

ZVA_API std::int32_t ZVAanalysisExpostReturn(const std::int32_t* n, const double* x, double* out,
                                             std::int32_t* info) noexcept {
  return expost_export(n, x, out, info, 1, model::expost_return);
}

ZVA_API std::int32_t ZVAanalysisExpostVolatility(const std::int32_t* n, const double* x,
                                                 double* out, std::int32_t* info) noexcept {
  return expost_export(n, x, out, info, 2, model::expost_volatility);
}

ZVA_API std::int32_t ZVAanalysisGaussianKernel(const std::int32_t* n, const std::int32_t* m,
                                               const double* X, const double* grid, double* out,
                                               std::int32_t* info) noexcept {
  const int len = *n, points = *m;
  std::int32_t verdict = first_failure(
      {{points <= 0, 302}, {len < 2, 301}, {grid == nullptr, 304}, {X == nullptr, 303}});
  if (verdict == 0) {
    for (int i = 1; i < points; ++i) {
      if (grid[i - 1] > grid[i]) {
        verdict = 304;
        break;
      }
    }
  }
  zero_output(out, points);
  *info = 0;
  if (verdict != 0) return verdict;
  return run_model(0, 0, {}, Output{out, points}, info, [&](int*, double*, Copies, int& inf) {
    model::gaussian_kernel_density(len, points, X, grid, out, inf);
  });
}

ZVA_API std::int32_t ZVAmiraboTest(std::int32_t* product, std::int32_t* major,
                                   std::int32_t* minor, std::int32_t* build, std::int32_t* extra1,
                                   std::int32_t* extra2) noexcept {
  *product = 10;
  *major = 4;
  *minor = 1;
  *build = -1;
  *extra1 = 0;
  *extra2 = 0;
  return 0;
}

ZVA_API std::int32_t ZVAmodelingCorr(const std::int32_t* T, const std::int32_t* N,
                                     const double* R, double* out, std::int32_t* info) noexcept {
  return moments_export(T, N, R, out, info, model::correlation_workspace_size,
                        model::correlation_matrix);
}

ZVA_API std::int32_t ZVAmodelingCov(const std::int32_t* T, const std::int32_t* N, const double* R,
                                    double* out, std::int32_t* info) noexcept {
  return moments_export(T, N, R, out, info, model::covariance_workspace_size,
                        model::covariance_matrix);
}

ZVA_API std::int32_t ZVAmodelingLogReturns(const std::int32_t* T, const std::int32_t* N,
                                           const double* P, const std::int32_t* L, double* out,
                                           std::int32_t* info) noexcept {
  return returns_export(T, N, P, L, out, info, model::log_returns);
}

ZVA_API std::int32_t ZVAmodelingReturns(const std::int32_t* T, const std::int32_t* N,
                                        const double* P, const std::int32_t* L, double* out,
                                        std::int32_t* info) noexcept {
  return returns_export(T, N, P, L, out, info, model::simple_returns);
}

ZVA_API std::int32_t ZVAmodelingSDLS(const std::int32_t* n, const double* C, const std::int32_t* m,
                                     const double* A, const double* b, const std::int32_t* p,
                                     const double* B, const double* l, const double* u,
                                     const double* tol, const double* sigma, double* X,
                                     std::int32_t* info) noexcept {
  const int order = *n, meq = *m, pin = *p;
  const double tolerance = *tol, floor = *sigma;
  std::int32_t verdict = first_failure({{floor < 0.0, 311},
                                        {tolerance <= 0.0, 310},
                                        {pin < 0, 306},
                                        {meq < 0, 303},
                                        {order <= 0, 301},
                                        {u == nullptr, 309},
                                        {l == nullptr, 308},
                                        {B == nullptr, 307},
                                        {b == nullptr, 305},
                                        {A == nullptr, 304},
                                        {C == nullptr, 302}});
  if (verdict == 0) verdict = first_inverted_bound(pin, l, u, 308);
  const std::int64_t out_count = extent(order, order);
  zero_output(X, out_count);
  *info = 0;
  if (verdict != 0) return verdict;
  std::int64_t iw = 0, rw = 0;
  model::sdls_workspace_size(order, meq, pin, iw, rw);
  const std::int64_t a_cols = static_cast<std::int64_t>(meq) * order;
  const std::int64_t b_cols = static_cast<std::int64_t>(pin) * order;
  if (!zva::api::fits({a_cols, b_cols})) return zva::api::kStatusOutOfMemory;
  return run_model(iw, rw,
                   {{C, order, order},
                    {A, order, static_cast<int>(a_cols)},
                    {B, order, static_cast<int>(b_cols)}},
                   Output{X, out_count, true, order, order}, info,
                   [&](int* iwork, double* rwork, Copies cp, int& inf) {
                     model::sdls_solve(order, cp[0], meq, cp[1], b, pin, cp[2], l, u, tolerance,
                                       floor, iwork, rwork, X, inf);
                   });
}

ZVA_API std::int32_t ZVAmodelingSDLScorr(const std::int32_t* n, const double* C,
                                         const double* tol, const double* s, double* X,
                                         std::int32_t* info) noexcept {
  const int order = *n;
  const double tolerance = *tol, floor = *s;
  const std::int32_t verdict = first_failure({{floor < 0.0 || floor >= 1.0, 304},
                                              {tolerance <= 0.0, 303},
                                              {order <= 0, 301},
                                              {C == nullptr, 302}});
  const std::int64_t out_count = extent(order, order);
  zero_output(X, out_count);
  *info = 0;
  if (verdict != 0) return verdict;
  std::int64_t iw = 0, rw = 0;
  model::sdls_corr_workspace_size(order, iw, rw);
  return run_model(iw, rw, {{C, order, order}}, Output{X, out_count, true, order, order}, info,
                   [&](int* iwork, double* rwork, Copies cp, int& inf) {
                     model::sdls_corr_solve(order, cp[0], tolerance, floor, iwork, rwork, X, inf);
                   });
}

ZVA_API std::int32_t ZVAsimulGeometricBrownianX(const std::int32_t* N, const std::int32_t* H,
                                                const std::int32_t* M, const double* S0,
                                                const double* mu, const double* Sigma, double* out,
                                                std::int32_t* info) noexcept {
  const int assets = *N, horizon = *H, points = *M;
  // The dimension tests come last, after the tests of the three arrays.
  const std::int32_t verdict = first_failure({{Sigma == nullptr, 306},
                                              {mu == nullptr, 305},
                                              {S0 == nullptr, 304},
                                              {assets < 1, 301},
                                              {points < 0, 303}});
  const std::int64_t out_count = extent(points, assets);
  zero_output(out, out_count);
  *info = 0;
  if (verdict != 0) return verdict;
  std::int64_t iw = 0, rw = 0;
  model::gbm_workspace_size(assets, iw, rw);
  return run_model(iw, rw, {{Sigma, assets, assets}}, Output{out, out_count, true, points, assets},
                   info, [&](int* iwork, double* rwork, Copies cp, int& inf) {
                     model::gbm_simulation(assets, horizon, points, S0, mu, cp[0], iwork, rwork,
                                           out, inf);
                   });
}

}  // extern "C"
