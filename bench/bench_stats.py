"""Ratios with 95 % bootstrap intervals over rounds, shared by the benchmark and its report.

Every figure is measured once per round for each side, the two sides back to back, so a round
is a pair and drift of the machine hits both alike. A ratio is mean(ours) / mean(theirs) over
the rounds, or for a quantile of single calls, the quantile of all calls of all rounds pooled;
its interval comes from resampling whole rounds.
"""

import heapq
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


def pooled_quantile(rounds, q):
    """The q-quantile of the calls of all the given rounds (lists of call times) together."""
    values = [v for r in rounds for v in r]
    rank = min(len(values) - 1, int(len(values) * q))
    if q > 0.9:  # the few largest are found without sorting everything
        return heapq.nlargest(len(values) - rank, values)[-1]
    return sorted(values)[rank]


def pooled_ratio_interval(ours, theirs, q, resamples=RESAMPLES, seed=1):
    """(ratio, low, high) of the pooled q-quantiles; ours and theirs are lists of rounds."""
    n = min(len(ours), len(theirs))
    if n == 0:
        return None
    ratio = pooled_quantile(ours[:n], q) / pooled_quantile(theirs[:n], q)
    rng = random.Random(seed)
    draws = []
    for _ in range(resamples):
        picks = [rng.randrange(n) for _ in range(n)]
        draws.append(pooled_quantile([ours[i] for i in picks], q) /
                     pooled_quantile([theirs[i] for i in picks], q))
    draws.sort()
    low = draws[int(len(draws) * 0.025)]
    high = draws[min(len(draws) - 1, int(len(draws) * 0.975))]
    return ratio, low, high


def relative_half_width(interval):
    ratio, low, high = interval
    return max(high - ratio, ratio - low) / ratio


def mean(values):
    return statistics.fmean(values) if values else float("nan")
