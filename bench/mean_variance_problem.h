// Dense long-only mean-variance problems shared by the QP and allocation
// benchmarks: minimise 1/2 x'Sx subject to sum x = 1, mu'x >= target and
// 0 <= x <= 1, with S = B B'/3 + diag(d) for a 3-factor loading matrix B (a
// market factor with loadings 0.15..0.25 and two factors with loadings in
// +-0.1) and idiosyncratic variances d in 0.005..0.045. The minimisers hold a
// minority of the assets, as efficient long-only portfolios do (family 0).
// Family 1 is nearly fully invested: market loadings 0.199..0.201, the other
// two in +-0.01, idiosyncratic variances 0.02..0.04, mu in 0.05 +- 0.02 and the
// target 0.002 above the mean of mu; the minimiser holds 92-100% of the assets,
// so most bounds of the start are released. The data come from the Park-Miller
// generator, so that bench/qp_quadprog.R builds the very same problems for R's
// solve.QP.
#pragma once

#include <cstdint>
#include <vector>

namespace zva::bench {

// Park-Miller minimal standard generator, exact in doubles (16807 x < 2^46).
struct ParkMiller {
  double state = 20261214.0;
  double next() {
    state = static_cast<double>(static_cast<std::int64_t>(16807.0 * state) % 2147483647);
    return state / 2147483647.0;
  }
  double symmetric() { return 2.0 * next() - 1.0; }  // in (-1, 1)
};

struct MeanVariance {
  int n;
  std::vector<double> S, c, A, b, lb, ub;
};

// Draw order (shared with the R script): B row by row (n x 3), then d, then mu.
inline MeanVariance make_problem(int n, int family = 0) {
  constexpr int k = 3;
  const bool full = family == 1;
  ParkMiller gen;
  std::vector<double> B(static_cast<std::size_t>(n) * k);
  for (int i = 0; i < n; ++i)
    for (int f = 0; f < k; ++f) {
      if (full) {
        B[i * k + f] = f == 0 ? 0.199 + 0.002 * gen.next() : 0.01 * gen.symmetric();
      } else {
        B[i * k + f] = f == 0 ? 0.15 + 0.1 * gen.next() : 0.1 * gen.symmetric();
      }
    }
  std::vector<double> d(n), mu(n);
  for (double& v : d) v = full ? 0.02 + 0.02 * gen.next() : 0.005 + 0.04 * gen.next();
  for (double& v : mu) v = full ? 0.05 + 0.02 * gen.symmetric() : 0.02 + 0.1 * gen.symmetric();
  MeanVariance p{n,
                 std::vector<double>(static_cast<std::size_t>(n) * n),
                 std::vector<double>(n, 0.0),
                 std::vector<double>(static_cast<std::size_t>(n) * 2),
                 {1.0, 0.0},
                 std::vector<double>(n, 0.0),
                 std::vector<double>(n, 1.0)};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int f = 0; f < k; ++f) s += B[i * k + f] * B[j * k + f];
      p.S[i + static_cast<std::size_t>(j) * n] = s / k + (i == j ? d[i] : 0.0);
    }
  double mean = 0.0, best = mu[0];
  for (double v : mu) {
    mean += v / n;
    if (v > best) best = v;
  }
  const double target = full ? mean + 0.002 : mean + 0.3 * (best - mean);
  for (int i = 0; i < n; ++i) {
    p.A[i] = 1.0;         // budget (equality)
    p.A[n + i] = -mu[i];  // -mu'x <= -target
  }
  p.b[1] = -target;
  return p;
}

}  // namespace zva::bench
