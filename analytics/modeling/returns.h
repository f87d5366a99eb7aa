// Simple and logarithmic returns of a price history over a lag of L observations.
#pragma once

namespace zva::analytics {

// Information codes of both models: a base price below the model's floor, and
// a lag of T or more.
inline constexpr int kReturnsBasePriceTooSmall = -103;
inline constexpr int kReturnsLagTooLong = -2;

// out(k, j) := (P(k+L, j) - P(k, j)) / P(k, j), k = 1..T-L. info: 0;
// kReturnsBasePriceTooSmall a base price below 1e-30; kReturnsLagTooLong L >= T;
// toolkit::kNotFinite a return of finite prices past the largest double (the
// stop as for a price below the floor).
void simple_returns(int T, int N, const double* P, int L, double* out, int& info);

// out(k, j) := ln(P(k+L, j) / P(k, j)): log1p of the relative change where
// the two prices lie within a factor of 2 (their difference is then exact),
// as ln P(k+L, j) - ln P(k, j) where the quotient leaves the normal range.
// info: 0;
// kReturnsBasePriceTooSmall a base price below 1e-15 in single precision;
// kReturnsLagTooLong L >= T.
void log_returns(int T, int N, const double* P, int L, double* out, int& info);

// The same two models on the caller's row-major T x N prices, the returns
// written row-major ((T - L) x N): the same walk, column by column, the same
// entries written before a stop, and no copy of either matrix.
void simple_returns_of_rows(int T, int N, const double* P_rows, int L, double* out, int& info);
void log_returns_of_rows(int T, int N, const double* P_rows, int L, double* out, int& info);

}  // namespace zva::analytics
