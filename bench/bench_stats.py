"""Ratios with 95 % bootstrap intervals over rounds, shared by the benchmark and its report.

Every figure is measured once per round for each side, the two sides back to back, so a round
is a pair and drift of the machine hits both alike. A ratio is mean(ours) / mean(theirs) over
the rounds, or for a quantile of single calls, the quantile of all calls of all rounds pooled;
its interval comes from resampling whole rounds.
"""

import collections
import random
import statistics

RESAMPLES = 1000


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * q))]


def ratio_interval(ours, theirs, resamples=RESAMPLES, seed=1):
    """(ratio, low, high) of mean(ours)/mean(theirs), both lists indexed by round."""
    n = min(len(ours), len(theirs))
    ours, theirs = ours[:n], theirs[:n]
    if n == 0 or sum(theirs) == 0:
        return None
    ratio = sum(ours) / sum(theirs)
    rng = random.Random(seed)
    draws = []
    for _ in range(resamples):
        picks = [rng.randrange(n) for _ in range(n)]
        below = sum(theirs[i] for i in picks)
        if below > 0:
            draws.append(sum(ours[i] for i in picks) / below)
    draws.sort()
    low = draws[int(len(draws) * 0.025)]
    high = draws[min(len(draws) - 1, int(len(draws) * 0.975))]
    return ratio, low, high


def clock_tick(values):
    """The step of the clock that timed |values|: the smallest gap between two of them."""
    distinct = sorted(set(values))
    gaps = [b - a for a, b in zip(distinct, distinct[1:]) if b - a > 1e-9]
    return min(gaps) if gaps else 0.0


def quantile_of_counts(counts, q, tick):
    """The q-quantile of calls given as {time: calls}. A page's clock moves in ticks (20 µs in
    a cross-origin isolated WebKit page), so each time's calls are spread evenly over its tick,
    as for grouped data; otherwise the quantile, and every ratio of two, would jump a whole
    tick at a time. With a tick of 0 this is the plain quantile."""
    target = q * sum(counts.values())
    below = 0
    for value in sorted(counts):
        calls = counts[value]
        if below + calls > target:
            return value - tick / 2 + tick * (target - below) / calls
        below += calls
    return max(counts)


def _merged(counters):
    total = collections.Counter()
    for counter in counters:
        total.update(counter)
    return total


def pooled_quantile(rounds, q):
    """The q-quantile of the calls of all the given rounds (lists of call times) together."""
    counts = _merged(collections.Counter(r) for r in rounds)
    return quantile_of_counts(counts, q, clock_tick(counts))


def pooled_ratio_interval(ours, theirs, q, resamples=RESAMPLES, seed=1):
    """(ratio, low, high) of the pooled q-quantiles; ours and theirs are lists of rounds."""
    n = min(len(ours), len(theirs))
    if n == 0:
        return None
    ours = [collections.Counter(r) for r in ours[:n]]
    theirs = [collections.Counter(r) for r in theirs[:n]]
    tick = clock_tick(list(_merged(ours)) + list(_merged(theirs)))

    def ratio_of(picks):
        return (quantile_of_counts(_merged(ours[i] for i in picks), q, tick) /
                quantile_of_counts(_merged(theirs[i] for i in picks), q, tick))

    ratio = ratio_of(range(n))
    rng = random.Random(seed)
    draws = sorted(ratio_of([rng.randrange(n) for _ in range(n)]) for _ in range(resamples))
    low = draws[int(len(draws) * 0.025)]
    high = draws[min(len(draws) - 1, int(len(draws) * 0.975))]
    return ratio, low, high


def relative_half_width(interval):
    ratio, low, high = interval
    return max(high - ratio, ratio - low) / ratio


def mean(values):
    return statistics.fmean(values) if values else float("nan")
