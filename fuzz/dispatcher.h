// The fuzz target's dispatcher: decodes one call of one of the 18 exports
// (decoder.h), sets the rejection the header's argument tests give, makes the
// call through the public header and judges it (oracle.h). Shared by the fuzz
// target and the regression test that replays what the fuzzer found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz/decoder.h"
#include "fuzz/invoke.h"
#include "fuzz/oracle.h"
#include "fuzz/units.h"
#include "zva_mirabo.h"

namespace zva_fuzz {

// Size limits of the large dimensions: a few hundred for the length of a
// series (one dimension of a data matrix), less for the order of a matrix or
// the other dimension of a data matrix, and less again where a call costs an
// iteration of cubes. The modified value-at-risk, whose cost grows as T N^4,
// keeps N below 10.
inline constexpr std::int32_t kLargeData = 300;
inline constexpr std::int32_t kLargeMatrix = 60;
inline constexpr std::int32_t kLargeProgram = 20;
inline constexpr std::int32_t kLargeIterated = 12;
inline constexpr std::int32_t kLargeObservations = 100;
inline constexpr std::int32_t kSmallOnly = 9;

// One of the header's argument tests: its code when `failed`.
struct ArgumentTest {
  bool failed;
  std::int32_t code;
};

// The code of the first failed test in the header's order, or 0.
inline std::int32_t first_rejection(std::initializer_list<ArgumentTest> tests) {
  for (const ArgumentTest& t : tests) {
    if (t.failed) return t.code;
  }
  return 0;
}

// Whether lo[k] > hi[k] for some k < count (a NaN passes).
inline bool some_above(const double* lo, const double* hi, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) {
    if (lo[k] > hi[k]) return true;
  }
  return false;
}

namespace calls {

// One function per export, or per pair of exports that share their
// arguments: decodes the arguments into `c`, sets the rejection the header's
// argument tests give, makes the call and returns its status; `fault` names
// a broken promise the oracle cannot see in `c` (the version cells).

// ZVAallocIT
inline std::int32_t allocation_it(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t *n = c.integer("n", in.dim(kLargeProgram)),
                     *meq = c.integer("meq", in.dim(kSmallOnly)),
                     *mineq = c.integer("mineq", in.dim(kLargeProgram));
  const std::int64_t m = static_cast<std::int64_t>(*meq < 0 ? 0 : *meq) + (*mineq < 0 ? 0 : *mineq);
  const double* Q = c.input(in, "Q", product(*n, *n), *n);
  const double* r = c.input(in, "r", *n);
  const double* s = c.input(in, "s", *n);
  const double* A = c.input(in, "A", product(*n, m));
  const double* b = c.input(in, "b", m);
  const double* lb = c.input(in, "lb", *n);
  const double* ub = c.input(in, "ub", *n);
  c.scalar("rb", in.value());
  c.scalar("d", in.value());
  c.output("x", *n);
  c.expected_rejection = first_rejection({{*mineq < 0, 307},
                                          {*meq < 0, 306},
                                          {*n < 2, 301},
                                          {!ub, 311},
                                          {!lb, 310},
                                          {!b, 309},
                                          {!A, 308},
                                          {!s, 304},
                                          {!r, 303},
                                          {!Q, 302}});
  if (c.expected_rejection == 0 && some_above(lb, ub, *n)) c.expected_rejection = 310;
  c.seal();
  return invoke::allocation_it(c, info);
}

// ZVAallocMV, ZVAallocSharpeRatio
inline std::int32_t allocation_mv_or_sharpe(int which, Bytes& in, Call& c, std::int32_t& info,
                                            const char*&) {
  const std::int32_t *n = c.integer("n", in.dim(kLargeProgram)),
                     *meq = c.integer("meq", in.dim(kSmallOnly)),
                     *mineq = c.integer("mineq", in.dim(kLargeProgram));
  const std::int64_t m = static_cast<std::int64_t>(*meq < 0 ? 0 : *meq) + (*mineq < 0 ? 0 : *mineq);
  const double* Q = c.input(in, "Q", product(*n, *n), *n);
  const double* mu = c.input(in, "mu", *n);
  const double* A = c.input(in, "A", product(*n, m));
  const double* b = c.input(in, "b", m);
  const double* lb = c.input(in, "lb", *n);
  const double* ub = c.input(in, "ub", *n);
  c.scalar(which == 1 ? "target" : "rf", in.value());
  c.output("x", *n);
  c.expected_rejection = first_rejection({{*mineq < 0, 305},
                                          {*meq < 0, 304},
                                          {*n < 2, 301},
                                          {!ub, 309},
                                          {!lb, 308},
                                          {!b, 307},
                                          {!A, 306},
                                          {!mu, 303},
                                          {!Q, 302}});
  if (c.expected_rejection == 0 && some_above(lb, ub, *n)) c.expected_rejection = 308;
  c.seal();
  return invoke::allocation_mv_or_sharpe(which, c, info);
}

// ZVAanalysisExanteModifiedVaR
inline std::int32_t modified_var(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t *T = c.integer("T", in.count(kLargeObservations)),
                     *N = c.integer("N", in.dim(kSmallOnly));
  const double* w = c.input(in, "w", *N);
  const double* R = c.input(in, "R", product(*T, *N));
  const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
  const double* conf = c.scalar("c", in.value());
  c.output("out", 1);
  c.expected_rejection = first_rejection({{*conf <= 0 || *conf >= 1, 306},
                                          {*N <= 0, 302},
                                          {*T < 4, 301},
                                          {!Sigma, 305},
                                          {!R, 304},
                                          {!w, 303}});
  c.seal();
  return invoke::modified_var(c, info);
}

// ZVAanalysisExanteNormalVaR
inline std::int32_t normal_var(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t* N = c.integer("N", in.dim(kLargeMatrix));
  const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
  const double* mu = c.input(in, "mu", *N);
  const double* w = c.input(in, "w", *N);
  const double* conf = c.scalar("c", in.value());
  c.output("out", 1);
  c.expected_rejection = first_rejection(
      {{*conf <= 0 || *conf >= 1, 305}, {*N <= 0, 301}, {!w, 304}, {!mu, 303}, {!Sigma, 302}});
  c.seal();
  return invoke::normal_var(c, info);
}

// ZVAanalysisExanteReturn
inline std::int32_t exante_return(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t* N = c.integer("N", in.dim(kLargeData));
  const double* mu = c.input(in, "mu", *N);
  const double* w = c.input(in, "w", *N);
  c.output("out", 1);
  c.expected_rejection = first_rejection({{*N <= 0, 301}, {!w, 303}, {!mu, 302}});
  c.seal();
  return invoke::exante_return(c, info);
}

// ZVAanalysisExanteVolatility
inline std::int32_t exante_volatility(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t* N = c.integer("N", in.dim(kLargeMatrix));
  const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
  const double* w = c.input(in, "w", *N);
  c.output("out", 1);
  c.expected_rejection = first_rejection({{*N <= 0, 301}, {!w, 303}, {!Sigma, 302}});
  c.seal();
  return invoke::exante_volatility(c, info);
}

// ZVAanalysisExpostReturn, ZVAanalysisExpostVolatility
inline std::int32_t expost(int which, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t* n = c.integer("n", in.count(kLargeData));
  const double* x = c.input(in, "x", *n);
  double* out = c.output("out", 1);
  c.expected_rejection = first_rejection({{*n < (which == 7 ? 1 : 2), 301}, {!x, 302}});
  c.seal();
  return (which == 7 ? ZVAanalysisExpostReturn : ZVAanalysisExpostVolatility)(n, x, out, &info);
}

// ZVAanalysisGaussianKernel
inline std::int32_t kernel(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t *n = c.integer("n", in.count(kLargeData)),
                     *m = c.integer("m", in.count(kLargeData));
  const double* X = c.input(in, "X", *n);
  const double* grid = c.input(in, "grid", *m);
  double* out = c.output("out", *m);
  c.expected_rejection = first_rejection({{*m <= 0, 302}, {*n < 2, 301}, {!grid, 304}, {!X, 303}});
  if (c.expected_rejection == 0 && some_above(grid, grid + 1, *m - 1)) c.expected_rejection = 304;
  c.seal();
  return ZVAanalysisGaussianKernel(n, m, X, grid, out, &info);
}

// ZVAmiraboTest
inline std::int32_t version(int, Bytes&, Call& c, std::int32_t& info, const char*& fault) {
  std::int32_t cells[6] = {-1, -1, -1, -1, -1, -1};
  info = 0;
  c.expected_rejection = 0;
  c.seal();
  const std::int32_t status =
      ZVAmiraboTest(&cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
  const std::int32_t kCells[6] = {10, 4, 1, -1, 0, 0};
  if (std::memcmp(cells, kCells, sizeof cells) != 0) fault = "version cells";
  return status;
}

// ZVAmodelingCorr, ZVAmodelingCov
inline std::int32_t covariance_or_correlation(int which, Bytes& in, Call& c, std::int32_t& info,
                                              const char*&) {
  const std::int32_t *T = c.integer("T", in.count(kLargeData)),
                     *N = c.integer("N", in.dim(kLargeMatrix));
  const double* R = c.input(in, "R", product(*T, *N));
  double* out = c.output("out", product(*N, *N));
  c.expected_rejection = first_rejection({{*N <= 0, 302}, {*T < 2, 301}, {!R, 303}});
  c.seal();
  return (which == 11 ? ZVAmodelingCorr : ZVAmodelingCov)(T, N, R, out, &info);
}

// ZVAmodelingLogReturns, ZVAmodelingReturns
inline std::int32_t returns(int which, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t *T = c.integer("T", in.count(kLargeData)),
                     *N = c.integer("N", in.dim(kLargeMatrix)),
                     *L = c.integer("L", in.dim(kLargeData));
  const double* P = c.input(in, "P", product(*T, *N));
  double* out = c.output("out", product(lag_rows(*T, *L), *N));
  c.expected_rejection =
      first_rejection({{*L <= 0 || *L >= *T, 304}, {*N <= 0, 302}, {*T < 2, 301}, {!P, 303}});
  if (c.expected_rejection == 0) {
    const std::int64_t count = product(*T, *N);
    for (std::int64_t k = 0; k < count; ++k) {
      if (P[k] <= 0) c.expected_rejection = 303;
    }
  }
  c.seal();
  return (which == 13 ? ZVAmodelingLogReturns : ZVAmodelingReturns)(T, N, P, L, out, &info);
}

// ZVAmodelingSDLS
inline std::int32_t sdls(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t *n = c.integer("n", in.dim(kLargeIterated)),
                     *m = c.integer("m", in.dim(kSmallOnly)),
                     *p = c.integer("p", in.dim(kSmallOnly));
  const double* C = c.input(in, "C", product(*n, *n), *n);
  const double* A = c.input(in, "A", product(*n, product(*m, *n)));
  const double* b = c.input(in, "b", *m);
  const double* B = c.input(in, "B", product(*n, product(*p, *n)));
  const double* l = c.input(in, "l", *p);
  const double* u = c.input(in, "u", *p);
  const double *tol = c.scalar("tol", in.value()), *sigma = c.scalar("sigma", in.value());
  c.output("X", product(*n, *n));
  c.expected_rejection = first_rejection({{*sigma < 0, 311},
                                          {*tol <= 0, 310},
                                          {*p < 0, 306},
                                          {*m < 0, 303},
                                          {*n <= 0, 301},
                                          {!u, 309},
                                          {!l, 308},
                                          {!B, 307},
                                          {!b, 305},
                                          {!A, 304},
                                          {!C, 302}});
  if (c.expected_rejection == 0 && some_above(l, u, *p)) c.expected_rejection = 308;
  c.seal();
  return invoke::sdls(c, info);
}

// ZVAmodelingSDLScorr
inline std::int32_t nearest_correlation(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t* n = c.integer("n", in.dim(kLargeIterated));
  const double* C = c.input(in, "C", product(*n, *n), *n);
  const double *tol = c.scalar("tol", in.value()), *s = c.scalar("s", in.value());
  double* X = c.output("X", product(*n, *n));
  c.expected_rejection =
      first_rejection({{*s < 0 || *s >= 1, 304}, {*tol <= 0, 303}, {*n <= 0, 301}, {!C, 302}});
  c.seal();
  return ZVAmodelingSDLScorr(n, C, tol, s, X, &info);
}

// 17: ZVAsimulGeometricBrownianX
inline std::int32_t simulation(int, Bytes& in, Call& c, std::int32_t& info, const char*&) {
  const std::int32_t *N = c.integer("N", in.dim(kLargeProgram)),
                     *H = c.integer("H", in.small_int()), *M = c.integer("M", in.count(kLargeData));
  const double* S0 = c.input(in, "S0", *N);
  const double* mu = c.input(in, "mu", *N);
  const double* Sigma = c.input(in, "Sigma", product(*N, *N), *N);
  double* out = c.output("out", product(*M, *N));
  c.expected_rejection =
      first_rejection({{!Sigma, 306}, {!mu, 305}, {!S0, 304}, {*N < 1, 301}, {*M < 0, 303}});
  c.seal();
  return ZVAsimulGeometricBrownianX(N, H, M, S0, mu, Sigma, out, &info);
}

}  // namespace calls

// Decodes one call from `in` into `c` and makes it; the outcome's fault is
// only what the call itself shows (the version cells), not yet judged.
inline Outcome make_call(Bytes& in, Call& c) {
  using Make = std::int32_t (*)(int, Bytes&, Call&, std::int32_t&, const char*&);
  // In the order of kExportNames.
  static constexpr Make kMake[kExportCount] = {
      calls::allocation_it,
      calls::allocation_mv_or_sharpe,
      calls::allocation_mv_or_sharpe,
      calls::modified_var,
      calls::normal_var,
      calls::exante_return,
      calls::exante_volatility,
      calls::expost,
      calls::expost,
      calls::kernel,
      calls::version,
      calls::covariance_or_correlation,
      calls::covariance_or_correlation,
      calls::returns,
      calls::returns,
      calls::sdls,
      calls::nearest_correlation,
      calls::simulation,
  };
  const int which = in.byte() % kExportCount;
  std::int32_t info = -12345;
  const char* fault = nullptr;
  const std::int32_t status = kMake[which](which, in, c, info, fault);
  return {which, status, info, fault};
}

// Decodes one call from the bytes into `c`, makes it and judges it: the
// contract and the answer, then the units rules switched on (units.h), which
// repeat the call.
inline Outcome call_export(const std::uint8_t* data, std::size_t size, Call& c) {
  Bytes in(data, size);
  Outcome o = make_call(in, c);
  if (o.fault == nullptr) o.fault = judge(o.which, o.status, o.info, c);
  if (o.fault == nullptr) o.fault = judge_units(o.which, o.status, o.info, c, in);
  return o;
}

inline Outcome call_export(const std::uint8_t* data, std::size_t size) {
  Call c;
  return call_export(data, size, c);
}

}  // namespace zva_fuzz
