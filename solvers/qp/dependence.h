// The tests for "this constraint depends on the others", in one place. They
// differ on purpose: each asks its question of different data, at a different
// cost of a wrong answer.
#pragma once

#include <cmath>
#include <limits>

namespace zva::qp {

// The solver's factor updates (ANFM01, ANFM04, the reduced Hessian's rank):
// eps^0.9, absolute, on the new column's length orthogonal to the active ones.
// Absolute because the columns there are the caller's; just above rounding so
// that only a column that adds nothing at all is turned away.
inline constexpr double kFactorDependenceExponent = double(0.9f);
inline double factor_dependence_tolerance(double eps) {
  return std::pow(eps, kFactorDependenceExponent);
}

// The solver's start vertex: sqrt(eps), relative to the column's length. The
// start takes constraints of its own choice, so it can afford to refuse one
// that is merely close to dependent: a point solved through a nearly singular
// factor lies far off and breaks the equalities.
inline double start_dependence_tolerance(double eps) { return std::sqrt(eps); }

// The dependent-equality step before a solve: 64 eps times max(n, meq) times
// the largest pivot of a pivoted QR of unit columns, the usual rank threshold
// of such a factorisation (its rounding grows with the order); a column
// dropped there must also agree in its right-hand side, so erring towards
// "dependent" costs nothing.
inline constexpr double kEqualityRankTolerance = 64.0 * std::numeric_limits<double>::epsilon();

// The conditioning of the rows: 64 eps, entrywise, between two unit columns.
// It only merges or drops repeats and opposites of a row, so it must see
// nothing beyond the rounding of the scaling to unit length.
inline constexpr double kParallelTolerance = 64.0 * std::numeric_limits<double>::epsilon();

// The verdict's multiplier fit: 1e-10 on the orthogonal part of a unit column.
// Looser than rounding because the fit only needs multipliers that exist: a
// nearly dependent row left in would get huge multipliers of opposite sign
// that spoil the stationarity test, and leaving it out loses nothing its
// neighbours do not already span.
inline constexpr double kVerdictDependence = 1e-10;

}  // namespace zva::qp
