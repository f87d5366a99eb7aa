#include "toolkit/fortran_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/output_channel.h"

namespace zva::toolkit {
namespace {

constexpr int kMaxTokens = 128;
constexpr int kMaxDepth = 8;
// Widths and digit counts beyond these are refused as syntax errors; they keep
// every field's text within the local buffers below.
constexpr int kMaxWidth = 255;
constexpr int kMaxDigits = 64;
constexpr int kMaxScale = 16;
constexpr int kMaxCount = 9999;

enum class Op : std::uint8_t {
  kOpen,
  kClose,
  kText,
  kInteger,
  kFixed,
  kExponent,
  kAlpha,
  kSkip,
  kTab,
  kTabLeft,
  kTabRight,
  kSlash,
  kColon,
  kScale
};

struct Token {
  Op op;
  char letter;   // 'E' or 'D' for kExponent
  int count;     // repeat count; group repeat for kOpen
  int width;     // w (-1: A without a width); n for X, T, TL, TR; k for P
  int digits;    // d
  int text_pos;  // kText: offset of the text in the format (with doubled quotes)
  int text_len;
  char quote;
  int match;  // kOpen: index of its kClose
};

struct Program {
  Token tokens[kMaxTokens];
  int size = 0;
  int reversion = 1;  // token where the format restarts when used up
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Parses the format into `program`; false on any syntax error or overflow of the fixed tables.
bool parse_format(std::string_view f, Program& program) {
  std::size_t i = 0;
  const std::size_t n = f.size();
  auto skip_blanks = [&] {
    while (i < n && (f[i] == ' ' || f[i] == '\t')) ++i;
  };
  auto read_number = [&](int& value) {
    skip_blanks();
    if (i >= n || !is_digit(f[i])) return false;
    long v = 0;
    while (i < n && (is_digit(f[i]) || f[i] == ' ')) {
      if (f[i] != ' ') v = v * 10 + (f[i] - '0');
      if (v > 100000) return false;
      ++i;
    }
    value = static_cast<int>(v);
    return true;
  };
  auto add = [&](const Token& t) {
    if (program.size >= kMaxTokens) return false;
    program.tokens[program.size++] = t;
    return true;
  };

  int open_stack[kMaxDepth + 1];
  int depth = 0;
  skip_blanks();
  if (i >= n || f[i] != '(') return false;
  ++i;
  add(Token{Op::kOpen, 0, 1, 0, 0, 0, 0, 0, -1});
  open_stack[depth++] = 0;
  int last_top_group = -1;

  while (true) {
    skip_blanks();
    if (i >= n) return false;
    const char c = f[i];
    if (c == ',') {
      ++i;
      continue;
    }
    if (c == ')') {
      ++i;
      const int open = open_stack[--depth];
      if (!add(Token{Op::kClose, 0, 1, 0, 0, 0, 0, 0, open})) return false;
      program.tokens[open].match = program.size - 1;
      if (depth == 0) break;
      if (depth == 1) last_top_group = open;
      continue;
    }
    if (c == '\'' || c == '"') {
      const int start = static_cast<int>(++i);
      while (true) {
        if (i >= n) return false;
        if (f[i] == c) {
          if (i + 1 < n && f[i + 1] == c) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      const int raw_len = static_cast<int>(i) - start;
      ++i;
      if (!add(Token{Op::kText, 0, 1, 0, 0, start, raw_len, c, 0})) return false;
      continue;
    }
    // Optional count (signed only before P).
    bool negative = false;
    if (c == '-' || c == '+') {
      negative = c == '-';
      ++i;
    }
    int count = 1;
    const bool has_count = read_number(count);
    if (negative && !has_count) return false;
    skip_blanks();
    if (i >= n) return false;
    const char d = upper(f[i]);
    if (d == 'P') {
      ++i;
      if (!has_count || count > kMaxScale) return false;
      if (!add(Token{Op::kScale, 0, 1, negative ? -count : count, 0, 0, 0, 0, 0})) return false;
      continue;  // a descriptor may follow P without a comma
    }
    if (negative) return false;
    if (has_count && (count < 1 || count > kMaxCount)) return false;
    if (d == '(') {
      ++i;
      if (depth > kMaxDepth - 1) return false;
      open_stack[depth++] = program.size;
      if (!add(Token{Op::kOpen, 0, count, 0, 0, 0, 0, 0, -1})) return false;
      continue;
    }
    ++i;
    Token t{Op::kText, d, count, 0, 0, 0, 0, 0, 0};
    switch (d) {
      case '/':
        t.op = Op::kSlash;
        break;
      case ':':
        if (has_count) return false;
        t.op = Op::kColon;
        break;
      case 'X':
        t.op = Op::kSkip;
        t.width = count;
        t.count = 1;
        break;
      case 'T': {
        if (has_count) return false;
        t.op = Op::kTab;
        if (i < n && upper(f[i]) == 'L') {
          t.op = Op::kTabLeft;
          ++i;
        } else if (i < n && upper(f[i]) == 'R') {
          t.op = Op::kTabRight;
          ++i;
        }
        if (!read_number(t.width)) return false;
        if (t.op == Op::kTab && t.width < 1) return false;
        break;
      }
      case 'A':
        t.op = Op::kAlpha;
        t.width = -1;
        skip_blanks();
        if (i < n && is_digit(f[i])) {
          read_number(t.width);
          if (t.width < 1 || t.width > kMaxWidth) return false;
        }
        break;
      case 'I':
        t.op = Op::kInteger;
        if (!read_number(t.width) || t.width < 1 || t.width > kMaxWidth) return false;
        break;
      case 'F':
      case 'E':
      case 'D':
        t.op = d == 'F' ? Op::kFixed : Op::kExponent;
        if (!read_number(t.width) || t.width < 1 || t.width > kMaxWidth) return false;
        skip_blanks();
        if (i >= n || f[i] != '.') return false;
        ++i;
        if (!read_number(t.digits) || t.digits > kMaxDigits) return false;
        break;
      default:
        return false;
    }
    if (!add(t)) return false;
  }
  skip_blanks();
  if (i != n) return false;
  program.reversion = last_top_group >= 0 ? last_top_group : 1;
  return true;
}

// One output line: characters written so far and the current position.
class Line {
 public:
  // Positions past the buffer are still counted (a later TL may come back),
  // up to this bound, which keeps them far from overflow.
  static constexpr int kPositionLimit = 1 << 24;

  explicit Line(int unit) : unit_(unit) {}

  int position() const { return pos_; }
  void move_to(int pos) { pos_ = pos < 0 ? 0 : (pos > kPositionLimit ? kPositionLimit : pos); }

  void put(const char* s, int len) {
    for (int k = 0; k < len; ++k) put(s[k]);
  }
  void put(char c) {
    if (pos_ < kFormattedLineCapacity) {
      while (length_ < pos_) buffer_[length_++] = ' ';
      buffer_[pos_] = c;
      if (pos_ == length_) ++length_;
    }
    if (pos_ < kPositionLimit) ++pos_;
  }
  void put_blanks(int count) {
    for (int k = 0; k < count; ++k) put(' ');
  }
  void put_stars(int count) {
    for (int k = 0; k < count; ++k) put('*');
  }
  // `text` right-aligned in `width` columns, or stars when it does not fit.
  void put_field(const char* text, int len, int width) {
    if (len > width) {
      put_stars(width);
    } else {
      put_blanks(width - len);
      put(text, len);
    }
  }

  void end() {
    write_line(unit_, std::string_view(buffer_, static_cast<std::size_t>(length_)));
    length_ = 0;
    pos_ = 0;
  }

 private:
  int unit_;
  int length_ = 0;
  int pos_ = 0;
  char buffer_[kFormattedLineCapacity];
};

// Non-finite values in a field of `width` columns: NaN, Inf or Infinity with its sign.
void put_non_finite(Line& line, double x, int width) {
  if (std::isnan(x)) {
    line.put_field("NaN", 3, width);
  } else if (x > 0) {
    if (width >= 8) {
      line.put_field("Infinity", 8, width);
    } else {
      line.put_field("Inf", 3, width);
    }
  } else if (width >= 9) {
    line.put_field("-Infinity", 9, width);
  } else {
    line.put_field("-Inf", 4, width);
  }
}

// Splits |x| rounded to `significant` digits into its digits and decimal
// exponent e, with |x| ~ 0.d1d2... * 10^e. Zero gives zeros and e = 0.
int decimal_digits(double x, int significant, char* digits) {
  char buf[kMaxDigits + 16];
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(x));
  int k = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (is_digit(*p)) digits[k++] = *p;
  }
  digits[k] = '\0';
  if (x == 0) return 0;
  return std::atoi(p + 1) + 1;
}

// Ew.d and Dw.d with scale factor k.
void put_exponent(Line& line, double x, int width, int digits, int scale, char letter) {
  if (!std::isfinite(x)) {
    put_non_finite(line, x, width);
    return;
  }
  // Fortran allows -d < k < d + 2; outside that the field cannot be formed.
  if (scale <= -digits || scale >= digits + 2) {
    line.put_stars(width);
    return;
  }
  const int significant = scale > 0 ? digits + 1 : digits + scale;
  char d[kMaxDigits + 8];
  int exponent = 0;
  if (significant > 0) {
    exponent = decimal_digits(x, significant, d);
  } else {
    d[0] = '\0';
  }
  if (x != 0) exponent -= scale;

  char text[kMaxWidth + 32];
  int len = 0;
  if (std::signbit(x)) text[len++] = '-';
  const int lead_zero_pos = len;
  const int before = scale > 0 ? scale : 0;
  int di = 0;
  if (before == 0) text[len++] = '0';
  for (int k = 0; k < before; ++k) text[len++] = d[di++];
  text[len++] = '.';
  for (int k = 0; k < -scale; ++k) text[len++] = '0';
  while (di < significant) text[len++] = d[di++];
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude <= 99) {
    len += std::snprintf(text + len, 8, "%c%c%02d", letter, exponent < 0 ? '-' : '+', magnitude);
  } else if (magnitude <= 999) {
    len += std::snprintf(text + len, 8, "%c%03d", exponent < 0 ? '-' : '+', magnitude);
  } else {
    line.put_stars(width);
    return;
  }
  if (before == 0 && len > width) {
    // Drop the optional leading zero.
    std::memmove(text + lead_zero_pos, text + lead_zero_pos + 1,
                 static_cast<std::size_t>(len - lead_zero_pos - 1));
    --len;
  }
  line.put_field(text, len, width);
}

// Fw.d with scale factor k (the value is written times 10^k).
void put_fixed(Line& line, double x, int width, int digits, int scale) {
  if (!std::isfinite(x)) {
    put_non_finite(line, x, width);
    return;
  }
  // Printing |x| with d + k decimals and moving the point k places right
  // rounds exactly as x * 10^k with d decimals would.
  const int decimals = digits + scale;
  if (decimals < 0) {
    line.put_stars(width);
    return;
  }
  char raw[400];
  const int raw_len = std::snprintf(raw, sizeof raw, "%.*f", decimals, std::fabs(x));
  if (raw_len < 0 || raw_len >= static_cast<int>(sizeof raw) || raw_len > kMaxWidth + 32) {
    line.put_stars(width);
    return;
  }
  // Digits without the point, with leading zeros so that at least one digit
  // precedes the last `digits`; the point goes `digits` from the end.
  char all[400];
  int count = 0;
  int digit_count = 0;
  for (int k = 0; k < raw_len; ++k) digit_count += raw[k] != '.';
  for (int k = digit_count; k < digits + 1; ++k) all[count++] = '0';
  for (int k = 0; k < raw_len; ++k) {
    if (raw[k] != '.') all[count++] = raw[k];
  }
  int first = 0;
  while (first < count - digits - 1 && all[first] == '0') ++first;  // strip leading zeros
  char text[kMaxWidth + 48];
  int len = 0;
  if (std::signbit(x)) text[len++] = '-';
  const int integer_digits = count - digits - first;
  const int lead_zero_pos = len;
  for (int k = 0; k < integer_digits; ++k) text[len++] = all[first + k];
  text[len++] = '.';
  for (int k = 0; k < digits; ++k) text[len++] = all[count - digits + k];
  const bool only_zero_before = integer_digits == 1 && text[lead_zero_pos] == '0';
  if (only_zero_before && len > width && digits > 0) {
    std::memmove(text + lead_zero_pos, text + lead_zero_pos + 1,
                 static_cast<std::size_t>(len - lead_zero_pos - 1));
    --len;
  }
  if (len > kMaxWidth) {
    line.put_stars(width);
    return;
  }
  line.put_field(text, len, width);
}

void put_integer(Line& line, std::int64_t v, int width) {
  char text[32];
  const int len = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  line.put_field(text, len, width);
}

// Walks the items one value at a time, runs expanded.
class ItemCursor {
 public:
  ItemCursor(const FormatItem* items, int count) : items_(items), count_(count) { settle(); }

  bool done() const { return index_ >= count_; }
  int consumed() const { return consumed_; }

  // The current value as a scalar item; advances.
  FormatItem next() {
    const FormatItem& item = items_[index_];
    FormatItem value = item;
    if (item.kind == FormatItem::Kind::kIntegers) {
      value = FormatItem(item.int_values[element_]);
    } else if (item.kind == FormatItem::Kind::kReals) {
      value = FormatItem(item.real_values[element_]);
    }
    ++element_;
    ++consumed_;
    if (item.kind != FormatItem::Kind::kIntegers && item.kind != FormatItem::Kind::kReals) {
      element_ = 0;
      ++index_;
    }
    settle();
    return value;
  }

 private:
  // Skips finished or empty runs.
  void settle() {
    while (index_ < count_) {
      const FormatItem& item = items_[index_];
      const bool run =
          item.kind == FormatItem::Kind::kIntegers || item.kind == FormatItem::Kind::kReals;
      if (!run) return;
      const bool valid = item.count > 0 &&
                         (item.kind == FormatItem::Kind::kIntegers ? item.int_values != nullptr
                                                                   : item.real_values != nullptr);
      if (valid && element_ < item.count) return;
      element_ = 0;
      ++index_;
    }
  }

  const FormatItem* items_;
  int count_;
  int index_ = 0;
  std::int64_t element_ = 0;
  int consumed_ = 0;
};

void put_text_token(Line& line, std::string_view format, const Token& t) {
  for (int k = 0; k < t.text_len; ++k) {
    const char c = format[static_cast<std::size_t>(t.text_pos + k)];
    line.put(c);
    if (c == t.quote) ++k;  // a doubled quote stands for one
  }
}

// Characters of a text item that can reach a line.
int text_length(const FormatItem& v) {
  if (v.text == nullptr || v.count <= 0) return 0;
  return v.count > kFormattedLineCapacity ? kFormattedLineCapacity : static_cast<int>(v.count);
}

// Writes one value under a data descriptor; false when the kinds do not match.
bool put_value(Line& line, const Token& t, const FormatItem& v, int scale) {
  switch (t.op) {
    case Op::kInteger:
      if (v.kind != FormatItem::Kind::kInteger) break;
      put_integer(line, v.integer, t.width);
      return true;
    case Op::kFixed:
      if (v.kind != FormatItem::Kind::kReal) break;
      put_fixed(line, v.real, t.width, t.digits, scale);
      return true;
    case Op::kExponent:
      if (v.kind != FormatItem::Kind::kReal) break;
      put_exponent(line, v.real, t.width, t.digits, scale, t.letter);
      return true;
    case Op::kAlpha: {
      if (v.kind != FormatItem::Kind::kText) {
        if (t.width > 0) line.put_stars(t.width);
        return false;
      }
      const int len = text_length(v);
      if (t.width < 0) {
        line.put(v.text, len);
      } else if (t.width <= len) {
        line.put(v.text, t.width);  // the leftmost w characters
      } else {
        line.put_blanks(t.width - len);
        line.put(v.text, len);
      }
      return true;
    }
    default:
      break;
  }
  line.put_stars(t.width);
  return false;
}

struct GroupFrame {
  int open;
  int remaining;
};

int run_format(int unit, std::string_view format, const FormatItem* items, int count) {
  Program program;
  if (!parse_format(format, program)) return kFormatSyntaxError;
  if (count < 0 || (count > 0 && items == nullptr)) count = 0;

  Line line(unit);
  ItemCursor cursor(items, count);
  int status = kFormatOk;
  int scale = 0;
  GroupFrame stack[kMaxDepth + 1];
  int depth = 0;
  int consumed_at_reversion = 0;
  int pc = 1;
  const int last = program.size - 1;

  while (true) {
    const Token& t = program.tokens[pc];
    switch (t.op) {
      case Op::kOpen:
        stack[depth++] = GroupFrame{pc, t.count};
        ++pc;
        break;
      case Op::kClose:
        if (pc == last) {
          if (cursor.done()) {
            line.end();
            return status;
          }
          if (cursor.consumed() == consumed_at_reversion) {
            // Nothing in the part that would repeat takes an item.
            line.end();
            return status == kFormatOk ? kFormatItemsLeft : status;
          }
          consumed_at_reversion = cursor.consumed();
          line.end();
          depth = 0;
          pc = program.reversion;
          break;
        }
        if (--stack[depth - 1].remaining > 0) {
          pc = stack[depth - 1].open + 1;
        } else {
          --depth;
          ++pc;
        }
        break;
      case Op::kText:
        put_text_token(line, format, t);
        ++pc;
        break;
      case Op::kSkip:
      case Op::kTabRight:
        line.move_to(line.position() + t.width);
        ++pc;
        break;
      case Op::kTabLeft:
        line.move_to(line.position() - t.width);
        ++pc;
        break;
      case Op::kTab:
        line.move_to(t.width - 1);
        ++pc;
        break;
      case Op::kSlash:
        for (int k = 0; k < t.count; ++k) line.end();
        ++pc;
        break;
      case Op::kColon:
        if (cursor.done()) {
          line.end();
          return status;
        }
        ++pc;
        break;
      case Op::kScale:
        scale = t.width;
        ++pc;
        break;
      case Op::kInteger:
      case Op::kFixed:
      case Op::kExponent:
      case Op::kAlpha:
        for (int k = 0; k < t.count; ++k) {
          if (cursor.done()) {
            line.end();
            return status;
          }
          if (!put_value(line, t, cursor.next(), scale)) status = kFormatItemMismatch;
        }
        ++pc;
        break;
    }
  }
}

// gfortran's list-directed real: 17 significant digits in 25 columns.
void put_list_real(Line& line, double x) {
  if (!std::isfinite(x)) {
    put_non_finite(line, x, 25);
    return;
  }
  char e_form[48];
  std::snprintf(e_form, sizeof e_form, "%.16e", std::fabs(x));
  const int e10 = x == 0 ? 0 : std::atoi(std::strchr(e_form, 'e') + 1);
  char text[64];
  int len = 0;
  if (std::signbit(x)) text[len++] = '-';
  if (x != 0 && (e10 < -1 || e10 >= 17)) {
    // d.dddddddddddddddd E+ddd
    const char* p = e_form;
    while (*p != 'e') text[len++] = *p++;
    len += std::snprintf(text + len, 8, "E%c%03d", e10 < 0 ? '-' : '+', e10 < 0 ? -e10 : e10);
    line.put_field(text, len, 25);
    return;
  }
  const int decimals = 16 - e10;
  len += std::snprintf(text + len, sizeof text - static_cast<std::size_t>(len), "%.*f", decimals,
                       std::fabs(x));
  if (decimals == 0) text[len++] = '.';
  line.put_field(text, len, 20);
  line.put_blanks(5);
}

}  // namespace

int write_with_format(int unit, std::string_view format, const FormatItem* items, int count) {
  return run_format(unit, format, items, count);
}

int write_with_format(int unit, std::string_view format, std::initializer_list<FormatItem> items) {
  return run_format(unit, format, items.begin(), static_cast<int>(items.size()));
}

void write_list_directed(int unit, const FormatItem* items, int count) {
  if (count < 0 || (count > 0 && items == nullptr)) count = 0;
  Line line(unit);
  ItemCursor cursor(items, count);
  bool previous_text = false;
  bool first = true;
  while (!cursor.done()) {
    const FormatItem v = cursor.next();
    const bool text = v.kind == FormatItem::Kind::kText;
    // The line starts with a blank; a blank separates items, except text from text.
    if (first || !(text && previous_text)) line.put(' ');
    first = false;
    previous_text = text;
    switch (v.kind) {
      case FormatItem::Kind::kText:
        line.put(v.text, text_length(v));
        break;
      case FormatItem::Kind::kInteger:
        put_integer(line, v.integer, v.wide_integer ? 20 : 11);
        break;
      default:
        put_list_real(line, v.real);
        break;
    }
  }
  line.end();
}

void write_list_directed(int unit, std::initializer_list<FormatItem> items) {
  write_list_directed(unit, items.begin(), static_cast<int>(items.size()));
}

}  // namespace zva::toolkit
