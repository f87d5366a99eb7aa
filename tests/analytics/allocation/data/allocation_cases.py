#!/usr/bin/env python3
"""Converts JSON files of reduced allocation calls into a C++ table that
allocation_cases_test.cpp includes. The JSON files sit beside this script; run
it from this folder when the cases change (the tables in the tree are its
output, byte for byte):
  python3 allocation_cases.py wrong-answers.json > allocation_cases.inc
  python3 allocation_cases.py practice.json > practice_cases.inc
  python3 allocation_cases.py sharpe.json > sharpe_cases.inc
  python3 allocation_cases.py --refusals sharpe.json > sharpe_refusals.inc
  python3 allocation_cases.py --rows rows.json > rows_cases.inc

wrong-answers.json: twelve calls, each reduced to a small input, that returned
status 0 with weights that were not the optimum (names a_) or broke a
constraint (b_), or a failure code on a problem with a clean optimum (c_).
practice.json: four everyday shapes that returned a failure code although the
problem has a clean optimum (a budget beside one equality per sector, a single
degenerate vertex, positive floors beside rows, a row with b = +inf).
sharpe.json: a maximum-Sharpe call with one asset locked at a positive weight
beside floors and rows (known optimum), and one with no portfolio earning more
than rf (refused with -100).

rows.json: four calls refused although the problem has a clean optimum: a stock
held at zero by an equality row beside a budget, a dollar-neutral book in units
of 1e15, maximum Sharpe with caps near 1e-9 on the two best assets, and a
blending problem whose one nonzero right side is a rounding (4.4e-16). Its
layout differs (--rows): "model" (IT, MV, SR), the rows as "rows" (one list
per row), and the optimum in the "note": the weights in its last "= [...]",
and for the Sharpe ratio the ratio after "ratio". The objective is formed
exactly at those weights; they go into the table as optimum_x only when they
are below 100 in magnitude (the test holds them to 1e-8 absolutely; the note's
ten digits of a weight of 1e12 do not carry that).

Each JSON entry of the other files holds the export's arguments (matrices row-major as nested
lists, "inf" and "-inf" for infinities) and either an "optimum_x", the known
optimal weights (the test then holds x to them, and the optimum is the
objective there, formed here in exact rational arithmetic, or for the Sharpe
ratio the entry's "optimum_sharpe"), or, under "seen",
a line starting with "reference:" whose number after "objective" or "Sharpe"
is the optimum found by an independent solver. REFERENCE_OVERRIDES replaces or
supplies such a number where a second independent solve showed it to be off
or the entry lists none (see the comments there). An entry with "expected_info" is a
call that must be refused with that code; those go out only with --refusals,
each as {case, code}, and the others only without it."""
import json
import math
import re
from fractions import Fraction
import sys

# a_it_eq_as_ineq: the listed figure (0.028283756584) is above the optimum. An
# interior-point solve of the same problem without its two repeated rows (an
# equality given again as two opposite inequalities) reaches 0.0282324831011762
# with Kuhn-Tucker residual 2e-15 and violation 6e-14; Q is positive definite,
# so that point is the optimum.
#
# sr_positive_floors: the best Sharpe ratio from an interior-point solve of the
# homogenised problem (cvxopt, tolerances 1e-14), then polished by solving the
# Kuhn-Tucker system on its active set (the two agree to 1e-12; multipliers of
# the active inequalities positive, violation 8e-12).
#
# sr_inf_row: the row with b = +inf binds nothing and the optimum holds the
# second asset alone, x = e_2 (the same two solves agree with it to 1e-15), so
# the ratio is (mu_2 - rf) / sqrt(Q_22).
REFERENCE_OVERRIDES = {
    "a_it_eq_as_ineq": 0.028232483101176223,
    "sr_positive_floors": 0.0032777903074574623,
    "sr_inf_row": (0.10719242 - 0.09961589294708284) / math.sqrt(0.07453664583806804),
}

EXPORTS = {"ZVAallocIT": "kIndexTracking", "ZVAallocMV": "kMeanVariance",
           "ZVAallocSharpeRatio": "kSharpe"}


def number(v):
    if v in ("inf", float("inf")):
        return "kInf"
    if v in ("-inf", float("-inf")):
        return "-kInf"
    if math.isnan(float(v)):
        return "kNaN"
    return repr(float(v))


def vector(values):
    flat = []
    for v in values:
        flat.extend(v if isinstance(v, list) else [v])
    return "{" + ", ".join(number(v) for v in flat) + "}"


def objective_at(entry, x):
    """The model's objective at x, exact but for the final rounding."""
    n = entry["n"]
    q = [[Fraction(v) for v in row] for row in entry["Q"]]
    xf = [Fraction(v) for v in x]
    quad = sum(xf[i] * q[i][j] * xf[j] for i in range(n) for j in range(n)) / 2
    if entry["export"] == "ZVAallocIT":
        return float(quad - sum(Fraction(s) * v for s, v in zip(entry["s"], xf)))
    if entry["export"] == "ZVAallocMV":
        return float(quad)
    raise ValueError("no closed form for the Sharpe ratio's optimum")


def reference(name, entry):
    if name in REFERENCE_OVERRIDES:
        return REFERENCE_OVERRIDES[name]
    if "optimum_sharpe" in entry:
        return entry["optimum_sharpe"]
    if "optimum_objective" in entry:
        return entry["optimum_objective"]
    if "expected_info" in entry:
        return float("nan")
    if "optimum_x" in entry:
        return objective_at(entry, entry["optimum_x"])
    line = next(s for s in entry["seen"] if s.startswith("reference"))
    return float(re.search(r"(?:=|Sharpe)\s*([-+0-9.eE]+)", line).group(1))


MODELS = {"IT": "ZVAallocIT", "MV": "ZVAallocMV", "SR": "ZVAallocSharpeRatio"}


def rows_entry(e):
    """An entry of rows.json in the layout of the other files."""
    e = dict(e)
    e["export"] = MODELS[e["model"]]
    m = e["meq"] + e["mineq"]
    e["A"] = [[e["rows"][k][i] for k in range(m)] for i in range(e["n"])]
    x = [float(v) for v in e["note"].rsplit("= [", 1)[1].split("]")[0].split(",")]
    if e["model"] == "SR":
        e["optimum_sharpe"] = float(re.search(r"ratio ([-+0-9.eE]+)", e["note"]).group(1))
    else:
        e["optimum_objective"] = objective_at(e, x)
    if max(abs(v) for v in x) < 100:
        e["optimum_x"] = x
    return e


def main():
    if sys.argv[1] == "--rows":
        cases = json.load(open(sys.argv[2]))
        print("// Generated by allocation_cases.py from rows.json; do not edit by hand.")
        for name, e in cases.items():
            emit(name, rows_entry(e), False)
        return
    refusals = sys.argv[1] == "--refusals"
    path = sys.argv[-1]
    cases = json.load(open(path))
    print("// Generated by allocation_cases.py from %s; do not edit by hand." % path.split("/")[-1])
    for name, e in cases.items():
        if ("expected_info" in e) != refusals:
            continue
        emit(name, e, refusals)


def emit(name, e, refusals):
    export = e["export"]
    returns = e["r"] if export == "ZVAallocIT" else e["mu"]
    s = e.get("s", [])
    level = e["d"] if export == "ZVAallocIT" else (
        e["target"] if export == "ZVAallocMV" else e["rf"])
    fields = [f'"{name}"', "Export::" + EXPORTS[export], str(e["n"]), str(e["meq"]),
              str(e["mineq"]), vector(e["Q"]), vector(returns), vector(s),
              number(e.get("rb", 0.0)), vector(e["A"]), vector(e["b"]), vector(e["lb"]),
              vector(e["ub"]), number(level), number(reference(name, e))]
    if "optimum_x" in e:
        fields.append(vector(e["optimum_x"]))
    if refusals:
        print("{{" + ",\n ".join(fields) + "}, " + str(e["expected_info"]) + "},")
    else:
        print("{" + ",\n ".join(fields) + "},")


if __name__ == "__main__":
    main()
