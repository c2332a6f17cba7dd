#!/usr/bin/env python3
"""Checks the targets of the window's commands from the output of
quorvex-commandbench and quorvex-windowbench, as bench/run collects it."""

import re
import sys


def section(text, name):
    marker = f"== {name}\n"
    if marker not in text:
        return None
    part = text.split(marker, 1)[1].split("== ", 1)[0]
    ratios = re.findall(r"([0-9.]+) s .*ratio ([0-9.]+)", part)
    beyond = re.search(r"\(([-0-9.]+) s beyond", part)
    if not ratios:
        return None
    return float(ratios[-1][1]), float(beyond.group(1)) if beyond else None


def main():
    text = open(sys.argv[1]).read()
    if not text.strip():
        print("\nCommands: skipped (no walk tree)")
        return 0
    missed = []

    def check(ok, label):
        print(f"  [{'ok' if ok else 'MISSED'}] {label}")
        if not ok:
            missed.append(label)

    print("\nTargets of the window's commands")
    walk = section(text, "commandbench walk")
    check(walk is not None and walk[1] < 1.0,
          f"add-folder command beyond the walk < 1 s: {walk[1] if walk else float('nan'):.3f} s")
    run = section(text, "commandbench convert")
    check(run is not None and run[0] <= 1.10,
          f"conversion run <= 1.10x the engine: {run[0] if run else float('nan'):.2f}x")
    window_walk = section(text, "windowbench walk")
    if window_walk:
        check(window_walk[0] <= 1.5, f"window add folder <= 1.5x the walk: {window_walk[0]:.2f}x")
        window_run = section(text, "windowbench convert")
        check(window_run is not None and window_run[0] <= 1.2,
              f"window convert <= 1.2x the engine: {window_run[0] if window_run else float('nan'):.2f}x")
    else:
        print("  [skipped] window (quorvex-windowbench not built)")
    if missed:
        print(f"\n{len(missed)} target(s) missed: " + "; ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
