#!/usr/bin/env python3
"""Generates the expected strings of fortran_format_test.cpp with gfortran.

Each case is written by a small Fortran program compiled with gfortran; its
output lines become the rows of the C++ tables, which are pasted into the test
by hand. Run: python3 tests/toolkit/fortran_format_cases.py > /tmp/rows.txt
"""
import math
import os
import subprocess
import sys
import tempfile

NAN, INF = float("nan"), float("inf")

# (format, value) for one real under one descriptor.
REAL_CASES = [
    # Fw.d
    ("(F5.1)", 0.5), ("(F5.1)", -0.5), ("(F5.1)", 0.0), ("(F5.1)", -0.0),
    ("(F5.1)", 12.345), ("(F5.1)", 99.95), ("(F5.1)", 999.95), ("(F5.1)", 1234.5),
    ("(F5.1)", -123.4), ("(F5.1)", -12.34), ("(F5.1)", 0.05), ("(F5.1)", 0.25),
    ("(F5.1)", 0.35), ("(F5.1)", -0.04), ("(F5.1)", 180.0), ("(F5.1)", 1e300),
    ("(F3.1)", 0.5), ("(F2.1)", 0.5), ("(F2.1)", -0.5), ("(F4.1)", -0.04),
    ("(F10.0)", 123.0), ("(F4.0)", 0.4), ("(F8.3)", -1e-5), ("(F12.6)", math.pi),
    ("(F5.1)", NAN), ("(F3.1)", NAN), ("(F2.1)", NAN), ("(F9.1)", INF), ("(F8.1)", INF),
    ("(F4.1)", INF), ("(F2.1)", INF), ("(F9.1)", -INF), ("(F8.1)", -INF), ("(F4.1)", -INF),
    ("(F3.1)", -INF), ("(1PF6.2)", 1.25), ("(1PF6.2)", 0.05), ("(-1PF6.2)", 12.34),
    ("(-1PF6.2)", 0.5),
    # Ew.d with the 0.d mantissa
    ("(E10.3)", 1.0), ("(E10.3)", -1.0), ("(E10.3)", 0.0), ("(E10.3)", -0.0),
    ("(E10.3)", 1234.5), ("(E10.3)", 0.00012345), ("(E10.3)", 1e100), ("(E10.3)", 1e-100),
    ("(E10.3)", -1e-100), ("(E10.3)", 1e300), ("(E10.3)", -1e-300), ("(E10.3)", 5e-324),
    ("(E10.3)", 1.7976931348623157e308), ("(E10.3)", 9.9995e99), ("(E10.3)", 0.99995),
    ("(E9.3)", -1.0), ("(E8.3)", -1.0), ("(E8.3)", 1.0), ("(E7.3)", 1.0), ("(E9.3)", -1e100),
    ("(E10.3)", NAN), ("(E10.3)", INF), ("(E10.3)", -INF), ("(E2.1)", NAN),
    ("(E22.16)", 1.0 / 3.0), ("(E22.16)", -2.0 / 3.0), ("(E22.16)", 0.0),
    ("(E22.16)", 1e-200), ("(E14.8)", 12345.678901), ("(E14.8)", -0.001), ("(E14.8)", -1e100),
    # Dw.d with the 0.d mantissa
    ("(D12.4)", 1234.5), ("(D12.4)", 1234.5e100), ("(D12.4)", -1234.5e-103),
    ("(D12.4)", 1235.5), ("(D15.7)", math.pi), ("(D15.7)", -math.pi * 1e10),
    ("(D15.7)", 0.0), ("(D10.2)", 0.7071067811865476), ("(D10.2)", 1e-123),
    ("(D10.3)", -0.5), ("(D10.3)", -1e-123), ("(D9.2)", 1e10), ("(D9.2)", -1e10),
    ("(D9.2)", -1e100), ("(D8.2)", -1e-100), ("(D14.3)", 0.125), ("(D11.3)", -2.5e-7),
    ("(D18.8)", 0.1), ("(D18.8)", -123456789.0), ("(D18.8)", 1e-300),
    ("(D10.3)", NAN), ("(D9.2)", INF), ("(D10.3)", -INF), ("(D8.2)", -INF), ("(D3.1)", -INF),
    # kP: one digit before the point
    ("(1PD12.4)", 1234.5), ("(1PD9.2)", 1e-15), ("(1PD9.2)", 0.0), ("(1PD9.2)", -0.0),
    ("(1PD9.2)", -1e-15), ("(1PD9.2)", 9.995), ("(1PD9.2)", 1e100), ("(1PD10.3)", 1234.5),
    ("(1PD10.3)", -0.0001234), ("(1PD10.3)", 1e-100), ("(1PD10.3)", 5e-324),
    ("(1PD11.4)", 2.0 / 3.0), ("(1PD11.4)", -1e200), ("(1PD8.2)", 0.5), ("(1PD8.2)", -0.5),
    ("(1PD8.2)", 1e-100), ("(1PD12.4)", 1e100), ("(1PE10.3)", -9.9996), ("(2PE10.3)", 1234.5),
    ("(-1PE10.3)", 1234.5), ("(1PD9.2)", NAN), ("(1PD10.3)", -INF),
]

# (format, value) for one integer.
INTEGER_CASES = [
    ("(I4)", 0), ("(I4)", 5), ("(I4)", -5), ("(I4)", 9999), ("(I4)", -999), ("(I4)", 10000),
    ("(I4)", -1000), ("(I1)", -1), ("(I1)", 7), ("(I2)", -7), ("(I2)", 6), ("(I3)", -12),
    ("(I3)", -123), ("(I5)", 12), ("(I7)", 1234567), ("(I7)", -123456),
    ("(I10)", 2147483647), ("(I10)", -2147483648), ("(I11)", -2147483648),
    ("(I6)", 1080000), ("(I20)", 9223372036854775807),
]

TEXT_CASES = [
    ("(A)", "abc"), ("(A5)", "abc"), ("(A2)", "abc"), ("(A3)", "abc"), ("(A)", ""),
    ("(A4)", ""),
]

# (format, Fortran items, C++ items): several items, several lines, control descriptors.
# The C++ items refer to the arrays kTwelve (1/i, i = 1..12), kInts (1..12) and kBoundTable
# (index and bound status pairs 1, -1, 2, 0, ..., 7, 0) of the test.
TWELVE_F = "(/(1.0d0/i, i=1,12)/)"
INTS_F = "(/(i, i=1,12)/)"
LINE_CASES = [
    ("(5(1X,D12.5))", TWELVE_F, "FormatItem::reals(kTwelve, 12)"),
    ("(4(2X,E14.8))", "(/(1.0d0/i, i=1,6)/)", "FormatItem::reals(kTwelve, 6)"),
    ("(10(2X,I4))", INTS_F, "FormatItem::integers(kInts, 12)"),
    ("(10X,'| ',5(I5,': ',I2,' |'))",
     "1, -1, 2, 0, 3, 1, 4, 0, 5, -1, 6, 1, 7, 0",
     "FormatItem::integers(kBoundTable, 14)"),
    ("((10X,'| ',5(I5,': ',I2,' |')))",
     "1, -1, 2, 0, 3, 1, 4, 0, 5, -1, 6, 1, 7, 0",
     "FormatItem::integers(kBoundTable, 14)"),
    ("(10X,A,T31,E22.16,:,/,(T31,E22.16))", "'POINT COMPUTED: ', 0.5d0, -2.0d0, 1d-300",
     "\"POINT COMPUTED: \", 0.5, -2.0, 1e-300"),
    ("(10X,A,T31,E22.16,:,/,(T31,E22.16))", "'POINT COMPUTED: ', 0.5d0",
     "\"POINT COMPUTED: \", 0.5"),
    ("(10X,A,T31,E22.16,/,(T31,E22.16))", "'POINT COMPUTED: ', 0.5d0",
     "\"POINT COMPUTED: \", 0.5"),
    ("(10X,A,T41,D22.16)", "'-OBJECTIVE FUNCTION:', -1.25d0", "\"-OBJECTIVE FUNCTION:\", -1.25"),
    ("(' n2qn1',I4,' iters',I6,' simuls','   f=',D15.7,' residu',D10.2,'xxxx')",
     "3, 17, -2.3125d0, 1.0d-9", "3, 17, -2.3125, 1e-9"),
    ("(5X,'n2qn1: angle(-gp,d) = ',F5.1,' degrees')", "89.96d0", "89.96"),
    ("(5X,'decroissance attendue de f (df1):',1PD9.2)", "1.0d0", "1.0"),
    ("(4X,' nlis0',14X,2D18.8,D11.3)", "1.0d0, -2.5d0, -1.0d-3", "1.0, -2.5, -1e-3"),
    ("(1PD10.3,F6.2)", "1234.5d0, 1.5d0", "1234.5, 1.5"),
    ("(1P,D10.3,0P,F6.2)", "1234.5d0, 1.5d0", "1234.5, 1.5"),
    ("(F6.2,1PE10.3,F6.2,0PF6.2)", "1.25d0, 1.25d0, 1.25d0, 1.25d0", "1.25, 1.25, 1.25, 1.25"),
    ("(1PD9.2,(F6.2))", "1.5d0, 1.5d0, 2.5d0", "1.5, 1.5, 2.5"),
    ("(1X,I3,:,' tail')", "5", "5"),
    ("(1X,I3,' tail',I3)", "5", "5"),
    ("(' x',I3)", None, ""),
    ("(I3)", None, ""),
    ("()", None, ""),
    ("(/,' hdr')", None, ""),
    ("(I3,/,I3)", "1, 2", "1, 2"),
    ("(I3,//,I3)", "1, 2", "1, 2"),
    ("(I3,2/,I3)", "1, 2", "1, 2"),
    ("(3(I2))", "1, 2, 3, 4, 5, 6, 7", "1, 2, 3, 4, 5, 6, 7"),
    ("(I3,2(I2,'x'))", "1, 2, 3, 4, 5, 6", "1, 2, 3, 4, 5, 6"),
    ("(I2,3I3)", "1, 2, 3, 4, 5", "1, 2, 3, 4, 5"),
    ("(2(I2,2(1X,I1)))", "1, 2, 3, 4, 5, 6, 7", "1, 2, 3, 4, 5, 6, 7"),
    ("(I3,1X,2(1X,I1))", "1, 2, 3, 4, 5, 6", "1, 2, 3, 4, 5, 6"),
    ("(A,5X)", "'a'", "\"a\""),
    ("(A,5X,A)", "'a', 'b'", "\"a\", \"b\""),
    ("(A,T10,A,T3,A)", "'abc', 'x', 'Z'", "\"abc\", \"x\", \"Z\""),
    ("(A,TR3,A,TL2,A)", "'abc', 'x', 'Z'", "\"abc\", \"x\", \"Z\""),
    ("(A,TL9,A)", "'abc', 'x'", "\"abc\", \"x\""),
    ("(' it''s',A)", "'!'", "\"!\""),
    ("(\"say \"\"hi\"\"\")", None, ""),
    ("(i3, 1x, d10.3, a3)", "7, 0.5d0, 'abc'", "7, 0.5, \"abc\""),
    ("(1X,79('-'))", None, ""),
    ("(2(1X,A))", "'a', 'b', 'c'", "\"a\", \"b\", \"c\""),
]

# (Fortran items, C++ items) for list-directed lines.
LIST_CASES = [
    ("'YV : r0=', 1.5d0", "\"YV : r0=\", 1.5"),
    ("'YV : icicla=', 5", "\"YV : icicla=\", 5"),
    ("'YV : p=', (/(1.0d0/i, i=1,3)/)", "\"YV : p=\", FormatItem::reals(kTwelve, 3)"),
    ("1.0d20, 1.0d-20, -0.0d0, 0.0d0", "1e20, 1e-20, -0.0, 0.0"),
    ("1.0d300, 0.1d0, 1234567.0d0, 0.001d0, 0.09d0", "1e300, 0.1, 1234567.0, 0.001, 0.09"),
    ("1.0d16, 9.99999999999999999d16, 1.0d17, 123456789012345678.0d0",
     "1e16, 9.99999999999999999e16, 1e17, 123456789012345678.0"),
    ("0.09999999999999999d0, 4.9406564584124654d-324, huge(1.0d0), -huge(1.0d0)",
     "0.09999999999999999, 4.9406564584124654e-324, 1.7976931348623157e308, "
     "-1.7976931348623157e308"),
    ("ieee_value(1.0d0, ieee_quiet_nan), ieee_value(1.0d0, ieee_positive_inf), "
     "ieee_value(1.0d0, ieee_negative_inf)",
     "kNaN, kInf, -kInf"),
    ("(/1, -22, 333/), 123456789012_8, -2147483647-1",
     "FormatItem::integers(kListInts, 3), std::int64_t{123456789012}, -2147483647 - 1"),
    ("'a', 'b', 1, 'c'", "\"a\", \"b\", 1, \"c\""),
    ("1, 'x', 'y', 2, 3", "1, \"x\", \"y\", 2, 3"),
    ("'x'", "\"x\""),
    ("1.5d0, 'x'", "1.5, \"x\""),
]


def fortran_real(x):
    if math.isnan(x):
        return "ieee_value(1.0d0, ieee_quiet_nan)"
    if math.isinf(x):
        return "ieee_value(1.0d0, ieee_%s_inf)" % ("positive" if x > 0 else "negative")
    text = "%.17e" % x
    text = text.replace("e", "d")
    return "(" + text + ")" if x < 0 or (x == 0 and math.copysign(1, x) < 0) else text


def cpp_real(x):
    if math.isnan(x):
        return "kNaN"
    if math.isinf(x):
        return "kInf" if x > 0 else "-kInf"
    return repr(x)


def fortran_string(s):
    return "'" + s.replace("'", "''") + "'"


def cpp_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def run(statements):
    source = "program gen\n  use ieee_arithmetic\n  implicit none\n  integer :: i\n"
    for s in statements:
        source += "  " + s + "\n  write(*,'(A)') '@@'\n"
    source += "end program\n"
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "gen.f90")
        exe = os.path.join(tmp, "gen")
        with open(src, "w") as f:
            f.write(source)
        subprocess.run(["gfortran", "-ffree-line-length-none", "-o", exe, src], check=True)
        out = subprocess.run([exe], check=True, capture_output=True).stdout.decode("latin-1")
    chunks = out.split("@@\n")
    return [c[:-1].split("\n") if c else [] for c in chunks[:-1]]


def main():
    statements = []
    for fmt, x in REAL_CASES:
        statements.append("write(*,%s) %s" % (fortran_string(fmt), fortran_real(x)))
    for fmt, v in INTEGER_CASES:
        statements.append("write(*,%s) %d_8" % (fortran_string(fmt), v))
    for fmt, s in TEXT_CASES:
        statements.append("write(*,%s) %s" % (fortran_string(fmt), fortran_string(s)))
    for fmt, items, _ in LINE_CASES:
        statements.append("write(*,%s) %s" % (fortran_string(fmt), items or ""))
    for items, _ in LIST_CASES:
        statements.append("write(*,*) %s" % items)
    outputs = iter(run(statements))
    w = sys.stdout.write
    w("// Real cases\n")
    for fmt, x in REAL_CASES:
        (line,) = next(outputs)
        w("    {%s, %s, %s},\n" % (cpp_string(fmt), cpp_real(x), cpp_string(line)))
    w("// Integer cases\n")
    for fmt, v in INTEGER_CASES:
        (line,) = next(outputs)
        w("    {%s, %s, %s},\n" % (cpp_string(fmt), "std::int64_t{%d}" % v if abs(v) > 2**31 - 1
                                   else str(v), cpp_string(line)))
    w("// Text cases\n")
    for fmt, s in TEXT_CASES:
        (line,) = next(outputs)
        w("    {%s, %s, %s},\n" % (cpp_string(fmt), cpp_string(s), cpp_string(line)))
    w("// Line cases\n")
    for fmt, _, cpp in LINE_CASES:
        lines = next(outputs)
        w("    {%s, {%s}, %s},\n" % (cpp_string(fmt), cpp if cpp is not None else "",
                                      cpp_string("".join(l + "\n" for l in lines))))
    w("// List-directed cases\n")
    for _, cpp in LIST_CASES:
        (line,) = next(outputs)
        w("    {{%s}, %s},\n" % (cpp, cpp_string(line)))


if __name__ == "__main__":
    main()
