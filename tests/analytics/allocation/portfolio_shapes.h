// Seeded random portfolio problems of the shapes portfolio managers pass every
// day, each with a clean optimum by construction:
// - a budget row beside one equality per sector (10 to 15 sectors; the rows
//   are dependent and consistent), long-only or long-short boxes around a
//   benchmark, for index tracking whose optimum is the benchmark itself
//   (s = Q w), for mean-variance at a target the benchmark meets and for the
//   maximum Sharpe ratio with rf below the benchmark's return;
// - maximum Sharpe ratio with inequality rows of which some have b = +inf;
// - maximum Sharpe ratio with positive floors beside sector caps and floors;
// - a feasible set that is one degenerate vertex, e_j, where the budget
//   cap, every bound and the return floor meet (more constraints than
//   variables), for index tracking and mean-variance.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "allocation_calls.h"

namespace zva::analytics::shapes {

using calls::add_row;
using calls::dot;
using calls::kInf;
using calls::Model;
using calls::Problem;

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : gen_(seed) {}
  double uniform() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }
  double uniform(double a, double b) { return a + (b - a) * uniform(); }
  bool chance(double p) { return uniform() < p; }
  int below(int k) { return static_cast<int>(gen_() % static_cast<std::uint64_t>(k)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  double normal() {  // Box-Muller
    const double u = 1.0 - uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
  }

 private:
  std::mt19937_64 gen_;
};

enum class Shape {
  kSectorNeutral,
  kSharpeInfiniteRows,
  kSharpePositiveFloors,
  kSharpeLockedFloors,
  kSingleVertex
};

// A covariance of k factors (market loadings 0.5..1.5 times 0.15, the rest
// +-0.1) plus idiosyncratic variances, at daily, weekly, monthly or yearly
// scale; with `sample` it is instead a sample covariance of T = n + 20
// returns, shrunk a little towards its diagonal.
inline void factor_covariance(Rng& rng, Problem& p) {
  const int n = p.n;
  const double scale = std::vector<double>{1.0 / 252, 1.0 / 52, 1.0 / 12, 1.0}[rng.below(4)];
  const bool sample = rng.chance(0.3);
  const int k = sample ? n + 20 : 3 + rng.below(3);
  std::vector<double> B(std::size_t(n) * k);
  for (int i = 0; i < n; ++i) {
    for (int f = 0; f < k; ++f) {
      B[std::size_t(i) * k + f] =
          sample ? 0.25 * rng.normal() / std::sqrt(double(k))
                 : (f == 0 ? 0.15 * rng.uniform(0.5, 1.5) : 0.1 * (2.0 * rng.uniform() - 1.0));
    }
  }
  p.Q.assign(std::size_t(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      long double t = 0;
      for (int f = 0; f < k; ++f) t += (long double)B[std::size_t(i) * k + f] * B[std::size_t(j) * k + f];
      p.Q[std::size_t(i) * n + j] = p.Q[std::size_t(j) * n + i] = double(t) * scale;
    }
  }
  for (int i = 0; i < n; ++i) {
    const double idio = sample ? 0.05 * p.Q[std::size_t(i) * n + i] : rng.uniform(0.005, 0.045);
    p.Q[std::size_t(i) * n + i] += idio * (sample ? 1.0 : scale);
  }
}

// Returns of 2% to 12% a year at the covariance's scale (from its diagonal).
inline void draw_returns(Rng& rng, Problem& p) {
  p.mu.resize(p.n);
  double mean_var = 0.0;
  for (int i = 0; i < p.n; ++i) mean_var += p.q(i, i) / p.n;
  for (double& v : p.mu) v = std::sqrt(mean_var) * rng.uniform(0.05, 0.6);
}

// n assets from n_low to n_high with their covariance and returns.
inline Problem assets(Rng& rng, int n_low, int n_high) {
  Problem p;
  p.n = rng.between(n_low, n_high);
  factor_covariance(rng, p);
  draw_returns(rng, p);
  return p;
}

// Long-only benchmark weights, all positive, summing to 1.
inline std::vector<double> benchmark(Rng& rng, int n) {
  std::vector<double> w(n);
  long double sum = 0;
  for (double& v : w) sum += v = 0.2 + -std::log(1.0 - rng.uniform());
  for (double& v : w) v = double(v / sum);
  return w;
}

// Budget plus one equality per sector around the benchmark w; boxes hold w.
inline Problem sector_neutral(Rng& rng, Model model, int n_low, int n_high) {
  Problem p = assets(rng, n_low, n_high);
  const int n = p.n;
  const std::vector<double> w = benchmark(rng, n);
  const int sectors = rng.between(10, std::min(15, n / 2));
  std::vector<int> sector(n);
  for (int i = 0; i < n; ++i) sector[i] = i < sectors ? i : rng.below(sectors);
  if (rng.chance(0.9)) add_row(p, std::vector<double>(n, 1.0), 1.0, true);
  for (int s = 0; s < sectors; ++s) {
    std::vector<double> a(n, 0.0);
    long double weight = 0;
    for (int i = 0; i < n; ++i) {
      if (sector[i] == s) {
        a[i] = 1.0;
        weight += w[i];
      }
    }
    add_row(p, a, double(weight), true);
  }
  const bool long_short = rng.chance(0.3);
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (long_short) p.lb[i] = -rng.uniform(0.0, 0.05);
    p.ub[i] = std::max(w[i] * rng.uniform(1.0, 3.0), rng.chance(0.5) ? 0.05 : w[i]);
  }
  p.x0 = w;
  if (model == Model::kIndexTracking) {
    p.s.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) p.s[i] += p.q(i, j) * w[j];
    }
    p.rb = dot(p.mu, w);
    p.level = rng.chance(0.5) ? 0.0 : -rng.uniform(0.0, 0.01);  // d
  } else if (model == Model::kMeanVariance) {
    const double at_w = dot(p.mu, w);
    p.level = rng.chance(0.3) ? -kInf : at_w - rng.uniform(0.0, 0.5) * std::fabs(at_w);
  } else {  // rf, below the benchmark's return
    const double at_w = dot(p.mu, w);
    p.level = at_w - rng.uniform(0.05, 1.0) * std::fabs(at_w);
  }
  return p;
}

// A long-only point x0 and rows through or around it.
inline std::vector<double> long_only_point(Rng& rng, int n) {
  std::vector<double> x = benchmark(rng, n);
  for (double& v : x) v *= rng.chance(0.3) ? 0.0 : 1.0;
  long double sum = 0;
  for (double v : x) sum += v;
  if (sum == 0) x[0] = sum = 1;
  for (double& v : x) v = double(v / sum);
  return x;
}

// rf below x0's return, so that x0 earns more than rf.
inline double draw_rf(Rng& rng, const Problem& p) {
  const double at_x0 = dot(p.mu, p.x0);
  return at_x0 - rng.uniform(0.05, 1.0) * std::fabs(at_x0);
}

inline Problem sharpe_infinite_rows(Rng& rng) {
  Problem p = assets(rng, 4, 30);
  const int n = p.n;
  p.x0 = long_only_point(rng, n);
  p.lb.assign(n, 0.0);
  p.ub.assign(n, rng.chance(0.5) ? kInf : 1.0);
  const int rows = rng.between(1, 3);
  bool infinite = false;
  for (int k = 0; k < rows; ++k) {
    std::vector<double> a(n);
    for (double& v : a) v = rng.normal();
    const bool inf = rng.chance(0.6) || (k == rows - 1 && !infinite);
    infinite = infinite || inf;
    add_row(p, a, inf ? kInf : dot(a, p.x0) + rng.uniform(0.0, 0.3), false);
  }
  p.level = draw_rf(rng, p);
  return p;
}

// Floors on some 40% of the assets; the rest of the budget on the assets of
// the highest returns, as far as their caps allow, makes x0, with sector caps
// and floors around it. rf lies just below x0's return, above that of most
// assets, so the floors hold assets that earn less than rf and the best
// ratio is small.
inline Problem sharpe_positive_floors(Rng& rng) {
  Problem p = assets(rng, 8, 40);
  const int n = p.n;
  for (double& v : p.mu) v *= rng.chance(0.2) ? -0.1 : 1.0;
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 1.0);
  double room = 1.0;
  for (int i = 0; i < n; ++i) {
    if (rng.chance(0.4)) room -= p.lb[i] = rng.uniform(0.2, 1.0) / n;
    if (rng.chance(0.3)) p.ub[i] = p.lb[i] + rng.uniform(0.01, 0.3);
  }
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return p.mu[a] > p.mu[b]; });
  p.x0 = p.lb;
  for (int i : order) {
    const double add = std::min(room * rng.uniform(0.3, 1.0), p.ub[i] - p.x0[i]);
    p.x0[i] += add;
    room -= add;
  }
  p.x0[order[0]] += room;
  p.ub[order[0]] = std::max(p.ub[order[0]], p.x0[order[0]]);
  const int rows = rng.between(2, 4);
  for (int k = 0; k < rows; ++k) {
    std::vector<double> a(n, 0.0);
    for (double& v : a) v = rng.chance(0.3) ? 1.0 : 0.0;
    const double at = dot(a, p.x0);
    const int kind = rng.below(3);  // a sector cap, floor (-a'x <= -f) or both
    if (kind != 1) add_row(p, a, at + rng.uniform(0.0, 0.05), false);
    if (kind != 0) {
      for (double& v : a) v = -v;
      add_row(p, a, -(at - rng.uniform(0.0, 0.05)), false);
    }
  }
  const double at_x0 = dot(p.mu, p.x0);
  p.level = at_x0 - rng.uniform(0.001, 0.3) * std::fabs(at_x0);
  return p;
}

// The same with one to three assets locked at their weight in x0, whatever it
// is (lb = ub, from remainders of the fill such as 1e-12 or 1e-24 to large
// weights; 180 of the first 400 problems lock one below 1e-6): the model's
// homogenised problem then holds an equality for each beside the floors.
inline Problem sharpe_locked_floors(Rng& rng) {
  Problem p = sharpe_positive_floors(rng);
  const int locks = rng.between(1, 3);
  for (int k = 0; k < locks; ++k) {
    const int i = rng.below(p.n);
    p.lb[i] = p.ub[i] = p.x0[i];
  }
  return p;
}

// One feasible point e_j: sum x <= 1, 0 <= x <= 1 and the return row
// r'x >= r_j with r_j the strict maximum of r; sometimes the budget cap also
// given as the equality sum x = 1, or with its scaled repeat.
inline Problem single_vertex(Rng& rng, Model model) {
  Problem p = assets(rng, 2, 8);
  const int n = p.n;
  const int j = rng.below(n);
  double top = 0.0;
  for (int i = 0; i < n; ++i) top = std::max(top, p.mu[i]);
  p.mu[j] = top * rng.uniform(1.01, 1.5);
  p.x0.assign(n, 0.0);
  p.x0[j] = 1.0;
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 1.0);
  add_row(p, std::vector<double>(n, 1.0), 1.0, false);
  if (rng.chance(0.3)) add_row(p, std::vector<double>(n, 10.0), 10.0, false);
  if (model == Model::kIndexTracking) {
    p.s.resize(n);
    for (double& v : p.s) v = rng.normal() * std::sqrt(p.q(0, 0));
    p.rb = rng.chance(0.5) ? 0.0 : 0.5 * p.mu[j];
    p.level = p.mu[j] - p.rb;  // d: r'x >= rb + d = r_j
  } else {
    p.level = p.mu[j];
  }
  return p;
}

// The model a shape is drawn for: sector neutral takes the three in turn, the
// single vertex alternates between index tracking and mean-variance.
inline Model model_of(Shape shape, std::uint64_t seed) {
  switch (shape) {
    case Shape::kSectorNeutral:
      return std::vector<Model>{Model::kIndexTracking, Model::kMeanVariance,
                                Model::kSharpe}[seed % 3];
    case Shape::kSingleVertex:
      return seed % 2 == 0 ? Model::kIndexTracking : Model::kMeanVariance;
    default:
      return Model::kSharpe;
  }
}

inline Problem draw_shape(Shape shape, std::uint64_t seed, int n_low, int n_high) {
  Rng rng(seed);
  const Model model = model_of(shape, seed);
  switch (shape) {
    case Shape::kSectorNeutral:
      return sector_neutral(rng, model, n_low, n_high);
    case Shape::kSharpeInfiniteRows:
      return sharpe_infinite_rows(rng);
    case Shape::kSharpePositiveFloors:
      return sharpe_positive_floors(rng);
    case Shape::kSharpeLockedFloors:
      return sharpe_locked_floors(rng);
    case Shape::kSingleVertex:
      return single_vertex(rng, model);
  }
  return {};
}

inline const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::kSectorNeutral:
      return "SectorNeutral";
    case Shape::kSharpeInfiniteRows:
      return "SharpeInfiniteRows";
    case Shape::kSharpePositiveFloors:
      return "SharpePositiveFloors";
    case Shape::kSharpeLockedFloors:
      return "SharpeLockedFloors";
    case Shape::kSingleVertex:
      return "SingleVertex";
  }
  return "";
}

}  // namespace zva::analytics::shapes
