// The solver's tests for "this constraint depends on the others". They differ
// on purpose: each asks its question of different data, at a different cost
// of a wrong answer. (The allocation models' own tests, before a solve and in
// the verdict, live with those models in analytics/allocation.)
#pragma once

#include <cmath>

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

}  // namespace zva::qp
