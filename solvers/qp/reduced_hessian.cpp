#include "solvers/qp/reduced_hessian.h"

#include <algorithm>
#include <cmath>

#include "solvers/qp/kernels.h"
#include "solvers/qp/orthogonal_factor.h"
#include "solvers/qp/qp_internal.h"
#include "solvers/qp/search_direction.h"
#include "toolkit/blas_lapack.h"

namespace zva::qp {

using detail::addr;
using detail::at;

int ANFM03(const double* H, int ldH, double* F, int ldF, const double* Z, int ldZ, double* w,
           int* perm, int n, int k, int& code, int flag, int unit) {
  const int d = code;
  if (!(ldH >= n && ldF >= k && ldZ >= n && k - d >= 1 && d >= 0)) {
    detail::report_bad_call(unit, "ANFM03");
    return kBadArgumentList;
  }
  const double eps = detail::machine_precision();
  const double tol10 = 10.0 * eps;
  const int m = k - d;
  bool natural = d == 0;
  if (d == 0) {
    for (int i = 1; i <= k; ++i) at(perm, i) = i;
  }
  // Z column of position i, the factor entry (row, column) and the diagonal of position i.
  auto z = [&](int i) { return addr(Z, ldZ, 1, k + 1 - at(perm, i)); };
  auto f = [&](int row, int col) -> double& { return at(F, ldF, row, col); };
  auto diag = [&](int i) -> double& { return at(F, ldF, d + i, i); };
  // Squared length of rows 1..rows of column i.
  auto sq = [&](int rows, int i) {
    return zva::blas::ddot(rows, addr(F, ldF, 1, i), 1, addr(F, ldF, 1, i), 1);
  };
  // Inner product of rows 1..rows of columns i and l.
  auto cross = [&](int rows, int i, int l) {
    return zva::blas::ddot(rows, addr(F, ldF, 1, i), 1, addr(F, ldF, 1, l), 1);
  };

  // First pass over the diagonal.
  double c = 1.0;
  for (int i = 1; i <= m; ++i) {
    double t = hessian_bilinear_entry(H, ldH, Z, ldZ, n, k + 1 - at(perm, i), k + 1 - at(perm, i));
    if (d > 0) t = t - sq(d, i);
    if (flag == 0 && t < -tol10) {
      code = n;
      return 0;
    }
    diag(i) = t;
    c = std::max(c, std::fabs(t));
  }

  if (m == 1) {
    const double t = diag(1);
    if (t > tol10) {
      diag(1) = std::sqrt(t);
      code = 0;
    } else if (t < -tol10) {
      code = -1;
    } else {
      code = 1;
    }
    return 0;
  }

  const double ce = eps * c;
  double tolpiv = d * ce;
  const double beta = std::max(10.0 * m * ce, 1.2 * std::sqrt(c));
  double gamma = 0.0;  // largest off-diagonal magnitude of the last factor row
  bool neg = false;    // the smallest-diagonal search was entered on growth

  for (int j = 1; j <= m - 1; ++j) {
    const int r = d + j;
    tolpiv = tolpiv + ce;
    enum class Next { kFactor, kLargest, kSmallest } next;
    double piv = 0.0;

    if (natural) {
      f(j, j) = f(j, j) - sq(j - 1, j);
      if (gamma <= beta && f(j, j) > tolpiv) {
        piv = f(j, j);
        next = Next::kFactor;
      } else {
        natural = false;
        for (int i = j + 1; i <= m; ++i) f(i, i) = f(i, i) - sq(r - 1, i);
        if (gamma > beta) {
          neg = true;
          next = Next::kSmallest;
        } else {
          next = Next::kLargest;
        }
      }
    } else if (gamma > beta) {
      neg = true;
      next = Next::kSmallest;
    } else {
      next = Next::kLargest;
    }

    if (next == Next::kLargest) {
      int q = j;
      double best = f(r, j);
      for (int i = j + 1; i <= m; ++i) {
        if (diag(i) > best) {
          best = diag(i);
          q = i;
        }
      }
      if (best > tolpiv) {
        const double old = f(r, j);
        swap_columns_and_indices(F, ldF, perm, r - 1, j, q);
        diag(q) = old;
        piv = best;
        next = Next::kFactor;
      } else {
        next = Next::kSmallest;
      }
    }

    if (next == Next::kSmallest) {
      int q = j;
      double low = f(r, j);
      for (int i = j + 1; i <= m; ++i) {
        if (diag(i) < low) {
          low = diag(i);
          q = i;
        }
      }
      if (low < -tolpiv) {
        if (flag == 0) {
          code = n;
          return 0;
        }
        const double old = f(r, j);
        swap_columns_and_indices(F, ldF, perm, r - 1, j, q);
        f(r, j) = low;
        diag(q) = old;
        code = neg ? -(j + 10 * ldZ) : -j;
        return 0;
      }
      // Every remaining diagonal is within tolerance: examine the off-diagonal
      // Schur-complement entries of the trailing block.
      double running = low;
      int lmax = j + 1;
      for (int i = j; i <= m - 1; ++i) {
        lower_symmetric_times(H, ldH, n, z(i), w);
        for (int l = i + 1; l <= m; ++l) {
          const double v = zva::blas::ddot(n, z(l), 1, w, 1) - cross(r - 1, i, l);
          f(d + i, l) = v;
          if (std::fabs(v) > running) {
            running = std::fabs(v);
            lmax = l;
          }
        }
        if (running > tolpiv) {
          if (flag == 0) {
            code = n;
            return 0;
          }
          swap_columns_and_indices(F, ldF, perm, r - 1, i, j);
          swap_columns_and_indices(F, ldF, perm, r - 1, lmax, j + 1);
          f(r, j + 1) = f(d + i, lmax);
          code = -(m + j);
          return 0;
        }
      }
      code = m - j + 1;
      return 0;
    }

    // Factor step at position j.
    const double s = std::sqrt(piv);
    f(r, j) = s;
    lower_symmetric_times(H, ldH, n, z(j), w);
    gamma = 0.0;
    for (int i = j + 1; i <= m; ++i) {
      const double v = (zva::blas::ddot(n, z(i), 1, w, 1) - cross(r - 1, j, i)) / s;
      f(r, i) = v;
      gamma = std::max(gamma, std::fabs(v));
      if (!natural) diag(i) = diag(i) - v * v;
    }
  }

  // Last position.
  tolpiv = tolpiv + ce;
  const int r = d + m;
  if (natural) f(m, m) = f(m, m) - sq(m - 1, m);
  const double t = f(r, m);
  if (t > tolpiv) {
    f(r, m) = std::sqrt(t);
    code = 0;
  } else if (t < -tolpiv) {
    code = -m;
  } else {
    code = 1;
  }
  return 0;
}

int ANFM05(const double* H, int ldH, double* F, int ldF, const double* Z, int ldZ,
           const double* rot, double* w, int* perm, double diag1, int k, int d, int n, int& code,
           int flag, int unit) {
  // An inconsistent list is reported to the caller instead of ending the process.
  // d above k + 1 (more known positions than the old factor had) would send the
  // triangle restoration beyond the factor's columns, so it is rejected as well.
  if (!(ldH >= n && ldF > k && ldZ >= n && k >= 1 && d >= 0 && d <= k + 1 && n >= 2)) {
    detail::report_bad_call(unit, "ANFM05");
    return kBadArgumentList;
  }
  if (code == k + 1) {
    code = k;
    return 0;
  }
  const double eps = detail::machine_precision();
  auto f = [&](int row, int col) -> double& { return at(F, ldF, row, col); };
  const int D = (code >= 1 && code <= k) ? k - code + 1 : d;
  int acc = at(perm, 1);
  at(w, 1) = D >= 1 ? diag1 : 1.0;
  // w(1..k+1) carries the accumulating column, b(t) = w(k+1+t) the column met at step i.
  double* b = w + k + 1;

  // Apply the rotations of the entering constraint to the factor's columns.
  for (int i = 1; i <= k; ++i) {
    const double c = at(rot, i);
    const double s = at(rot, k + i);
    int cnt = i < D ? i + 1 : D;
    for (int t = 1; t <= cnt; ++t) at(b, t) = f(t, i);
    bool exchanged = false;
    int lo;
    if (at(perm, i + 1) > acc) {
      lo = acc;
      acc = at(perm, i + 1);
      if (i >= D) {
        for (int t = D + 1; t <= i + 1; ++t) at(b, t) = 0.0;
      }
      if (i > d) at(b, i + 1) = 1.0;
      zva::blas::dswap(i + 1, w, 1, b, 1);
      exchanged = true;
    } else {
      lo = at(perm, i + 1);
    }
    if (i < D) --cnt;
    at(perm, i) = lo;
    for (int t = 1; t <= cnt - 1; ++t) f(t, i) = s * at(w, t + 1) - c * at(b, t + 1);
    if (i < d || i >= D) {
      const double val = s * at(w, 1) - c * at(b, 1);
      // With D = 0 no old row is kept: there is no spike row to hold val.
      if (i < D) {
        f(i + 1, i) = val;
      } else if (D >= 1) {
        f(D, i) = val;
      }
      for (int t = 1; t <= cnt; ++t) at(w, t) = c * at(w, t) + s * at(b, t);
    }
    if (i < D) {
      if (!exchanged) {
        const double x = at(b, i + 1);
        f(i, i) = -c * x;
        at(w, i + 1) = s * x;
      } else {
        const double x = at(w, i + 1);
        f(i, i) = s * x;
        at(w, i + 1) = c * x;
      }
    }
  }

  // Rotate the spike row (F(q+1, q) for q < D, F(D, q) beyond) into the triangle.
  auto spike = [&](int q) -> double& { return q < D ? f(q + 1, q) : f(D, q); };
  for (int p = 1; p <= D - 1; ++p) {
    const double a = f(p, p);
    const double bp = f(p + 1, p);
    if (std::fabs(bp) > eps) {
      const double r = std::sqrt(bp * bp + a * a);
      const double ca = a / r;
      const double cb = bp / r;
      f(p, p) = r;
      for (int q = p + 1; q <= k; ++q) {
        const double fpq = f(p, q);
        const double y = spike(q);
        f(p, q) = ca * fpq + cb * y;
        spike(q) = cb * fpq - ca * y;
      }
    }
  }

  if (code == 0) return 0;
  if (code >= 1 && code <= k) {
    // Trailing null block: bring the largest entry of row D to the front.
    int q = D;
    double largest = std::fabs(f(D, D));
    for (int col = D + 1; col <= k; ++col) {
      if (std::fabs(f(D, col)) > largest) {
        largest = std::fabs(f(D, col));
        q = col;
      }
    }
    if (f(D, q) < -eps) {
      for (int col = D; col <= k; ++col) f(D, col) = -f(D, col);
    }
    if (q != D) swap_columns_and_indices(F, ldF, perm, D, D, q);
    if (f(D, D) > detail::dependence_tolerance(eps)) code = code - 1;
    return 0;
  }

  // Refactorise the trailing part from position D (from scratch when D = 0).
  const int start = std::max(D, 1);
  int result = start - 1;
  if (ANFM03(H, ldH, addr(F, ldF, 1, start), ldF, Z, ldZ, w, &at(perm, start), n, k, result, flag,
             unit) != 0) {
    return kBadArgumentList;
  }
  const int offset = 10 * ldZ;
  const bool growth = result <= -offset;
  if (growth) result += offset;
  const int trailing = k - start + 1;
  if (result < 0) {
    const int j = -result;
    result = j <= trailing ? -(j + start - 1) : -(k + (j - trailing) + start - 1);
  }
  if (growth) result -= offset;
  code = result;
  return 0;
}

int ANFM06(const double* Z, int ldZ, double* HR, int ldH, double* w, int* perm, int n, int& k,
           int& code, int unit) {
  const int d = code;
  // An inconsistent list is reported to the caller instead of ending the process.
  if (!(d >= 0 && d <= k && k < n)) {
    detail::report_bad_call(unit, "ANFM06");
    return kBadArgumentList;
  }
  const double tol = detail::activity_tolerance(detail::machine_precision());
  const int ko = k;
  // F'(i, c), the factor of order ko+1, lies in the array's column n-ko+c.
  auto fp = [&](int i, int c) -> double& { return at(HR, ldH, i, n - ko + c); };
  double* fbase = addr(HR, ldH, 1, n - ko + 1);
  double* col = addr(HR, ldH, 1, n + 1);  // F'(:, ko+1)

  lower_symmetric_times(HR, ldH, n, Z, w);
  double delta = zva::blas::ddot(n, Z, 1, w, 1);

  // Move the old factor one column to the left.
  for (int t = 1; t <= ko; ++t) {
    zva::blas::dcopy(t, addr(HR, ldH, 1, n - ko + 1 + t), 1, addr(HR, ldH, 1, n - ko + t), 1);
  }
  // Cross terms in pivot-value order, then gathered by position.
  // fp(l, ko+1) = Z(:, ko+2-l)' w for l = 1..ko.
  column_products(addr(Z, ldZ, 1, 2), ldZ, n, ko, w, true, &fp(1, ko + 1));
  for (int i = 1; i <= ko; ++i) at(w, i) = fp(at(perm, i), ko + 1);
  at(perm, ko + 1) = ko + 1;

  const int m = ko - d;
  if (m > 0) {
    triangular_solve(fbase, ldH, m, w, col, 1);
    delta = delta - zva::blas::ddot(m, col, 1, col, 1);
  }
  bool small = false;
  if (d > 0) {
    if (m == 0) {
      for (int l = 1; l <= d; ++l) at(col, l) = at(w, l);
    } else {
      for (int l = 1; l <= d; ++l) {
        at(col, m + l) = at(w, m + l) - zva::blas::ddot(m, addr(fbase, ldH, 1, m + l), 1, col, 1);
      }
    }
    small = zva::blas::dnrm2(d, &at(col, m + 1), 1) < tol;
  }

  if (delta <= tol) {
    at(col, ko + 1) = delta;
    if (delta >= -tol) {
      code = d == 0 ? 1 : (small ? d + 1 : d + 1 + (ko + 1));
    } else {
      code = d == 0 ? -(ko + 1) : d + 1 + (ko + 1);
    }
  } else {
    const double s = std::sqrt(delta);
    at(col, ko + 1) = s;
    if (d > 0) {
      if (!small) {
        for (int l = m + 1; l <= ko; ++l) at(col, l) = at(col, l) / s;
        code = d + 2 * (ko + 1);
      }
      // Bring the new position in front of the null block. Position ko+1 then
      // holds the first null position, whose coupling stays at F'(m+1, ko+1);
      // each other null column q gets its own coupling, held at F'(q, ko+1).
      swap_columns_and_indices(fbase, ldH, perm, m, m + 1, ko + 1);
      fp(m + 1, m + 1) = s;
      for (int q = m + 2; q <= ko; ++q) fp(m + 1, q) = fp(q, ko + 1);
    }
  }
  k = ko + 1;
  return 0;
}

}  // namespace zva::qp
