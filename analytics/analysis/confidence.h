// The confidence levels that the value-at-risk models accept.
#pragma once

namespace zva::analytics {

// Smallest accepted confidence, 1e-8 in single precision.
inline constexpr double kMinConfidence = double(1e-8f);
// Largest accepted confidence.
inline constexpr double kMaxConfidence = 0.99999999;
// Information code of a confidence level outside those bounds.
inline constexpr int kConfidenceOutOfRange = -102;

// True when c does not lie in [kMinConfidence, kMaxConfidence]: a NaN is out
// of range too (it has no quantile, and its figure would be NaN).
inline bool confidence_out_of_range(double c) {
  return !(c >= kMinConfidence && c <= kMaxConfidence);
}

}  // namespace zva::analytics
