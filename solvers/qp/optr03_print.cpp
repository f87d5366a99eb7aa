/*
 * Writes OPTR03's end-of-solve messages and its per-pass trace through Fortran-style format
 * strings, picking the lines by message code and print level. optr03_print dispatches on the code.
 * Small helpers each write one kind of line: framed heading, labelled count, labelled real or
 * labelled vector. The active list L is shifted into its printed numbering for the listing and
 * shifted back afterwards, so the caller's list holds its earlier values again.
 */
#include "solvers/qp/optr03_print.h"

#include <string_view>

#include "solvers/qp/kernels.h"
#include "solvers/qp/qp_internal.h"
#include "toolkit/fortran_format.h"
#include "toolkit/output_channel.h"

namespace zva::qp {

using detail::at;
using zva::toolkit::FormatItem;
using zva::toolkit::write_with_format;

namespace {

// The end heading is a 30-character text; the message lines follow it.
constexpr std::string_view kEndTitle = "END OF OPTR03.                ";
// The slashes give the empty lines before the asterisk rule and before the title; the title and
// the message text each start after 10 blanks on lines of their own.
constexpr std::string_view kEndFormat = "(////,80('*'),///,10X,A,/,10X,A)";

void end_message(int unit, std::string_view text) {
  write_with_format(unit, kEndFormat, {kEndTitle, text});
}

// Three empty lines, then the label with the count right-aligned in 7 columns.
void count_line(int unit, std::string_view text, int value) {
  write_with_format(unit, "(///,10X,A,I7)", {text, value});
}

void text_line(int unit, std::string_view text) { write_with_format(unit, "(///,10X,A)", {text}); }

// E22.16 shows the real in exponent form with a 16-digit 0.d mantissa in 22 columns.
void value_line(int unit, std::string_view text, double value) {
  write_with_format(unit, "(/,10X,A,E22.16)", {text, value});
}

// T41 tabs the value to column 41 whatever the label's length, so labels of different lengths line
// their values up.
void value_at_41(int unit, std::string_view text, double value) {
  write_with_format(unit, "(/,10X,A,T41,E22.16)", {text, value});
}

// The first entry follows the label at column 31; the colon stops the output when the n entries
// run out, and the repeated group puts each further entry on its own line at column 31.
void vector_lines(int unit, std::string_view text, const double* v, int n) {
  write_with_format(unit, "(//,10X,A,T31,E22.16,:,/,(T31,E22.16))",
                    {text, FormatItem::reals(v, n)});
}

// The active list as printed: an equality column e becomes n + e, a number above
// n becomes number + ae; the list itself is restored afterwards.
void active_list(int unit, int* L, int n, int nact, int ae, int neq_kept) {
  // With n = 5, ae = 3 and neq_kept = 2, the list 1,2,7,3 prints as 6,7,10,3: the two equality
  // entries gain n, the 7 above n gains ae, and the 3 stays.
  for (int k = 1; k <= nact; ++k) {
    if (k <= neq_kept) {
      at(L, k) += n;
    } else if (at(L, k) > n) {
      at(L, k) += ae;
    }
  }
  count_line(unit, "NUMBER OF ACTIVE CONSTRAINTS:", nact);
  // Ten entries a line, each in 4 columns after 2 blanks.
  write_with_format(unit, "(//,10X,A,//,(10(2X,I4)))",
                    {"ACTIVE CONSTRAINTS:", FormatItem::integers(L, nact)});
  // Entries above n were raised by ae, so they now lie above n + ae; entries at or below n were
  // never touched. In the example, 6,7,10,3 goes back to 1,2,7,3.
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
  // A code not listed below prints nothing.
  switch (code) {
    case 0: {
      if (print_level >= 10) vector_lines(unit, "POINT COMPUTED: ", x, n);
      // In the final report, a constraint dropped in the last pass gets its own iteration heading
      // before the end message.
      if (r != 0) {
        write_with_format(unit, "(////,80('-'),///,10X,'ITERATION: ',I7)", {iterations});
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
        // nact multipliers read from W starting at cG, four a line.
        write_with_format(unit, "(/,10X,A,/,(4(2X,E14.8)))",
                          {"LAGRANGE MULTIPLIERS:", FormatItem::reals(&at(W, cG), nact)});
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
      // The complaint is too long for one line, so it is split over two A items under the title.
      write_with_format(
          unit, "(////,80('*'),///,10X,A,/,10X,A,/,10X,A)",
          {kEndTitle, "THE DISTANCE BETWEEN THE POINTS OF TWO CONSECUTIVE ITERATIONS ",
           "IS \"TOO BIG\"."});
      text_line(unit, "PROBABLY PROBLEM UNBOUNDED FROM BELOW.");
      if (print_level >= 8) {
        value_at_41(unit, "-NORM OF THE POINT COMPUTED:", vector_max_abs(n, x, 1));
        value_at_41(unit, "-OBJECTIVE FUNCTION:", at(W, p3));
        count_line(unit, "NUMBER OF ITERATIONS:", iterations);
      }
      return;
    case -4:
      // A unit of 0 or below cannot take output, so this complaint goes to the default channel at
      // any print level; a valid unit gets the generic message only from level 7.
      if (unit <= 0) {
        write_with_format(zva::toolkit::kDefaultChannel, kEndFormat,
                          {kEndTitle, "INVALID NUMBER FOR THE OUTPUT CHANEL NUMBER."});
      } else if (print_level >= 7) {
        end_message(unit, "INVALID INTEGER VARIABLES.");
      }
      return;
    case kBoundsCrossedMessage:
      write_with_format(unit, "(////,80('*'),///,10X,A,/,10X,A,I5)",
                        {kEndTitle, "CI(I).GT.CS(I) FOR I= ", p2});
      return;
    case kBadStatusMessage:
      end_message(unit, "INCORRECT VECTOR IRE.");
      return;
    case -11:
    case -12:
    case -13:
    case -14:
    case -15:
      // code + 10 turns the code back into OPTR01's own indicator, so code -13 prints as -3.
      write_with_format(
          unit, "(////,80('*'),///,10X,A,/,10X,A,/,10X,A,I5)",
          {kEndTitle, "OPTR01 HAS NOT FOUND A FEASIBLE POINT.IND OF", "OPTR01=", code + 10});
      return;
    case kTraceMessage: {
      if (print_level >= 10) vector_lines(unit, "POINT COMPUTED: ", x, n);
      write_with_format(unit, "(////,80('-'),///,10X,'ITERATION: ',I7)", {iterations});
      if (r != 0) count_line(unit, "DELETED CONSTRAINT: ", printed_number(r, n, neq_kept));
      active_list(unit, L, n, nact, ae, neq_kept);
      // The status entries are listed, ten a line, only when p2 is positive.
      if (p2 > 0) {
        write_with_format(unit, "(//,10X,A,//,(10(2X,I4)))",
                          {"-CONSTRAINTS ASSOCIATED TO THE OBJECTIVE FUNCTION:",
                           FormatItem::integers(status, p2)});
      }
      // Any p3 other than 1 or 0 is reported as negative curvature.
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
