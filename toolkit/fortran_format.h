// Fortran-style fixed-field formatted writes to the numbered output channels.
//
// A message site reads like its Fortran format statement:
//
//   write_with_format(unit, "(' n2qn1',I4,' iters',I6,' simuls','   f=',D15.7)", {k, nsim, f});
//   write_with_format(unit, "(5(1X,D12.5))", {FormatItem::reals(x, n)});
//   write_list_directed(kDefaultChannel, {"YV : r0=", step});
//
// Edit descriptors: Iw; Fw.d; Ew.d and Dw.d (mantissa 0.ddd, or with kP
// before them k digits before the point; a three-digit exponent drops the
// letter: 0.1235+100); kP (scale factor, stays in effect for the rest of the
// write and also scales F fields); Aw and A; nX; Tn, TLn, TRn; / (end the
// line, with an optional count); : (stop when the items are used up); 'text'
// and "text" (a doubled quote stands for one); repeat counts on descriptors
// and on parenthesised groups. Letters may be upper or lower case; blanks and
// commas between descriptors are ignored.
//
// Fortran's rules apply: a field too narrow for its value is filled with '*';
// the leading zero of a mantissa is dropped when the field has no room for
// it; NaN and infinities are written as NaN, Inf or Infinity right-aligned;
// the write stops at the first data descriptor (or ':') met after the items
// are used up; when the format is used up with items left, the line ends and
// the format restarts at its rightmost top-level group (with that group's
// repeat count), or at its start when it has no group. So a table whose every
// line starts alike wraps its whole body in one more group:
//   "((10X,'| ',5(I5,': ',I2,' |')))"  (each line starts with 10X,'| ')
//   "(10X,A,T31,E22.16,:,/,(T31,E22.16))"  (a text, then one real per line at column 31)
//
// Each line is written whole through `write_line`. Lines hold at most
// `kFormattedLineCapacity` characters; anything beyond is cut.
//
// Nothing here allocates or throws; a format is parsed on every call into a
// fixed table on the stack. Limits: at most 128 descriptors and parentheses,
// groups nested 8 deep (the outer parentheses included), widths up to 255,
// up to 64 digits after the point, |k| <= 16 for kP, repeat counts up to 9999.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zva::toolkit {

inline constexpr int kFormattedLineCapacity = 1024;

// Status of a formatted write.
enum FormatStatus : int {
  kFormatOk = 0,
  // The format does not parse (or is too long or too deeply nested): nothing is written.
  kFormatSyntaxError = 1,
  // An item met a descriptor of another kind (a real under I, text under D, ...):
  // its field is filled with '*' and the write goes on.
  kFormatItemMismatch = 2,
  // Items were left but the format (or its reverted part) has no data
  // descriptor to take them: the line so far is written and the rest dropped.
  kFormatItemsLeft = 3,
};

// One item of a write: an integer, a real, a text, or a run of integers or
// reals (the counterpart of an implied-DO list such as (x(i), i = 1, n)).
// Items only refer to their data, which must outlive the write.
struct FormatItem {
  enum class Kind : std::uint8_t { kInteger, kReal, kText, kIntegers, kReals };

  template <std::integral T>
  constexpr FormatItem(T value)  // NOLINT: implicit, so that item lists read naturally
      : kind(Kind::kInteger),
        wide_integer(sizeof(T) > 4),
        integer(static_cast<std::int64_t>(value)) {}
  constexpr FormatItem(double value) : kind(Kind::kReal), real(value) {}  // NOLINT
  // A single-precision value is written as the double it converts to exactly.
  constexpr FormatItem(float value) : kind(Kind::kReal), real(value) {}  // NOLINT
  constexpr FormatItem(const char* value)                                // NOLINT
      : FormatItem(std::string_view(value)) {}
  constexpr FormatItem(std::string_view value)  // NOLINT
      : kind(Kind::kText), text(value.data()), count(static_cast<std::int64_t>(value.size())) {}

  // `count` values from `values` (nothing when count < 1).
  static constexpr FormatItem integers(const std::int32_t* values, std::int64_t count) {
    FormatItem item(0);
    item.kind = Kind::kIntegers;
    item.int_values = values;
    item.count = count;
    return item;
  }
  static constexpr FormatItem reals(const double* values, std::int64_t count) {
    FormatItem item(0.0);
    item.kind = Kind::kReals;
    item.real_values = values;
    item.count = count;
    return item;
  }

  Kind kind;
  bool wide_integer = false;  // a 64-bit integer (wider list-directed field)
  std::int64_t integer = 0;
  double real = 0.0;
  const char* text = nullptr;
  const std::int32_t* int_values = nullptr;
  const double* real_values = nullptr;
  std::int64_t count = 0;  // characters of `text`, or values of a run
};

// Writes `items` to channel `unit` under the Fortran `format`, e.g.
// "(' iter ',I4,' f=',D15.8)"; returns a `FormatStatus`.
int write_with_format(int unit, std::string_view format,
                      std::initializer_list<FormatItem> items = {});
int write_with_format(int unit, std::string_view format, const FormatItem* items, int count);

// List-directed write (WRITE(unit, *) items) in gfortran's layout: the line
// starts with a blank; texts are written as they are; each number follows a
// blank separator, a 32-bit integer right-aligned in 11 columns, a 64-bit one
// in 20, a real in 25 columns with 17 significant digits (fixed point for
// 0.1 <= |x| < 1e17 followed by 5 blanks, otherwise d.dddE+ddd); a text after
// a number also follows a blank. The whole list makes one line.
void write_list_directed(int unit, std::initializer_list<FormatItem> items);
void write_list_directed(int unit, const FormatItem* items, int count);

}  // namespace zva::toolkit
