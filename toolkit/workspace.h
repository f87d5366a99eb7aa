// Workspace layouts declared once. A model writes one layout function that
// takes a segment from a carver per piece of scratch it needs, in order:
//
//   template <class I, class R>
//   Segments layout(int n, Carver<I>& iw, Carver<R>& rw) {
//     return {rw.take(n), rw.take(square(n)), iw.take(2 * std::int64_t{n})};
//   }
//
// Run on measuring carvers (no base), it gives the size query; run on carvers
// over the caller's workspaces, it gives the pointers. The size query and the
// layout therefore cannot disagree.
#pragma once

#include <cstdint>
#include <limits>

namespace zva::toolkit {

inline constexpr std::int64_t kSizeSaturated = std::numeric_limits<std::int64_t>::max();

// a * b for non-negative lengths; a negative factor counts as 0 and an overflow
// saturates, so that an impossible size is refused rather than wrapped.
constexpr std::int64_t size_product(std::int64_t a, std::int64_t b) {
  if (a <= 0 || b <= 0) return 0;
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return kSizeSaturated;
  return r;
}

// a + b for non-negative lengths, saturating as `size_product` does.
constexpr std::int64_t size_sum(std::int64_t a, std::int64_t b) {
  if (a < 0) a = 0;
  if (b < 0) b = 0;
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return kSizeSaturated;
  return r;
}

// n * n in 64 bits (0 for n < 1).
constexpr std::int64_t square(std::int64_t n) { return size_product(n, n); }

// Hands out consecutive segments of one workspace. Without a base it only
// counts (every segment is null); with a base it returns the segment addresses.
template <class T>
class Carver {
 public:
  constexpr Carver() = default;
  constexpr explicit Carver(T* base) : base_(base) {}

  // The next `length` elements; a negative length counts as 0.
  constexpr T* take(std::int64_t length) {
    T* segment = base_ == nullptr ? nullptr : base_ + used_;
    used_ = size_sum(used_, length);
    return segment;
  }

  // Elements handed out so far: the size the layout needs.
  constexpr std::int64_t used() const { return used_; }

 private:
  T* base_ = nullptr;
  std::int64_t used_ = 0;
};

// The integer and real lengths of a layout function `layout(iw, rw)` taking
// two measuring carvers.
template <class Layout>
constexpr void measure_layout(Layout&& layout, std::int64_t& int_length, std::int64_t& real_length) {
  Carver<int> iw;
  Carver<double> rw;
  layout(iw, rw);
  int_length = iw.used();
  real_length = rw.used();
}

}  // namespace zva::toolkit
