// Calls of the three allocation exports on problems held in the exports'
// layout, and the independent judgement of their results (kkt_judge.h) on the
// problem each model poses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "kkt_judge.h"
#include "zva_mirabo.h"

namespace zva::analytics::calls {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// A result is a false success when the judge finds a violation above
// kJudgeTolerance of the row's size (ten times the library's feasibility
// tolerance; also the judge's activity test), or a stationarity residual above
// kJudgeStationarity of the gradient's scale (twice the library's: the two
// fits differ in their rounding).
inline constexpr judge::Real kJudgeTolerance = 1e-7L;
inline constexpr judge::Real kJudgeStationarity = 2e-7L;
inline constexpr judge::Real kSharpeRatioSlack = 5;

enum class Model { kIndexTracking, kMeanVariance, kSharpe };

inline const char* model_name(Model m) {
  return m == Model::kIndexTracking ? "IT" : m == Model::kMeanVariance ? "MV" : "Sharpe";
}

inline void PrintTo(Model m, std::ostream* os) { *os << model_name(m); }

// A problem in the exports' layout (row-major, A with one column per row).
struct Problem {
  int n = 0;
  std::vector<double> Q;  // n x n, symmetric
  std::vector<double> mu;
  std::vector<double> s;  // index tracking's linear term
  double rb = 0.0;
  std::vector<judge::Row> eq, in;
  std::vector<double> lb, ub;
  double level = 0.0;  // target, d or rf
  std::vector<double> x0;

  int meq() const { return static_cast<int>(eq.size()); }
  int mineq() const { return static_cast<int>(in.size()); }
  std::vector<judge::Row> rows() const {
    std::vector<judge::Row> all = eq;
    all.insert(all.end(), in.begin(), in.end());
    return all;
  }
  double q(int i, int j) const { return Q[std::size_t(i) * n + j]; }
};

inline double dot(const std::vector<double>& a, const std::vector<double>& b) {
  long double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += static_cast<long double>(a[i]) * b[i];
  return static_cast<double>(s);
}

inline void add_row(Problem& p, const std::vector<double>& a, double b, bool equality) {
  judge::Row r{judge::RVec(a.begin(), a.end()), b, equality};
  (equality ? p.eq : p.in).push_back(r);
}

struct Call {
  int status;
  int info;
  std::vector<double> x;
};

inline Call run(Model model, const Problem& p) {
  const std::int32_t n = p.n, meq = p.meq(), mineq = p.mineq();
  const int m = meq + mineq;
  const std::vector<judge::Row> rows = p.rows();
  std::vector<double> A(std::size_t(n) * std::max(m, 1)), b(std::max(m, 1));
  for (int k = 0; k < m; ++k) {
    for (int i = 0; i < n; ++i) A[std::size_t(i) * m + k] = double(rows[k].a[i]);
    b[k] = double(rows[k].b);
  }
  Call c{-1, 0, std::vector<double>(n, 0.0)};
  switch (model) {
    case Model::kIndexTracking:
      c.status = ZVAallocIT(&n, p.Q.data(), p.mu.data(), p.s.data(), &p.rb, &meq, &mineq, A.data(),
                            b.data(), p.lb.data(), p.ub.data(), &p.level, c.x.data(), &c.info);
      break;
    case Model::kMeanVariance:
      c.status = ZVAallocMV(&n, p.Q.data(), p.mu.data(), &meq, &mineq, A.data(), b.data(),
                            p.lb.data(), p.ub.data(), &p.level, c.x.data(), &c.info);
      break;
    case Model::kSharpe:
      c.status = ZVAallocSharpeRatio(&n, p.Q.data(), p.mu.data(), &meq, &mineq, A.data(), b.data(),
                                     p.lb.data(), p.ub.data(), &p.level, c.x.data(), &c.info);
      break;
  }
  return c;
}

// The problem each model poses, for the judge: its rows, bounds, gradient at
// x and the gradient's scale.
// Judges the weights of the maximum Sharpe ratio through the homogenised
// problem min 1/2 y'Qy over z = (y, kappa) >= 0 with sum y = kappa,
// mu'y - rf kappa = 1, the caller's rows a'y = (<=) b kappa and the present
// bounds lb kappa <= y <= ub kappa, at y = kappa x.
inline judge::Judgement judge_homogenised(const Problem& p, const std::vector<double>& x,
                                          judge::Real kappa) {
  const int n = p.n;
  std::vector<double> z(n + 1);
  for (int i = 0; i < n; ++i) z[i] = static_cast<double>(kappa * x[i]);
  z[n] = static_cast<double>(kappa);
  auto row = [&](const judge::RVec& a, judge::Real last, judge::Real b, bool equality) {
    judge::Row r{a, b, equality};
    r.a.push_back(last);
    return r;
  };
  std::vector<judge::Row> rows;
  rows.push_back(row(judge::RVec(n, 1), -1, 0, true));
  rows.push_back(row(judge::RVec(p.mu.begin(), p.mu.end()), -p.level, 1, true));
  for (const judge::Row& r : p.rows()) {
    if (r.equality || std::isfinite(r.b)) rows.push_back(row(r.a, -r.b, 0, r.equality));
  }
  for (int j = 0; j < n; ++j) {
    judge::RVec e(n, 0);
    if (std::isfinite(p.lb[j])) {
      e[j] = -1;
      rows.push_back(row(e, p.lb[j], 0, false));
    }
    if (std::isfinite(p.ub[j])) {
      e[j] = 1;
      rows.push_back(row(e, -p.ub[j], 0, false));
    }
  }
  judge::RVec g(n + 1, 0);
  judge::Real gscale = 0;
  for (int i = 0; i < n; ++i) {
    judge::Real t = 0;
    for (int j = 0; j < n; ++j) {
      g[i] += (judge::Real)p.q(i, j) * z[j];
      t += std::fabs((judge::Real)p.q(i, j) * z[j]);
    }
    gscale = std::max(gscale, t);
  }
  const std::vector<double> zero(n + 1, 0.0), open(n + 1, kInf);
  return judge::judge(rows, zero, open, z, g, gscale, kJudgeTolerance);
}

inline judge::Judgement judge_result(Model model, const Problem& p, const std::vector<double>& x) {
  const int n = p.n;
  std::vector<judge::Row> rows = p.rows();
  std::vector<double> lb = p.lb, ub = p.ub;
  judge::RVec qx(n, 0), qabs(n, 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      qx[i] += (judge::Real)p.q(i, j) * x[j];
      qabs[i] += std::fabs((judge::Real)p.q(i, j) * x[j]);
    }
  }
  judge::RVec g(n);
  judge::Real gscale = 0;
  if (model == Model::kSharpe) {
    // Maximise (mu'x - rf) / sqrt(x'Qx) over sum x = 1, the rows and
    // max(lb, 0) <= x <= ub: the gradient of the negated ratio is proportional
    // to e Qx - v mu with e = mu'x - rf, v = x'Qx.
    rows.push_back({judge::RVec(n, 1), 1, true});
    for (double& v : lb) v = std::max(v, 0.0);
    judge::Real e = -(judge::Real)p.level, v = 0;
    for (int i = 0; i < n; ++i) {
      e += (judge::Real)p.mu[i] * x[i];
      v += qx[i] * x[i];
    }
    for (int i = 0; i < n; ++i) {
      g[i] = e * qx[i] - v * p.mu[i];
      gscale = std::max(gscale, std::fabs(e) * qabs[i] + v * std::fabs(p.mu[i]));
    }
    if (!(e > 0)) return {0, judge::kInfinity};  // no excess return: not the optimum
    // The homogenised problem in (y, kappa) = (x, 1) / e, held to the same
    // tolerances; the ratio's own conditions, whose scale differs from the
    // homogenised problem's, to kSharpeRatioSlack times the stationarity one.
    const judge::Judgement ratio = judge::judge(rows, lb, ub, x, g, gscale, kJudgeTolerance);
    const judge::Judgement homogenised = judge_homogenised(p, x, 1 / e);
    return {std::max(ratio.infeasibility, homogenised.infeasibility),
            std::max(ratio.stationarity / kSharpeRatioSlack, homogenised.stationarity)};
  } else {
    const bool it = model == Model::kIndexTracking;
    const double floor = it ? p.level + p.rb : p.level;
    judge::RVec minus_mu(n);
    for (int i = 0; i < n; ++i) minus_mu[i] = -(judge::Real)p.mu[i];
    rows.push_back({minus_mu, it ? -((judge::Real)p.level + p.rb) : -(judge::Real)floor, false});
    if (!(floor > -kInf)) rows.back().b = judge::kInfinity;
    for (int i = 0; i < n; ++i) {
      g[i] = qx[i] - (it ? p.s[i] : 0.0);
      gscale = std::max(gscale, qabs[i] + (it ? std::fabs(p.s[i]) : 0.0));
    }
  }
  return judge::judge(rows, lb, ub, x, g, gscale, kJudgeTolerance);
}

}  // namespace zva::analytics::calls
