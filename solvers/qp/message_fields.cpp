/*
 * Formats numbers into fixed-width text fields and writes a framed title to an output unit. Each
 * field is right-justified to width w. Text that still does not fit after its leading zero is
 * dropped becomes w asterisks. NaN and the infinities print as words.
 */
#include "solvers/qp/message_fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/output_channel.h"

namespace zva::qp::detail {

namespace {

// Pads on the left to w columns; text longer than w becomes w asterisks instead, so "12345" in
// width 4 gives "****".
std::string fit(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Drops the zero before the point ("0." or "-0.") when the text is one too wide.
std::string drop_leading_zero(std::string s, int w) {
  // Text that already fits is returned untouched, so "0.5" keeps its zero whenever the width
  // allows it.
  if (static_cast<int>(s.size()) <= w) return s;
  const std::size_t pos = s[0] == '-' ? 1 : 0;
  if (s.size() > pos + 1 && s[pos] == '0' && s[pos + 1] == '.') s.erase(pos, 1);
  return s;
}

std::string non_finite(double value, int w) {
  if (std::isnan(value)) return fit("NaN", w);
  return fit(value < 0 ? "-Infinity" : "Infinity", w);
}

}  // namespace

std::string int_field(long long value, int w) { return fit(std::to_string(value), w); }

// d digits after the point, so -0.0004 with d = 3 prints "-0.000" and then loses the sign.
std::string fixed_field(double value, int w, int d) {
  if (!std::isfinite(value)) return non_finite(value, w);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, value);
  std::string s = buf;
  // A value that rounds to zero keeps no minus sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return fit(drop_leading_zero(s, w), w);
}

// 1234.5 with d = 3: "%.2e" gives "1.23e+03", the digits "123" and exponent 4, so the result is
// "0.123E+04". Zero, or d < 1, gives d zeros with E+00.
std::string exponent_field(double value, int w, int d) {
  if (!std::isfinite(value)) return non_finite(value, w);
  std::string digits(static_cast<std::size_t>(d), '0');
  int exponent = 0;
  if (value != 0.0 && d >= 1) {
    // d significant digits d.ddd e X; the 0.d mantissa has exponent X + 1.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
    std::string s = buf;
    const std::size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    if (mant.size() > 1) mant.erase(1, 1);  // remove the point
    digits = mant;
    exponent = std::atoi(s.c_str() + e + 1) + 1;
  }
  std::string exp_text;
  const int mag = std::abs(exponent);
  char buf[16];
  if (mag <= 99) {
    std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', mag);
  } else {
    // Past two exponent digits the E gives way to a third digit, as in "0.123+100".
    std::snprintf(buf, sizeof buf, "%c%03d", exponent < 0 ? '-' : '+', mag);
  }
  exp_text = buf;
  std::string s = std::string(value < 0 ? "-" : "") + "0." + digits + exp_text;
  return fit(drop_leading_zero(s, w), w);
}

std::string list_real(double value) {
  char buf[64];
  // Seventeen significant digits tell any two doubles apart.
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return std::string("  ") + buf;
}

void write_end_frame(int unit, std::string_view title) {
  for (int i = 0; i < 4; ++i) zva::toolkit::write_line(unit, "");
  zva::toolkit::write_line(unit, std::string(80, '*'));
  for (int i = 0; i < 2; ++i) zva::toolkit::write_line(unit, "");
  std::string t(title);
  // Shorter titles are padded to 30 characters; longer ones are kept whole.
  if (t.size() < 30) t.resize(30, ' ');
  zva::toolkit::write_line(unit, indented(t));
}

std::string indented(std::string_view text) { return std::string(10, ' ') + std::string(text); }

}  // namespace zva::qp::detail
