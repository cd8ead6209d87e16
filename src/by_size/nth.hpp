// The K-th value in ascending order, from the counts: the place of its
// divisor among all divisors d' of 60^n, its rank, from the counts of the
// intervals; then the keys, counted by floor sums and aimed by a model of
// their count, narrowed to a window of a few points about that rank; then
// the window's points in exact order, placed by the count of keys below it.
// No value before it is walked.  Uses by_size/sorted.hpp.

#pragma once

#include "sorted.hpp"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gmp.h>
#include <stdexcept>
#include <vector>

/* The number of points (x, y, z) whose key is below t: for each z, the
   largest x with a key at most t - 1, summed over y by a floor sum. */
static int128 keys_below(int128 t)
{
    const int n = lattice->lattice_n;
    int128 total = 0;
    for (int z = 0; z <= n; ++z) {
        int128 c = t - 1 - z * LOG2_5;
        if (c < 0)
            break;
        total += row_sum(c, 0, n + 1, 0, 2 * n);
    }
    return total;
}

/* A model of keys_below, to aim its steps: the number of points with a key
   below t is about the volume of the box [0, 2n + 1] x [0, n + 1]^2 below
   the plane x + y log2(3) + z log2(5) = t / ONE + (1 + log2(3) + log2(5)) /
   2, each point standing for the unit cube it is the centre of.  That
   volume is the sum, over the corners of the box, of the signed simplex
   cut off beyond each (inclusion and exclusion), (t - corner)^3 /
   (6 log2(3) log2(5)). */
static long double keys_below_model(int128 t)
{
    const long double n = lattice->lattice_n, l3 = std::log2(3.0L), l5 = std::log2(5.0L);
    const long double s = (long double)t / (long double)ONE + (1 + l3 + l5) / 2;
    const long double side[3] = {2 * n + 1, (n + 1) * l3, (n + 1) * l5};
    long double volume = 0;
    for (int corner = 0; corner < 8; ++corner) {
        long double r = s;
        for (int k = 0; k < 3; ++k)
            if (corner >> k & 1)
                r -= side[k];
        if (r > 0)
            volume += (std::popcount(unsigned(corner)) % 2 ? -1 : 1) * r * r * r;
    }
    return volume / (6 * l3 * l5);
}

/* The least t in (t_low, t_high] where the model, moved by bias, reaches
   aim, or t_high: by halving, as the model rises with t. */
static int128 model_aim(int128 t_low, int128 t_high, long double bias, int128 aim)
{
    while (t_high - t_low > 1) {
        int128 mid = t_low + (t_high - t_low) / 2;
        if (keys_below_model(mid) + bias < (long double)aim)
            t_low = mid;
        else
            t_high = mid;
    }
    return t_high;
}

/* Into u the largest m 2^s with m < 2^64 and mp_log2(m 2^s) <= t, for t >= 0;
   returns s.  mp_log2 reads only the top 64 bits, so it rises with m, and is
   exactly b ONE at 2^b: the search is over the m of one power of 2. */
static mp_bitcnt_t mp_log2_at_most(mpz_t u, int128 t)
{
    int64_t bits = int64_t(t >> 64); /* u lies in [2^bits, 2^(bits + 1)) */
    /* A shift past 2^31 bits (n past about 7.3 * 10^8) fits mp_bitcnt_t. */
    const mp_bitcnt_t shift = mp_bitcnt_t(std::max<int64_t>(bits - 63, 0));
    const int top = int(bits - int64_t(shift)); /* the bit of 2^bits in m, at most 63 */
    uint64_t low = uint64_t(1) << top;
    uint64_t high = top == 63 ? UINT64_MAX : 2 * low - 1;
    while (low < high) { /* mp_log2(low 2^shift) <= t */
        uint64_t mid = low + (high - low) / 2 + 1;
        mpz_set_ui(u, mid);
        mpz_mul_2exp(u, u, shift);
        if (mp_log2(u) <= t)
            low = mid;
        else
            high = mid - 1;
    }
    mpz_set_ui(u, low);
    mpz_mul_2exp(u, u, shift);
    return shift;
}

/* The place (x, y, z) of the divisor of the given rank, from 1, among all
   divisors d' of 60^n by size.  The least key t with keys_below(t) >= rank
   is narrowed to [t_low, t_high], until at most WINDOW_AIM keys lie between
   and they span less than half of ONE.  As a key lies below the logarithm of
   its point by less than 2n units, the divisor's logarithm L has
   t_low <= L < t_high + key_slack: it lies in the integers [from, to] whose
   logarithms hold that, a window of few points (or of few integers), and is
   the point of it, in exact order, that follows those below from by the
   rank.  The rank lies in the interval iv, with counted divisors below it
   and counted up to its top: the least key starts between mp_log2(iv.lo) -
   key_slack, below which every point is below iv.lo, and
   mp_log2(iv.hi) + LOG_ERROR, below which lies every point up to iv.hi; the
   counts stand for those of the keys below them, from which they differ by
   the few points near either end. */
static void divisor_of_rank(int128 rank, const interval& iv, int128 counted, int128 up_to_top,
                            int& x, int& y, int& z)
{
    const int128 t_low_start = std::max<int128>(mp_log2(iv.lo) - lattice->key_slack, 0);
    int128 t_low = t_low_start;
    int128 t_high = mp_log2(iv.hi) + LOG_ERROR;
    int128 below_low = counted, below_high = up_to_top;
    int slow = 0; /* steps in a row that did not halve the interval */
    /* The last key counted, and its count: the model, moved by their
       difference, aims the next step.  Measured at n = 10^6 for the middle
       value: 3 steps, where the line through the last two counts took 8. */
    int128 t_last = t_high, below_last = below_high;
    for (int step = 0; t_high - t_low > 1 &&
                       (below_high - below_low > int128(WINDOW_AIM) || t_high - t_low > ONE / 2);
         ++step) {
        /* Aim a little below the rank and a little above it, at the end
           that is still far from it (in turn while both are), so that both
           ends close in; halve where that is slow. */
        int128 width = t_high - t_low, mid = t_low + width / 2;
        const int128 margin = int128(WINDOW_AIM / 4);
        bool low_far = rank - below_low > 2 * margin, high_far = below_high - rank > 2 * margin;
        int128 aim = low_far && (!high_far || step % 2 == 0) ? rank - margin : rank + margin;
        if (slow < 2) {
            long double bias = (long double)below_last - keys_below_model(t_last);
            mid = std::clamp<int128>(model_aim(t_low, t_high, bias, aim), t_low + 1, t_high - 1);
        }
        int128 below = keys_below(mid);
        if (below >= rank) {
            t_high = mid;
            below_high = below;
        } else {
            t_low = mid;
            below_low = below;
        }
        t_last = mid;
        below_last = below;
        slow = t_high - t_low > width / 2 ? slow + 1 : 0;
    }
    /* The window starts at from, every divisor below which is below the
       rank.  Where t_low is still the interval's own end, from is iv.lo,
       with counted divisors below it.  Else from is the largest integer
       whose true logarithm is at most t_low (which is below mp_log2 +
       LOG_ERROR): every divisor below it has a key below t_low, and the
       divisors below it are the below_low keys below t_low less those of
       the points from on whose key is below t_low, all of which lie in the
       window, as a key is below its point's logarithm by less than 2n
       units.  So no count of the divisors below from is taken. */
    interval window;
    mpz_t &from = window.lo, &to = window.hi;
    mpz_inits(from, to, nullptr);
    const bool from_keys = t_low != t_low_start;
    if (!from_keys)
        mpz_set(from, iv.lo);
    else if (t_low - LOG_ERROR < 0)
        mpz_set_ui(from, 1);
    else
        mp_log2_at_most(from, t_low - LOG_ERROR);
    const mp_bitcnt_t step = mp_log2_at_most(to, t_high + lattice->key_slack - 1);
    mpz_t one_step;
    mpz_init_set_ui(one_step, 1);
    mpz_mul_2exp(one_step, one_step, step);
    mpz_add(to, to, one_step); /* mp_log2(to) >= t_high + key_slack */
    mpz_clear(one_step);
    struct place {
        int x, y, z;
    };
    std::vector<place> points; /* the window's, in order */
    int128 keys_from = 0;      /* the points from on with a key below t_low */
    walk_in_order(window, false, [&](int px, int py, int pz) {
        points.push_back({px, py, pz});
        if (from_keys && key_of(px, py, pz) < t_low)
            ++keys_from;
    });
    mpz_clears(from, to, nullptr);
    const int128 before = from_keys ? below_low - keys_from : counted;
    const int128 skip = rank - before - 1;
    if (skip < 0 || skip >= int128(points.size())) { /* not reached: the window holds the rank */
        if (output->throws)                          /* a library call: it never aborts */
            throw std::logic_error("internal error: no divisor of rank found");
        fprintf(stderr, "temp: internal error: no divisor of rank found\n");
        abort();
    }
    x = points[size_t(skip)].x;
    y = points[size_t(skip)].y;
    z = points[size_t(skip)].z;
}

/* Where the K-th value of the range in ascending order lies: the place of its
   divisor, and whether it is a + b + s (plus) or a + b - s. */
struct nth_place {
    int x = 0, y = 0, z = 0;
    bool plus = false;
};

/* Find the K-th value, K >= 1, of the range set up in the lattice; false if
   there are fewer.  count gets the number of values in the range.  The
   sorted order is the minus interval ascending, then the plus interval
   descending: the K-th is in the first if K is at most its count, at the
   rank K past the divisors below it; else it is the K'-th from the top of
   the plus interval, K' = K less the minus count. */
static bool find_nth(const mpz_t k, nth_place& p, int128& count)
{
    const int x_last = 2 * lattice->lattice_n;
    /* The divisors up to each end of both intervals: the upper ends are most
       often both sqrt(60^n). */
    mp_int below;           /* freed however the counts end: a cancelled one throws */
    int128 ends[2][2] = {}; /* [plus][0]: up to lo - 1, [plus][1]: up to hi */
    for (int plus : {0, 1}) {
        const interval& iv = plus ? ranges->plus_divisors : ranges->minus_divisors;
        if (mpz_cmp(iv.lo, iv.hi) > 0)
            continue;
        mpz_sub_ui(below, iv.lo, 1);
        ends[plus][0] = count_up_to(below, 0, x_last);
        ends[plus][1] = plus && mpz_cmp(iv.hi, ranges->minus_divisors.hi) == 0 &&
                                mpz_cmp(ranges->minus_divisors.lo, ranges->minus_divisors.hi) <= 0
                            ? ends[0][1]
                            : count_up_to(iv.hi, 0, x_last);
    }
    int128 minus = ends[0][1] - ends[0][0];
    count = minus + ends[1][1] - ends[1][0];
    mpz_t c;
    mpz_init(c);
    mpz_set_ui(c, uint64_t(count >> 64));
    mpz_mul_2exp(c, c, 64);
    mpz_add_ui(c, c, uint64_t(count));
    bool within = mpz_cmp(k, c) <= 0;
    mpz_clear(c);
    if (!within)
        return false;
    int128 kth = mp_to_int128(k); /* K <= count < 2^127 */
    p.plus = kth > minus;
    divisor_of_rank(p.plus ? ends[1][1] - (kth - minus) + 1 : ends[0][0] + kth,
                    p.plus ? ranges->plus_divisors : ranges->minus_divisors, ends[p.plus][0],
                    ends[p.plus][1], p.x, p.y, p.z);
    return true;
}
