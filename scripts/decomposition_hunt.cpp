// By-hand hunt for wrong successes of the exports that decompose a symmetric
// matrix (not part of the build or of CI). Build and run from the worktree:
//
//   g++ -O2 -std=c++20 -I. -Iinclude scripts/decomposition_hunt.cpp -o build/decomposition_hunt
//       -Lbuild -lzva-mirabo-c-4.1 -Wl,-rpath,$PWD/build   (one line)
//   build/decomposition_hunt SHAPE COUNT SEED [FINDINGS_FILE [SAMPLE_FILE]]
//
// SHAPE is "sparse" (correlation matrices of order 4..60: the identity with a
// few correlated pairs, unit diagonal beside entries from 1e-12 to 1 and
// exact zeros, each certified positive semidefinite) or "tiny" (symmetric
// matrices of order 2..16 whose largest entry lies between 1e-40 and 1e-20,
// the others at mixed exponents below it). Every matrix goes through
//   sdls        ZVAmodelingSDLS, no constraint (tol 1e-8, sigma 0)
//   sdls_bound  ZVAmodelingSDLS with an inactive bound on the trace
//   sdls_equal  ZVAmodelingSDLS with the trace held at the answer's trace
//   corr        ZVAmodelingSDLScorr (tol 1e-9, s 0)
//   gbm         ZVAsimulGeometricBrownianX (see below)
// (the three calls of ZVAmodelingSDLS in turn, one per matrix) and each
// status 0 is judged against a reference computed apart from the
// library: for a sparse correlation matrix the matrix itself (it is already
// semidefinite and a correlation matrix, so every model must give it back);
// for a tiny matrix its projection, eigenvalues raised to 1e-30 (single
// precision), from a cyclic Jacobi eigen-decomposition in long double, and for
// the nearest correlation the target with a unit diagonal (diagonally dominant
// at that size, so already valid). A success is wrong when it lies farther
// from the reference than 32 n eps (|C|_F + |X|_F) (the rounding of a
// backward-stable decomposition and of the rebuild V D V'; a singular sparse
// matrix, whose floor lifts one eigenvalue by 1e-30, stays far inside), when
// it is not symmetric, or when an eigenvalue lies below the floor by more
// than 32 n eps |X|_F.
//
// The path simulation is judged on every tenth sparse matrix whose smallest
// eigenvalue is at least 1e-3: 1000 points over H = 1 from S0 = 1, mu = 0; the
// 999 step returns, whitened by the Cholesky factor of C (long double), must
// have a sample covariance within 8 standard errors of the identity (0.36 on
// the diagonal, 0.25 off it). A tiny Sigma moves no price in double
// precision (steps below 1e-10 of the price), so there only the status is
// checked (0, or a documented failure code).
//
// Prints one line per export: calls, status 0, limits (6), failures (5, by
// info), wrong successes, and the largest distance of a success over its
// allowance. Up to 20 wrong inputs per export go to FINDINGS_FILE (hex
// floats, row-major); every 2000th matrix with its sdls result goes to
// SAMPLE_FILE for the cross-check with numpy (scripts/decomposition_hunt_check.py).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/long_double_cholesky.h"
#include "zva_mirabo.h"

namespace {

constexpr double kEps = DBL_EPSILON;
const double kFloor = static_cast<double>(1e-30f);

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  int below(int k) { return static_cast<int>(next() % static_cast<std::uint64_t>(k)); }
  double sign() { return (next() & 1) ? -1.0 : 1.0; }
};

using Matrix = std::vector<double>;  // row-major, order n

// Whether the symmetric M - shift I (long double) has a Cholesky factor.
// The factor goes to L when given.
bool definite(int n, const Matrix& M, long double shift, std::vector<long double>* L = nullptr) {
  return zva::test_support::long_double_cholesky(
      n, [&](std::int64_t i, std::int64_t j) { return M[i * n + j] - (i == j ? shift : 0.0L); }, L);
}

long double frobenius(const Matrix& M) {
  long double s = 0;
  for (double v : M) s += static_cast<long double>(v) * v;
  return std::sqrt(s);
}

long double distance(const Matrix& A, const std::vector<long double>& B) {
  long double s = 0;
  for (std::size_t k = 0; k < A.size(); ++k) s += (A[k] - B[k]) * (A[k] - B[k]);
  return std::sqrt(s);
}

// Identity plus a few pairs. Strong pairs are disjoint (a matching), their
// correlation 10^U(-12, 0) in size, now and then exactly 0 or +-1; weak
// entries (1e-12..1e-2) join other rows, chains included. The matrix is kept
// only when certified semidefinite: block-diagonal with +-1 pairs untouched
// by weak entries, and the rest definite by a long-double Cholesky factor.
// Returns the certified lower bound used for the path check (0 when unknown).
bool sparse_correlation(Rng& r, int n, Matrix& C, bool& well_conditioned) {
  C.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) C[i * n + i] = 1.0;
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i) perm[i] = i;
  for (int i = n - 1; i > 0; --i) std::swap(perm[i], perm[r.below(i + 1)]);
  const int pairs = 1 + r.below(std::max(1, n / 6));
  std::vector<bool> locked(n, false);
  for (int k = 0; k < pairs && 2 * k + 1 < n; ++k) {
    const int i = perm[2 * k], j = perm[2 * k + 1];
    const int kind = r.below(100);
    double v;
    if (kind < 2) {
      v = 0.0;
    } else if (kind < 3) {
      v = r.sign();
      locked[i] = locked[j] = true;
    } else {
      v = r.sign() * std::pow(10.0, -12.0 * r.uniform());
      if (std::fabs(v) >= 1.0) v = r.sign() * 0.999999;
    }
    C[i * n + j] = C[j * n + i] = v;
  }
  const int weak = r.below(n + 1);
  for (int k = 0; k < weak; ++k) {
    const int i = r.below(n), j = r.below(n);
    if (i == j || locked[i] || locked[j] || C[i * n + j] != 0.0) continue;
    const double v = r.below(10) == 0 ? 0.0 : r.sign() * std::pow(10.0, -12.0 + 10.0 * r.uniform());
    C[i * n + j] = C[j * n + i] = v;
  }
  // The unlocked rows must form a definite block.
  std::vector<int> rest;
  for (int i = 0; i < n; ++i) {
    if (!locked[i]) rest.push_back(i);
  }
  const int m = static_cast<int>(rest.size());
  Matrix R(static_cast<std::size_t>(m) * m);
  for (int a = 0; a < m; ++a) {
    for (int b = 0; b < m; ++b) R[a * m + b] = C[rest[a] * n + rest[b]];
  }
  if (m > 0 && !definite(m, R, 0.0L)) return false;
  well_conditioned = m == n && definite(n, C, 1e-3L);
  return true;
}

// Largest entry 10^U(-40, -20), the others that times 2^-U(0, 60) (a third of
// them zero); a third of the matrices get a dominant positive diagonal.
void tiny_matrix(Rng& r, int n, Matrix& C) {
  C.assign(static_cast<std::size_t>(n) * n, 0.0);
  const double top = std::pow(10.0, -40.0 + 20.0 * r.uniform());
  const bool dominant = r.below(3) == 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      double v = 0.0;
      if (r.below(3) != 0) v = r.sign() * std::ldexp(top, -r.below(61)) * (1 + r.uniform()) / 2;
      if (dominant && i == j) v = top * (0.5 + r.uniform() / 2);
      C[i * n + j] = C[j * n + i] = v;
    }
  }
  const int at = r.below(n * n);
  C[at] = C[(at % n) * n + at / n] = top * r.sign();
  if (dominant) {
    for (int i = 0; i < n; ++i) C[i * n + i] = std::fabs(C[i * n + i]) * n;
  }
}

// Eigenvalues w and vectors V (columns) of the symmetric M, cyclic Jacobi in
// long double.
void jacobi(int n, const Matrix& M, std::vector<long double>& w, std::vector<long double>& V) {
  std::vector<long double> A(M.begin(), M.end());
  V.assign(static_cast<std::size_t>(n) * n, 0.0L);
  for (int i = 0; i < n; ++i) V[i * n + i] = 1;
  for (int sweep = 0; sweep < 100; ++sweep) {
    long double off = 0, all = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        all += A[i * n + j] * A[i * n + j];
        if (i != j) off += A[i * n + j] * A[i * n + j];
      }
    }
    if (off <= 1e-42L * all) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const long double apq = A[p * n + q];
        if (apq == 0) continue;
        const long double theta = (A[q * n + q] - A[p * n + p]) / (2 * apq);
        const long double t =
            (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const long double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const long double akp = A[k * n + p], akq = A[k * n + q];
          A[k * n + p] = c * akp - s * akq;
          A[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {
          const long double apk = A[p * n + k], aqk = A[q * n + k];
          A[p * n + k] = c * apk - s * aqk;
          A[q * n + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const long double vkp = V[k * n + p], vkq = V[k * n + q];
          V[k * n + p] = c * vkp - s * vkq;
          V[k * n + q] = s * vkp + c * vkq;
        }
      }
    }
  }
  w.resize(n);
  for (int i = 0; i < n; ++i) w[i] = A[i * n + i];
}

// V diag(max(w, floor)) V'.
std::vector<long double> projection(int n, const Matrix& M, long double floor) {
  std::vector<long double> w, V, X(static_cast<std::size_t>(n) * n, 0.0L);
  jacobi(n, M, w, V);
  for (int k = 0; k < n; ++k) {
    const long double d = std::max(w[k], floor);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) X[i * n + j] += V[i * n + k] * d * V[j * n + k];
    }
  }
  return X;
}

struct Tally {
  long calls = 0, ok = 0, limit = 0, wrong = 0, judged = 0;
  std::map<int, long> failures;
  double worst = 0;  // largest distance over allowance of a success
  int dumped = 0;
};

void dump(std::FILE* f, const char* shape, const char* what, int n, const Matrix& C,
          const char* why) {
  if (f == nullptr) return;
  std::fprintf(f, "%s %s n=%d: %s\n", shape, what, n, why);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) std::fprintf(f, "%a%c", C[i * n + j], j + 1 < n ? ' ' : '\n');
  }
}

// Judges a status-0 X against the reference: distance, symmetry, floor.
const char* judge(int n, const Matrix& C, const Matrix& X, const std::vector<long double>& ref,
                  long double floor, double& ratio) {
  const long double size = frobenius(X);
  const long double allowed = 32.0L * n * kEps * (frobenius(C) + size) + DBL_MIN;
  const long double d = distance(X, ref);
  ratio = static_cast<double>(d / allowed);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) {
      if (X[i * n + j] != X[j * n + i]) return "not symmetric";
    }
  }
  if (!(d <= allowed)) return "far from the reference";
  const long double slack = 32.0L * n * kEps * std::max(size, floor);
  if (!definite(n, X, floor - slack)) return "an eigenvalue below the floor";
  return nullptr;
}

// The figures so far (also printed every 50,000 matrices, so that a run
// stopped early still tells what it found).
void summary(const char* shape, long made, long rejected, const char* const* names,
             const Tally* t) {
  std::printf("shape %s: %ld matrices (%ld drawn shapes not certified semidefinite, redrawn)\n",
              shape, made, rejected);
  for (int e = 0; e < 5; ++e) {
    std::printf(
        "%-10s calls %8ld  status0 %8ld  judged %8ld  limit %6ld  wrong %6ld  worst/allowed %.3g  "
        "failures:",
        names[e], t[e].calls, t[e].ok, t[e].judged, t[e].limit, t[e].wrong, t[e].worst);
    for (const auto& [info, k] : t[e].failures) std::printf(" %d:%ld", info, k);
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s sparse|tiny COUNT SEED [FINDINGS [SAMPLE]]\n", argv[0]);
    return 2;
  }
  const std::string shape = argv[1];
  const bool sparse = shape == "sparse";
  if (!sparse && shape != "tiny") return 2;
  const long count = std::atol(argv[2]);
  Rng rng{std::strtoull(argv[3], nullptr, 10) * 0x2545f4914f6cdd1dULL + (sparse ? 1 : 2)};
  std::FILE* findings = argc > 4 ? std::fopen(argv[4], "a") : nullptr;
  std::FILE* sample = argc > 5 ? std::fopen(argv[5], "w") : nullptr;
  const char* names[5] = {"sdls", "sdls_bound", "sdls_equal", "corr", "gbm"};
  Tally t[5];
  long rejected_shapes = 0;
  Matrix C, X, A, B;
  for (long made = 0; made < count;) {
    const int n = sparse ? 4 + rng.below(57) : 2 + rng.below(15);
    bool well = false;
    if (sparse) {
      if (!sparse_correlation(rng, n, C, well)) {
        ++rejected_shapes;
        continue;
      }
    } else {
      tiny_matrix(rng, n, C);
    }
    ++made;
    if (made % 50000 == 1 && made > 1) summary(shape.c_str(), made - 1, rejected_shapes, names, t);
    const std::size_t nn = static_cast<std::size_t>(n) * n;
    // The reference of the semidefinite models and of the nearest correlation.
    std::vector<long double> ref(C.begin(), C.end()), ref_corr(C.begin(), C.end());
    if (!sparse) {
      // A matrix whose norm lies below the floor has every eigenvalue below
      // it: its projection is the floor times the identity.
      if (frobenius(C) < 0.999L * kFloor) {
        std::fill(ref.begin(), ref.end(), 0.0L);
        for (int i = 0; i < n; ++i) ref[i * n + i] = kFloor;
      } else {
        ref = projection(n, C, kFloor);
      }
      for (int i = 0; i < n; ++i) ref_corr[i * n + i] = 1;
    }
    long double trace = 0;
    for (int i = 0; i < n; ++i) trace += ref[i * n + i];
    X.assign(nn, 0.0);
    A.assign(nn, 0.0);
    for (int i = 0; i < n; ++i) A[i * n + i] = 1.0;
    const double tol8 = 1e-8, tol9 = 1e-9, zero = 0.0, b = static_cast<double>(trace);
    const double lo = sparse ? 0.0 : -1.0, hi = sparse ? 2.0 * n : 1.0;
    const std::int32_t N = n, none = 0, one = 1;
    // The three ways of calling the semidefinite model take turns (each gives
    // the same answer), so that each matrix costs two models.
    for (int e = static_cast<int>(made % 3); e < 4; e = e < 3 ? 3 : 4) {
      std::int32_t info = 0, status;
      if (e == 0) {
        status = ZVAmodelingSDLS(&N, C.data(), &none, A.data(), &b, &none, A.data(), &lo, &hi,
                                 &tol8, &zero, X.data(), &info);
      } else if (e == 1) {
        status = ZVAmodelingSDLS(&N, C.data(), &none, A.data(), &b, &one, A.data(), &lo, &hi, &tol8,
                                 &zero, X.data(), &info);
      } else if (e == 2) {
        status = ZVAmodelingSDLS(&N, C.data(), &one, A.data(), &b, &none, A.data(), &lo, &hi, &tol8,
                                 &zero, X.data(), &info);
      } else {
        status = ZVAmodelingSDLScorr(&N, C.data(), &tol9, &zero, X.data(), &info);
      }
      Tally& s = t[e];
      ++s.calls;
      if (status == 6) ++s.limit;
      if (status == 5 || status == 2 || status > 300) ++s.failures[status == 5 ? info : -status];
      if (status != 0) continue;
      ++s.ok;
      ++s.judged;
      double ratio = 0;
      const char* why = judge(n, C, X, e == 3 ? ref_corr : ref, e == 3 ? 0.0L : kFloor, ratio);
      if (ratio > s.worst) s.worst = ratio;
      if (why != nullptr) {
        ++s.wrong;
        if (s.dumped++ < 20) dump(findings, shape.c_str(), names[e], n, C, why);
      }
      if (e == 0 && sample != nullptr && made % 2000 == 0) {
        std::fprintf(sample, "%d\n", n);
        for (double v : C) std::fprintf(sample, "%a ", v);
        std::fprintf(sample, "\n");
        for (double v : X) std::fprintf(sample, "%a ", v);
        std::fprintf(sample, "\n");
      }
    }
    // The path simulation.
    if (sparse && !(well && made % 10 == 0)) continue;
    const std::int32_t H = 1, M = sparse ? 1000 : 4;
    std::vector<double> S0(n, 1.0), mu(n, 0.0), out(static_cast<std::size_t>(M) * n);
    std::int32_t info = 0;
    const std::int32_t status =
        ZVAsimulGeometricBrownianX(&N, &H, &M, S0.data(), mu.data(), C.data(), out.data(), &info);
    Tally& s = t[4];
    ++s.calls;
    if (status == 6) ++s.limit;
    if (status == 5 || status == 2 || status > 300) ++s.failures[status == 5 ? info : -status];
    if (status != 0) continue;
    ++s.ok;
    if (!sparse) continue;
    ++s.judged;
    // Whitened steps z = L^-1 r / sqrt(h), L the long-double Cholesky factor of C.
    std::vector<long double> L;
    definite(n, C, 0.0L, &L);
    const long double root_h = std::sqrt(static_cast<long double>(H) / M);
    std::vector<long double> S(nn, 0.0L), z(n);
    const int K = M - 1;
    for (int k = 0; k < K; ++k) {
      for (int i = 0; i < n; ++i) {
        long double v =
            (static_cast<long double>(out[(k + 1) * n + i]) / out[k * n + i] - 1) / root_h;
        for (int j = 0; j < i; ++j) v -= L[i * n + j] * z[j];
        z[i] = v / L[i * n + i];
      }
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) S[i * n + j] += z[i] * z[j];
      }
    }
    double worst = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j <= i; ++j) {
        const long double v = S[i * n + j] / K - (i == j ? 1 : 0);
        const long double limit = 8 * std::sqrt((i == j ? 2.0L : 1.0L) / K);
        worst = std::max(worst, static_cast<double>(std::fabs(v) / limit));
      }
    }
    if (worst > s.worst) s.worst = worst;
    if (worst > 1) {
      ++s.wrong;
      if (s.dumped++ < 20) dump(findings, shape.c_str(), names[4], n, C, "sample covariance off");
    }
  }
  summary(shape.c_str(), count, rejected_shapes, names, t);
  if (findings != nullptr) std::fclose(findings);
  if (sample != nullptr) std::fclose(sample);
  return 0;
}
