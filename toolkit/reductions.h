// Reductions, norms, loop products and elementwise operations over dense
// column-major matrices and vectors.
//
// Every sum starts at 0.0 and adds its terms in storage order (down each
// column, column after column) unless a routine says otherwise; a mean is the
// finished sum divided by the count. A dimension of 0 or less makes the input
// empty; matrix entry counts are formed in 64 bits.
//
// info, where present: 0 success, -1 a divisor too close to zero or a bad
// position, -2 a range or mode error.
#pragma once

#include <cstdint>

namespace zva::toolkit {

// Sums and means.
void vector_sum(int n, const double* x, double& s);
void matrix_sum(int m, int n, const double* A, double& s);
void column_sums(int m, int n, const double* A, double* s);
void row_sums(int m, int n, const double* A, double* s);  // each row left to right
// s := x(start) + ... + x(start+count-1); info -2 (s untouched) unless the
// segment lies inside 1..n; count <= 0 gives s := 0.
void vector_segment_sum(int n, const double* x, int start, int count, double& s, int& info);
void matrix_mean(int m, int n, const double* A, double& mean);  // empty: 0/0
// Mean of column (row) k; nothing written unless 1 <= k <= n (m).
void column_mean(int m, int n, const double* A, int k, double& mean);
void row_mean(int m, int n, const double* A, int k, double& mean);
void row_means(int m, int n, const double* A, double* mean);
// ratio := (x(1) + ... + x(r)) / (x(1) + ... + x(n)); info -1 (ratio
// untouched) when r is outside 0..n or |total| is below 1e-30 (single).
void partial_sum_ratio(int n, const double* x, int r, double& ratio, int& info);

// Norms, distances and inner products (0.0 when empty).
void vector_norm_l2(int n, const double* x, double& norm);
void vector_norm_l1(int n, const double* x, double& s);
void vector_sum_squares(int n, const double* x, double& s);
void vector_norm_inf(int n, const double* x, double& xmax);
void vector_sum_norm(int n, const double* x, const double* y, double& norm);  // ||x + y||_2
void vector_distance_l1(int n, const double* x, const double* y, double& d);
void vector_distance_l2(int n, const double* x, const double* y, double& d);
void matrix_norm_frobenius(int m, int n, const double* A, double& norm);
void matrix_distance(int m, int n, const double* A, const double* B, double& d);
void matrix_norm_one(int m, int n, const double* A, double& norm);  // largest |column| sum
void matrix_norm_inf(int m, int n, const double* A, double& norm);  // largest |row| sum
void matrix_inner_product(int m, int n, const double* A, const double* B, double& s);
// Frobenius inner product of two symmetric matrices from their lower triangles.
void symmetric_inner_product(int n, const double* A, const double* B, double& s);

// Products by loops.
void gram_loop(int m, int n, const double* X, double* C);    // C := X'X
void outer_product_loop(int n, const double* x, double* C);  // C := x x'

// Elementwise operations.
void matrix_subtract(int m, int n, const double* A, const double* B, double* C);
void matrix_add_in_place(int m, int n, const double* A, double* B);
void matrix_add_scalar(int m, int n, const double* A, double x, double* C);
void vector_multiply(int n, const double* x, const double* y, double* z);
void vector_combination(int n, const double* x, double alpha, const double* y, double beta,
                        double* z);
// z(i) := x(i) / y(i) where |y(i)| > 1e-30 (single); elsewhere z(i) keeps its
// value and info := -1.
void vector_divide(int n, const double* x, const double* y, double* z, int& info);
// mode 1: B(i,j) := A(i,j) / y(i); mode 2: B(i,j) := A(i,j) / y(j). Entries
// whose divisor is too small are skipped (info -1); another mode gives -2.
void matrix_divide_by_vector(int m, int n, const double* A, const double* y, int mode, double* B,
                             int& info);
// s := sum of x(i) / y(i), no divisor skipped; flag := 1 when some |y(i)|
// exceeds 1e-30, else 0.
void vector_ratio_sum(int n, const double* x, const double* y, double& s, int& flag);

// Figures of data near the ends of the double range. The plain sums above
// overflow once a product or a partial sum passes the largest double, although
// the figure itself may lie well inside the range; these forms scale each
// operand by a power of two (exact) so that its largest entry lies below 1,
// sum there, and carry the power apart, as DNRM2 does for its norm.

// mantissa * 2^exponent.
struct Scaled {
  double mantissa = 0.0;
  int exponent = 0;
  double value() const;  // the product, inf past the largest double
};

// The power e that takes the largest |x(k)|, k < n (stride inc), into
// [0.5, 1) when divided by 2^e; 0 when every entry is 0 or one is not finite,
// and never below -1000, so that 2^-e stays finite.
int scale_exponent(std::int64_t n, const double* x, std::int64_t inc);
// x'y of finite vectors, each scaled by a power of two (its largest entry
// below 1); in long double where an entry would leave the normal range so, or
// the double sum falls below 2^-969 (products that cancel).
Scaled scaled_dot(int n, const double* x, const double* y);
// d := x'y with x scaled by a power of two (its largest entry below 1), in
// units of 2^d.exponent: vector_dot of the scaled copy, 256 entries at a time
// (so up to 256 entries the bits of vector_dot where nothing leaves the normal
// range), and true; false where that figure cannot be trusted (not finite,
// below 2^-969, or an entry of x taken out of the normal range): scaled_dot is
// then needed. x 2^m gives the same d with its exponent moved by m.
bool dot_in_x_units(int n, const double* x, const double* y, Scaled& d);
// w'Qw of a finite Q (read whole, as quadratic_form) and w, with w scaled by
// a power of two (its largest entry below 1, or larger where Q is small) and Q
// as it is, so that entries of Q and w far apart in size keep their products;
// taken in long double where the double form would leave the normal range or
// w spans more than it. w 2^m gives the same figure times 2^2m.
Scaled scaled_quadratic_form(int n, const double* Q, const double* w);
// Its first step alone: q := w'Qw in double with w scaled so that its largest
// entry lies below 1 (on data whose plain form never leaves the normal range,
// the plain form's bits), and true; false where that figure cannot be trusted
// (not finite, below 2^-969, or an entry of w taken below the normal range):
// scaled_quadratic_form_beyond is then needed.
bool quadratic_form_in_w_units(int n, const double* Q, const double* w, Scaled& q);
// scaled_quadratic_form's further steps, after quadratic_form_in_w_units gave
// q and false.
Scaled scaled_quadratic_form_beyond(int n, const double* Q, const double* w, Scaled q);
// The square root of a non-negative scaled value (NaN for a negative one).
Scaled scaled_sqrt(Scaled v);
// true when none of x[0..n-1] is a NaN or an infinity.
bool all_finite(std::int64_t n, const double* x);

}  // namespace zva::toolkit
