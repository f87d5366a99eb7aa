#!/usr/bin/python3
"""ZVAallocMV beside R's quadprog::solve.QP on the mean-variance problems of
bench/mean_variance_problem.h (both families, n = 50, 100, 250, 500), in one
run: rounds alternate the benchmark program of each build directory with
bench/qp_quadprog.R, and each time is the median over the rounds. Ratios are
taken on processor time (both solvers run on one thread, and a loaded machine
disturbs it less than the wall clock); wall-clock figures are printed beside.
Run from the source tree after a build:
  /usr/bin/python3 bench/mean_variance_quadprog.py [--rounds R] [build-dir ...]
Several build directories (say, before and after a change) get a column each."""
import argparse
import json
import os
import re
import statistics
import subprocess

R_LINE = re.compile(r"family=(\d) n=(\d+) solve\.QP ([\d.]+) ms \(cpu ([\d.]+) ms\)\s+"
                    r"objective (\S+)\s+iterations \d+\s+assets_held (\d+)")
BENCH_NAME = re.compile(r"BM_ZVAallocMV/(\d+)/(\d)$")


def run_bench(build):
    out = subprocess.run([f"{build}/bench/allocation_bench", "--benchmark_filter=BM_ZVAallocMV",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True)
    result = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        m = BENCH_NAME.match(b["name"])
        if m:
            n, family = int(m.group(1)), int(m.group(2))
            result[(family, n)] = (b["real_time"], b["cpu_time"], b["objective"], b["assets_held"],
                                   b["status"])
    return result


def run_r():
    out = subprocess.run(["Rscript", "bench/qp_quadprog.R"], check=True, capture_output=True,
                         text=True)
    result = {}
    for line in out.stdout.splitlines():
        m = R_LINE.match(line)
        if m:
            result[(int(m.group(1)), int(m.group(2)))] = (float(m.group(3)), float(m.group(4)),
                                                          float(m.group(5)), int(m.group(6)))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("builds", nargs="*", default=["build"])
    args = parser.parse_args()
    load_before = os.getloadavg()
    ours = {b: [] for b in args.builds}
    theirs = []
    for _ in range(args.rounds):
        for b in args.builds:
            ours[b].append(run_bench(b))
        theirs.append(run_r())
    load_after = os.getloadavg()

    def median(rounds, key, field):
        return statistics.median(r[key][field] for r in rounds)

    print(f"{os.cpu_count()} processors; load average {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after; {args.rounds} rounds, medians; times in ms")
    header = f"{'family':>6} {'n':>4} {'held':>9} {'rel. obj.':>9} {'solve.QP cpu (wall)':>20}"
    for b in args.builds:
        header += f" | {b + ' cpu (wall)':>24} {'ratio':>5}"
    print(header)
    for key in sorted(theirs[0]):
        family, n = key
        r_wall, r_cpu = median(theirs, key, 0), median(theirs, key, 1)
        r_obj, r_held = theirs[0][key][2], theirs[0][key][3]
        last = ours[args.builds[-1]][0][key]
        line = (f"{family:>6} {n:>4} {int(last[3]):>4}/{r_held:<4} "
                f"{abs(last[2] - r_obj) / r_obj:>9.1e} {r_cpu:>10.3f} ({r_wall:>8.3f})")
        for b in args.builds:
            wall, cpu = median(ours[b], key, 0), median(ours[b], key, 1)
            status = int(ours[b][0][key][4])
            flag = "" if status == 0 else f" status {status}"
            line += f" | {cpu:>12.3f} ({wall:>9.3f}) {cpu / r_cpu:>5.2f}{flag}"
        print(line)


if __name__ == "__main__":
    main()
