// Sizes and ranges formed in 64 bits, so that large or negative 32-bit
// dimensions and positions cannot wrap into a plausible count.
#pragma once

#include <cstdint>

namespace zva::toolkit {

// Entries of an m-by-n matrix; 0 when either dimension is below 1.
inline std::int64_t entry_count(int m, int n) {
  if (m <= 0 || n <= 0) return 0;
  return static_cast<std::int64_t>(m) * static_cast<std::int64_t>(n);
}

// Whether the 1-based segment start .. start+len-1 lies inside 1..n. A start
// below 1 never fits; an empty segment (len <= 0) fits wherever it starts from 1.
inline bool segment_fits(int n, int start, int len) {
  if (start < 1) return false;
  return static_cast<std::int64_t>(start) + len - 1 <= static_cast<std::int64_t>(n);
}

}  // namespace zva::toolkit
