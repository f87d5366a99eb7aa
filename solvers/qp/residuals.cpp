/*
 * Evaluates the QP at a point x, reading every vector and matrix through the 1-based at and addr
 * helpers. The penalised objective and the largest violation are plain evaluations; the
 * Kuhn-Tucker residual rebuilds each active coefficient vector from its number in LIST.
 * classify_soft_constraints extends LIST and the orthogonal factor Q, R through ANFM01.
 * refine_on_active_constraints then reads that same factor and list to step x back onto the active
 * constraints, and calls max_constraint_violation before and after the step to decide whether to
 * keep it.
 */
#include "solvers/qp/residuals.h"

#include <cmath>

#include "solvers/qp/orthogonal_factor.h"
#include "solvers/qp/qp_internal.h"
#include "solvers/qp/search_direction.h"
#include "solvers/qp/strided_helpers.h"
#include "toolkit/blas_lapack.h"
#include "toolkit/dense.h"

namespace zva::qp {

using detail::addr;
using detail::at;

// Start of the running maximum of max_constraint_violation: the double nearest -10^30.
constexpr double kNoViolation = -1e30;

double penalized_objective(const double* H, int ldH, const double* S, int ldS, const double* p,
                           const double* t, const double* x, double* W, double w, int off, int n,
                           int ai, int aj) {
  double* y = &at(W, off + n);  // y(i) at W(off+n-1+i)
  lower_symmetric_times(H, ldH, n, x, y);
  // Halving Hx before adding p makes the single dot product x'y equal 1/2 x'Hx + p'x.
  zva::blas::dscal(n, 0.5, y, 1);
  vector_add_in_place(n, p, 1, y, 1);
  double v = zva::blas::ddot(n, x, 1, y, 1);
  if (w != 1.0) v = w * v;
  for (int k = 1; k <= ai; ++k) {
    v = v + std::fabs(zva::blas::ddot(n, addr(S, ldS, 1, k), 1, x, 1) - at(t, k));
  }
  for (int k = ai + 1; k <= ai + aj; ++k) {
    const double r = zva::blas::ddot(n, addr(S, ldS, 1, k), 1, x, 1) - at(t, k);
    // Only a positive residual of an inequality soft constraint is penalised; a satisfied one adds
    // nothing.
    if (r > 0.0) v = v + r;
  }
  return v;
}

void kuhn_tucker_residual(const double* S, int ldS, const double* A, int ldA, const double* g,
                          const double* lambda, double* work, const int* LIST, double& kt_residual,
                          int n, int nact, int neq_kept, int ae, int n_plus_ah, int soft_end) {
  // The gradient goes after the first nact doubles, so work(1..nact) can be refilled with one row
  // of coefficients for each i.
  double* lagrangian = work + nact;
  for (int i = 1; i <= n; ++i) {
    // Row i of the active coefficient vectors, in list order.
    for (int kk = 1; kk <= nact; ++kk) {
      const int c = at(LIST, kk);
      double coef = 0.0;
      // The first neq_kept entries are equality column numbers and are read from A as they stand.
      if (kk <= neq_kept) {
        coef = at(A, ldA, i, c);
      } else if (c < 0) {
        // A lower bound -i contributes -e_i and an upper bound +i contributes +e_i.
        coef = i == -c ? -1.0 : 0.0;
      } else if (c <= n) {
        coef = i == c ? 1.0 : 0.0;
      } else if (c <= n_plus_ah) {
        coef = at(A, ldA, i, ae + c - n);
      } else if (c < soft_end) {
        coef = at(S, ldS, i, c - n_plus_ah);
      }
      at(work, kk) = coef;
    }
    at(lagrangian, i) = zva::blas::ddot(nact, work, 1, lambda, 1);
  }
  vector_add_in_place(n, g, 1, lagrangian, 1);
  kt_residual = zva::blas::dnrm2(n, lagrangian, 1);
}

void max_constraint_violation(int n, const double* x, int ae, int ah, const double* A,
                              const double* b, const double* CI, const double* CS, double& viol) {
  viol = kNoViolation;
  for (int j = 1; j <= ae; ++j) {
    double r = 0.0;
    zva::toolkit::transpose_times_vector(n, 1, addr(A, n, 1, j), x, &r);
    r = r - at(b, j);
    if (std::fabs(r) > viol) viol = std::fabs(r);
  }
  for (int k = 1; k <= ah; ++k) {
    const double v = zva::blas::ddot(n, addr(A, n, 1, ae + k), 1, x, 1) - at(b, ae + k);
    if (v > viol) viol = v;
  }
  for (int i = 1; i <= n; ++i) {
    // Below the lower bound CI - x is positive; above the upper bound x - CS is.
    if (at(CI, i) - at(x, i) > viol) viol = at(CI, i) - at(x, i);
    if (at(x, i) - at(CS, i) > viol) viol = at(x, i) - at(CS, i);
  }
}

int classify_soft_constraints(const double* S, int ldS, const double* x, const double* t, double* Q,
                              int ldQ, double* R, int ldR, double* res, int* IRE_soft, int* LIST,
                              int n_plus_ah, int ai, int aj, int nsoft, int n, int& nact, int& flag,
                              int unit) {
  const double tol = detail::activity_tolerance(detail::machine_precision());
  int change = 1;
  int status = 0;
  // ANFM01's work follows res(1..nsoft), so the residuals are never overwritten.
  double* scratch = res + nsoft;

  // Takes soft constraint k, at its kink, into the factor (flag is the index cell).
  auto take_into_factor = [&](int k) {
    if (ANFM01(Q, ldQ, R, ldR, addr(S, ldS, 1, k), scratch, n, nact + 1, flag, unit) != 0) {
      status = kBadArgumentList;
      return;
    }
    // On flag -1 the constraint is marked 0 and flag is reset to 0, so later constraints can still
    // be tried.
    if (flag == -1) {
      at(IRE_soft, k) = 0;
      flag = 0;
    } else {
      nact = nact + 1;
      at(LIST, nact) = n_plus_ah + k;
      at(IRE_soft, k) = 1;
    }
  };

  for (int k = 1; k <= ai; ++k) {
    // A constraint already marked 1 is skipped, and its res(k) is not refreshed.
    if (at(IRE_soft, k) == 1) continue;
    const double r = zva::blas::ddot(n, addr(S, ldS, 1, k), 1, x, 1) - at(t, k);
    if (std::fabs(r) < tol) {
      // A kink is taken only while the factor has room and flag is 0. Otherwise a constraint that
      // was marked 2 or -2 and is now at its kink clears change.
      if (nact < n && flag == 0) {
        take_into_factor(k);
      } else {
        if (at(IRE_soft, k) != 0) change = 0;
        at(IRE_soft, k) = 0;
      }
    } else if (r >= tol) {
      at(IRE_soft, k) = 2;
      at(res, k) = r;
    } else {
      at(IRE_soft, k) = -2;
      at(res, k) = r;
    }
  }

  for (int k = ai + 1; k <= ai + aj; ++k) {
    if (at(IRE_soft, k) == 1) continue;
    const double r = zva::blas::ddot(n, addr(S, ldS, 1, k), 1, x, 1) - at(t, k);
    if (r > tol) {
      at(IRE_soft, k) = 2;
    } else if (r < -tol || flag == 1) {
      if (at(IRE_soft, k) != 0) change = 0;
      at(IRE_soft, k) = 0;
    } else if (nact < n) {
      take_into_factor(k);
    } else {
      at(IRE_soft, k) = 0;
    }
    at(res, k) = r;
  }

  // Only a flag of 1 on entry is replaced by change.
  if (flag == 1) flag = change;
  return status;
}

void refine_on_active_constraints(const double* Q, int ldQ, const double* R, int ldR,
                                  const double* A, int ldA, const double* b, const double* S,
                                  int ldS, const double* t, const double* CI, const double* CS,
                                  double* x, double* work, const int* LIST, int n, int nact, int ae,
                                  int neq_kept, int n_plus_ah, int /*unit*/, int& IND) {
  const double tol = detail::activity_tolerance(detail::machine_precision());
  bool needed = false;
  // The residual is scaled by |rhs| + 1. For example, r = 1e-10 with rhs = 99 gives 1e-12.
  auto test = [&](double r, double rhs) {
    if (!needed && std::fabs(r) / (std::fabs(rhs) + 1.0) > tol) needed = true;
  };

  for (int k = 1; k <= neq_kept; ++k) {
    const int j = at(LIST, k);
    // The function returns before x is touched, so x is unchanged when IND is set.
    if (j < 1) {
      IND = kRefinementBadList;
      return;
    }
    const double r = at(b, j) - zva::blas::ddot(n, addr(A, ldA, 1, j), 1, x, 1);
    at(work, k) = r;
    test(r, at(b, j));
  }
  for (int k = neq_kept + 1; k <= nact; ++k) {
    const int c = at(LIST, k);
    double r = 0.0;
    double rhs = 0.0;
    if (c < 0) {
      // A lower bound has coefficient -e_i, so its residual -CI - (-x) is x - CI.
      r = at(x, -c) - at(CI, -c);
      rhs = at(CI, -c);
    } else if (c == 0) {
      // An entry that names no constraint has nothing to correct.
    } else if (c <= n) {
      r = at(CS, c) - at(x, c);
      rhs = at(CS, c);
    } else if (c <= n_plus_ah) {
      const int col = ae + c - n;
      r = at(b, col) - zva::blas::ddot(n, addr(A, ldA, 1, col), 1, x, 1);
      rhs = at(b, col);
    } else {
      const int col = c - n_plus_ah;
      r = at(t, col) - zva::blas::ddot(n, addr(S, ldS, 1, col), 1, x, 1);
      rhs = at(t, col);
    }
    at(work, k) = r;
    test(r, rhs);
  }
  if (!needed) return;

  // The least-length step d = Q(:, 1..nact) R'^-1 r zeroes every active residual.
  triangular_solve(R, ldR, nact, work, work, 1);
  double* d = work + nact;
  matrix_product(Q, ldQ, work, nact, d, n, n, nact, 1);
  double before = 0.0;
  double after = 0.0;
  max_constraint_violation(n, x, ae, n_plus_ah - n, A, b, CI, CS, before);
  vector_add_in_place(n, d, 1, x, 1);
  max_constraint_violation(n, x, ae, n_plus_ah - n, A, b, CI, CS, after);
  // The step is undone only when the violation strictly grows; an equal violation keeps it.
  if (after > before) vector_subtract_in_place(n, d, 1, x, 1);
}

}  // namespace zva::qp
