#!/usr/bin/env python3
"""Times the git commands of one project scan on their own.

    git_replay.py STRACE_EXECVE_LOG [THREADS]

Takes the git commands from an `strace -f -e trace=execve -s 4096` log of a
scan and runs them again, THREADS at a time (default 8, the git pool's size
on an 8-core machine), with the scan's git environment. Standard input is
empty, so `check-ignore --stdin` checks nothing: its process costs are kept,
its matching is not. Prints the wall time of the whole replay and, per git
subcommand, the count and the mean time of one process: the share of the
scan's time that process starts and git's own work take.
"""

import ast
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import threading
import time


def commands(log):
    found = []
    for line in open(log, errors="replace"):
        m = re.search(r'execve\("[^"]*git", (\[.*?\]), 0x', line)
        if not m:
            continue
        args = ast.literal_eval(m.group(1))
        if "-C" in args:
            found.append(args)
    return found


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: git_replay.py STRACE_EXECVE_LOG [THREADS]")
    threads = int(sys.argv[2]) if len(sys.argv) == 3 else 8
    cmds = commands(sys.argv[1])
    env = dict(os.environ, GIT_OPTIONAL_LOCKS="0", GIT_TERMINAL_PROMPT="0")
    times = collections.defaultdict(list)
    lock = threading.Lock()

    def run(args):
        start = time.perf_counter()
        subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        took = time.perf_counter() - start
        with lock:
            times[args[args.index("-C") + 2]].append(took)

    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        list(pool.map(run, cmds))
    wall = time.perf_counter() - start
    print(f"git replay: {len(cmds)} commands on {threads} threads in {wall * 1000:.0f} ms")
    for name, t in sorted(times.items(), key=lambda kv: -sum(kv[1])):
        print(f"  {name:14s} {len(t):5d} calls, {sum(t) / len(t) * 1000:6.1f} ms each")


if __name__ == "__main__":
    main()
