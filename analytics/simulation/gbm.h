// Correlated geometric Brownian price paths.
#pragma once

#include <cstdint>

namespace zva::analytics {

// Information code of a simulation called with N < 1 or M < 0.
inline constexpr int kGbmBadDimension = -2;
// Information code of a simulation called with a negative horizon H.
inline constexpr int kGbmNegativeHorizon = -105;

// iw := 12N integers, rw := N(5N + 31) doubles below order 10 and
// 7N^2 + 11N + 1 from it on (0 for both when N < 1).
void gbm_workspace_size(int N, std::int64_t& iw, std::int64_t& rw);

// One path of N prices on M time points over the horizon H: out (M-by-N,
// column-major) gets S0 in row 1 and S(t+1) = S(t)(1 + mu dt + sqrt(dt) L z)
// in the rows after it, dt = H / M, L the lower Cholesky factor of the nearest
// positive semidefinite matrix of Sigma (Sigma itself when it is proved above
// the repair's floor, so that small assets keep their variances) and z fresh
// standard normal draws from
// a stream started once per path (toolkit::start_stream).
// info: 0; the repair's code (negative from the eigen-decomposition, such as
// toolkit::kEigenNotConverged, or positive from DPOTRF when the repaired
// matrix cannot be factored: out then holds only S0);
// kGbmBadDimension when N < 1 or M < 0, with nothing written;
// kGbmNegativeHorizon when H < 0, with only S0 written and nothing drawn;
// toolkit::kNotFinite when S0 or mu holds a NaN or an infinity (only S0
// written, nothing drawn), or when a price overflowed (the path as computed).
void gbm_simulation(int N, int H, int M, const double* S0, const double* mu, const double* Sigma,
                    int* iw, double* rw, double* out, int& info);

// r := dtmu + sdt * (L z) for N fresh standard normal draws z, drawn from the
// generator as it stands (no reseed). work: z (N), then L z (N).
void correlated_increment(int N, const double* dtmu, const double* L, double sdt, double* work,
                          double* r);

}  // namespace zva::analytics
