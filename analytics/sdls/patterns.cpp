// Constraint lists for the semidefinite least-squares model from a pattern of
// entry codes: each created constraint fixes or bounds one entry of X.
#include <cstdint>

#include "analytics/sdls/sdls.h"
#include "toolkit/dense.h"
#include "toolkit/workspace.h"

namespace zva::analytics {

namespace {

// Visits the lower triangle row by row: row j = 1..n, column k = 1..j.
template <class Visit>
void scan_lower(int n, Visit visit) {
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= j; ++k) visit(j, k, toolkit::at(n, j, k));
  }
}

// Constraint matrix number `index` (0-based) of `M`: zeros with a 1 at (j, k).
void write_unit_entry(int n, double* M, int index, int j, int k) {
  double* E = M + static_cast<std::int64_t>(index) * toolkit::square(n);
  toolkit::matrix_fill(n, n, E, 0.0);
  E[toolkit::at(n, j, k)] = 1.0;
}

}  // namespace

void pattern_constraints(int n, const double* V1, const int* P, const double* V2, const double* V3,
                         int& meq, double* A, double* b, int a_capacity, int& mineq, double* B,
                         double* lo, double* up, int b_capacity, int& info) {
  info = 0;
  meq = 0;
  mineq = 0;
  scan_lower(n, [&](int, int, std::int64_t e) {
    if (P[e] == 1 || P[e] == 2) ++meq;
    if (P[e] == 3 || P[e] == 4) ++mineq;
  });
  if (meq > a_capacity || mineq > b_capacity) {
    info = -2;
    return;
  }
  int ie = 0, ii = 0;
  scan_lower(n, [&](int j, int k, std::int64_t e) {
    switch (P[e]) {
      case 1:
      case 2:
        write_unit_entry(n, A, ie, j, k);
        b[ie++] = P[e] == 1 ? V1[e] : V2[e];
        break;
      case 3:
        write_unit_entry(n, B, ii, j, k);
        lo[ii] = V1[e] - V2[e];
        up[ii++] = V1[e] + V2[e];
        break;
      case 4:
        write_unit_entry(n, B, ii, j, k);
        lo[ii] = V3[e];
        up[ii++] = V2[e];
        break;
      default:
        break;
    }
  });
}

void pattern_equality_constraints(int n, const double* V1, const int* P, const double* V2, int& meq,
                                  double* A, double* b, int a_capacity, int& info) {
  info = 0;
  meq = 0;
  scan_lower(n, [&](int, int, std::int64_t e) {
    if (P[e] == 1 || P[e] == 2) ++meq;
  });
  if (meq > a_capacity) {
    info = -2;
    return;
  }
  int ie = 0;
  scan_lower(n, [&](int j, int k, std::int64_t e) {
    if (P[e] != 1 && P[e] != 2) return;
    write_unit_entry(n, A, ie, j, k);
    b[ie++] = P[e] == 1 ? V1[e] : V2[e];
  });
}

}  // namespace zva::analytics
