#include "solvers/qp/optr03_print.h"

#include <string>
#include <string_view>

#include "solvers/qp/message_fields.h"
#include "solvers/qp/qp_internal.h"
#include "solvers/qp/search_direction.h"
#include "toolkit/output_channel.h"

namespace zva::qp {

using detail::at;
using detail::exponent_field;
using detail::indented;
using detail::int_field;
using zva::toolkit::write_line;

namespace {

void blank(int unit, int count) {
  for (int i = 0; i < count; ++i) write_line(unit, "");
}

void end_message(int unit, std::string_view text) {
  detail::write_end_frame(unit, "END OF OPTR03.");
  write_line(unit, indented(text));
}

void iteration_line(int unit, int count) {
  blank(unit, 4);
  write_line(unit, std::string(80, '-'));
  blank(unit, 2);
  write_line(unit, indented("ITERATION: ") + int_field(count, 7));
}

void text_line(int unit, std::string_view text) {
  blank(unit, 3);
  write_line(unit, indented(text));
}

void count_line(int unit, std::string_view text, int value) {
  blank(unit, 3);
  write_line(unit, indented(text) + int_field(value, 7));
}

void value_line(int unit, std::string_view text, double value) {
  blank(unit, 1);
  write_line(unit, indented(text) + exponent_field(value, 22, 16));
}

void value_at_41(int unit, std::string_view text, double value) {
  blank(unit, 1);
  std::string line = indented(text);
  if (line.size() < 40) line.resize(40, ' ');
  write_line(unit, line + exponent_field(value, 22, 16));
}

void vector_lines(int unit, std::string_view text, const double* v, int n) {
  blank(unit, 2);
  std::string first = indented(text);
  if (first.size() < 30) first.resize(30, ' ');
  for (int i = 1; i <= n; ++i) {
    write_line(unit, (i == 1 ? first : std::string(30, ' ')) + exponent_field(at(v, i), 22, 16));
  }
  if (n < 1) write_line(unit, first);
}

void multiplier_lines(int unit, std::string_view text, const double* v, int count) {
  blank(unit, 1);
  write_line(unit, indented(text));
  std::string line;
  for (int k = 1; k <= count; ++k) {
    line += "  " + exponent_field(at(v, k), 14, 8);
    if (k % 4 == 0 || k == count) {
      write_line(unit, line);
      line.clear();
    }
  }
}

void integer_lines(int unit, std::string_view text, const int* v, int count) {
  blank(unit, 2);
  write_line(unit, indented(text));
  blank(unit, 1);
  std::string line;
  for (int k = 1; k <= count; ++k) {
    line += "  " + int_field(at(v, k), 4);
    if (k % 10 == 0 || k == count) {
      write_line(unit, line);
      line.clear();
    }
  }
}

// The active list as printed: an equality column e becomes n + e, a number above
// n becomes number + ae; the list itself is restored afterwards.
void active_list(int unit, int* L, int n, int nact, int ae, int neq_kept) {
  for (int k = 1; k <= nact; ++k) {
    if (k <= neq_kept) {
      at(L, k) += n;
    } else if (at(L, k) > n) {
      at(L, k) += ae;
    }
  }
  count_line(unit, "NUMBER OF ACTIVE CONSTRAINTS:", nact);
  integer_lines(unit, "ACTIVE CONSTRAINTS:", L, nact);
  for (int k = 1; k <= nact; ++k) {
    if (k <= neq_kept) {
      at(L, k) -= n;
    } else if (at(L, k) > n + ae) {
      at(L, k) -= ae;
    }
  }
}

// A dropped or added constraint as printed: a number above n shifted by neq_kept.
int printed_number(int c, int n, int neq_kept) { return c > n ? c + neq_kept : c; }

}  // namespace

void optr03_print(const double* x, const double* W, const int* status, int* L, double real_cell,
                  int q, int r, int s, int p2, int p3, int p4, int a, int b, int c, int code,
                  int print_level, int output_unit, int iterations) {
  const int unit = output_unit;
  const int n = q;
  const int nact = s;
  const int ae = b;
  const int neq_kept = c;
  switch (code) {
    case 0: {
      if (print_level >= 10) vector_lines(unit, "POINT COMPUTED: ", x, n);
      if (r != 0) {
        iteration_line(unit, iterations);
        count_line(unit, "DELETED CONSTRAINT: ", printed_number(r, n, neq_kept));
      }
      end_message(unit, "A LOCAL MINIMUM HAS BEEN FOUND.");
      if (print_level >= 8) {
        const int cG = p2;
        const int obj_index = p3;
        count_line(unit, "NUMBER OF ITERATIONS: ", iterations);
        vector_lines(unit, "POINT COMPUTED: ", x, n);
        value_line(unit, "NORM OF THE KUHN-TUCKER VECTOR: ", real_cell);
        active_list(unit, L, n, nact, ae, neq_kept);
        multiplier_lines(unit, "LAGRANGE MULTIPLIERS:", &at(W, cG), nact);
        if (obj_index != 0) value_line(unit, "OBJECTIVE FUNCTION: ", at(W, obj_index));
      }
      return;
    }
    case 1:
      end_message(unit, "THE LIMIT FOR THE ITERATION NUMBER HAS BEEN PASSED.");
      if (print_level >= 8) count_line(unit, "NUMBER OF ITERATIONS:", iterations);
      return;
    case -1:
      end_message(unit, "PROBLEM UNBOUNDED FROM BELOW");
      return;
    case -2:
      end_message(unit, "A DEGENERATED POINT CYCLING HAS BEEN FOUND.");
      if (print_level >= 8) count_line(unit, "NUMBER OF ITERATIONS:", iterations);
      return;
    case -3:
      end_message(unit, "THE DISTANCE BETWEEN THE POINTS OF TWO CONSECUTIVE ITERATIONS ");
      write_line(unit, indented("IS \"TOO BIG\"."));
      text_line(unit, "PROBABLY PROBLEM UNBOUNDED FROM BELOW.");
      if (print_level >= 8) {
        value_at_41(unit, "-NORM OF THE POINT COMPUTED:", vector_max_abs(n, x, 1));
        value_at_41(unit, "-OBJECTIVE FUNCTION:", at(W, p3));
        count_line(unit, "NUMBER OF ITERATIONS:", iterations);
      }
      return;
    case -4:
      if (unit <= 0) {
        detail::write_end_frame(zva::toolkit::kDefaultChannel, "END OF OPTR03.");
        write_line(zva::toolkit::kDefaultChannel,
                   indented("INVALID NUMBER FOR THE OUTPUT CHANEL NUMBER."));
      } else if (print_level >= 7) {
        end_message(unit, "INVALID INTEGER VARIABLES.");
      }
      return;
    case kBoundsCrossedMessage:
      detail::write_end_frame(unit, "END OF OPTR03.");
      write_line(unit, indented("CI(I).GT.CS(I) FOR I= ") + int_field(p2, 5));
      return;
    case kBadStatusMessage:
      end_message(unit, "INCORRECT VECTOR IRE.");
      return;
    case -11:
    case -12:
    case -13:
    case -14:
    case -15:
      end_message(unit, "OPTR01 HAS NOT FOUND A FEASIBLE POINT.IND OF");
      write_line(unit, indented("OPTR01=") + int_field(code + 10, 5));
      return;
    case kTraceMessage: {
      if (print_level >= 10) vector_lines(unit, "POINT COMPUTED: ", x, n);
      iteration_line(unit, iterations);
      if (r != 0) count_line(unit, "DELETED CONSTRAINT: ", printed_number(r, n, neq_kept));
      active_list(unit, L, n, nact, ae, neq_kept);
      if (p2 > 0) {
        integer_lines(unit, "-CONSTRAINTS ASSOCIATED TO THE OBJECTIVE FUNCTION:", status, p2);
      }
      if (p3 == 1) {
        text_line(unit, "A DESCENT DIRECTION OF POSITIVE CURVATURE HAS BEEN COMPUTED.");
      } else if (p3 == 0) {
        text_line(unit, "A DESCENT DIRECTION OF NULL CURVATURE HAS BEEN COMPUTED.");
      } else {
        text_line(unit, "A DESCENT DIRECTION OF NEGATIVE CURVATURE HAS BEEN COMPUTED.");
      }
      if (p4 != 0) text_line(unit, "A DEGENERATED POINT HAS BEEN COMPUTED.");
      if (a != 0) count_line(unit, "ADDED CONSTRAINT: ", printed_number(a, n, neq_kept));
      return;
    }
    default:
      return;
  }
}

}  // namespace zva::qp
