// Sorting, extreme values and searching over dense vectors and matrices.
//
// The sorts are insertion sorts with a fixed tie order: an entry equal to some
// already placed goes in front of them, so among equal values the later
// position comes first; a NaN stops the scan and lands in front of the entries
// placed so far. The extremes keep the first of equal entries and never let an
// entry compared with NaN replace the running value. Positions are 1-based.
//
// An empty input (a count of 0 or less) writes nothing in the sorts and the
// extremes; the searches report a count of 0.
#pragma once

namespace zva::toolkit {

// Sorting; y (and p) have room for n entries, x is left unchanged.
void sort_ascending(int n, const double* x, double* y);
void sort_descending(int n, const double* x, double* y);
void sort_ascending_indexed(int n, const double* x, double* y, int* p);
void sort_descending_indexed(int n, const double* x, double* y, int* p);
// y := x sorted ascending; z(i) := y(n + 1 - r(i)), r(i) being 1 plus the
// number of entries of x strictly below x(i).
void rank_mirror(int n, const double* x, double* y, double* z);

// Extreme values of x(1..n), of the m*n entries of A, or of A(1,1)..A(n,n).
void vector_max(int n, const double* x, double& xmax);
void vector_min_max(int n, const double* x, double& xmin, double& xmax);
void matrix_min(int m, int n, const double* A, double& amin);
void matrix_max(int m, int n, const double* A, double& amax);
void matrix_min_max(int m, int n, const double* A, double& amin, double& amax);
void diagonal_min(int n, const double* A, double& dmin);
void diagonal_max(int n, const double* A, double& dmax);
void diagonal_min_max(int n, const double* A, double& dmin, double& dmax);
void vector_argmin(int n, const double* x, double& xmin, int& imin);
void vector_argmax(int n, const double* x, double& xmax, int& imax);

// Searching: idx(1..count) := the positions j, in increasing order, where the
// condition holds; entries of idx after count keep their values.
void find_near(int n, const double* x, double a, double tol, int& count,
               int* idx);                                                   // |x(j)-a| < tol
void find_greater(int n, const double* x, double t, int& count, int* idx);  // x(j) > t
void find_less(int n, const double* x, double t, int& count, int* idx);     // x(j) < t

}  // namespace zva::toolkit
