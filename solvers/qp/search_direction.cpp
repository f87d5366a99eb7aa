#include "solvers/qp/search_direction.h"

#include <cmath>

#include "solvers/qp/kernels.h"
#include "solvers/qp/qp_internal.h"
#include "toolkit/blas_lapack.h"

namespace zva::qp {

using detail::addr;
using detail::at;

void compute_search_direction(const double* Z, int ldZ, const double* F, int ldF, const double* g,
                              const double* a, double* v, double* d, const int* perm, double w,
                              int k, int n, int c, int& mode, int& flag, double& step,
                              int /*unit*/) {
  const double tol = detail::activity_tolerance(detail::machine_precision());
  const int prev = flag;
  flag = 0;
  double g1 = 0.0;
  double* y = d;      // scratch k-vector in position order
  double* u = v + k;  // v(k+1..2k): the gathered reduced gradient
  int L = 0;          // leading positions of y scattered for negative curvature

  // Scatter y (position order) into v (pivot-value order) over positions first..last.
  auto scatter = [&](int first, int last, double sign) {
    for (int i = first; i <= last; ++i) at(v, at(perm, i)) = sign * at(y, i);
  };
  // Z column of pivot value p.
  auto zcol = [&](int p) { return addr(Z, ldZ, 1, k + 1 - p); };

  // Step 2: reduced gradient (pivot-value order) or its first-column component.
  if (c >= 0) {
    step = 1.0;
    if (mode == 0) {
      column_products(Z, ldZ, n, k, g, true, v);  // v(p) = zcol(p)' g
      for (int p = 1; p <= k; ++p) at(v, p) = -at(v, p);
    } else if (mode == 1) {
      g1 = -zva::blas::ddot(n, Z, 1, g, 1);
    } else if (mode == 10) {
      mode = 0;
      for (int p = 1; p <= k; ++p) at(v, p) = -at(v, p);
    }
  }

  if (c == 0) {
    // Positive definite: Newton step on the subspace, or along the released direction.
    flag = 1;
    if (mode == 0) {
      if (w != 1.0) zva::blas::dscal(k, 1.0 / w, v, 1);
      cholesky_solve_permuted(F, ldF, v, d, perm, k);
    } else {
      for (int i = 1; i < k; ++i) at(v, i) = 0.0;
      at(v, k) = -1.0;
      triangular_solve(F, ldF, k, v, y, 2);
      double t = g1 * at(y, k);
      if (t > 0.0) {
        scatter(1, k, 1.0);
      } else {
        scatter(1, k, -1.0);
        t = -t;
      }
      step = w == 1.0 ? t : t / w;
    }
  } else if (c <= -2 && c >= -k) {
    // Negative pivot at position j.
    const int j = -c;
    for (int i = 1; i <= j - 1; ++i) at(y, i) = -at(F, ldF, i, j);
    triangular_solve(F, ldF, j - 1, y, y, 2);
    L = j - 1;
  } else if (c < -k) {
    // Block of negative curvature at positions j, j+1.
    const int j = -c - k;
    const double e = at(F, ldF, j, j + 1);
    for (int i = 1; i <= j - 1; ++i) at(v, i) = at(F, ldF, i, j) * e - at(F, ldF, i, j + 1);
    if (j > 1) triangular_solve(F, ldF, j - 1, v, y, 2);
    at(y, j) = -e;
    L = j;
  } else if (c == -1 || c == k) {
    // Handled while assembling d.
  } else if (c >= 1 && c <= k - 1) {
    // Trailing block of c null positions after jj factorised ones.
    const int jj = k - c;
    if (mode == 0) {
      for (int i = 1; i <= k; ++i) at(u, i) = at(v, at(perm, i));
    }
    for (int i = 1; i <= k; ++i) at(y, i) = 0.0;
    bool found = false;
    for (int t = 1; t <= c; ++t) {
      const int pos = jj + t;
      double* x = v;  // v(1..jj) receives F(1..jj,1..jj)^-1 F(1..jj, pos)
      triangular_solve(F, ldF, jj, addr(F, ldF, 1, pos), x, 2);
      double s;
      if (mode == 0) {
        s = zva::blas::ddot(jj, x, 1, u, 1) - at(u, pos);
      } else {
        int q = 1;
        while (q < k && at(perm, q) != k) ++q;
        if (q == pos) {
          s = -g1;
        } else if (q > jj) {
          s = 0.0;
        } else {
          s = g1 * at(x, q);
        }
      }
      if (std::fabs(s) > tol) {
        found = true;
        zva::blas::daxpy(jj, s, x, 1, y, 1);
        at(y, pos) = -s;
      }
    }
    if (!found) {
      flag = 1;
      if (mode == 0) {
        for (int i = 1; i <= k; ++i) at(v, at(perm, i)) = at(u, i);
        if (w != 1.0) zva::blas::dscal(k, 1.0 / w, v, 1);
        cholesky_solve_permuted(F, ldF, v, d, perm, jj);
        for (int i = jj + 1; i <= k; ++i) at(v, at(perm, i)) = 0.0;
      } else {
        for (int i = 1; i <= jj - 1; ++i) at(y, i) = 0.0;
        at(y, jj) = -1.0;
        triangular_solve(F, ldF, jj, y, y, 2);
        for (int i = jj + 1; i <= k; ++i) at(y, i) = 0.0;
        scatter(1, k, 1.0);
      }
    } else {
      scatter(1, k, 1.0);
    }
  } else if (c > k && c <= 2 * k) {
    // The released position k has a non-positive pivot.
    const int jj = 2 * k - c;
    for (int i = 1; i <= jj; ++i) {
      at(y, i) =
          zva::blas::ddot(k - jj - 1, addr(F, ldF, i, jj + 1), ldF, addr(F, ldF, jj + 1, k), 1) -
          at(F, ldF, i, k);
    }
    triangular_solve(F, ldF, jj, y, y, 2);
    for (int i = jj + 1; i <= k - 1; ++i) at(y, i) = -at(F, ldF, i, k);
    at(y, k) = 1.0;
    scatter(1, k, g1 >= 0.0 ? 1.0 : -1.0);
  } else if (c > 2 * k) {
    // The released position jj is positive, coupled to the cc null positions after it.
    const int cc = c - 2 * k;
    const int jj = k - cc;
    for (int i = 1; i <= jj - 1; ++i) {
      at(y, i) = -zva::blas::ddot(cc, addr(F, ldF, i, jj + 1), ldF, addr(F, ldF, jj, jj + 1), ldF);
    }
    const double nrm = zva::blas::dnrm2(cc, addr(F, ldF, jj, jj + 1), ldF);
    at(y, jj) = -(nrm * nrm);
    triangular_solve(F, ldF, jj, y, y, 2);
    // The null components are +F(jj, i): with the leading part solved from
    // -F(1..jj, null) F(jj, null)', this makes F(1..jj, :) times the coefficients
    // vanish, leaving the curvature -|F(jj, null)|^4 < 0. Taking -F(jj, i) here
    // would give a direction of positive curvature.
    for (int i = jj + 1; i <= k; ++i) at(y, i) = at(F, ldF, jj, i);
    if (g1 * at(y, jj) < 0.0) {
      for (int i = 1; i <= k; ++i) at(y, i) = -at(y, i);
    }
    scatter(1, k, 1.0);
  }

  // Step 8: assemble d.
  bool assembled = false;
  if (c < 0 && k > 1) {
    for (int p = 1; p <= k; ++p) at(v, p) = 0.0;
    if (c < -1) {
      scatter(1, L, 1.0);
      at(v, at(perm, L + 1)) = 1.0;
    }
  }
  if (c == k && mode == 1) {
    if (std::fabs(g1) <= tol) {
      flag = 1;
      for (int i = 1; i <= n; ++i) at(d, i) = 0.0;
    } else {
      for (int i = 1; i <= n; ++i) at(d, i) = g1 * at(Z, ldZ, i, 1);
    }
    assembled = true;
  } else if (c == -1) {
    zva::blas::dcopy(n, zcol(at(perm, 1)), 1, d, 1);
    assembled = true;
  } else if (c == k && zva::blas::dnrm2(k, v, 1) <= tol) {
    flag = 1;
    for (int i = 1; i <= n; ++i) at(d, i) = 0.0;
    assembled = true;
  }
  if (!assembled) {
    // d(i) = sum over p of Z(i, k+1-p) v(p): row i of Z walked from column k down.
    row_products(Z, ldZ, n, k, v, true, d);
  }

  // Step 9: sign and natural step.
  auto negate_d = [&] {
    for (int i = 1; i <= n; ++i) at(d, i) = -at(d, i);
  };
  if (c < 0) {
    if (prev == 0) {
      if (zva::blas::ddot(n, d, 1, g, 1) > 0.0) negate_d();
    } else {
      const int released = prev < 0 ? -prev : prev;
      const double s = released <= n ? at(d, released) : zva::blas::ddot(n, d, 1, a, 1);
      if ((prev > 0 && s > 0.0) || (prev < 0 && s < 0.0)) negate_d();
    }
    return;
  }
  if (flag == 1 && mode == 1 && c >= 1) {
    double s = zva::blas::ddot(n, d, 1, g, 1);
    if (s <= 0.0) {
      s = -s;
    } else {
      negate_d();
    }
    step = w == 1.0 ? s : s / w;
  }
}

void triangular_solve_guarded(const double* R, int ldR, int m, const double* b, double* x, int job,
                              int& info) {
  if (m <= 0 || ldR <= 0 || m > ldR || (job != 1 && job != 2)) {
    info = kTriangularBadArguments;
    return;
  }
  info = 0;
  const int f = job == 1 ? 1 : m;
  if (std::fabs(at(R, ldR, f, f)) < detail::machine_precision()) {
    info = kTriangularSingular;
    return;
  }
  triangular_solve(R, ldR, m, b, x, job);
}

void cholesky_solve_permuted(const double* F, int ldF, double* v, double* y, const int* perm,
                             int m) {
  for (int i = 1; i <= m; ++i) at(y, i) = at(v, at(perm, i));
  triangular_solve(F, ldF, m, y, y, 1);
  triangular_solve(F, ldF, m, y, y, 2);
  for (int i = 1; i <= m; ++i) at(v, at(perm, i)) = at(y, i);
}

}  // namespace zva::qp
