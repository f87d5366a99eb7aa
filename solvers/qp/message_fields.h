// Fixed-width fields of the QP solvers' diagnostic lines: integers right-aligned
// in w columns (Iw), fixed-point reals (Fw.d) and reals in exponent form with a
// 0.d mantissa (Ew.d). A value that does not fit its field is shown as w
// asterisks; the leading zero of a mantissa is dropped first when that is enough.
#pragma once

#include <string>
#include <string_view>

namespace zva::qp::detail {

std::string int_field(long long value, int w);
std::string fixed_field(double value, int w, int d);
std::string exponent_field(double value, int w, int d);

// A real as a list-directed write shows it: a blank, then 17 significant digits.
std::string list_real(double value);

// The framed heading of an end message: four empty lines, a line of 80
// asterisks, two empty lines and `title` indented by 10 and padded to 30.
void write_end_frame(int unit, std::string_view title);

// `text` indented by 10 columns.
std::string indented(std::string_view text);

}  // namespace zva::qp::detail
