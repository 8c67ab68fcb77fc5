#!/usr/bin/env python3
"""Our object tracker over many fern and shuffle seeds, judged against the peers.

One run's fate owes much to the tracker's draw, so a change to the tracker is
judged over seeds. This runs bench_dz_object_tracker_video's whole-target runs
once with the peers (OpenCV's TLD and MedianFlow do not depend on our seed),
then ours alone at every seed, side by side, and prints for each seed and in
total:

  followed  frames our box centre lies on the target (whole-target runs)
  above     of those, boxes scoring above 0.5
  off       boxes off the target (wrong, or while it is away) at 0.5 or more
  short     bars missed: a target below the worse peer, a target followed
            after its return on fewer than half of TLD's frames there, or
            the total (of the targets run) below TLD's

and then every bar missed, with the seeds it was missed at, and every target
with boxes off it at 0.5 or more, with how many at each seed.

  seed_sweep.py build/release/bench/dz_object_tracker/bench_dz_object_tracker_video
  seed_sweep.py BENCH --seeds 1-20 --jobs 8 --out /tmp/sweep --filter 'crossing|title_card'
  seed_sweep.py BENCH --seeds 1-20 --out /tmp/after --peers /tmp/sweep   (the peers as before)
"""
import argparse
import collections
import glob
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def run(bench, out, seed, peers, pattern):
    env = dict(os.environ, DZ_TRACKER_SEED=str(seed), DZ_TRACKER_PEERS="1" if peers else "0")
    subprocess.run([bench, "--benchmark_filter=" + pattern, "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read(out)


def read(path):
    results = {}
    for b in json.load(open(path))["benchmarks"]:
        if "error_message" in b:
            sys.exit("%s: %s" % (b["name"], b["error_message"]))
        results[key(b["name"])] = b
    return results


# A run's name as listed and reported ("group/target/iterations:1") without
# its settings.
def key(name):
    return name.split("/iterations")[0]


def seeds_of(text):
    seeds = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        seeds.extend(range(int(low), int(high or low) + 1))
    return seeds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bench", help="the bench_dz_object_tracker_video program")
    parser.add_argument("--seeds", default="1-10", help="seeds, as 1-20 or 1,4,7 (default 1-10)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="runs side by side")
    parser.add_argument("--out", default="seed_sweep", help="folder for the runs' JSON files")
    parser.add_argument("--peers", help="take the peers' counts from an earlier sweep's --out folder")
    parser.add_argument("--filter", default="", help="only targets whose group/name matches this expression")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    # Whole-target runs only (the 50-frame runs are listed under _50/), named
    # one by one.
    listing = subprocess.run([args.bench, "--benchmark_list_tests=true"], check=True, capture_output=True,
                             text=True).stdout.split()
    names = [n for n in listing if "_follow/" in n and re.search(args.filter, n)]
    if not names:
        sys.exit("no target matches %r" % args.filter)
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    seeds = seeds_of(args.seeds)
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # The peers take most of the time: one run a target, first in line.
        peer_runs = [] if args.peers else [
            pool.submit(run, args.bench, os.path.join(args.out, "peers%d.json" % k), 1, True,
                        "^" + re.escape(n) + "$") for k, n in enumerate(names)]
        ours_runs = {s: pool.submit(run, args.bench, os.path.join(args.out, "s%d.json" % s), s, False, pattern)
                     for s in seeds}
        peers = {}
        for f in peer_runs:
            peers.update(f.result())
        if args.peers:
            for f in glob.glob(os.path.join(args.peers, "peers*.json")):
                peers.update(read(f))
            missing = [n for n in map(key, names) if n not in peers]
            if missing:
                sys.exit("%s holds no peer run of %s" % (args.peers, ", ".join(missing)))
        ours = {s: f.result() for s, f in ours_runs.items()}
    # Peers judged on labels or rules changed since, or shown the videos in
    # another form, were judged on another truth, and so would their bars be.
    # A run's fingerprint of its labels, judging rules and the videos'
    # settings (with the frames in view and after the return) tells; one
    # without it cannot say.
    if args.peers:
        def truth(b):
            return b.get("truth"), b["visible"], b["returned"]

        stale = sorted({n for runs in ours.values() for n, b in runs.items()
                        if n in peers and truth(b) != truth(peers[n])})
        if stale:
            sys.exit("%s holds peer runs on other labels, judging rules or video settings (or without their fingerprint) "
                     "of %s: run without --peers" % (args.peers, ", ".join(stale)))

    missed = collections.defaultdict(list)
    off = collections.defaultdict(list)
    print("%6s %9s %7s %4s %6s" % ("seed", "followed", "above", "off", "short"))
    totals = collections.Counter()
    for s in seeds:
        row = collections.Counter()
        ours_total = tld_total = 0
        for name, b in sorted(ours[s].items()):
            p = peers.get(name)
            if p is None:
                continue
            row["followed"] += b["ours"]
            row["above"] += b["on_above_half"]
            row["off"] += b["off_at_half"]
            if b["off_at_half"] > 0:
                off[name].append((s, b["off_at_half"]))
            ours_total += b["ours"]
            tld_total += p["tld"]
            if b["ours"] < min(p["tld"], p["medianflow"]):
                missed[name + ": below the worse peer"].append((s, b["ours"], min(p["tld"], p["medianflow"])))
            if 2 * b["ours_back"] < p["tld_back"]:
                missed[name + ": under half of TLD after the return"].append((s, b["ours_back"], p["tld_back"]))
        if ours_total < tld_total:
            missed["total: below TLD's"].append((s, ours_total, tld_total))
        row["short"] = sum(1 for v in missed.values() for m in v if m[0] == s)
        totals.update(row)
        print("%6d %9d %7d %4d %6d" % (s, row["followed"], row["above"], row["off"], row["short"]))
    print("%6s %9d %7d %4d %6d" % ("all", totals["followed"], totals["above"], totals["off"], totals["short"]))
    for what, where in sorted(missed.items(), key=lambda kv: -len(kv[1])):
        print("%s: at %d of %d seeds (seed: ours, bar) %s" %
              (what, len(where), len(seeds), ", ".join("%d: %d, %d" % (s, o, m) for s, o, m in where)))
    for name, where in sorted(off.items(), key=lambda kv: -sum(n for _, n in kv[1])):
        print("%s: %d boxes off at 0.5 or more, at %d of %d seeds (seed: boxes) %s" %
              (name, sum(n for _, n in where), len(where), len(seeds), ", ".join("%d: %d" % sw for sw in where)))


if __name__ == "__main__":
    main()
