// Every tolerance and limit of the allocation models, each with its reason.
// Sizes of rows are those of row_measure.h; "the portfolio's size" is the
// largest weight.
#pragma once

#include <limits>

namespace zva::analytics {

inline constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// A row or bound is met within this fraction of its size (1e-8 in single
// precision): the models' feasibility tolerance, the solution check's and the
// pre-check's.
inline constexpr double kSolutionTolerance = double(1e-8f);

// Relative rounding of the solver's weights at the portfolio's size: a weight
// this close to a bound, relative to the larger of the portfolio's size and the
// bound, lies on it; also the level below which a forced size beside the
// problem's caps is a rounding left in the data (the unit then reads the
// objective).
inline constexpr double kSnapRounding = 64.0 * kEpsilon;

// Two unit columns within this of each other, entrywise, are one row: the
// conditioning only merges or drops repeats and opposites, so it must see
// nothing beyond the rounding of the scaling to unit length.
inline constexpr double kParallelTolerance = 64.0 * kEpsilon;

// Rank threshold of the pivoted QR of the equality columns (times the order and
// the largest pivot), whose rounding grows with the order; a column dropped
// must also agree in its right-hand side, so erring towards "dependent" costs
// nothing.
inline constexpr double kEqualityRankTolerance = 64.0 * kEpsilon;

// Upper bound standing for "unbounded" in the built problems, 1e15 in single
// precision.
inline constexpr double kLargeBound = double(1e15f);

// Cash ranges narrower than this (1e-5 in single precision) fix the cash weight.
inline constexpr double kFixedCashWidth = double(1e-5f);

// Return margin of the Sharpe model's feasibility step: one hundred times 1e-12
// in single precision, formed in double (9.999999960041972e-11).
inline constexpr double kReturnMargin = 100.0 * double(1e-12f);

// Smallest homogenising variable kappa that can be divided by, 1e-12 in single
// precision.
inline constexpr double kKappaMin = double(1e-12f);

// kappa above which the homogenised problem is rescaled and solved again: the
// rounding of rows at y of that size breaks the tolerances they are held to.
inline constexpr double kRescaleAbove = 1e4;

// A room (of the budget, or of a box) below this is solved and judged in units
// of its own: within the solver's absolute tolerances and the verdict's activity
// test it would count as zero.
inline constexpr double kSmallRoom = 1.0 / 16;

// The verdict: feasibility to kVerdictFeasibilityTolerance of each row's size;
// the Kuhn-Tucker conditions, stationarity to kVerdictStationarityTolerance of
// the gradient's scale and complementarity to kVerdictComplementarityTolerance
// of the objective's scale (verdict.h). Looser than feasibility: the fitted
// multipliers carry the rounding of a least-squares fit.
inline constexpr double kVerdictFeasibilityTolerance = 1e-8;
inline constexpr double kVerdictStationarityTolerance = 1e-7;
inline constexpr double kVerdictComplementarityTolerance = 1e-7;

// A unit column whose part orthogonal to the columns before it in the verdict's
// fit is shorter than this is taken as dependent on them. Looser than rounding
// because the fit only needs multipliers that exist: a nearly dependent row left
// in would get huge multipliers of opposite sign that spoil the stationarity
// test, and leaving it out loses nothing its neighbours do not already span.
inline constexpr double kVerdictDependent = 1e-10;

// A constraint enters the verdict's fit only when the residual's component
// along its normal exceeds this fraction of the gradient's scale: below it no
// fit can gain anything that the stationarity test would see.
inline constexpr double kVerdictEnterThreshold = 1e-4 * kVerdictStationarityTolerance;

}  // namespace zva::analytics
