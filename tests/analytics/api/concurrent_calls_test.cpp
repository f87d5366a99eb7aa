// The exports keep no state of their own: eight threads calling every
// computing export but the simulation (which shares the process-wide random
// stream) on the same read-only inputs get, bit for bit, the serial results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "zva_mirabo.h"

namespace {

constexpr int kN = 4;   // assets
constexpr int kT = 24;  // observations

// Shared inputs, built once and only read by the calls.
struct Inputs {
  std::vector<double> returns, prices, Q, mu, w, r, s, A, b, lb, ub, grid, C, Aeq, beq, Bin, l, u;
  Inputs() {
    for (int t = 0; t < kT; ++t) {
      for (int j = 0; j < kN; ++j) {
        returns.push_back(0.01 * std::sin(1.3 * t + 0.7 * j * j) + 0.002 * (j + 1) +
                          0.004 * std::cos(0.4 * t * (j + 1)));
      }
    }
    double level[kN] = {100, 50, 20, 80};
    for (int t = 0; t < kT; ++t) {
      for (int j = 0; j < kN; ++j) {
        prices.push_back(level[j]);
        level[j] *= 1.0 + returns[t * kN + j];
      }
    }
    // A positive definite covariance (diagonally dominant).
    Q = {0.040, 0.006, 0.004, 0.002, 0.006, 0.090, 0.010, 0.003,
         0.004, 0.010, 0.060, 0.005, 0.002, 0.003, 0.005, 0.020};
    mu = {0.05, 0.09, 0.07, 0.03};
    w = {0.3, 0.2, 0.4, 0.1};
    r = mu;
    s = {0.01, 0.02, 0.0, 0.01};
    // Budget equality sum(x) = 1, then x1 + x2 <= 0.8; column k = constraint k.
    A = {1, 1, 1, 0, 1, 1, 1, 0};  // row-major n x 2: row i = (a_1(i), a_2(i))
    b = {1.0, 0.8};
    lb = {0, 0, 0, 0};
    ub = {1, 1, 1, 1};
    grid = {-0.03, -0.01, 0.0, 0.01, 0.02, 0.05};
    // An indefinite "correlation" for the nearest-matrix models.
    C = {1.0, 0.9, 0.7, -0.6, 0.9, 1.0, 0.3, 0.8, 0.7, 0.3, 1.0, 0.5, -0.6, 0.8, 0.5, 1.0};
    Aeq.assign(kN * kN, 0.0);  // trace(X) = 4
    for (int i = 0; i < kN; ++i) Aeq[i * kN + i] = 1.0;
    beq = {4.0};
    Bin.assign(kN * kN, 0.0);  // -0.5 <= X(1, 2) + X(2, 1) <= 0.5
    Bin[1] = Bin[kN] = 1.0;
    l = {-0.5};
    u = {0.5};
  }
};

// Every call's status, then its info and outputs as doubles.
struct Record {
  std::vector<std::int32_t> statuses;
  std::vector<double> values;
  void operator()(std::int32_t status, std::int32_t info, const std::vector<double>& out) {
    statuses.push_back(status);
    values.push_back(info);
    values.insert(values.end(), out.begin(), out.end());
  }
  bool operator==(const Record& o) const {
    return statuses == o.statuses && values.size() == o.values.size() &&
           std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0;
  }
};

// One call of every computing export but the simulation.
Record call_all(const Inputs& in) {
  Record record;
  const std::int32_t n = kN, T = kT, meq = 1, mineq = 1, lag = 2, len = kT, m = 6;
  std::int32_t info = 0;
  std::vector<double> x(kN), one(1), mat(kN * kN), dens(m), rets((kT - lag) * kN);
  const double rb = 0.01, d = 0.02, target = 0.06, rf = 0.01, c = 0.95, tol = 1e-8, floor = 0.0;
  const std::int32_t p = 1;
  std::int32_t st;

  st = ZVAallocIT(&n, in.Q.data(), in.r.data(), in.s.data(), &rb, &meq, &mineq, in.A.data(),
                  in.b.data(), in.lb.data(), in.ub.data(), &d, x.data(), &info);
  record(st, info, x);
  st = ZVAallocMV(&n, in.Q.data(), in.mu.data(), &meq, &mineq, in.A.data(), in.b.data(),
                  in.lb.data(), in.ub.data(), &target, x.data(), &info);
  record(st, info, x);
  st = ZVAallocSharpeRatio(&n, in.Q.data(), in.mu.data(), &meq, &mineq, in.A.data(), in.b.data(),
                           in.lb.data(), in.ub.data(), &rf, x.data(), &info);
  record(st, info, x);
  st = ZVAanalysisExanteModifiedVaR(&T, &n, in.w.data(), in.returns.data(), in.Q.data(), &c,
                                    one.data(), &info);
  record(st, info, one);
  st =
      ZVAanalysisExanteNormalVaR(&n, in.Q.data(), in.mu.data(), in.w.data(), &c, one.data(), &info);
  record(st, info, one);
  st = ZVAanalysisExanteReturn(&n, in.mu.data(), in.w.data(), one.data(), &info);
  record(st, info, one);
  st = ZVAanalysisExanteVolatility(&n, in.Q.data(), in.w.data(), one.data(), &info);
  record(st, info, one);
  st = ZVAanalysisExpostReturn(&len, in.returns.data(), one.data(), &info);
  record(st, info, one);
  st = ZVAanalysisExpostVolatility(&len, in.returns.data(), one.data(), &info);
  record(st, info, one);
  st = ZVAanalysisGaussianKernel(&len, &m, in.returns.data(), in.grid.data(), dens.data(), &info);
  record(st, info, dens);
  st = ZVAmodelingCorr(&T, &n, in.returns.data(), mat.data(), &info);
  record(st, info, mat);
  st = ZVAmodelingCov(&T, &n, in.returns.data(), mat.data(), &info);
  record(st, info, mat);
  st = ZVAmodelingLogReturns(&T, &n, in.prices.data(), &lag, rets.data(), &info);
  record(st, info, rets);
  st = ZVAmodelingReturns(&T, &n, in.prices.data(), &lag, rets.data(), &info);
  record(st, info, rets);
  st = ZVAmodelingSDLS(&n, in.C.data(), &meq, in.Aeq.data(), in.beq.data(), &p, in.Bin.data(),
                       in.l.data(), in.u.data(), &tol, &floor, mat.data(), &info);
  record(st, info, mat);
  st = ZVAmodelingSDLScorr(&n, in.C.data(), &tol, &floor, mat.data(), &info);
  record(st, info, mat);
  return record;
}

TEST(ConcurrentCallsTest, EightThreadsGetTheSerialResultsBitForBit) {
  const Inputs inputs;
  const Record serial = call_all(inputs);
  // Every call got past its argument tests.
  for (std::size_t k = 0; k < serial.statuses.size(); ++k) EXPECT_LT(serial.statuses[k], 300) << k;
  ASSERT_TRUE(call_all(inputs) == serial) << "serial calls differ";

  constexpr int kThreads = 8, kRounds = 100;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        if (!(call_all(inputs) == serial)) ++mismatches[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
