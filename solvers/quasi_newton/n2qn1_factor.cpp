// Factor and active-set helpers of the quasi-Newton solver: moves between
// variable and factor order, the rank-one update of the three-block matrix,
// moving a variable out of and into the free block, and the choice of a bound
// to free.
#include <cmath>
#include <cstdint>

#include "solvers/quasi_newton/n2qn1_internal.h"

namespace zva::qn::detail {
namespace {

using Index = std::int64_t;

// 1-based access to a vector.
template <class T>
inline T& at(T* v, Index pos) {
  return v[pos - 1];
}

}  // namespace

void permute_by_index(int code, int n, const double* source, double* target, const int* index) {
  if (code == -1) {
    for (Index i = 1; i <= n; ++i) at(target, i) = at(source, at(index, i));
  } else {
    for (Index i = 1; i <= n; ++i) at(target, at(index, i)) = at(source, i);
  }
}

void ldl_forward_substitution(const double* factor, int m, double* x) {
  const QnLayout lay{m, m};
  for (Index i = 1; i <= m; ++i) {
    const double xi = at(x, i);
    for (Index j = i + 1; j <= m; ++j) at(x, j) -= factor[lay.index(i, j)] * xi;
  }
}

void ldl_diagonal_back_substitution(const double* factor, int m, double* x) {
  const QnLayout lay{m, m};
  for (Index k = 1; k <= m; ++k) at(x, k) /= factor[lay.index(k, k)];
  for (Index r = m - 1; r >= 1; --r) {
    double xr = at(x, r);
    for (Index q = r + 1; q <= m; ++q) xr -= factor[lay.index(r, q)] * at(x, q);
    at(x, r) = xr;
  }
}

void coupling_block_product(int n, int m, const double* qn_matrix, const double* v, double* out) {
  const QnLayout lay{n, m};
  for (Index k = m + 1; k <= n; ++k) {
    double sum = 0.0;
    for (Index r = 1; r <= m; ++r) sum += qn_matrix[lay.index(r, k)] * at(v, r);
    at(out, k) = sum;
  }
}

void factor_rank_one_update_free(double* qn_matrix, int n, int m, double* z, double sigma,
                                 double* w, int& rank, int supplied, double tolerance) {
  const QnLayout lay{n, m};
  auto M = [&](Index r, Index c) -> double& { return qn_matrix[lay.index(r, c)]; };

  // The blocks that hold M itself take the term directly.
  for (Index r = 1; r <= m; ++r)
    for (Index c = m + 1; c <= n; ++c) M(r, c) += sigma * at(z, r) * at(z, c);
  for (Index r = m + 1; r <= n; ++r)
    for (Index c = r; c <= n; ++c) M(r, c) += sigma * at(z, r) * at(z, c);
  if (m == 0) return;

  if (m == 1) {
    const double d = at(z, 1) * at(z, 1) * sigma + M(1, 1);
    if (d > 0) {
      M(1, 1) = d;
      rank = 1;
    } else {
      M(1, 1) = 0;
      rank = 0;
    }
    return;
  }

  // The running scalar t and, for the backward pass, the stored t_k in w.
  double t = 0;
  bool forward = false;
  bool backward = false;
  double t_last = 0;
  if (sigma > 0) {
    t = 1 / sigma;
    forward = true;
  } else if (sigma < 0 && rank != 0) {
    t = 1 / sigma;
    double s = 1 / sigma;
    if (supplied != 0) {
      for (Index k = 1; k <= m; ++k) {
        const double d = M(k, k);
        if (d != 0) s += at(w, k) * at(w, k) / d;
      }
    } else {
      for (Index k = 1; k <= m; ++k) at(w, k) = at(z, k);
      for (Index k = 1; k <= m; ++k) {
        const double d = M(k, k);
        if (!(d > 0)) {
          at(w, k) = 0;
          continue;
        }
        const double wk = at(w, k);
        for (Index j = k + 1; j <= m; ++j) at(w, j) -= M(k, j) * wk;
        s += wk * wk / d;
      }
    }
    if (rank < 0) {
      // The caller knows that the update removes exactly one dimension.
      rank = -rank - 1;
      t_last = 0;
      backward = true;
    } else if (s > 0) {
      // The result would not be positive definite.
      t_last = tolerance / sigma;
      if (tolerance == 0) rank -= 1;
      backward = true;
    } else if (supplied == 0 || supplied == 1) {
      forward = true;
    } else {
      t_last = s;
      backward = true;
    }
  }

  if (backward) {
    double tk = t_last;
    for (Index k = m; k >= 1; --k) {
      const double old = at(w, k);
      at(w, k) = tk;
      const double d = M(k, k);
      if (d != 0) tk -= old * old / d;
    }
    t = tk;
  }

  if (forward || backward) {
    for (Index k = 1; k <= m; ++k) {
      const double d = M(k, k);
      const double vk = at(z, k);
      if (d > 0) {
        const double q = vk / d;
        const double t_new = backward ? at(w, k) : t + vk * q;
        const double ratio = t_new / t;
        M(k, k) = d * ratio;
        if (ratio == 0 || k == m) break;
        const double beta = q / t_new;
        if (ratio > 4) {
          const double gamma = t / t_new;
          for (Index j = k + 1; j <= m; ++j) {
            const double old = M(k, j);
            M(k, j) = beta * at(z, j) + gamma * old;
            at(z, j) -= vk * old;
          }
        } else {
          for (Index j = k + 1; j <= m; ++j) {
            at(z, j) -= vk * M(k, j);
            M(k, j) += beta * at(z, j);
          }
        }
        t = t_new;
      } else {
        if (rank > 0 || sigma < 0 || vk == 0) continue;
        // A null pivot takes the new direction: the rank grows by one.
        rank = -rank + 1;
        M(k, k) = vk * vk / t;
        for (Index j = k + 1; j <= m; ++j) M(k, j) = at(z, j) / vk;
        break;
      }
    }
  }
  if (rank < 0) rank = -rank;
}

void factor_drop_variable(int n, int v, int& m, double* qn_matrix, double* work,
                          int* factor_position) {
  const Index p = at(factor_position, v);
  const Index mm = m;
  const QnLayout old_lay{n, mm};
  auto M = [&](Index r, Index c) -> double& { return qn_matrix[old_lay.index(r, c)]; };

  // Column p of the free block, rebuilt from the factor (L(k, k) = 1).
  for (Index i = 1; i <= mm; ++i) {
    double sum = 0.0;
    const Index kmax = i < p ? i : p;
    for (Index k = 1; k <= kmax; ++k) {
      const double lik = k == i ? 1.0 : M(k, i);
      const double lpk = k == p ? 1.0 : M(k, p);
      sum += lik * M(k, k) * lpk;
    }
    at(work, i) = sum;
  }

  // The later rows take the removed column as a positive rank-one update with
  // sigma = D_p and z = column p of L; row p of the factor serves as z.
  if (p < mm) {
    double b = M(p, p);
    for (Index k = p + 1; k <= mm; ++k) {
      const double lk = M(p, k);
      const double dk = M(k, k);
      const double dk_new = dk + b * lk * lk;
      M(k, k) = dk_new;
      if (dk_new == 0) continue;
      for (Index j = k + 1; j <= mm; ++j) {
        const double ljk = M(k, j);
        M(k, j) = (b * lk * M(p, j) + dk * ljk) / dk_new;
        M(p, j) -= lk * ljk;
      }
      b = b * dk / dk_new;
    }
  }

  // v's former coupling row becomes its held row: keep it in work(m+1..n).
  for (Index c = mm + 1; c <= n; ++c) at(work, c) = M(p, c);

  // Compact in storage order: every entry moves to a lower or equal index.
  // The old held block is the tail of both layouts and stays where it is.
  const Index nm = mm - 1;
  auto old_of = [&](Index q) { return q < p ? q : q + 1; };
  Index k = 0;
  for (Index r = 1; r <= nm; ++r)
    for (Index c = r; c <= nm; ++c) qn_matrix[k++] = M(old_of(r), old_of(c));
  for (Index r = 1; r <= nm; ++r)
    for (Index c = nm + 1; c <= n; ++c)
      qn_matrix[k++] = c == mm ? at(work, old_of(r)) : M(old_of(r), c);
  qn_matrix[k++] = at(work, p);
  for (Index c = mm + 1; c <= n; ++c) qn_matrix[k++] = at(work, c);

  for (Index i = 1; i <= n; ++i) {
    const Index pos = at(factor_position, i);
    if (pos > p && pos <= mm) at(factor_position, i) = static_cast<int>(pos - 1);
  }
  at(factor_position, v) = static_cast<int>(mm);
  m = static_cast<int>(nm);
}

int free_block_add_variable(int n, int v, int& m, double* qn_matrix, double* work,
                            int* factor_position, int zero_links) {
  const Index p = at(factor_position, v);
  const Index mm = m;
  const QnLayout old_lay{n, mm};
  auto M = [&](Index r, Index c) -> double& { return qn_matrix[old_lay.index(r, c)]; };

  // w := L^-1 b for the coupling column b of v; the pivot decides before
  // anything moves, so that a failure leaves the matrix as it was.
  for (Index r = 1; r <= mm; ++r) at(work, r) = M(r, p);
  ldl_forward_substitution(qn_matrix, static_cast<int>(mm), work);
  double sum = 0.0;
  for (Index k = 1; k <= mm; ++k) sum += at(work, k) * at(work, k) / M(k, k);
  const double pivot = M(p, p) - sum;
  if (!(pivot > 0) || !std::isfinite(pivot)) return -1;

  // work(1..m): the new multipliers; work(c' - 1): the new coupling entry of v
  // with the held variable at new position c' (m+2..n).
  for (Index k = 1; k <= mm; ++k) at(work, k) = zero_links ? 0.0 : at(work, k) / M(k, k);
  for (Index c = mm + 1; c <= n; ++c) {
    if (c == p) continue;
    const Index c_new = c < p ? c + 1 : c;
    at(work, c_new - 1) = zero_links ? 0.0 : (c < p ? M(c, p) : M(p, c));
  }

  // Rebuild backwards in storage order: every entry moves to a higher or equal
  // index, so no entry is overwritten before it is read.
  const Index nm = mm + 1;
  auto old_of = [&](Index q) {
    if (q <= mm) return q;
    if (q == nm) return p;
    return q <= p ? q - 1 : q;
  };
  Index k = n * (static_cast<Index>(n) + 1) / 2;
  for (Index r = n; r > nm; --r)
    for (Index c = n; c >= r; --c) qn_matrix[--k] = M(old_of(r), old_of(c));
  for (Index r = nm; r >= 1; --r)
    for (Index c = n; c > nm; --c) qn_matrix[--k] = r == nm ? at(work, c - 1) : M(r, old_of(c));
  for (Index r = nm; r >= 1; --r)
    for (Index c = nm; c >= r; --c) {
      double value;
      if (c <= mm)
        value = M(r, c);
      else
        value = r == nm ? pivot : at(work, r);
      qn_matrix[--k] = value;
    }

  for (Index i = 1; i <= n; ++i) {
    const Index pos = at(factor_position, i);
    if (pos > mm && pos < p) at(factor_position, i) = static_cast<int>(pos + 1);
  }
  at(factor_position, v) = static_cast<int>(nm);
  m = static_cast<int>(nm);
  return 0;
}

void choose_bound_to_release(int mode, const int* bound_status, const int* factor_position,
                             const double* qn_matrix, const double* g, const double* a, double* b,
                             double* c, int n, int m, int& chosen, double gd, double& best,
                             double factor, double epsabs, const double* dxmin) {
  chosen = 0;
  if (m == n) return;

  if (mode == 1) {
    double largest = 0;
    for (Index i = 1; i <= n; ++i) {
      const int status = at(bound_status, i);
      const double gi = at(g, i);
      const bool inward = (status == -1 && gi < 0) || (status == 1 && gi > 0);
      if (!inward) continue;
      const double value = std::fabs(gi) * at(dxmin, i);
      if (chosen == 0 || value > largest) {
        largest = value;
        chosen = static_cast<int>(i);
      }
    }
    if (chosen != 0 && !(largest > epsabs)) chosen = 0;
    return;
  }

  const QnLayout lay{n, m};
  best = 0;
  coupling_block_product(n, m, qn_matrix, a, b);
  for (Index i = 1; i <= n; ++i) {
    const int status = at(bound_status, i);
    if (status == 0) continue;
    const Index k = at(factor_position, i);
    const double gi = at(g, i);
    const double e = at(b, k);
    const double h = gi + e;
    // Every test is written so that a NaN skips the variable.
    const double smaller = std::fabs(gi) < std::fabs(h) ? std::fabs(gi) : std::fabs(h);
    if (!(2 * std::fabs(e) < smaller)) continue;
    if (!((status == -1 && h < 0) || (status == 1 && h > 0))) continue;
    if (!(epsabs < at(dxmin, i) * std::fabs(h))) continue;
    // Schur complement of the free block in M restricted to the free variables and i.
    double schur = qn_matrix[lay.index(k, k)];
    if (m > 0) {
      for (Index r = 1; r <= m; ++r) at(c, r) = qn_matrix[lay.index(r, k)];
      ldl_forward_substitution(qn_matrix, m, c);
      ldl_diagonal_back_substitution(qn_matrix, m, c);
      double cm = 0.0;
      for (Index r = 1; r <= m; ++r) cm += at(c, r) * qn_matrix[lay.index(r, k)];
      schur -= cm;
    }
    const double rho = h * h / schur;
    if (rho > best) {
      best = rho;
      chosen = static_cast<int>(i);
    }
  }
  if (chosen != 0 && !(best > -factor * gd)) chosen = 0;
}

}  // namespace zva::qn::detail
