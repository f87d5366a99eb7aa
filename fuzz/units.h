// The oracle's units: a call repeated with the arguments that carry its scale
// multiplied by a power of two 2^k must end with the same status and info,
// and with outputs 2^k times the first call's, bit for bit. A power of two
// changes no bit of a double's significand, so a model that works in units of
// its own data gives back the same digits at every scale.
//
// The rules, each behind its switch (kUnitsRulesOn):
//   allocation      index tracking and mean-variance: the right sides, the
//                   bounds and the required return (index tracking: s, rb
//                   and d) times 2^k, k in [-39, 49] (t = 1e-12 .. 1e15),
//                   on data away from the ends of the range;
//   zero row        the same for the call with two rows added: a budget
//                   (sum x = 1) and a row of size zero (x_j = 0, x_j <= 0,
//                   x_j >= 0, or x_i - c x_j <= 0), made at both scales;
//   sdls            C, b, l, u, tol and sigma times 2^k, k in [-66, 63],
//                   on a call with a size (a nonzero C, sigma, b, l or u),
//                   where every term M_ij X_ij of a constraint is 0 or normal
//                   at both scales (the library checks the constraints in
//                   the caller's units);
//   ex-ante         the return, the volatility and the normal value-at-risk
//                   with w times 2^k (each figure is of degree one in w), of
//                   finite data (the plain figure of a NaN or an infinity
//                   overflows where the scale says);
//   modified VaR    likewise, where neither call meets the variance floor.
// k is drawn from the bytes after the call's arguments (Bytes::draw), then
// halved towards 0 until every scaled argument is a double exactly (no
// overflow, no bit lost below the normal range); a k of 0 judges nothing. A
// pair is not judged where an output leaves the normal range at either
// scale: an overflow at the larger scale, or a subnormal, whose rounding a
// scale moves. Status 2 (no memory) is not judged either.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <type_traits>
#include <vector>

#include "fuzz/decoder.h"
#include "fuzz/invoke.h"
#include "fuzz/oracle.h"

namespace zva_fuzz {

enum class UnitsRule {
  kAllocation,
  kZeroRow,
  kSdls,
  kExanteReturn,
  kExanteVolatility,
  kNormalVar,
  kModifiedVar,
};
inline constexpr int kUnitsRuleCount = 7;
inline constexpr const char* kUnitsRuleNames[kUnitsRuleCount] = {
    "allocation", "zero row", "sdls", "ex-ante return", "ex-ante volatility", "normal VaR",
    "modified VaR",
};

constexpr unsigned units_bit(UnitsRule r) { return 1u << static_cast<unsigned>(r); }

// The rules that judge the calls of the fuzz target, one bit per rule. Each is
// switched on once the library keeps it on every input the fuzzer reaches; a
// build may set them all with -DZVA_FUZZ_UNITS_RULES=<mask>. A rule switched
// off judges no call; the regression test and scripts/units_census.cpp still
// call it directly. The allocation and zero-row rules are off: the fuzzer
// still reaches infeasible allocation calls whose failure code moves with the
// scale (the pending rows of the regression test).
#ifdef ZVA_FUZZ_UNITS_RULES
inline constexpr unsigned kUnitsRulesOn = ZVA_FUZZ_UNITS_RULES;
#else
inline constexpr unsigned kUnitsRulesOn =
    units_bit(UnitsRule::kSdls) | units_bit(UnitsRule::kExanteReturn) |
    units_bit(UnitsRule::kExanteVolatility) | units_bit(UnitsRule::kNormalVar);
#endif

inline constexpr bool units_rule_on(UnitsRule r) { return (kUnitsRulesOn & units_bit(r)) != 0; }

// The bytes one call draws for the rules, in this order whichever rules are
// on, so that an input means the same to every build.
struct UnitsDraws {
  std::uint8_t scale[2];     // k of the repeat
  std::uint8_t row[3];       // zero row: the asset, the kind, the coefficient
  std::uint8_t row_scale;    // k of the zero row's repeat
};

inline UnitsDraws draw_units(int which, Bytes& in) {
  UnitsDraws d{};
  const bool allocation = which == 0 || which == 1;
  const bool exante = which >= 3 && which <= 6;
  if (!allocation && !exante && which != 15) return d;
  d.scale[0] = in.draw();
  if (exante) d.scale[1] = in.draw();
  if (!allocation) return d;
  for (std::uint8_t& b : d.row) b = in.draw();
  d.row_scale = in.draw();
  return d;
}

// What one rule found on one call: the scale tried (0 when none was), and
// whether the pair held; `fault` names what broke.
enum class Pair { kNotJudged, kHeld, kStatusDiffers, kBitsDiffer, kRepeatFault };
struct UnitsFinding {
  int k = 0;
  Pair pair = Pair::kNotJudged;
  const char* fault = nullptr;
};

namespace detail {

// Whether v 2^k is a double exactly (a finite v stays finite, and no bit is
// lost below the normal range); infinities and NaN scale to themselves.
inline bool scales_exactly(double v, int k) {
  if (!std::isfinite(v)) return true;
  const double s = std::ldexp(v, k);
  return std::isfinite(s) && std::ldexp(s, -k) == v;
}

inline bool subnormal(double v) { return v != 0 && std::fabs(v) < DBL_MIN; }

inline bool listed_name(std::initializer_list<const char*> names, const char* name) {
  for (const char* n : names) {
    if (std::strcmp(n, name) == 0) return true;
  }
  return false;
}

// k, halved towards 0 until every value of the named inputs and scalars of
// `c` scales by 2^k exactly.
inline int fit_scale(int k, const Call& c, std::initializer_list<const char*> names) {
  const auto exact = [&](int e) {
    for (const char* name : names) {
      if (const Call::Array* a = c.input_named(name)) {
        for (double v : a->before) {
          if (!scales_exactly(v, e)) return false;
        }
      } else if (const double* v = c.scalar_named(name)) {
        if (!scales_exactly(*v, e)) return false;
      }
    }
    return true;
  };
  while (k != 0 && !exact(k)) k /= 2;
  return k;
}

// The scale a family draws: allocation k in [-39, 49] (1e-12 .. 1e15, the
// range the README states), SDLS k in [-66, 63], the ex-ante figures
// -128..127 times 1, 2, 4 or 8 (overflow and underflow of the forms
// included).
inline int drawn_scale(int which, const UnitsDraws& d, bool zero_row = false) {
  if (which == 0 || which == 1) return -39 + (zero_row ? d.row_scale : d.scale[0]) % 89;
  if (which == 15) return -66 + d.scale[0] % 130;
  return static_cast<std::int8_t>(d.scale[0]) * (1 << (d.scale[1] % 4));
}

// The allocations keep their units only away from the ends of the double
// range (where units of the data would overflow they take 1): a pair is
// judged where every finite input lies within 2^+-450 and every weight, at
// both scales, within 2^+-500 (or is 0).
constexpr int kAllocationInputRange = 450;
constexpr int kAllocationOutputRange = 500;

inline bool within_range(double v, int e) {
  const double a = std::fabs(v);
  return !std::isfinite(v) || a == 0 || (a >= std::ldexp(1.0, -e) && a <= std::ldexp(1.0, e));
}

inline bool inputs_within_range(const Call& c, int e) {
  for (const Call::Array& a : c.inputs()) {
    for (double v : a.before) {
      if (!within_range(v, e)) return false;
    }
  }
  for (double v : c.scalars()) {
    if (!within_range(v, e)) return false;
  }
  return true;
}

inline bool outputs_within_range(const Call& c, int e) {
  for (const Call::Array& a : c.outputs()) {
    for (std::int64_t i = 0; i < a.count; ++i) {
      if (!within_range(a.data[i], e)) return false;
    }
  }
  return true;
}

// The inputs that carry the scale of export `which`.
inline std::initializer_list<const char*> scaled_inputs(int which) {
  static constexpr std::initializer_list<const char*> kIt = {"s", "b", "lb", "ub", "rb", "d"};
  static constexpr std::initializer_list<const char*> kMv = {"b", "lb", "ub", "target"};
  static constexpr std::initializer_list<const char*> kSdls = {"C", "b", "l", "u", "tol", "sigma"};
  static constexpr std::initializer_list<const char*> kWeights = {"w"};
  switch (which) {
    case 0:
      return kIt;
    case 1:
      return kMv;
    case 15:
      return kSdls;
    default:
      return kWeights;
  }
}

// The pair of a call at scale 1 (status s1, info i1, outputs o1) and its
// repeat at 2^k (s2, i2, o2). Not judged after status 2, or where an output
// leaves the normal range at either scale (an overflow at the larger scale,
// a subnormal); else the statuses and infos
// must agree and each output of the smaller scale must be 2^-|k| times the
// larger's, bit for bit (NaN for NaN).
inline Pair compare_scaled(std::int32_t s1, std::int32_t i1, const std::vector<Call::Array>& o1,
                           std::int32_t s2, std::int32_t i2, const std::vector<Call::Array>& o2,
                           int k) {
  if (s1 == 2 || s2 == 2 || o1.size() != o2.size()) return Pair::kNotJudged;
  const std::vector<Call::Array>& big = k > 0 ? o2 : o1;
  const std::vector<Call::Array>& small = k > 0 ? o1 : o2;
  const int j = k > 0 ? -k : k;
  for (std::size_t a = 0; a < big.size(); ++a) {
    if (big[a].count != small[a].count) return Pair::kNotJudged;
    for (std::int64_t i = 0; i < big[a].count; ++i) {
      const double b = big[a].data[i], s = small[a].data[i];
      if (std::isfinite(s) && !std::isfinite(std::ldexp(s, -j))) return Pair::kNotJudged;
      if (!scales_exactly(b, j) || subnormal(b) || subnormal(s)) return Pair::kNotJudged;
    }
  }
  if (s1 != s2 || i1 != i2) return Pair::kStatusDiffers;
  for (std::size_t a = 0; a < big.size(); ++a) {
    for (std::int64_t i = 0; i < big[a].count; ++i) {
      const double b = big[a].data[i], s = small[a].data[i];
      if (std::isnan(b) && std::isnan(s)) continue;
      const double expected = std::ldexp(b, j);
      if (std::memcmp(&expected, &s, sizeof s) != 0) return Pair::kBitsDiffer;
    }
  }
  return Pair::kHeld;
}

// Whether every term M_ij X_ij of an SDLS constraint's inner product is 0 or
// normal at X (order n; the constraint matrices side by side in A and B):
// the library checks its constraints in the caller's units, where a
// subnormal term rounds as the scale says.
inline bool sdls_terms_normal(const Call& c, const Call::Array& X) {
  const std::int32_t *n = c.integer_named("n"), *m = c.integer_named("m"),
                     *p = c.integer_named("p");
  if (!n || !m || !p || X.count != static_cast<std::int64_t>(*n) * *n) return true;
  const std::pair<const char*, std::int64_t> sides[] = {{"A", *m}, {"B", *p}};
  for (const auto& [name, count] : sides) {
    const Call::Array* M = c.input_named(name);
    if (M == nullptr || !M->data || M->count != X.count * count) continue;
    for (std::int64_t i = 0; i < *n; ++i) {
      for (std::int64_t k = 0; k < count; ++k) {
        for (std::int64_t j = 0; j < *n; ++j) {
          const double a = M->data[i * count * *n + k * *n + j], x = X.data[i * *n + j];
          const double t = a * x;
          if (a != 0 && x != 0 && std::isfinite(t) && std::fabs(t) < DBL_MIN) return false;
        }
      }
    }
  }
  return true;
}

// Whether an SDLS call has a size to scale: a finite nonzero entry in C's
// upper triangle, sigma, b, l or u. Without one its units are 1 at every
// scale, and only tol moves.
inline bool sdls_has_size(const Call& c) {
  const std::int32_t* n = c.integer_named("n");
  const Call::Array* C = c.input_named("C");
  const double* sigma = c.scalar_named("sigma");
  long double largest = sigma != nullptr && std::isfinite(*sigma) ? std::fabs(*sigma) : 0;
  if (n != nullptr && C != nullptr && C->data && C->count == static_cast<std::int64_t>(*n) * *n) {
    for (std::int64_t i = 0; i < *n; ++i) {
      for (std::int64_t j = i; j < *n; ++j) {
        const double v = C->data[i * *n + j];
        if (std::isfinite(v)) largest = std::fmax(largest, std::fabs(v));
      }
    }
  }
  for (const char* name : {"b", "l", "u"}) largest = largest_finite(c.input_named(name), largest);
  return largest > 0;
}

// A fault text naming the rule and the scale; kept until the next one.
inline const char* units_fault(UnitsRule rule, int k, const char* what) {
  thread_local std::string text;
  text = std::string(kUnitsRuleNames[static_cast<int>(rule)]) + " at 2^" + std::to_string(k) +
         ": " + what;
  return text.c_str();
}

// Makes the repeat of `base` (export `which`, status s1 and info i1) with
// its scale-carrying inputs times 2^k drawn as `which` draws, judges the
// repeat as any call and compares the pair.
inline UnitsFinding scaled_repeat(UnitsRule rule, int which, std::int32_t s1, std::int32_t i1,
                                  const Call& base, int drawn, std::int32_t unjudged_info = 0) {
  UnitsFinding f;
  if (base.expected_rejection != 0 || (unjudged_info != 0 && i1 == unjudged_info)) return f;
  const bool allocation = which == 0 || which == 1;
  if (allocation && (!inputs_within_range(base, kAllocationInputRange) ||
                     !outputs_within_range(base, kAllocationOutputRange))) {
    return f;
  }
  const std::initializer_list<const char*> names = scaled_inputs(which);
  f.k = fit_scale(drawn, base, names);
  if (f.k == 0) return f;
  Call repeat;
  repeat.fill_from(base, [&](const char* name, auto& v) {
    using V = std::decay_t<decltype(v)>;
    if (!listed_name(names, name)) return;
    if constexpr (std::is_same_v<V, double>) {
      v = std::ldexp(v, f.k);
    } else if constexpr (std::is_same_v<V, std::vector<double>>) {
      for (double& x : v) x = std::ldexp(x, f.k);
    }
  });
  std::int32_t i2 = -12345;
  const std::int32_t s2 = invoke::call(which, repeat, i2);
  if (const char* fault = judge(which, s2, i2, repeat)) {
    f.pair = Pair::kRepeatFault;
    f.fault = units_fault(rule, f.k, (std::string("the repeat: ") + fault).c_str());
    return f;
  }
  if (unjudged_info != 0 && i2 == unjudged_info) return f;
  if (allocation && !outputs_within_range(repeat, kAllocationOutputRange)) return f;
  if (which == 15 && (!sdls_has_size(base) || !sdls_terms_normal(base, *base.output_named("X")) ||
                      !sdls_terms_normal(repeat, *repeat.output_named("X")))) {
    return f;
  }
  f.pair = compare_scaled(s1, i1, base.outputs(), s2, i2, repeat.outputs(), f.k);
  if (f.pair == Pair::kStatusDiffers) {
    f.fault = units_fault(rule, f.k, "a status or info other than at scale 1");
  } else if (f.pair == Pair::kBitsDiffer) {
    f.fault = units_fault(rule, f.k, "outputs other than 2^k times those at scale 1");
  }
  return f;
}

// The kinds of row of size zero added beside a budget.
enum class ZeroRow { kEqual, kAtMost, kAtLeast, kTwoAssets };

// The allocation call `base` (0 or 1, every argument accepted) with a budget
// sum x = 1 and a row of size zero added: on asset j, x_j = 0, x_j <= 0 or
// x_j >= 0, or x_i - c x_j <= 0 with i the next asset. The budget and an
// equality go after the caller's equalities, an inequality after the
// caller's inequalities.
inline void add_zero_row(const Call& base, Call& out, std::int64_t j, ZeroRow kind, double c) {
  const std::int64_t n = *base.integer_named("n"), meq = *base.integer_named("meq"),
                     mineq = *base.integer_named("mineq"), m = meq + mineq;
  const bool equality = kind == ZeroRow::kEqual;
  const std::int64_t meq2 = meq + (equality ? 2 : 1), m2 = m + 2;
  std::vector<double> row(static_cast<std::size_t>(n), 0.0);
  row[j] = kind == ZeroRow::kAtLeast ? -1.0 : 1.0;
  if (kind == ZeroRow::kTwoAssets) {
    row[(j + 1) % n] = 1.0;
    row[j] = -c;
  }
  out.fill_from(base, [&](const char* name, auto& v) {
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, std::int32_t>) {
      if (std::strcmp(name, "meq") == 0) v = static_cast<std::int32_t>(meq2);
      if (std::strcmp(name, "mineq") == 0) v = static_cast<std::int32_t>(m2 - meq2);
    } else if constexpr (std::is_same_v<V, std::vector<double>>) {
      // Column k2 of the new rows from column k of the old, or the new rows.
      const auto from = [&](std::int64_t k2) -> std::int64_t {
        if (k2 < meq) return k2;
        if (k2 == meq) return -1;                  // the budget
        if (equality && k2 == meq + 1) return -2;  // the zero row
        if (k2 < m + (equality ? 2 : 1)) return k2 - (equality ? 2 : 1);
        return -2;
      };
      if (std::strcmp(name, "A") == 0) {
        std::vector<double> A(static_cast<std::size_t>(n * m2));
        for (std::int64_t i = 0; i < n; ++i) {
          for (std::int64_t k2 = 0; k2 < m2; ++k2) {
            const std::int64_t k = from(k2);
            A[i * m2 + k2] = k >= 0 ? v[i * m + k] : k == -1 ? 1.0 : row[i];
          }
        }
        v = A;
      } else if (std::strcmp(name, "b") == 0) {
        std::vector<double> b(static_cast<std::size_t>(m2));
        for (std::int64_t k2 = 0; k2 < m2; ++k2) {
          const std::int64_t k = from(k2);
          b[k2] = k >= 0 ? v[k] : k == -1 ? 1.0 : 0.0;
        }
        v = b;
      }
    }
  });
}

// The zero-row rule: the call with a budget and a row of size zero added is
// made, judged as any call, and repeated at 2^k.
inline UnitsFinding zero_row_repeat(int which, const Call& base, const UnitsDraws& d) {
  if ((which != 0 && which != 1) || base.expected_rejection != 0) return {};
  const std::int64_t n = *base.integer_named("n");
  Call with_row;
  add_zero_row(base, with_row, d.row[0] % n, static_cast<ZeroRow>(d.row[1] % 4),
               1.0 + d.row[2]);
  std::int32_t info = -12345;
  const std::int32_t status = invoke::call(which, with_row, info);
  if (const char* fault = judge(which, status, info, with_row)) {
    UnitsFinding f;
    f.pair = Pair::kRepeatFault;
    f.fault = units_fault(UnitsRule::kZeroRow, 0, (std::string("at scale 1: ") + fault).c_str());
    return f;
  }
  return scaled_repeat(UnitsRule::kZeroRow, which, status, info, with_row,
                       drawn_scale(which, d, true));
}

}  // namespace detail

// Which export each rule judges.
inline bool units_rule_applies(UnitsRule rule, int which) {
  switch (rule) {
    case UnitsRule::kAllocation:
    case UnitsRule::kZeroRow:
      return which == 0 || which == 1;
    case UnitsRule::kSdls:
      return which == 15;
    case UnitsRule::kExanteReturn:
      return which == 5;
    case UnitsRule::kExanteVolatility:
      return which == 6;
    case UnitsRule::kNormalVar:
      return which == 4;
    case UnitsRule::kModifiedVar:
      return which == 3;
  }
  return false;
}

// One rule on the call `c` of export `which` made with status and info,
// whether switched on or not.
inline UnitsFinding check_units(UnitsRule rule, int which, std::int32_t status, std::int32_t info,
                                const Call& c, const UnitsDraws& d) {
  if (!units_rule_applies(rule, which)) return {};
  if (rule == UnitsRule::kZeroRow) return detail::zero_row_repeat(which, c, d);
  // The analysis figures of data holding a NaN or an infinity are the plain
  // figures, whose overflows a scale moves: not judged.
  if (which >= 3 && which <= 6 && !c.inputs_finite()) return {};
  // The modified value-at-risk refuses a portfolio variance below an absolute
  // floor (-104), which a scale moves: a pair where either call meets it is
  // not judged.
  constexpr std::int32_t kVarianceFloor = -104;
  return detail::scaled_repeat(rule, which, status, info, c, detail::drawn_scale(which, d),
                               rule == UnitsRule::kModifiedVar ? kVarianceFloor : 0);
}

// The rules switched on, on one call made; the first fault, or null.
inline const char* judge_units(int which, std::int32_t status, std::int32_t info, const Call& c,
                               Bytes& in) {
  const UnitsDraws d = draw_units(which, in);
  for (int r = 0; r < kUnitsRuleCount; ++r) {
    const UnitsRule rule = static_cast<UnitsRule>(r);
    if (!units_rule_on(rule) || !units_rule_applies(rule, which)) continue;
    if (const char* fault = check_units(rule, which, status, info, c, d).fault) return fault;
  }
  return nullptr;
}

}  // namespace zva_fuzz
