// Independent references for the semidefinite least-squares tests: a cyclic
// Jacobi eigen-solver, and Higham's alternating projections with Dykstra's
// correction for the nearest matrix with an eigenvalue floor under constraints
// on single entries (fixed values or bounds). Plain row-major symmetric
// matrices; nothing here calls the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace zva::analytics::testing {

using Matrix = std::vector<double>;  // n x n, row-major

// Eigenvalues w and eigenvectors (columns of V, row-major) of the symmetric A.
inline void jacobi_eigen(int n, Matrix A, std::vector<double>& w, Matrix& V) {
  V.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) V[i * n + i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) off += A[i * n + j] * A[i * n + j];
    }
    if (off < 1e-300) break;
    for (int p = 0; p < n; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double apq = A[p * n + q];
        if (apq == 0.0) continue;
        const double theta = (A[q * n + q] - A[p * n + p]) / (2.0 * apq);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1.0 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {  // A := A J
          const double akp = A[k * n + p], akq = A[k * n + q];
          A[k * n + p] = c * akp - s * akq;
          A[k * n + q] = s * akp + c * akq;
        }
        for (int k = 0; k < n; ++k) {  // A := J' A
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
  }
  w.resize(n);
  for (int i = 0; i < n; ++i) w[i] = A[i * n + i];
}

inline double min_eigenvalue(int n, const Matrix& A) {
  std::vector<double> w;
  Matrix V;
  jacobi_eigen(n, A, w, V);
  return *std::min_element(w.begin(), w.end());
}

// The symmetric matrix whose upper triangle is that of A.
inline Matrix upper_symmetric(int n, const Matrix& A) {
  Matrix S = A;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) S[i * n + j] = A[j * n + i];
  }
  return S;
}

// Eigenvalues of the symmetric A raised to `floor`.
inline Matrix floor_eigenvalues(int n, const Matrix& A, double floor) {
  std::vector<double> w;
  Matrix V;
  jacobi_eigen(n, A, w, V);
  Matrix B(static_cast<std::size_t>(n) * n, 0.0);
  for (int k = 0; k < n; ++k) {
    const double l = std::max(w[k], floor);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) B[i * n + j] += V[i * n + k] * l * V[j * n + k];
    }
  }
  return B;
}

// A constraint on the entry (i, j) and its mirror: lo <= X_ij <= up (lo = up fixes it).
struct EntryBound {
  int i, j;
  double lo, up;
};

// The nearest symmetric X to the symmetric C with X - floor I positive
// semidefinite and the entry bounds met, by alternating projections with
// Dykstra's correction on the cone.
inline Matrix dykstra_reference(int n, const Matrix& C, double floor,
                                const std::vector<EntryBound>& bounds) {
  Matrix Y = C, dS(C.size(), 0.0), X;
  for (int it = 0; it < 200000; ++it) {
    Matrix R = Y;
    for (std::size_t k = 0; k < R.size(); ++k) R[k] -= dS[k];
    X = floor_eigenvalues(n, R, floor);
    for (std::size_t k = 0; k < R.size(); ++k) dS[k] = X[k] - R[k];
    Y = X;
    for (const EntryBound& b : bounds) {
      const double v = std::clamp(Y[b.i * n + b.j], b.lo, b.up);
      Y[b.i * n + b.j] = v;
      Y[b.j * n + b.i] = v;
    }
    double gap = 0.0;
    for (std::size_t k = 0; k < Y.size(); ++k) gap = std::max(gap, std::fabs(Y[k] - X[k]));
    if (gap < 1e-13) break;
  }
  return X;
}

inline std::vector<EntryBound> unit_diagonal(int n) {
  std::vector<EntryBound> b;
  for (int i = 0; i < n; ++i) b.push_back({i, i, 1.0, 1.0});
  return b;
}

// After a refused call (status 5) X is all zeros; it is finite after every call.
inline bool zero_unless_usable(int status, const Matrix& X) {
  for (double x : X) {
    if (!std::isfinite(x) || (status == 5 && x != 0.0)) return false;
  }
  return true;
}

inline double frobenius_distance(const Matrix& A, const Matrix& B) {
  double s = 0.0;
  for (std::size_t k = 0; k < A.size(); ++k) s += (A[k] - B[k]) * (A[k] - B[k]);
  return std::sqrt(s);
}

}  // namespace zva::analytics::testing
