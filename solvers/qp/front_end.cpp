#include "solvers/qp/front_end.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "solvers/qp/active_set.h"
#include "solvers/qp/qp_internal.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"
#include "toolkit/output_channel.h"

namespace zva::qp {

using detail::at;
using zva::toolkit::size_product;
using zva::toolkit::size_sum;

namespace {

// 1e-15 in single precision: the zero of a coefficient and of the curvature.
constexpr double kScalarTolerance = static_cast<double>(1e-15f);
constexpr int kPrintOff = -20;
constexpr int kBothBounds = 3;
constexpr int kColdStart = 1;
constexpr int kRetryStart = 2;

// Relative accuracy an answer of the solver must show before it stands.
constexpr double kAnswerTolerance = 1e-9;
// Largest sum of |multiplier| x |slack| an answer may show, relative to the
// objective's scale: rounding leaves some 1e-14 at an optimum.
constexpr double kComplementarityTolerance = 1e-7;

}  // namespace

double answer_measure(int n, const double* H, const double* c, int meq, int mineq, const double* A,
                      const double* b, const double* lb, const double* ub, const double* lambda,
                      const double* x) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const int m = meq + mineq;
  const double limit = detail::absent_bound_threshold();
  const double tol = kAnswerTolerance;
  double worst = 0.0;
  // Residual r against the allowance t * size.
  auto weigh = [&](double r, double size, double t = kAnswerTolerance) {
    const double allowed = t * size;
    if (std::fabs(r) <= allowed) return;
    const double q = allowed > 0.0 ? std::fabs(r) / allowed : kInf;
    if (!(q <= worst)) worst = std::isnan(q) ? kInf : q;
  };
  auto small = [&](double r, double size) { return std::fabs(r) <= tol * size; };
  double gradient_size = 0.0;
  // The objective's own scale, sum |x_i| (|c_i| + sum_j |H_ij x_j|), and the
  // largest |x_i|: the scales of the complementarity sum and of a row's
  // activity.
  double objective_size = 0.0;
  double largest_x = 0.0;
  for (int i = 0; i < n; ++i) {
    double r = c[i] + lambda[i];
    double size = std::fabs(c[i]) + std::fabs(lambda[i]);
    double own = std::fabs(c[i]);
    for (int j = 0; j < n; ++j) {
      const double t = H[std::int64_t{j} * n + i] * x[j];
      r += t;
      size += std::fabs(t);
      own += std::fabs(t);
    }
    objective_size += own * std::fabs(x[i]);
    largest_x = std::fmax(largest_x, std::fabs(x[i]));
    for (int k = 0; k < m; ++k) {
      const double t = A[std::int64_t{k} * n + i] * lambda[n + k];
      r += t;
      size += std::fabs(t);
    }
    if (std::isnan(r)) return kInf;
    weigh(r, size);
    gradient_size = std::fmax(gradient_size, size);
  }
  // Sum of |multiplier| x |slack| over the bounds and inequalities the
  // multipliers hold: a pair of large opposite multipliers on a bound and a
  // row that only nearly meet fits stationarity but not this.
  double complementarity = 0.0;
  for (int i = 0; i < n; ++i) {
    const bool lower = lb[i] >= -limit;
    const bool upper = ub[i] <= limit;
    if (lower) weigh(std::fmax(lb[i] - x[i], 0.0), 1.0 + std::fabs(lb[i]));
    if (upper) weigh(std::fmax(x[i] - ub[i], 0.0), 1.0 + std::fabs(ub[i]));
    if (std::fabs(lambda[i]) <= tol * gradient_size) continue;
    const bool at_lower = lower && std::fabs(x[i] - lb[i]) <= tol * (1.0 + std::fabs(lb[i]));
    const bool at_upper = upper && std::fabs(x[i] - ub[i]) <= tol * (1.0 + std::fabs(ub[i]));
    if (lambda[i] < 0.0 ? !at_lower : !at_upper) return kInf;
    complementarity += std::fabs(lambda[i]) * std::fabs(x[i] - (lambda[i] < 0.0 ? lb[i] : ub[i]));
  }
  for (int k = 0; k < m; ++k) {
    const double* a = A + std::int64_t{k} * n;
    double r = -b[k];
    double size = std::fabs(b[k]);
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
      r += a[i] * x[i];
      size += std::fabs(a[i] * x[i]);
      largest = std::fmax(largest, std::fabs(a[i]));
    }
    if (std::isnan(r)) return kInf;
    if (k < meq) {
      weigh(r, size);
      continue;
    }
    weigh(std::fmax(r, 0.0), size);
    if (std::fabs(lambda[n + k]) * largest <= tol * gradient_size) continue;
    // A row holds with equality to the solver's rounding of the point: at a
    // small right side with a large coefficient at unit length, its own size
    // is far below that rounding.
    if (lambda[n + k] < 0.0 || !small(r, std::fmax(size, largest_x * largest))) return kInf;
    complementarity += lambda[n + k] * std::fabs(r);
  }
  weigh(complementarity, objective_size, kComplementarityTolerance);
  return worst;
}

namespace {

// One solve from x = 0 with the given start mode; the vertex start is retried
// once from the light start after a singular factor. Returns whether the light
// start ran. info: OPTR03's code; runs: the iterations of the runs made are
// added to it.
bool solve_from(int first, int n, double* H, const double* c, int meq, int mineq, const double* A,
                const double* b, const double* lb, const double* ub, int* iw, double* rw,
                double* lambda, double* x, int& info, int& runs) {
  double objective = 0.0;
  int iterations = 0;
  int start = first;
  info = 0;
  zva::toolkit::vector_fill(n, x, 0.0);
  qp_solver_interface(H, c, A, b, lb, ub, kBothBounds, meq, mineq, x, objective, rw, iw, lambda,
                      kPrintOff, zva::toolkit::kStandardOutputChannel, n, start, info, iterations);
  runs += iterations;
  if (info != kSingularFactor || first != kColdStart) return first == kRetryStart;
  info = 0;
  zva::toolkit::vector_fill(n, x, 0.0);
  start = kRetryStart;
  qp_solver_interface(H, c, A, b, lb, ub, kBothBounds, meq, mineq, x, objective, rw, iw, lambda,
                      kPrintOff, zva::toolkit::kStandardOutputChannel, n, start, info, iterations);
  runs += iterations;
  return true;
}

}  // namespace

template <class I, class R>
QpWorkspace<I, R> qp_workspace_layout(int n, int meq, int mineq, zva::toolkit::Carver<I>& iw,
                                      zva::toolkit::Carver<R>& rw) {
  QpWorkspace<I, R> s{};
  const std::int64_t nn = n;
  s.hr = rw.take(size_product(nn, nn + 1));
  s.work = rw.take(optr03_work_length(n, mineq, 0, 0));
  s.ire = iw.take(size_sum(nn, mineq));
  s.list = iw.take(size_sum(size_sum(nn, meq), size_sum(mineq, 1)));
  s.pivots = iw.take(nn);
  return s;
}

template QpWorkspace<int, double> qp_workspace_layout(int, int, int, zva::toolkit::Carver<int>&,
                                                      zva::toolkit::Carver<double>&);

void qp_solve_workspace_size(int n, int meq, int mineq, std::int64_t& int_count,
                             std::int64_t& real_count) {
  zva::toolkit::measure_layout(
      [&](auto& iw, auto& rw) { qp_workspace_layout(n, meq, mineq, iw, rw); }, int_count,
      real_count);
}

int qp_info_code(int IND) {
  switch (IND) {
    case kLocalMinimum:
      return kQpSolved;
    case kIterationLimit:
      return kQpIterationLimit;
    case kUnbounded:
      return kQpUnbounded;
    case kDegenerateCycling:
      return kQpCycling;
    case kStepTooLong:
      return kQpStepTooLong;
    case kInvalidArguments:
      return kQpInvalidArguments;
    case kPhase1Offset - 1:
      return kQpEqualitiesInconsistent;
    case kPhase1Offset - 2:
      return kQpInfeasible;
    case kPhase1Offset - 3:
      return kQpCycling;
    case kPhase1Offset - 4:
      return kQpPhase1Limit;
    case kNoConstraintToAdd:
      return kQpNoConstraintToAdd;
    default:
      return IND;
  }
}

void qp_solve(int n, double* H, const double* c, int meq, int mineq, const double* A,
              const double* b, const double* lb, const double* ub, int* iw, double* rw,
              double* lambda, double* x, int& info, int* working_set, int* iterations) {
  info = 0;
  int runs = 0;
  if (iterations != nullptr) *iterations = 0;
  if (n == 1) {
    qp_one_variable(H, c, meq, mineq, A, b, lb, ub, x, info);
    if (working_set != nullptr) working_set[0] = 0;
    return;
  }
  // No variables: the solver would refuse them; nothing is touched.
  if (n <= 0) {
    info = kQpInvalidArguments;
    return;
  }
  // Distance of a successful answer from the Kuhn-Tucker conditions (at most
  // 1 when it passes); infinite for a failure.
  auto measure = [&] {
    return info == 0 ? answer_measure(n, H, c, meq, mineq, A, b, lb, ub, lambda, x)
                     : std::numeric_limits<double>::infinity();
  };
  const bool light_tried =
      solve_from(kColdStart, n, H, c, meq, mineq, A, b, lb, ub, iw, rw, lambda, x, info, runs);
  // An answer that fails the Kuhn-Tucker test, or a failure, may come from a
  // vertex start far from the solution (an inequality far away with free
  // variables, or bounds 1e15 away, put the start where rounding swamps the
  // answer): the light start from x = 0 has its turn. Its answer stands when it
  // passes, or when both are successes that fail the test and it comes closer;
  // else the first solve is made again and its answer reported.
  const double first = measure();
  if (first > 1.0 && !light_tried) {
    solve_from(kRetryStart, n, H, c, meq, mineq, A, b, lb, ub, iw, rw, lambda, x, info, runs);
    const double light = measure();
    if (light > 1.0 && !(light < first && std::isfinite(first))) {
      solve_from(kColdStart, n, H, c, meq, mineq, A, b, lb, ub, iw, rw, lambda, x, info, runs);
    }
  }
  info = qp_info_code(info);
  if (iterations != nullptr) *iterations = runs;
  // IRE leads the integer workspace (qp_workspace_layout); the feasible-point
  // phase's marks of a violated bound (-2, 2) are no working set.
  for (int i = 0; working_set != nullptr && i < n; ++i) {
    working_set[i] = iw[i] == -1 || iw[i] == 1 ? iw[i] : 0;
  }
}

void qp_solve_light_start(int n, double* H, const double* c, int meq, int mineq, const double* A,
                          const double* b, const double* lb, const double* ub, int* iw, double* rw,
                          double* lambda, double* x, int& info) {
  if (n < 2) {
    qp_solve(n, H, c, meq, mineq, A, b, lb, ub, iw, rw, lambda, x, info);
    return;
  }
  int runs = 0;
  solve_from(kRetryStart, n, H, c, meq, mineq, A, b, lb, ub, iw, rw, lambda, x, info, runs);
  info = qp_info_code(info);
}

void qp_solver_interface(double* H, const double* c, const double* A, const double* b,
                         const double* lb, const double* ub, int bound_kind, int meq, int mineq,
                         double* x, double& objective, double* rw, int* iw, double* lambda,
                         int print_level, int output_unit, int n, int& start_mode, int& info,
                         int& iterations) {
  objective = 0.0;
  iterations = 0;
  zva::toolkit::Carver<int> icarver(iw);
  zva::toolkit::Carver<double> rcarver(rw);
  const auto ws = qp_workspace_layout(n, meq, mineq, icarver, rcarver);
  for (int i = 1; i <= n; ++i) {
    zva::blas::dcopy(n - i + 1, &at(H, n, i, i), 1, &at(ws.hr, n, i, i), 1);
  }
  const int caller_mode = start_mode;
  int mode = start_mode == 1 ? 6 : start_mode == 2 ? 1 : start_mode == 3 ? 2 : start_mode;
  double t = 0.0;
  int obj_index = 1;
  int nact = 0;
  int neq_kept = 0;
  int IND = 0;
  OPTR03(rw, 1, A, n, H, n, ws.hr, n, c, &t, b, lb, ub, x, ws.work, obj_index, ws.ire, ws.list,
         ws.pivots, 1.0, bound_kind, n, nact, meq, neq_kept, mineq, 0, 0, mode, IND, print_level,
         output_unit, iterations);
  start_mode = caller_mode;
  info = IND;
  // H comes back from the lower triangle, mirrored.
  for (int i = 1; i <= n; ++i) {
    zva::blas::dcopy(n - i + 1, &at(ws.hr, n, i, i), 1, &at(H, n, i, i), 1);
  }
  for (int j = 2; j <= n; ++j) {
    for (int i = 1; i <= j - 1; ++i) at(H, n, i, j) = at(H, n, j, i);
  }
  if (IND != 0) return;
  objective = at(ws.work, obj_index);
  const int o = bound_kind >= 1 ? n : 0;
  for (int k = 1; k <= o + meq + mineq; ++k) at(lambda, k) = 0.0;
  const int base = n + mineq;
  for (int k = 1; k <= neq_kept; ++k) {
    at(lambda, o + at(ws.list, k)) = at(ws.work, base + k);
  }
  for (int k = neq_kept + 1; k <= nact; ++k) {
    const double v = at(ws.work, base + k);
    const int cc = at(ws.list, k);
    if (cc < 0) {
      at(lambda, -cc) = -v;
    } else if (cc <= n) {
      at(lambda, cc) = v;
    } else if (bound_kind >= 1) {
      at(lambda, meq + cc) = v;
    } else {
      at(lambda, meq + cc - n) = v;
    }
  }
}

void scalar_feasible_interval(int meq, int mineq, const double* A, const double* b,
                              const double* lb, const double* ub, double& lo, double& hi,
                              int& info) {
  const double tol = kScalarTolerance;
  double lower = *lb;
  double upper = *ub;
  info = 0;
  auto finish = [&](int code) {
    lo = lower;
    hi = upper;
    info = code;
  };
  int first = 0;
  for (int k = 1; k <= meq; ++k) {
    if (std::fabs(at(A, k)) > tol) {
      first = k;
      break;
    }
    if (std::fabs(at(b, k)) > tol) return finish(kScalarZeroEquality);
  }
  if (first != 0) {
    const double d = at(b, first) / at(A, first);
    if (upper < d || d < lower) return finish(kScalarEmptyInterval);
    lower = d;
    upper = d;
    for (int j = first + 1; j <= meq; ++j) {
      const double a = at(A, j);
      if (std::fabs(a) > tol) {
        if (std::fabs(d - at(b, j) / a) > tol) return finish(kScalarEqualitiesDisagree);
      } else if (std::fabs(at(b, j)) > tol) {
        return finish(kScalarZeroEquality);
      }
    }
  }
  for (int k = meq + 1; k <= meq + mineq; ++k) {
    const double a = at(A, k);
    if (a > tol) {
      upper = std::fmin(upper, at(b, k) / a);
    } else if (a < -tol) {
      lower = std::fmax(lower, at(b, k) / a);
    } else if (at(b, k) < -tol) {
      return finish(kScalarZeroInequality);
    }
  }
  finish(lower - tol > upper ? kScalarEmptyInterval : 0);
}

void qp_one_variable(const double* H, const double* c, int meq, int mineq, const double* A,
                     const double* b, const double* lb, const double* ub, double* x, int& info) {
  info = 0;
  double lo = 0.0;
  double hi = 0.0;
  scalar_feasible_interval(meq, mineq, A, b, lb, ub, lo, hi, info);
  if (info < 0) return;
  const double h = *H;
  const double g = *c;
  if (h > kScalarTolerance) {
    const double t = -(g / h);
    *x = lo > t ? lo : (t > hi ? hi : t);
    return;
  }
  const double f_lo = (lo * (0.5 * h)) * lo + lo * g;
  const double f_hi = ((0.5 * h) * hi) * hi + hi * g;
  const double end = f_hi > f_lo ? lo : hi;
  // An end beyond sqrt(largest double) is an absent bound: the objective then
  // falls without end toward it, unless it is flat (no slope, no curvature
  // below zero), where the point of the interval nearest 0 is a minimum.
  const double sqrt_big = detail::absent_bound_threshold();
  if (!(std::fabs(end) <= sqrt_big)) {
    if (g == 0.0 && h >= 0.0) {
      *x = lo > 0.0 ? lo : (hi < 0.0 ? hi : 0.0);
      return;
    }
    info = kQpUnbounded;
    return;
  }
  *x = end;
}

}  // namespace zva::qp
