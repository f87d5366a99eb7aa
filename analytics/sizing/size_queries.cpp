/*
 * Workspace size queries: each turns its dimension arguments into an integer count and a real
 * count, written to ic and rc, from a fixed pair, a closed formula or another query's counts. The
 * formulas run on Count, so every sum, difference and product wraps modulo 2^32, and only halving
 * and comparison read the signed value. Queries with one formula share a helper; 1_30, 1_40 and
 * 4_15 first call another query and combine its counts. 3_18 alone takes 64-bit counts and reduces
 * them modulo 2^32.
 */
#include "analytics/sizing/size_queries.h"

#include "analytics/sdls/sdls.h"

namespace zva::analytics {

namespace {

// A 32-bit count whose sums, differences and products wrap modulo 2^32. The
// arithmetic runs on the unsigned bits, where wrapping is defined; the signed
// value is read back (modular since C++20) only where a halving or a
// comparison needs it.
class Count {
 public:
  // Implicit, so int32 arguments and literals such as the 2 in 2 * d1 join Count arithmetic; the
  // cast to uint32 is modular, so -1 becomes all ones.
  constexpr Count(std::int32_t v) : bits_(static_cast<std::uint32_t>(v)) {}  // NOLINT: implicit

  constexpr std::int32_t value() const { return static_cast<std::int32_t>(bits_); }

  // Being friends defined in the class, these are found by argument-dependent lookup when one
  // operand is a Count, the other converting through the constructor; 65536 * 65536 wraps to bits
  // 0.
  friend constexpr Count operator+(Count a, Count b) { return from_bits(a.bits_ + b.bits_); }
  friend constexpr Count operator-(Count a, Count b) { return from_bits(a.bits_ - b.bits_); }
  friend constexpr Count operator*(Count a, Count b) { return from_bits(a.bits_ * b.bits_); }

 private:
  // Sets the bits directly, without the signed constructor.
  static constexpr Count from_bits(std::uint32_t bits) {
    Count c(0);
    c.bits_ = bits;
    return c;
  }
  std::uint32_t bits_;
};

// The signed value divided by 2, truncated toward zero.
constexpr Count half(Count c) { return Count(c.value() / 2); }
// v when u < v, else u (on the signed values).
constexpr Count larger(Count u, Count v) { return u.value() < v.value() ? v : u; }

// Every query's results leave through here as the signed values of the wrapped counts.
void put(Count i, Count r, std::int32_t& int_count, std::int32_t& real_count) {
  int_count = i.value();
  real_count = r.value();
}

// A 64-bit count of a live size query, reduced modulo 2^32.
std::int32_t wrapped(std::int64_t v) {
  // Each conversion is modular: 2^32 + 5 becomes 5, and 2^31 becomes -2^31.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// The number of entries on and below the diagonal of the n x n column-major
// pattern P whose value meets `counted` (none are read when n < 1).
template <class Predicate>
Count count_lower(std::int32_t n, const std::int32_t* P, Predicate counted) {
  Count found = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = j; i <= n; ++i) {
      // The 64-bit product keeps the column offset from overflowing int32 for large n; i starts at
      // j, so for n = 3 the six entries on and below the diagonal are tested.
      if (counted(P[(i - 1) + static_cast<std::int64_t>(j - 1) * n])) found = found + 1;
    }
  }
  return found;
}

// Integer count 0, real count d1.
void real_only(Count d1, std::int32_t& int_count, std::int32_t& real_count) {
  put(0, d1, int_count, real_count);
}

// Integer count 0, real count 2 d1.
void real_twice(Count d1, std::int32_t& int_count, std::int32_t& real_count) {
  // Doubling wraps: d1 = 2^30 gives rc = -2^31.
  put(0, 2 * d1, int_count, real_count);
}

// Integer count 1, real count 2 d1 + 1.
void one_and_real_twice(Count d1, std::int32_t& int_count, std::int32_t& real_count) {
  // For d1 = 5: ic = 1, rc = 11.
  put(1, 2 * d1 + 1, int_count, real_count);
}

// The sub-query of 4_15 (offset 22) and of 4_21 (offset 25).
void sub_query_4(Count a, Count b, Count c, Count e, std::int32_t offset, std::int32_t& int_count,
                 std::int32_t& real_count) {
  // With a = 1, b = c = e = 0 and offset 22: ic = 3 + 4 = 7, rc = 1 * (6 + 22) + 8 = 36.
  put(3 * a + b + 2 * c + 2 * e + 4,
      a * (a * (e + 6) + b + c + 2 * e + offset) + 4 * b + 6 * c + 7 * e + 8, int_count,
      real_count);
}

void switch_query_4(double d1, Count d2, Count d3, Count d4, std::int32_t& int_count,
                    std::int32_t& real_count) {
  // A float literal widened to double, so the switch sits at the float nearest 1e-8, not at 1e-8
  // exactly.
  constexpr double kSwitch = double(1e-8f);
  const bool doubled = d1 > kSwitch;  // false for a NaN
  const Count s = doubled ? 2 * d2 : d2;
  // For d2 = 1, d3 = d4 = 0: the doubled branch gives ic = 27, rc = 2 * 62 = 124; the other gives
  // ic = 14, rc = 47.
  const Count r = doubled ? 4 * d4 + 2 * d3 + 2 * d2 * (16 * d2 + d3 + d4 + 46)
                          : 4 * d4 + 2 * d3 + d2 * (7 * d2 + d3 + d4 + 40);
  put(d3 + 2 * d4 + 13 * s + 1, r, int_count, real_count);
}

void subtracted_4(Count d1, Count d2, Count d3, Count d4, std::int32_t& int_count,
                  std::int32_t& real_count) {
  // For d1 = d3 = d4 = 0 and d2 = 1: ic = 12, rc = 36; d4 enters with a minus sign, so the real
  // count falls as d4 grows.
  put(12 * d2, d2 * (5 * d2 + 2 * d1 + 2 * d3 - 2 * d4 + 31), int_count, real_count);
}

void subtracted_2(Count d1, Count d2, std::int32_t& int_count, std::int32_t& real_count) {
  // For d1 = 3, d2 = 2: rc = 3 + 3 * 2 = 9; with d1 = 1 the product vanishes and rc = 1 for any
  // d2; the integer count is 0 in every case.
  put(0, d1 + (d2 + 1) * (d1 - 1), int_count, real_count);
}

void fixed(Count i, Count r, std::int32_t& int_count, std::int32_t& real_count) {
  // Constant counts; the queries that use it ignore their dimensions.
  put(i, r, int_count, real_count);
}

// Shared by the largest fixed queries and added as a base in 13_08, 19_01 and 19_02.
constexpr std::int32_t kLargeInt = 20000000;
constexpr std::int32_t kLargeReal = 110000000;

}  // namespace

void workspace_size_1_01(std::int32_t, std::int32_t& ic, std::int32_t& rc) {
  fixed(13, 67, ic, rc);
}

// The fourteen queries from here through 1_44 all reduce to real_only.
void workspace_size_1_12(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_13(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_14(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_15(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_18(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_19(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_20(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_21(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_25(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_26(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_41(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_42(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_43(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}
void workspace_size_1_44(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_only(d1, ic, rc);
}

// 1_04, 1_16 and 1_17 share real_twice.
void workspace_size_1_04(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_twice(d1, ic, rc);
}
void workspace_size_1_16(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_twice(d1, ic, rc);
}
void workspace_size_1_17(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  real_twice(d1, ic, rc);
}

// d1 plus the real count of 1_41.
void workspace_size_1_30(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  std::int32_t sub_int = 0, sub_real = 0;
  workspace_size_1_41(d1, sub_int, sub_real);
  // 1_41 gives rc = d1, so the real count is 2 d1 wrapped; ic is 0 whatever 1_41 reports.
  put(0, Count(d1) + sub_real, ic, rc);
}
void workspace_size_1_31(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  // Same counts as 1_30.
  workspace_size_1_30(d1, ic, rc);
}

// 1_28, 1_29 and 1_35 share one_and_real_twice.
void workspace_size_1_28(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  one_and_real_twice(d1, ic, rc);
}
void workspace_size_1_29(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  one_and_real_twice(d1, ic, rc);
}
void workspace_size_1_35(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  one_and_real_twice(d1, ic, rc);
}

void workspace_size_1_40(std::int32_t d1, std::int32_t& ic, std::int32_t& rc) {
  std::int32_t sub_int = 0, sub_real = 0;
  workspace_size_2_05(d1, 0, sub_int, sub_real);
  const Count n = d1;
  // larger compares signed values and returns its first argument on a tie, so a negative sub_int
  // yields 0; for d1 = 2, 2_05 gives ic = 27 and rc = 85, which beats n(n + 10) = 24.
  put(larger(0, sub_int), larger(n * (n + 10), sub_real), ic, rc);
}

void workspace_size_2_05(std::int32_t d1, std::int32_t d2, std::int32_t& ic, std::int32_t& rc) {
  const Count a = d1, b = d2;
  // b(b + 25) and a(a + 1) are always even, so each halving drops no remainder; for a = 2, b = 0:
  // ic = 27, rc = 2 * 35 + 0 + 5 * 3 = 85.
  put(12 * a + 2 * b + 3, a * (4 * a + 27) + half(b * (b + 25)) + (2 * b + 5) * half(a * (a + 1)),
      ic, rc);
}

void workspace_size_2_06(std::int32_t n, const std::int32_t* P, std::int32_t& ic,
                         std::int32_t& rc) {
  // a counts the nonzero entries on and below the diagonal; the strict upper triangle of P is
  // never read.
  const Count a = count_lower(n, P, [](std::int32_t p) { return p != 0; });
  const Count m = n;
  // For n = 1 and P = {1}: a = 1, ic = 17, rc = 32 + 7 + 14 = 53.
  put(12 * m + 2 * a + 3,
      m * (m * (a + 4) + 27) + half(m * (m + 1)) * (2 * a + 5) + half(a * (a + 27)), ic, rc);
}

void workspace_size_2_07(std::int32_t n, const std::int32_t* P, std::int32_t& ic,
                         std::int32_t& rc) {
  // b counts pattern values 1 or 2, c values 3 or 4, both on and below the diagonal; any other
  // value, 0 included, counts in neither.
  const Count b = count_lower(n, P, [](std::int32_t p) { return p == 1 || p == 2; });
  const Count c = count_lower(n, P, [](std::int32_t p) { return p == 3 || p == 4; });
  const Count m = n;
  const Count e = b + 2 * c;
  // For n = 1 and P = {3}: b = 0, c = 1, e = 2, so ic = 21; half(29) truncates to 14, giving rc =
  // 2 + 28 + 7 + 33 = 70.
  put(12 * m + 2 * b + 4 * c + 5,
      2 * c + e * half(e + 27) + (2 * b + 2 * c + 5) * half(m * (m + 1)) + m * (m * (e + 4) + 27),
      ic, rc);
}

void workspace_size_2_18(std::int32_t d1, std::int32_t d2, std::int32_t& ic, std::int32_t& rc) {
  // 2_18 and 2_19 share subtracted_2.
  subtracted_2(d1, d2, ic, rc);
}
void workspace_size_2_19(std::int32_t d1, std::int32_t d2, std::int32_t& ic, std::int32_t& rc) {
  subtracted_2(d1, d2, ic, rc);
}

void workspace_size_3_01(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t& ic,
                         std::int32_t& rc) {
  const Count a = d1, b = d2, c = d3;
  // With all three dimensions 0: ic = 10, rc = 26.
  put(3 * a + b + 2 * c + 10, a * (4 * a + b + c + 17) + 2 * b + 5 * c + 26, ic, rc);
}

void workspace_size_3_17(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t& ic,
                         std::int32_t& rc) {
  const Count a = d1, b = d2;
  // c gathers d3, half of b(b - 1) (always even) and 2a + 1 into one term used by both counts; for
  // a = 1, b = 2, d3 = 0: c = 4, ic = 5, rc = 8 + 7 + 4 = 19.
  const Count c = Count(d3) + half(b * (b - 1)) + 2 * a + 1;
  put(c + 1, 2 * c + a * (c + a + 2) + 4, ic, rc);
}

void workspace_size_3_18(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t& ic,
                         std::int32_t& rc) {
  std::int64_t iw = 0, rw = 0;
  // The 64-bit counts of sdls_workspace_size are reduced modulo 2^32 only here, after they are
  // computed in full.
  sdls_workspace_size(d1, d2, d3, iw, rw);
  ic = wrapped(iw);
  rc = wrapped(rw);
}

void workspace_size_4_02(double d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  // 4_02 and 4_17 share switch_query_4, and these two are the only queries here with a real first
  // argument.
  switch_query_4(d1, d2, d3, d4, ic, rc);
}
void workspace_size_4_17(double d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  switch_query_4(d1, d2, d3, d4, ic, rc);
}

void workspace_size_4_08(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  const Count a = d1, b = d2, c = d3, e = d4;
  // Both counts are 100 times a formula, that multiplication wrapping too; with all dimensions 0:
  // ic = 600, rc = 1400.
  put(100 * (5 * a + b + 2 * c + 4 * e + 6),
      100 * (half(e * (e + 21)) + 4 * b + a + (b + c + e) * (a + 1) +
             a * (8 * a + 2 * b + 2 * c + 2 * e + 20) + 6 * c + 6 * e + 14),
      ic, rc);
}

void workspace_size_4_12(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t& ic,
                         std::int32_t& rc) {
  fixed(1000000, 1000000, ic, rc);
}

void workspace_size_4_15(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  // e = d4 + 1 wraps, so d4 = INT32_MAX passes INT32_MIN on to 4_20.
  const Count a = d1, b = d2, c = d3, e = Count(d4) + 1;
  std::int32_t sub_int = 0, sub_real = 0;
  // 4_20 runs on d1, d3, e and 100 in place of its four dimensions; only its counts feed this
  // result.
  workspace_size_4_20(d1, d3, e.value(), 100, sub_int, sub_real);
  const Count F = e + 2 * a * a + 5 * a + c + larger(a * (a + 6) + 2 * e, a * b);
  // ic adds 1002 to 4_20's integer count; rc takes the larger of 4_20's real count and F on signed
  // values.
  put(Count(sub_int) + 1002,
      2 * a * a + (a + 2) * (c + e) + a * b + 4 * b + larger(sub_real, F) + a * (a + 9) + 3005, ic,
      rc);
}

void workspace_size_4_19(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  // 4_19 and 4_20 use offset 22, 4_21 uses 25.
  sub_query_4(d1, d2, d3, d4, 22, ic, rc);
}
void workspace_size_4_20(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  sub_query_4(d1, d2, d3, d4, 22, ic, rc);
}
void workspace_size_4_21(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  sub_query_4(d1, d2, d3, d4, 25, ic, rc);
}

void workspace_size_4_22(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  // 4_22 and 4_23 share subtracted_4.
  subtracted_4(d1, d2, d3, d4, ic, rc);
}
void workspace_size_4_23(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t& ic, std::int32_t& rc) {
  subtracted_4(d1, d2, d3, d4, ic, rc);
}

void workspace_size_5_02(std::int32_t d1, std::int32_t d2, std::int32_t d3, std::int32_t d4,
                         std::int32_t d5, std::int32_t& ic, std::int32_t& rc) {
  // Only the larger of d4 and d5 enters, so swapping them leaves both counts unchanged.
  const Count a = d1, b = d2, c = d3, M = larger(d4, d5);
  // With all dimensions 0: ic = 7, rc = 27.
  put(4 * a + b + 2 * c + 4 * M + 7,
      a * (2 * a + b + c) + b + 6 * a + half(M * (M + 21)) + 6 * M + 6 * b +
          a * (3 * M + 3 * c + 3 * b + a * (M + 10) + 36) + M * (a + 2) + 11 * c + 27,
      ic, rc);
}

void workspace_size_5_03(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t& ic, std::int32_t& rc) {
  // The fixed five-argument queries ignore every dimension.
  fixed(1000000, 1000000, ic, rc);
}
void workspace_size_5_09(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t& ic, std::int32_t& rc) {
  fixed(100000, 10000000, ic, rc);
}
void workspace_size_5_10(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t& ic, std::int32_t& rc) {
  fixed(1000000, 10000000, ic, rc);
}
void workspace_size_5_11(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t& ic, std::int32_t& rc) {
  fixed(10000000, 10000000, ic, rc);
}
void workspace_size_5_12(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t& ic, std::int32_t& rc) {
  fixed(kLargeInt, kLargeReal, ic, rc);
}
void workspace_size_5_13(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t& ic, std::int32_t& rc) {
  fixed(kLargeInt, kLargeReal, ic, rc);
}

void workspace_size_13_08(std::int32_t d1, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t d10,
                          std::int32_t, std::int32_t, std::int32_t d13, std::int32_t& ic,
                          std::int32_t& rc) {
  // Only d1, d10 and d13 are read; d13 adds once to the integer count and three times to the real
  // count, above kLargeInt and kLargeReal.
  put(Count(d13) + kLargeInt, Count(d1) + d10 + 3 * Count(d13) + kLargeReal, ic, rc);
}

void workspace_size_17_02(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t& ic, std::int32_t& rc) {
  // 17_02 and 17_03 share the largest fixed pair.
  fixed(kLargeInt, kLargeReal, ic, rc);
}
void workspace_size_17_03(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t& ic, std::int32_t& rc) {
  fixed(kLargeInt, kLargeReal, ic, rc);
}

void workspace_size_19_01(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t d16, std::int32_t, std::int32_t, std::int32_t d19,
                          std::int32_t& ic, std::int32_t& rc) {
  // Only d16 and d19 are read, d19 counting three times in the real count.
  put(Count(d19) + kLargeInt, Count(d16) + 3 * Count(d19) + kLargeReal, ic, rc);
}
void workspace_size_19_02(std::int32_t d1, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t d16, std::int32_t, std::int32_t, std::int32_t d19,
                          std::int32_t& ic, std::int32_t& rc) {
  // As 19_01, with d1 added to the real count.
  put(Count(d19) + kLargeInt, Count(d1) + d16 + 3 * Count(d19) + kLargeReal, ic, rc);
}

}  // namespace zva::analytics
