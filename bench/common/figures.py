"""Small helpers for printing figures side by side."""

import math
import statistics


def mib(kib):
    return kib / 1024


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def percentile(values, share):
    """The nearest-rank percentile (share 0.95 for the 95th): the smallest
    value that at least that share of the values do not exceed."""
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    rank = max(1, math.ceil(share * len(values)))
    return values[rank - 1]


def fmt(value, pattern="{:.0f}"):
    return "-" if value is None else pattern.format(value)


def best_peer(labels, sums, key):
    """(value, label) of the peer with the lowest figure, or (None, None).
    Lower is better for every figure these benches print."""
    values = [(sums[l][key], l) for l in labels if not l.startswith("tamblin") and sums[l].get(key) is not None]
    return min(values) if values else (None, None)


def ratio_line(name, mine, best, peer, pattern="{:.0f}", width=44):
    """'name  0.78x  (mine vs peer best)', or None without both figures."""
    if mine is None or best is None:
        return None
    # A ratio to nothing, or to a figure that fell (memory given back), says
    # nothing: the two figures stand alone then.
    ratio = f"{mine / best:5.2f}x" if best > 0 else "    -"
    return f"  {name:<{width}} {ratio}  ({fmt(mine, pattern)} vs {peer} {fmt(best, pattern)})"


def print_ratios(labels, sums, subject, rows, width=44):
    """Prints, for each (key, name, pattern) row, the ratio of `subject`'s
    figure to the best peer's; nothing when only the shell's own launches
    ran, since there is no peer to read them against."""
    if all(label.startswith("tamblin") for label in labels):
        return
    print()
    print(f"Ratios of {subject} to the best peer (below 1 is better than every peer)")
    for key, name, pattern in rows:
        line = ratio_line(name, sums[subject].get(key), *best_peer(labels, sums, key), pattern, width)
        if line:
            print(line)
