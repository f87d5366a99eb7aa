// An independent judge of allocation results for the tests: feasibility and
// the Kuhn-Tucker conditions of minimising a function with gradient g over
// rows a_k'x = b_k or a_k'x <= b_k and bounds lb <= x <= ub, all in long
// double. The multipliers are fitted on the constraints met within the
// tolerance, with the signs of inequalities and bounds kept, by Lawson and
// Hanson's non-negative least squares on the normal equations (every active
// bound its own unit column), solved by Gaussian elimination.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zva::analytics::judge {

using Real = long double;
using RVec = std::vector<Real>;

constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

struct Row {
  RVec a;
  Real b;
  bool equality;
};

struct Judgement {
  Real infeasibility = 0;  // largest violation over its row's or bound's size
  Real stationarity = 0;   // residual of the fit over the gradient's scale
  bool holds(Real feasibility_tol, Real stationarity_tol) const {
    return infeasibility <= feasibility_tol && stationarity <= stationarity_tol;
  }
};

inline Real row_size(const Row& r, const std::vector<double>& x) {
  Real size = std::isfinite(r.b) ? std::fabs(r.b) : 0;
  Real terms = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    size = std::max(size, std::fabs(r.a[i]));
    terms += std::fabs(r.a[i] * x[i]);
  }
  return std::max(size, terms);
}

inline Real dot(const RVec& a, const std::vector<double>& x) {
  Real s = 0;
  for (std::size_t i = 0; i < x.size(); ++i) s += a[i] * x[i];
  return s;
}

inline Real over(Real violation, Real size) {
  if (!(violation > 0)) return violation == violation ? 0 : kInfinity;
  return size > 0 ? violation / size : kInfinity;
}

inline Real infeasibility(const std::vector<Row>& rows, const std::vector<double>& lb,
                          const std::vector<double>& ub, const std::vector<double>& x) {
  Real worst = 0;
  for (double v : x) {
    if (!std::isfinite(v)) return kInfinity;
  }
  for (const Row& r : rows) {
    if (!r.equality && r.b == kInfinity) continue;
    if (!std::isfinite(r.b)) return kInfinity;
    const Real res = dot(r.a, x) - r.b;
    worst = std::max(worst, over(r.equality ? std::fabs(res) : res, row_size(r, x)));
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isfinite(lb[i])) {
      worst = std::max(worst, over(Real(lb[i]) - x[i], std::max<Real>(1, std::fabs(lb[i]))));
    }
    if (std::isfinite(ub[i])) {
      worst = std::max(worst, over(Real(x[i]) - ub[i], std::max<Real>(1, std::fabs(ub[i]))));
    }
  }
  return worst;
}

// Non-negative least squares min |g + N lambda| with lambda_k >= 0 where
// signed[k], on the normal equations.
class Nnls {
 public:
  Nnls(std::vector<RVec> normals, std::vector<bool> is_signed, RVec g)
      : N_(std::move(normals)), signed_(std::move(is_signed)), g_(std::move(g)) {
    const std::size_t m = N_.size();
    len_.resize(m);
    for (std::size_t k = 0; k < m; ++k) {
      Real s = 0;
      for (Real v : N_[k]) s += v * v;
      len_[k] = std::sqrt(s);
    }
  }

  // The fitted multipliers and the residual g + N lambda; stops early once
  // the residual is within tol of scale(lambda).
  template <class Scale>
  RVec fit(Real tol, Scale scale, RVec& residual) {
    const std::size_t m = N_.size();
    std::vector<bool> in(m, false), blocked(m, false);
    for (std::size_t k = 0; k < m; ++k) in[k] = !signed_[k];
    // Start from every constraint whose multiplier the plain fit signs right.
    std::vector<bool> all(m, true);
    RVec z = solve(all);
    std::vector<bool> trial(m);
    for (std::size_t k = 0; k < m; ++k) trial[k] = !signed_[k] || z[k] > 0;
    z = solve(trial);
    if (signs_hold(trial, z)) {
      in = trial;
    } else {
      z = solve(in);
    }
    RVec lambda = z;
    for (std::size_t iter = 0; iter < 3 * m + 10; ++iter) {
      residual = residual_of(lambda);
      const Real s = scale(lambda);
      if (max_abs(residual) <= tol * s) break;
      std::size_t best = m;
      Real best_w = 1e-12L * s;
      for (std::size_t k = 0; k < m; ++k) {
        if (in[k] || blocked[k] || len_[k] == 0) continue;
        Real w = 0;
        for (std::size_t i = 0; i < g_.size(); ++i) w -= N_[k][i] * residual[i];
        w /= len_[k];
        if (w > best_w) {
          best_w = w;
          best = k;
        }
      }
      if (best == m) break;
      in[best] = true;
      for (std::size_t guard = 0; guard <= m; ++guard) {
        z = solve(in);
        if (!(z[best] > 0) && lambda[best] == 0) {
          in[best] = false;
          blocked[best] = true;
          break;
        }
        if (signs_hold(in, z)) {
          lambda = z;
          break;
        }
        Real alpha = 1;
        for (std::size_t k = 0; k < m; ++k) {
          if (in[k] && signed_[k] && !(z[k] > 0)) {
            const Real den = lambda[k] - z[k];
            alpha = std::min(alpha, den > 0 ? lambda[k] / den : 0);
          }
        }
        for (std::size_t k = 0; k < m; ++k) {
          if (!in[k]) continue;
          lambda[k] += alpha * (z[k] - lambda[k]);
          if (signed_[k] && !(lambda[k] > 1e-300L)) {
            in[k] = false;
            lambda[k] = 0;
          }
        }
      }
    }
    residual = residual_of(lambda);
    return lambda;
  }

  static Real max_abs(const RVec& v) {
    Real r = 0;
    for (Real t : v) r = std::max(r, std::fabs(t));
    return r;
  }

 private:
  bool signs_hold(const std::vector<bool>& in, const RVec& z) const {
    for (std::size_t k = 0; k < z.size(); ++k) {
      if (in[k] && signed_[k] && !(z[k] > 0)) return false;
    }
    return true;
  }

  RVec residual_of(const RVec& lambda) const {
    RVec r = g_;
    for (std::size_t k = 0; k < N_.size(); ++k) {
      if (lambda[k] == 0) continue;
      for (std::size_t i = 0; i < r.size(); ++i) r[i] += lambda[k] * N_[k][i];
    }
    return r;
  }

  // Least squares over the columns in `in`, each scaled to unit length, by
  // the normal equations with complete pivoting; a column dependent on the
  // others gets 0.
  RVec solve(const std::vector<bool>& in) const {
    std::vector<std::size_t> cols;
    for (std::size_t k = 0; k < N_.size(); ++k) {
      if (in[k] && len_[k] > 0) cols.push_back(k);
    }
    const std::size_t p = cols.size();
    std::vector<RVec> M(p, RVec(p + 1, 0));
    for (std::size_t r = 0; r < p; ++r) {
      const RVec& u = N_[cols[r]];
      for (std::size_t c = r; c < p; ++c) {
        const RVec& v = N_[cols[c]];
        Real s = 0;
        for (std::size_t i = 0; i < g_.size(); ++i) s += u[i] * v[i];
        M[r][c] = M[c][r] = s / (len_[cols[r]] * len_[cols[c]]);
      }
      Real s = 0;
      for (std::size_t i = 0; i < g_.size(); ++i) s -= u[i] * g_[i];
      M[r][p] = s / len_[cols[r]];
    }
    std::vector<std::size_t> perm(p);
    for (std::size_t j = 0; j < p; ++j) perm[j] = j;
    std::size_t rank = 0;
    for (; rank < p; ++rank) {
      std::size_t br = rank, bc = rank;
      for (std::size_t r = rank; r < p; ++r) {
        for (std::size_t c = rank; c < p; ++c) {
          if (std::fabs(M[r][c]) > std::fabs(M[br][bc])) br = r, bc = c;
        }
      }
      if (!(std::fabs(M[br][bc]) > 1e-17L)) break;
      std::swap(M[br], M[rank]);
      for (auto& row : M) std::swap(row[bc], row[rank]);
      std::swap(perm[bc], perm[rank]);
      for (std::size_t r = rank + 1; r < p; ++r) {
        const Real f = M[r][rank] / M[rank][rank];
        for (std::size_t c = rank; c <= p; ++c) M[r][c] -= f * M[rank][c];
      }
    }
    RVec y(p, 0);
    for (std::size_t j = rank; j-- > 0;) {
      Real t = M[j][p];
      for (std::size_t c = j + 1; c < rank; ++c) t -= M[j][c] * y[c];
      y[j] = t / M[j][j];
    }
    RVec z(N_.size(), 0);
    for (std::size_t j = 0; j < p; ++j) z[cols[perm[j]]] = y[j] / len_[cols[perm[j]]];
    return z;
  }

  std::vector<RVec> N_;
  std::vector<bool> signed_;
  RVec g_;
  RVec len_;
};

// Judges x. g is the objective's gradient at x and gscale the size of its
// terms; activity and the stationarity test use tol.
inline Judgement judge(const std::vector<Row>& rows, const std::vector<double>& lb,
                       const std::vector<double>& ub, const std::vector<double>& x, const RVec& g,
                       Real gscale, Real tol) {
  Judgement j;
  j.infeasibility = infeasibility(rows, lb, ub, x);
  if (!(j.infeasibility <= tol)) {
    j.stationarity = kInfinity;
    return j;
  }
  const std::size_t n = x.size();
  std::vector<RVec> normals;
  std::vector<bool> is_signed;
  for (const Row& r : rows) {
    if (!r.equality && r.b == kInfinity) continue;
    if (r.equality || dot(r.a, x) - r.b >= -tol * row_size(r, x)) {
      normals.push_back(r.a);
      is_signed.push_back(!r.equality);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (int side : {-1, 1}) {
      const double bound = side < 0 ? lb[i] : ub[i];
      if (!std::isfinite(bound)) continue;
      if (std::fabs(Real(x[i]) - bound) <= tol * std::max<Real>(1, std::fabs(bound))) {
        normals.emplace_back(n, 0);
        normals.back()[i] = side;
        is_signed.push_back(true);
      }
    }
  }
  const std::vector<RVec> kept = normals;
  Nnls fit(normals, is_signed, g);
  auto scale = [&](const RVec& lambda) {
    Real s = gscale;
    for (std::size_t k = 0; k < lambda.size(); ++k) {
      s = std::max(s, std::fabs(lambda[k]) * Nnls::max_abs(kept[k]));
    }
    return s;
  };
  RVec residual;
  const RVec lambda = fit.fit(tol, scale, residual);
  j.stationarity = over(Nnls::max_abs(residual), scale(lambda));
  return j;
}

}  // namespace zva::analytics::judge
