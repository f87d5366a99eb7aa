#include "solvers/qp/orthogonal_factor.h"

#include <algorithm>
#include <cmath>

#include "solvers/qp/kernels.h"
#include "solvers/qp/qp_internal.h"
#include "toolkit/blas_lapack.h"

namespace zva::qp {

using detail::addr;
using detail::at;

namespace {

bool consistent_append(int ldQ, int ldR, int n, int j, int i) {
  return j >= 1 && n >= 2 && j <= n && ldQ >= n && ldR >= n && i >= -n && i <= n;
}

// Coordinates of the new coefficient vector: R(1..j-1, j) and y(1..n-j+1) along
// Q's columns j..n. A bound reads row |i| of Q; a lower bound is negated.
// Overwrites i with |i|.
void new_coordinates(const double* Q, int ldQ, double* R, int ldR, const double* a, double* y,
                     int n, int j, int& i) {
  const bool lower = i < 0;
  if (lower) i = -i;
  const int m = n - j + 1;
  double* rcol = addr(R, ldR, 1, j);
  if (i != 0) {
    zva::blas::dcopy(j - 1, addr(Q, ldQ, i, 1), ldQ, rcol, 1);
    zva::blas::dcopy(m, addr(Q, ldQ, i, j), ldQ, y, 1);
  } else {
    for (int l = 1; l <= j - 1; ++l) at(rcol, l) = zva::blas::ddot(n, addr(Q, ldQ, 1, l), 1, a, 1);
    for (int l = j; l <= n; ++l) at(y, l - j + 1) = zva::blas::ddot(n, addr(Q, ldQ, 1, l), 1, a, 1);
  }
  if (lower) {
    for (int l = 1; l <= j - 1; ++l) at(rcol, l) = -at(rcol, l);
    for (int l = 1; l <= m; ++l) at(y, l) = -at(y, l);
  }
}

}  // namespace

int ANFM01(double* Q, int ldQ, double* R, int ldR, const double* a, double* v, int n, int j, int& i,
           int unit) {
  if (!consistent_append(ldQ, ldR, n, j, i)) {
    detail::report_bad_call(unit, "ANFM01");
    return kBadArgumentList;
  }
  const double eps = detail::machine_precision();
  const int m = n - j + 1;
  new_coordinates(Q, ldQ, R, ldR, a, v, n, j, i);

  const double sigma = zva::blas::dnrm2(m, v, 1);
  if (sigma < detail::dependence_tolerance(eps)) {
    i = -1;
    return 0;
  }
  i = 0;
  if (j == n) {
    at(R, ldR, n, n) = at(v, 1);
    return 0;
  }
  // Reflection I - v v' (v'v = 2) sending the coordinates to -s e_1.
  const double alpha = at(v, 1);
  const double s = alpha >= 0.0 ? sigma : -sigma;
  at(v, 1) = alpha + s;
  zva::blas::dscal(m, 1.0 / std::sqrt(at(v, 1) * s), v, 1);
  // Each row l of Q(:, j..n) becomes row - (row v) v', a block of rows at a time
  // (the same sums and updates as DDOT and DAXPY along each row).
  constexpr int kRowBlock = 64;
  double t[kRowBlock];
  for (int first = 1; first <= n; first += kRowBlock) {
    const int last = std::min(n, first + kRowBlock - 1);
    row_products(addr(Q, ldQ, first, j), ldQ, last - first + 1, m, v, false, t);
    // Each entry is updated once, so four columns a pass change nothing but
    // the number of times t is read.
    int c = 1;
    for (; c + 3 <= m; c += 4) {
      const double v0 = at(v, c), v1 = at(v, c + 1), v2 = at(v, c + 2), v3 = at(v, c + 3);
      double* c0 = addr(Q, ldQ, 1, j + c - 1);
      double* c1 = c0 + ldQ;
      double* c2 = c1 + ldQ;
      double* c3 = c2 + ldQ;
      for (int l = first; l <= last; ++l) {
        const double tl = t[l - first];
        if (tl != 0.0) {
          at(c0, l) = at(c0, l) + (-tl) * v0;
          at(c1, l) = at(c1, l) + (-tl) * v1;
          at(c2, l) = at(c2, l) + (-tl) * v2;
          at(c3, l) = at(c3, l) + (-tl) * v3;
        }
      }
    }
    for (; c <= m; ++c) {
      const double vc = at(v, c);
      double* col = addr(Q, ldQ, 1, j + c - 1);
      for (int l = first; l <= last; ++l) {
        const double tl = t[l - first];
        if (tl != 0.0) at(col, l) = at(col, l) + (-tl) * vc;
      }
    }
  }
  at(R, ldR, j, j) = -s;
  return 0;
}

int ANFM02(double* Q, int ldQ, double* R, int ldR, int n, int p, int l, int unit, int& info) {
  info = 0;
  if (!(l <= p && p >= 2 && l >= 1 && ldQ >= n && ldR >= n)) {
    detail::report_bad_call(unit, "ANFM02");
    info = kDowndateRejected;
    return kBadArgumentList;
  }
  if (l == p) return 0;
  const double eps = detail::machine_precision();
  for (int c = l + 1; c <= p; ++c) {
    if (at(R, ldR, c, c) == 0.0) continue;
    const double nu = zva::blas::dnrm2(2, addr(R, ldR, c - 1, c), 1);
    if (nu <= eps) continue;
    const double s = at(R, ldR, c - 1, c) >= 0.0 ? nu : -nu;
    zva::blas::dscal(2, 1.0 / s, addr(R, ldR, c - 1, c), 1);
    const double u1 = at(R, ldR, c - 1, c) + 1.0;
    at(R, ldR, c - 1, c) = u1;
    const double u2 = at(R, ldR, c, c);
    const double r = u2 / u1;
    for (int i = 1; i <= n; ++i) {
      const double t = -at(Q, ldQ, i, c - 1) - at(Q, ldQ, i, c) * r;
      at(Q, ldQ, i, c - 1) = at(Q, ldQ, i, c - 1) + u1 * t;
      at(Q, ldQ, i, c) = at(Q, ldQ, i, c) + u2 * t;
    }
    for (int q = c + 1; q <= p; ++q) {
      const double t = -at(R, ldR, c - 1, q) - at(R, ldR, c, q) * r;
      at(R, ldR, c - 1, q) = at(R, ldR, c - 1, q) + u1 * t;
      at(R, ldR, c, q) = at(R, ldR, c, q) + u2 * t;
    }
    at(R, ldR, c - 1, c) = -s;
  }
  for (int c = l; c <= p - 1; ++c) {
    zva::blas::dcopy(c, addr(R, ldR, 1, c + 1), 1, addr(R, ldR, 1, c), 1);
  }
  return 0;
}

int ANFM04(double* Q, int ldQ, double* R, int ldR, const double* a, double* v, const int* perm,
           int n, int j, int& i, int unit) {
  // An inconsistent list is reported to the caller instead of ending the process.
  if (!consistent_append(ldQ, ldR, n, j, i)) {
    detail::report_bad_call(unit, "ANFM04");
    return kBadArgumentList;
  }
  const int m = n - j;
  const double eps = detail::machine_precision();
  const double rotation_tol = detail::activity_tolerance(eps);
  const double dependence_tol = detail::dependence_tolerance(eps);
  double* y = v + 2 * m;  // y(1..m+1), entry for Q's column t at y(t-j+1)
  new_coordinates(Q, ldQ, R, ldR, a, y, n, j, i);

  const double sigma = zva::blas::dnrm2(m + 1, y, 1);
  if (sigma < dependence_tol) {
    i = -1;
    return 0;
  }
  i = 0;
  if (j == n) {
    at(R, ldR, n, n) = at(y, 1);
    return 0;
  }
  auto ycol = [&](int t) -> double& { return at(y, t - j + 1); };
  // Rotate pairs of Q's columns in pivot order; the smaller column accumulates.
  int acc = n + 1 - at(perm, 1);
  double rho = 0.0;
  for (int u = 1; u <= m; ++u) {
    const int nxt = n + 1 - at(perm, u + 1);
    const int ca = std::min(acc, nxt);
    const int cb = std::max(acc, nxt);
    acc = ca;
    const double x = ycol(ca);
    const double z = ycol(cb);
    rho = std::sqrt(x * x + z * z);
    if (rho >= rotation_tol) {
      ycol(ca) = rho;
      ycol(cb) = 0.0;
      const double c = x / rho;
      const double s = z / rho;
      for (int l = 1; l <= n; ++l) {
        const double qa = at(Q, ldQ, l, ca);
        const double qb = at(Q, ldQ, l, cb);
        at(Q, ldQ, l, ca) = c * qa + s * qb;
        at(Q, ldQ, l, cb) = s * qa - c * qb;
      }
      at(v, u) = c;
      at(v, m + u) = s;
    } else {
      for (int l = 1; l <= n; ++l) at(Q, ldQ, l, cb) = -at(Q, ldQ, l, cb);
      at(v, u) = 1.0;
      at(v, m + u) = 0.0;
    }
  }
  at(R, ldR, j, j) = rho;
  return 0;
}

}  // namespace zva::qp
