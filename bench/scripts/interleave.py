#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-program runs side by side: the commands take turns, round after
round (in a rotating order), so that a change in the machine's load falls
on all of them alike.  Prints each command's median time on the clock and
in the processor, and the median of its per-round ratios to the first
command, with the quartiles of those ratios.

  interleave.py [-r ROUNDS] [-w WARMUP] [--cpu N] [--items FILE] NAME=COMMAND ...

NAME/OTHER=COMMAND sets its ratios against command OTHER instead of the
first.  COMMAND is split as a shell would split it, but runs without a shell
(leading VAR=VALUE words set its environment, as in a shell), its output
thrown away.  With --items, round i replaces {} in every command by
line i of FILE (the lines taken in rotation); {n} is replaced by the number
of the round (warm-up rounds count from 0 as well, and go first), so that each round shows another picture.
With --cpu the commands run on processor N alone.  A command that fails
stops the measurement.
"""
import argparse
import os
import re
import shlex
import statistics
import sys
import time


def run(argv):
    """Wall and processor seconds of one run."""
    environment = dict(os.environ)
    while argv and re.match(r"[A-Za-z_][A-Za-z0-9_]*=", argv[0]):
        name, _, value = argv[0].partition("=")
        environment[name] = value
        argv = argv[1:]
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter_ns()
        pid = os.posix_spawnp(argv[0], argv, environment,
                              file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                            (os.POSIX_SPAWN_DUP2, devnull, 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = (time.perf_counter_ns() - start) / 1e9
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"interleave: {shlex.join(argv)} ended with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def quartiles(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return q[0], q[2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-r", "--rounds", type=int, default=30)
    parser.add_argument("-w", "--warmup", type=int, default=3)
    parser.add_argument("--cpu", type=int)
    parser.add_argument("--items")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    named = []
    bases = []
    for c in args.commands:
        name, _, command = c.partition("=")
        name, _, base = name.partition("/")
        named.append((name, shlex.split(command)))
        bases.append(base)
    names = [n for n, _ in named]
    bases = [names.index(b) if b else 0 for b in bases]
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    items = [""]
    if args.items:
        with open(args.items) as f:
            items = [line.rstrip("\n") for line in f if line.strip()]

    def argv_of(i, k):
        item = items[i % len(items)]
        return [a.replace("{}", item).replace("{n}", str(i)) for a in named[k][1]]

    for i in range(args.warmup):
        for k in range(len(named)):
            run(argv_of(i, k) if "{n}" not in " ".join(named[k][1]) else
                [a.replace("{n}", f"warm{i}") for a in argv_of(i, k)])
    walls = [[] for _ in named]
    cpus = [[] for _ in named]
    for i in range(args.rounds):
        order = list(range(len(named)))
        order = order[i % len(order):] + order[:i % len(order)]
        for k in order:
            wall, cpu = run(argv_of(i, k))
            walls[k].append(wall)
            cpus[k].append(cpu)
    width = max(len(n) for n, _ in named)
    for k, (name, _) in enumerate(named):
        line = (f"{name:<{width}}  median {statistics.median(walls[k]) * 1000:8.2f} ms"
                f"  processor {statistics.median(cpus[k]) * 1000:8.2f} ms")
        b = bases[k]
        if b != k:
            ratios = [w / v for w, v in zip(walls[k], walls[b])]
            cpu_ratios = [c / v for c, v in zip(cpus[k], cpus[b]) if v > 0]
            low, high = quartiles(ratios)
            line += (f"  / {names[b]}: {statistics.median(ratios):.3f}"
                     f" (quartiles {low:.3f}-{high:.3f})")
            if cpu_ratios:
                line += f", processor {statistics.median(cpu_ratios):.3f}"
        print(line)
    print(f"({args.rounds} rounds" + (f", {len(items)} items in rotation" if args.items else "")
          + (f", on processor {args.cpu}" if args.cpu is not None else "") + ")")


if __name__ == "__main__":
    main()
