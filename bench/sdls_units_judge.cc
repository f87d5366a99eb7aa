// By-hand generator and judge of ZVAmodelingSDLS at every scale (not part of
// CTest, not built by CMake; it calls the public interface only, so one binary
// judges any build of the library):
//
//   g++ -O2 -std=c++20 -Iinclude bench/sdls_units_judge.cc -o /tmp/sdls_units_judge
//       -Lbuild -lzva-mirabo-c-4.1      (one command)
//   LD_LIBRARY_PATH=build:<blas> /tmp/sdls_units_judge [seed] [problems per family]
//
// Six families of feasible problems of order 3..12 (diagonal and
// off-diagonal equalities, diagonal and off-diagonal inequalities, a mix, and
// dense rows: a trace equality and dense two-sided rows), built around a
// planted X0 with X0 - sigma I positive definite so that every one is
// feasible. Each is solved with C, b, l, u, sigma and tol (1e-9 at unit size)
// scaled by 2^k, k = -66..63: the lines count calls whose status differs from
// k = 0 and calls whose X is not 2^k X(k = 0) bit for bit. Every call is then
// judged against a reference of its own, Dykstra's alternating projections on
// the cone and on each constraint's slab (in double, until a sweep moves
// nothing by 1e-14), solved once at unit size: a refusal (status 5) of these
// feasible problems is counted, and so is a status 0 whose X lies further than
// 1e-4 |X*|_F from 2^k X*. A second pass keeps tol at 1e-8 while the data are
// scaled by 10^q, q = -30..20 (tol then means more or less than at unit size).
//
// The last family is the target on an inequality's bound: C positive
// definite, trace(X) >= trace(C) (the trace of C as the library's packed
// inner product forms it, so that the bound is met exactly), sigma below C's
// smallest eigenvalue: counts targets not given back bit for bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zva_mirabo.h"

namespace {

using Matrix = std::vector<double>;  // n x n row-major

std::uint64_t state = 1;
double uniform() {  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1p-53;
}
int pick(int lo, int hi) { return lo + static_cast<int>(uniform() * (hi - lo + 1)); }

void jacobi(int n, Matrix A, std::vector<double>& w, Matrix& V) {
  V.assign(n * n, 0.0);
  for (int i = 0; i < n; ++i) V[i * n + i] = 1.0;
  for (int sweep = 0; sweep < 60; ++sweep) {
    double off = 0.0, all = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) (i == j ? all : off) += A[i * n + j] * A[i * n + j];
    if (off <= 1e-32 * (all + off)) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = A[p * n + q];
        if (apq == 0.0) continue;
        const double theta = (A[q * n + q] - A[p * n + p]) / (2.0 * apq);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = A[k * n + p], akq = A[k * n + q];
          A[k * n + p] = c * akp - s * akq;
          A[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const double apk = A[p * n + k], aqk = A[q * n + k];
          A[p * n + k] = c * apk - s * aqk;
          A[q * n + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = V[k * n + p], vkq = V[k * n + q];
          V[k * n + p] = c * vkp - s * vkq;
          V[k * n + q] = s * vkp + c * vkq;
        }
      }
  }
  w.resize(n);
  for (int i = 0; i < n; ++i) w[i] = A[i * n + i];
}

// sigma I + the projection of X - sigma I onto the cone.
Matrix cone(int n, const Matrix& X, double sigma) {
  Matrix S = X;
  for (int i = 0; i < n; ++i) S[i * n + i] -= sigma;
  std::vector<double> w;
  Matrix V;
  jacobi(n, S, w, V);
  Matrix R(n * n, 0.0);
  for (int k = 0; k < n; ++k) {
    const double l = std::max(w[k], 0.0);
    if (l == 0.0) continue;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) R[i * n + j] += V[i * n + k] * l * V[j * n + k];
  }
  for (int i = 0; i < n; ++i) R[i * n + i] += sigma;
  return R;
}

struct Row {  // lo <= <M, X> <= up; M symmetric
  Matrix M;
  double lo, up;
};

struct Problem {
  int n;
  Matrix C;
  std::vector<Row> eq, ineq;
  double sigma;
};

double inner(const Matrix& A, const Matrix& B) {
  double s = 0.0;
  for (std::size_t k = 0; k < A.size(); ++k) s += A[k] * B[k];
  return s;
}

Matrix dykstra(const Problem& p) {
  const int n = p.n;
  std::vector<const Row*> rows;
  for (const Row& r : p.eq) rows.push_back(&r);
  for (const Row& r : p.ineq) rows.push_back(&r);
  const std::size_t sets = rows.size() + 1;
  std::vector<Matrix> corr(sets, Matrix(n * n, 0.0));
  Matrix X = p.C;
  for (int it = 0; it < 200000; ++it) {
    double moved = 0.0;
    for (std::size_t s = 0; s < sets; ++s) {
      Matrix Y = X;
      for (int k = 0; k < n * n; ++k) Y[k] += corr[s][k];
      Matrix Z;
      if (s == 0) {
        Z = cone(n, Y, p.sigma);
      } else {
        const Row& r = *rows[s - 1];
        const double v = inner(r.M, Y), t = std::clamp(v, r.lo, r.up);
        Z = Y;
        if (t != v) {
          const double a = (t - v) / inner(r.M, r.M);
          for (int k = 0; k < n * n; ++k) Z[k] += a * r.M[k];
        }
      }
      for (int k = 0; k < n * n; ++k) {
        corr[s][k] = Y[k] - Z[k];
        moved = std::max(moved, std::fabs(Z[k] - X[k]));
      }
      X = Z;
    }
    if (moved < 1e-14) break;
  }
  return X;
}

Matrix random_symmetric(int n, double scale) {
  Matrix A(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) A[i * n + j] = A[j * n + i] = scale * (2 * uniform() - 1);
  return A;
}

Matrix unit(int n, int i, int j) {
  Matrix M(n * n, 0.0);
  M[i * n + j] = M[j * n + i] = i == j ? 1.0 : 0.5;  // symmetric part of e_i e_j'
  return M;
}

// A planted X0 with X0 - sigma I positive definite, constraints around it, and
// a target C = X0 + an indefinite move.
Problem make(int family) {
  Problem p;
  const int n = pick(3, 12);
  p.n = n;
  p.sigma = uniform() < 0.5 ? 0.0 : 0.01 + 0.09 * uniform();
  Matrix G = random_symmetric(n, 1.0), X0(n * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) X0[i * n + j] += G[i * n + k] * G[j * n + k] / n;
  for (int i = 0; i < n; ++i) X0[i * n + i] += p.sigma + 0.05;
  p.C = X0;
  const Matrix D = random_symmetric(n, 0.8);
  for (int k = 0; k < n * n; ++k) p.C[k] += D[k];
  auto eq = [&](const Matrix& M) {
    const double v = inner(M, X0);
    p.eq.push_back({M, v, v});
  };
  auto ineq = [&](const Matrix& M, double slack) {
    const double v = inner(M, X0), w = std::fabs(v) * slack + 1e-3;
    p.ineq.push_back({M, v - w * uniform(), v + w * uniform()});
  };
  switch (family) {
    case 0:
      for (int i = 0; i < n; ++i) eq(unit(n, i, i));
      break;
    case 1:
      for (int k = 0; k < n; ++k) eq(unit(n, k, (k + 1) % n == k ? k : (k + 1) % n));
      break;
    case 2:
      for (int i = 0; i < n; ++i) ineq(unit(n, i, i), 0.2);
      break;
    case 3:
      for (int k = 0; k + 1 < n; ++k) ineq(unit(n, k, k + 1), 0.2);
      break;
    case 4:
      for (int i = 0; i < n / 2; ++i) eq(unit(n, i, i));
      for (int k = 0; k + 1 < n; ++k) ineq(unit(n, k, k + 1), 0.1);
      break;
    default: {
      Matrix I(n * n, 0.0);
      for (int i = 0; i < n; ++i) I[i * n + i] = 1.0;
      eq(I);
      for (int r = 0; r < 2; ++r) ineq(random_symmetric(n, 1.0), 0.05);
    }
  }
  return p;
}

struct Call {
  std::int32_t status, info;
  Matrix X;
};

// The problem with C, b, l, u and sigma times `scale`, and the given tol.
Call solve(const Problem& p, double scale, double tol) {
  const std::int32_t n = p.n, m = static_cast<std::int32_t>(p.eq.size()),
                     q = static_cast<std::int32_t>(p.ineq.size());
  Matrix C = p.C, A(std::max(1, n * n * m), 0.0), B(std::max(1, n * n * q), 0.0);
  for (double& c : C) c *= scale;
  std::vector<double> b(m + 1, 0.0), l(q + 1, 0.0), u(q + 1, 0.0);
  for (int k = 0; k < m; ++k) {
    b[k] = p.eq[k].lo * scale;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) A[i * (m * n) + k * n + j] = p.eq[k].M[i * n + j];
  }
  for (int k = 0; k < q; ++k) {
    l[k] = p.ineq[k].lo * scale;
    u[k] = p.ineq[k].up * scale;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) B[i * (q * n) + k * n + j] = p.ineq[k].M[i * n + j];
  }
  const double sigma = p.sigma * scale;
  Call c{0, 0, Matrix(n * n, 0.0)};
  c.status = ZVAmodelingSDLS(&n, C.data(), &m, A.data(), b.data(), &q, B.data(), l.data(), u.data(),
                             &tol, &sigma, c.X.data(), &c.info);
  return c;
}

double distance(const Matrix& X, const Matrix& R, double scale) {
  double d = 0.0;
  for (std::size_t k = 0; k < X.size(); ++k) d += std::pow(X[k] / scale - R[k], 2);
  return std::sqrt(d);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned seed = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
  const int per_family = argc > 2 ? std::atoi(argv[2]) : 4;
  state = seed;
  std::vector<Problem> problems;
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < per_family; ++k) problems.push_back(make(f));
  std::vector<Matrix> refs;
  for (const Problem& p : problems) refs.push_back(dykstra(p));

  // Powers of two, tol scaled with the data.
  constexpr int kBands = 8;
  const int band_lo[kBands] = {-66, -50, -33, -17, 1, 17, 33, 50};
  int status_diff[kBands] = {}, x_diff[kBands] = {}, refused[kBands] = {}, wrong[kBands] = {},
      calls[kBands] = {};
  int refused0 = 0, wrong0 = 0;
  double worst = 0.0;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const Problem& p = problems[i];
    const double xn = std::sqrt(inner(refs[i], refs[i]));
    const Call base = solve(p, 1.0, 1e-9);
    if (base.status == 5) ++refused0;
    if (base.status == 0 && distance(base.X, refs[i], 1.0) > 1e-4 * xn) ++wrong0;
    for (int k = -66; k <= 63; ++k) {
      if (k == 0) continue;
      int band = 0;
      while (band + 1 < kBands && k >= band_lo[band + 1]) ++band;
      const double s = std::ldexp(1.0, k);
      const Call c = solve(p, s, 1e-9 * s);
      ++calls[band];
      if (c.status != base.status) ++status_diff[band];
      bool same = true;
      for (int e = 0; e < p.n * p.n; ++e) same = same && c.X[e] == std::ldexp(base.X[e], k);
      if (!same) ++x_diff[band];
      if (c.status == 5) ++refused[band];
      const double d = distance(c.X, refs[i], s);
      if (c.status == 0 && d > 1e-4 * xn) {
        ++wrong[band];
        worst = std::max(worst, d / xn);
      }
    }
  }
  std::printf("seed %u, %zu feasible problems; k = 0: %d refused, %d wrong successes\n", seed,
              problems.size(), refused0, wrong0);
  std::printf("2^k band     calls  status!=k0  X!=2^k X0  refused  wrong\n");
  for (int b = 0; b < kBands; ++b) {
    const int hi = b + 1 < kBands ? band_lo[b + 1] - 1 : 63;
    std::printf("[%3d,%3d]  %6d  %10d  %9d  %7d  %5d\n", band_lo[b], hi, calls[b], status_diff[b],
                x_diff[b], refused[b], wrong[b]);
  }
  std::printf("largest relative distance of a wrong success: %.2e\n", worst);

  // Powers of ten with tol fixed at 1e-8.
  std::printf("tol 1e-8 fixed, data x 10^q: q band  calls  refused  wrong (largest)\n");
  for (int q0 = -30; q0 <= 20; q0 += 10) {
    int n_calls = 0, n_ref = 0, n_wrong = 0;
    double w = 0.0;
    for (int q = q0; q < q0 + 10 && q <= 20; ++q) {
      const double s = std::pow(10.0, q);
      for (std::size_t i = 0; i < problems.size(); ++i) {
        const Call c = solve(problems[i], s, 1e-8);
        const double xn = std::sqrt(inner(refs[i], refs[i]));
        ++n_calls;
        if (c.status == 5) ++n_ref;
        const double d = distance(c.X, refs[i], s) / xn;
        if (c.status == 0 && d > 1e-4) {
          ++n_wrong;
          w = std::max(w, d);
          std::fprintf(stderr,
                       "  wrong success: problem %zu (family %zu, n %d), data x 1e%d, %.1e off\n",
                       i, i / per_family, problems[i].n, q, d);
        }
      }
    }
    std::printf("[%3d,%3d]  %5d  %7d  %5d (%.1e)\n", q0, std::min(q0 + 9, 20), n_calls, n_ref,
                n_wrong, w);
  }

  // Targets on an inequality's bound.
  int moved = 0, total = 300, bad_status = 0;
  for (int t = 0; t < total; ++t) {
    Problem p;
    const int n = pick(3, 10);
    p.n = n;
    Matrix G = random_symmetric(n, 1.0), C(n * n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) C[i * n + j] += G[i * n + k] * G[j * n + k] / n;
    for (int i = 0; i < n; ++i) C[i * n + i] += 0.2;
    p.C = C;
    p.sigma = 0.1 * uniform() + 0.01;
    Matrix I(n * n, 0.0);
    double tr = 0.0;
    for (int i = 0; i < n; ++i) {
      I[i * n + i] = 1.0;
      tr += C[i * n + i];
    }
    p.ineq.push_back({I, tr, tr + 1.0 + uniform()});
    const Call c = solve(p, 1.0, 1e-8);
    if (c.status != 0) ++bad_status;
    bool same = true;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        same = same && c.X[i * n + j] == C[std::min(i, j) * n + std::max(i, j)];
    if (!same) ++moved;
  }
  std::printf(
      "targets on an inequality's bound: %d of %d not given back bit for bit, %d not status 0\n",
      moved, total, bad_status);
  return 0;
}
