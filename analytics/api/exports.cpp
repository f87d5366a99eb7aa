// The 18 exported functions. Each one reads top to bottom through the frame:
// argument tests and zeroing, workspaces, column-major copies, the model, finish.
#include <cstdint>

#include "analytics/allocation/allocation.h"
#include "analytics/analysis/modified_var.h"
#include "analytics/analysis/portfolio.h"
#include "analytics/api/frame.h"
#include "analytics/modeling/covariance.h"
#include "analytics/modeling/returns.h"
#include "analytics/sdls/sdls.h"
#include "analytics/simulation/gbm.h"
#include "toolkit/finite.h"
#include "zva_mirabo.h"

using zva::api::ExportCall;
using zva::api::Output;
namespace model = zva::analytics;

// Ties the toolkit's not-finite code to the public header's code, so a model info of
// toolkit::kNotFinite reaches the caller unchanged through finish as the documented value.
static_assert(zva::toolkit::kNotFinite == ZVA_INFO_NOT_FINITE);

namespace {

// `code` when lo[i] > hi[i] for some i < n, else 0.
std::int32_t inverted_bound(std::int64_t n, const double* lo, const double* hi, std::int32_t code) {
  // Only lo[i] > hi[i] counts: equal bounds pass, and a NaN bound compares false either way, so it
  // is never reported. An n of 0 or less returns 0 at once.
  for (std::int64_t i = 0; i < n; ++i) {
    if (lo[i] > hi[i]) return code;
  }
  return 0;
}

// `code` when some of the `count` values is at most 0, else 0. Read a block at
// a time without a branch per value (a NaN is not at most 0).
std::int32_t non_positive_entry(std::int64_t count, const double* x, std::int32_t code) {
  // The inner loop ORs every comparison of a block without stopping, and the test after it leaves
  // early only at a block end. For example, a count of 600 reads the blocks [0, 256), [256, 512)
  // and [512, 600).
  constexpr std::int64_t kBlock = 256;
  for (std::int64_t k0 = 0; k0 < count; k0 += kBlock) {
    const std::int64_t k1 = k0 + kBlock < count ? k0 + kBlock : count;
    bool found = false;
    for (std::int64_t k = k0; k < k1; ++k) found = found | (x[k] <= 0.0);
    if (found) return code;
  }
  return 0;
}

// Mean-variance and maximum Sharpe ratio share their arguments, tests and frame;
// `level` is the target return or the risk-free return.
using AllocSize = void (*)(int, int, int, std::int64_t&, std::int64_t&);
using MeanVarianceSolve = void (*)(int, const double*, const double*, int, int, const double*,
                                   const double*, const double*, const double*, double, int*,
                                   double*, double*, int&);

// The check list is built eagerly, so each scalar pointer is dereferenced when the call is made.
// The bound scan is passed as a lambda rather than as a value, so it does not run while the list
// is built. Its code 308 is the same as a null lb.
std::int32_t mean_variance_export(const std::int32_t* n, const double* Q, const double* mu,
                                  const std::int32_t* meq, const std::int32_t* mineq,
                                  const double* A, const double* b, const double* lb,
                                  const double* ub, const double* level, double* x,
                                  std::int32_t* info, AllocSize size, MeanVarianceSolve solve) {
  ExportCall call(
      {{*mineq < 0, 305},
       {*meq < 0, 304},
       {*n < 2, 301},
       {ub == nullptr, 309},
       {lb == nullptr, 308},
       {b == nullptr, 307},
       {A == nullptr, 306},
       {mu == nullptr, 303},
       {Q == nullptr, 302}},
      [&] { return inverted_bound(*n, lb, ub, 308); }, Output::vector(x, *n), info);
  // The size function is given n, meq and mineq and fills the integer and real workspace counts
  // that workspaces_of then allocates.
  call.workspaces_of(size, *n, *meq, *mineq);
  const double* q = call.column_major(Q, *n, *n);
  // A has n rows and meq + mineq columns. The sum is taken in 64 bits so that two large counts
  // cannot overflow int before fits tests them.
  const double* a = call.column_major(A, *n, std::int64_t{*meq} + *mineq);
  int model_info = 0;
  // column_major returns nullptr once the frame is no longer ready, so the solver runs only when
  // every check, size test and allocation has passed.
  if (call.ready()) {
    solve(*n, q, mu, *meq, *mineq, a, b, lb, ub, *level, call.int_work(), call.real_work(), x,
          model_info);
  }
  // finish hands the solver's info back and maps its sign to the returned status.
  return call.finish(model_info);
}

// Simple and logarithmic returns share their arguments, tests and frame. Their
// models read the caller's rows and write the returns as rows: no column-major
// copy, no turn back.
using ReturnsModel = void (*)(int, int, const double*, int, double*, int&);

std::int32_t returns_export(const std::int32_t* T, const std::int32_t* N, const double* P,
                            const std::int32_t* L, double* out, std::int32_t* info,
                            ReturnsModel returns_of_rows) {
  // L must satisfy 1 <= L <= T - 1. The price scan uses the same code, 303, as a null P, so a zero
  // or negative price looks like a missing array to the caller. T * N is formed in 64 bits.
  ExportCall call(
      {{*L <= 0 || *L >= *T, 304}, {*N <= 0, 302}, {*T < 2, 301}, {P == nullptr, 303}},
      [&] { return non_positive_entry(std::int64_t{*T} * *N, P, 303); },
      Output::rows_of(out, zva::api::difference_extent(*T, *L), *N), info);
  // The caller's rows are used as they are. in_place only tests that T, N and T * N fit, and it
  // returns nullptr when the frame is not ready.
  const double* p = call.in_place(P, *T, *N);
  int model_info = 0;
  if (call.ready()) returns_of_rows(*T, *N, p, *L, out, model_info);
  return call.finish(model_info);
}

// Covariance and correlation share their arguments, tests and frame. Their
// models read the caller's rows directly (no column-major copy) and write an
// exactly symmetric matrix (no turn back).
using MomentsSize = void (*)(int, int, std::int64_t&, std::int64_t&);
using MomentsModel = void (*)(int, int, const double*, double*, double*, int&);

std::int32_t moments_export(const std::int32_t* T, const std::int32_t* N, const double* R,
                            double* out, std::int32_t* info, MomentsSize size,
                            MomentsModel moments_of_rows) {
  // R is read in the caller's row order, so there is no column_major copy. A symmetric output
  // needs no turn back to row-major.
  ExportCall call({{*N <= 0, 302}, {*T < 2, 301}, {R == nullptr, 303}},
                  Output::symmetric_of(out, *N), info);
  // The covariance and correlation sizes depend on both T and N.
  call.workspaces_of(size, *T, *N);
  int model_info = 0;
  if (call.ready()) moments_of_rows(*T, *N, R, call.real_work(), out, model_info);
  return call.finish(model_info);
}

// The two ex-post exports differ only in the shortest series they take.
using ExpostModel = void (*)(int, const double*, double&, int&);

std::int32_t expost_export(const std::int32_t* n, const double* x, double* out, std::int32_t* info,
                           int min_length, ExpostModel expost) {
  // n is tested before x, so a short series reports 301 even when x is null. min_length is 1 for
  // the mean and 2 for the standard deviation.
  ExportCall call({{*n < min_length, 301}, {x == nullptr, 302}}, Output::scalar(out), info);
  int model_info = 0;
  if (call.ready()) expost(*n, x, *out, model_info);
  return call.finish(model_info);
}

}  // namespace

extern "C" {

ZVA_API std::int32_t ZVAallocIT(const std::int32_t* n, const double* Q, const double* r,
                                const double* s, const double* rb, const std::int32_t* meq,
                                const std::int32_t* mineq, const double* A, const double* b,
                                const double* lb, const double* ub, const double* d, double* x,
                                std::int32_t* info) noexcept {
  // This follows the mean-variance frame with the two extra arrays r and s. Every later code is
  // shifted up by two, and the bound scan reports 310, the code of a null lb.
  ExportCall call(
      {{*mineq < 0, 307},
       {*meq < 0, 306},
       {*n < 2, 301},
       {ub == nullptr, 311},
       {lb == nullptr, 310},
       {b == nullptr, 309},
       {A == nullptr, 308},
       {s == nullptr, 304},
       {r == nullptr, 303},
       {Q == nullptr, 302}},
      [&] { return inverted_bound(*n, lb, ub, 310); }, Output::vector(x, *n), info);
  // The workspace counts depend on n, meq and mineq, as in mean_variance_export.
  call.workspaces_of(model::alloc_it_workspace_size, *n, *meq, *mineq);
  const double* q = call.column_major(Q, *n, *n);
  const double* a = call.column_major(A, *n, std::int64_t{*meq} + *mineq);
  int model_info = 0;
  if (call.ready()) {
    model::alloc_it_solve(*n, q, r, s, *rb, *meq, *mineq, a, b, lb, ub, *d, call.int_work(),
                          call.real_work(), x, model_info);
  }
  return call.finish(model_info);
}

ZVA_API std::int32_t ZVAallocMV(const std::int32_t* n, const double* Q, const double* mu,
                                const std::int32_t* meq, const std::int32_t* mineq, const double* A,
                                const double* b, const double* lb, const double* ub,
                                const double* target, double* x, std::int32_t* info) noexcept {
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
                                                  const double* Sigma, const double* c, double* out,
                                                  std::int32_t* info) noexcept {
  // Only the open interval (0, 1) is tested here. At least four observations are required.
  ExportCall call({{*c <= 0.0 || *c >= 1.0, 306},
                   {*N <= 0, 302},
                   {*T < 4, 301},
                   {Sigma == nullptr, 305},
                   {R == nullptr, 304},
                   {w == nullptr, 303}},
                  Output::scalar(out), info);
  call.workspaces_of(model::modified_var_workspace_size, *T, *N);
  // R is T by N and Sigma is N by N. Both are turned from the caller's rows into column-major
  // copies that the model reads.
  const double* r = call.column_major(R, *T, *N);
  const double* sigma = call.column_major(Sigma, *N, *N);
  int model_info = 0;
  if (call.ready())
    model::modified_var(*T, *N, w, r, sigma, *c, call.real_work(), *out, model_info);
  return call.finish(model_info);
}

ZVA_API std::int32_t ZVAanalysisExanteNormalVaR(const std::int32_t* N, const double* Sigma,
                                                const double* mu, const double* w, const double* c,
                                                double* out, std::int32_t* info) noexcept {
  // The frame accepts any c in (0, 1). normal_var applies its own narrower range and, for c
  // outside it, sets info to its out-of-range code, which is negative, so finish reports a failure
  // with out left at 0.
  ExportCall call({{*c <= 0.0 || *c >= 1.0, 305},
                   {*N <= 0, 301},
                   {w == nullptr, 304},
                   {mu == nullptr, 303},
                   {Sigma == nullptr, 302}},
                  Output::scalar(out), info);
  // Sigma is the only array copied. mu and w are vectors and are passed as given.
  const double* sigma = call.column_major(Sigma, *N, *N);
  int model_info = 0;
  if (call.ready()) model::normal_var(*N, sigma, mu, w, *c, *out, model_info);
  return call.finish(model_info);
}

ZVA_API std::int32_t ZVAanalysisExanteReturn(const std::int32_t* N, const double* mu,
                                             const double* w, double* out,
                                             std::int32_t* info) noexcept {
  // The code order puts N <= 0 before either pointer test.
  ExportCall call({{*N <= 0, 301}, {w == nullptr, 303}, {mu == nullptr, 302}}, Output::scalar(out),
                  info);
  int model_info = 0;
  if (call.ready()) model::portfolio_return(*N, mu, w, *out, model_info);
  return call.finish(model_info);
}

ZVA_API std::int32_t ZVAanalysisExanteVolatility(const std::int32_t* N, const double* Sigma,
                                                 const double* w, double* out,
                                                 std::int32_t* info) noexcept {
  ExportCall call({{*N <= 0, 301}, {w == nullptr, 303}, {Sigma == nullptr, 302}},
                  Output::scalar(out), info);
  // portfolio_volatility reads both triangles of Sigma, so the whole N by N matrix is copied to
  // column-major.
  const double* sigma = call.column_major(Sigma, *N, *N);
  int model_info = 0;
  if (call.ready()) model::portfolio_volatility(*N, sigma, w, *out, model_info);
  return call.finish(model_info);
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
  // The grid must not decrease; equal neighbours are fine.
  auto decreasing_grid = [&]() -> std::int32_t {
    // Only a strict decrease fails. With m of 1 the loop does not run.
    for (std::int32_t i = 1; i < *m; ++i) {
      if (grid[i - 1] > grid[i]) return 304;
    }
    return 0;
  };
  // The order test is deferred in a lambda, so it does not run while the list is built and scans
  // the m grid points with code 304, the same code as a null grid.
  ExportCall call({{*m <= 0, 302}, {*n < 2, 301}, {grid == nullptr, 304}, {X == nullptr, 303}},
                  decreasing_grid, Output::vector(out, *m), info);
  int model_info = 0;
  if (call.ready()) model::gaussian_kernel_density(*n, *m, X, grid, out, model_info);
  return call.finish(model_info);
}

// Uses no ExportCall frame. It writes fixed values through all six pointers and returns 0.
ZVA_API std::int32_t ZVAmiraboTest(std::int32_t* product, std::int32_t* major, std::int32_t* minor,
                                   std::int32_t* build, std::int32_t* extra1,
                                   std::int32_t* extra2) noexcept {
  *product = 10;
  *major = 4;
  *minor = 1;
  *build = -1;
  *extra1 = 0;
  *extra2 = 0;
  return 0;
}

ZVA_API std::int32_t ZVAmodelingCorr(const std::int32_t* T, const std::int32_t* N, const double* R,
                                     double* out, std::int32_t* info) noexcept {
  // Correlation and covariance differ only in their size and model functions. Both go through
  // moments_export.
  return moments_export(T, N, R, out, info, model::correlation_workspace_size,
                        model::correlation_matrix_of_rows);
}

ZVA_API std::int32_t ZVAmodelingCov(const std::int32_t* T, const std::int32_t* N, const double* R,
                                    double* out, std::int32_t* info) noexcept {
  return moments_export(T, N, R, out, info, model::covariance_workspace_size,
                        model::covariance_matrix_of_rows);
}

ZVA_API std::int32_t ZVAmodelingLogReturns(const std::int32_t* T, const std::int32_t* N,
                                           const double* P, const std::int32_t* L, double* out,
                                           std::int32_t* info) noexcept {
  // Log and simple returns share returns_export, including its positive-price test.
  return returns_export(T, N, P, L, out, info, model::log_returns_of_rows);
}

ZVA_API std::int32_t ZVAmodelingReturns(const std::int32_t* T, const std::int32_t* N,
                                        const double* P, const std::int32_t* L, double* out,
                                        std::int32_t* info) noexcept {
  return returns_export(T, N, P, L, out, info, model::simple_returns_of_rows);
}

ZVA_API std::int32_t ZVAmodelingSDLS(const std::int32_t* n, const double* C, const std::int32_t* m,
                                     const double* A, const double* b, const std::int32_t* p,
                                     const double* B, const double* l, const double* u,
                                     const double* tol, const double* sigma, double* X,
                                     std::int32_t* info) noexcept {
  // The five array pointers are tested also when m or p is 0.
  ExportCall call(
      {{*sigma < 0.0, 311},
       {*tol <= 0.0, 310},
       {*p < 0, 306},
       {*m < 0, 303},
       {*n <= 0, 301},
       {u == nullptr, 309},
       {l == nullptr, 308},
       {B == nullptr, 307},
       {b == nullptr, 305},
       {A == nullptr, 304},
       {C == nullptr, 302}},
      [&] { return inverted_bound(*p, l, u, 308); }, Output::matrix_of(X, *n, *n), info);
  // The workspace counts depend on n, m and p.
  call.workspaces_of(model::sdls_workspace_size, *n, *m, *p);
  const double* c = call.column_major(C, *n, *n);
  // The m constraint matrices are read as one block of n rows by m·n columns, and the product is
  // taken in 64 bits. When m is 0 the block is empty.
  const double* a = call.column_major(A, *n, std::int64_t{*m} * *n);
  // B holds the p bound matrices as one n by p·n block. The bound scan over l and u covers p
  // entries and uses code 308, the same code as a null l.
  const double* bb = call.column_major(B, *n, std::int64_t{*p} * *n);
  int model_info = 0;
  if (call.ready()) {
    model::sdls_solve(*n, c, *m, a, b, *p, bb, l, u, *tol, *sigma, call.int_work(),
                      call.real_work(), X, model_info);
  }
  return call.finish(model_info);
}

ZVA_API std::int32_t ZVAmodelingSDLScorr(const std::int32_t* n, const double* C, const double* tol,
                                         const double* s, double* X, std::int32_t* info) noexcept {
  // s must lie in [0, 1), and tol must be positive.
  ExportCall call(
      {{*s < 0.0 || *s >= 1.0, 304}, {*tol <= 0.0, 303}, {*n <= 0, 301}, {C == nullptr, 302}},
      Output::matrix_of(X, *n, *n), info);
  call.workspaces_of(model::sdls_corr_workspace_size, *n);
  const double* c = call.column_major(C, *n, *n);
  int model_info = 0;
  if (call.ready()) {
    model::sdls_corr_solve(*n, c, *tol, *s, call.int_work(), call.real_work(), X, model_info);
  }
  return call.finish(model_info);
}

ZVA_API std::int32_t ZVAsimulGeometricBrownianX(const std::int32_t* N, const std::int32_t* H,
                                                const std::int32_t* M, const double* S0,
                                                const double* mu, const double* Sigma, double* out,
                                                std::int32_t* info) noexcept {
  // The dimension tests come last, after the tests of the three arrays.
  ExportCall call({{Sigma == nullptr, 306},
                   {mu == nullptr, 305},
                   {S0 == nullptr, 304},
                   {*N < 1, 301},
                   {*M < 0, 303}},
                  Output::matrix_of(out, *M, *N), info);
  // The workspace counts depend only on N. H is not tested by the frame and goes to the model as
  // given.
  call.workspaces_of(model::gbm_workspace_size, *N);
  // Sigma is N by N. The M by N output is turned from column-major to row-major by finish.
  const double* sigma = call.column_major(Sigma, *N, *N);
  int model_info = 0;
  if (call.ready()) {
    model::gbm_simulation(*N, *H, *M, S0, mu, sigma, call.int_work(), call.real_work(), out,
                          model_info);
  }
  return call.finish(model_info);
}

}  // extern "C"
