// The K-th value in ascending order, from the counts: the place of its
// divisor among all divisors d' of 60^n, its rank, from the counts of the
// intervals; then the keys, counted by floor sums, narrowed to a window of a
// few points about that rank; then the window's points in exact order, and
// the exact count below it.  No value before it is walked.  Uses
// by_size/sorted.hpp.

#pragma once

#include "sorted.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>

/* The number of points (x, y, z) whose key is below t: for each z, the
   largest x with a key at most t - 1, summed over y by a floor sum. */
static int128 keys_below(int128 t)
{
    const int n = lattice_n;
    int128 total = 0;
    for (int z = 0; z <= n; ++z) {
        int128 c = t - 1 - z * LOG2_5;
        if (c < 0)
            break;
        total += row_sum(c, 0, n + 1, 0, 2 * n);
    }
    return total;
}

/* Into u the largest m 2^s with m < 2^64 and mp_log2(m 2^s) <= t, for t >= 0;
   returns s.  mp_log2 reads only the top 64 bits, so it rises with m, and is
   exactly b ONE at 2^b: the search is over the m of one power of 2. */
static int mp_log2_at_most(mpz_t u, int128 t)
{
    int64_t bits = int64_t(t >> 64); /* u lies in [2^bits, 2^(bits + 1)) */
    int shift = int(std::max<int64_t>(bits - 63, 0));
    int top = int(bits - shift); /* the bit of 2^bits in m, at most 63 */
    uint64_t low = uint64_t(1) << top;
    uint64_t high = top == 63 ? UINT64_MAX : 2 * low - 1;
    while (low < high) { /* mp_log2(low 2^shift) <= t */
        uint64_t mid = low + (high - low) / 2 + 1;
        mpz_set_ui(u, mid);
        mpz_mul_2exp(u, u, unsigned(shift));
        if (mp_log2(u) <= t)
            low = mid;
        else
            high = mid - 1;
    }
    mpz_set_ui(u, low);
    mpz_mul_2exp(u, u, unsigned(shift));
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
    const int n = lattice_n;
    int128 t_low = std::max<int128>(mp_log2(iv.lo) - key_slack, 0);
    int128 t_high = mp_log2(iv.hi) + LOG_ERROR;
    int128 below_low = counted, below_high = up_to_top;
    int slow = 0; /* steps in a row that did not halve the interval */
    /* The last two keys counted, and their counts: near the rank the count
       of keys is about linear in the key, so the line through them aims far
       better than the line through the ends, one of which may stay far
       away.  Measured at n = 10^6, for the middle value: 6 steps, where the
       ends of the whole lattice and the line through them took 14. */
    int128 t_last[2] = {t_low, t_high}, below_last[2] = {below_low, below_high};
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
        if (slow < 2 && t_last[1] != t_last[0] && below_last[1] != below_last[0]) {
            long double at =
                (long double)t_last[1] + (long double)(aim - below_last[1]) *
                                             (long double)(t_last[1] - t_last[0]) /
                                             (long double)(below_last[1] - below_last[0]);
            if (at == at) /* not NaN */
                mid = int128(std::clamp<long double>(at, (long double)(t_low + 1),
                                                     (long double)(t_high - 1)));
            mid = std::clamp<int128>(mid, t_low + 1, t_high - 1);
        }
        int128 below = keys_below(mid);
        if (below >= rank) {
            t_high = mid;
            below_high = below;
        } else {
            t_low = mid;
            below_low = below;
        }
        if (below != below_last[1]) {
            t_last[0] = t_last[1];
            below_last[0] = below_last[1];
            t_last[1] = mid;
            below_last[1] = below;
        }
        slow = t_high - t_low > width / 2 ? slow + 1 : 0;
    }
    interval window;
    mpz_t &from = window.lo, &to = window.hi, before;
    mpz_inits(from, to, before, nullptr);
    /* The true logarithm of an integer is below mp_log2 + LOG_ERROR. */
    if (t_low - LOG_ERROR < 0)
        mpz_set_ui(from, 1);
    else
        mp_log2_at_most(from, t_low - LOG_ERROR);
    int step = mp_log2_at_most(to, t_high + key_slack - 1);
    mpz_t one_step;
    mpz_init_set_ui(one_step, 1);
    mpz_mul_2exp(one_step, one_step, unsigned(step));
    mpz_add(to, to, one_step); /* mp_log2(to) >= t_high + key_slack */
    mpz_clear(one_step);
    mpz_sub_ui(before, from, 1);
    int128 skip = rank - count_up_to(before, 0, 2 * n) - 1;
    int128 seen = 0;
    walk_in_order(window, false, [&](int px, int py, int pz) {
        if (seen++ == skip) {
            x = px;
            y = py;
            z = pz;
        }
    });
    mpz_clears(from, to, before, nullptr);
    if (skip < 0 || skip >= seen) { /* not reached: the window holds the rank */
        fprintf(stderr, "temp: internal error: no divisor of rank found\n");
        abort();
    }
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
    const int x_last = 2 * lattice_n;
    /* The divisors up to each end of both intervals: the upper ends are most
       often both sqrt(60^n). */
    mpz_t below;
    mpz_init(below);
    int128 ends[2][2] = {}; /* [plus][0]: up to lo - 1, [plus][1]: up to hi */
    for (int plus : {0, 1}) {
        const interval& iv = plus ? plus_divisors : minus_divisors;
        if (mpz_cmp(iv.lo, iv.hi) > 0)
            continue;
        mpz_sub_ui(below, iv.lo, 1);
        ends[plus][0] = count_up_to(below, 0, x_last);
        ends[plus][1] = plus && mpz_cmp(iv.hi, minus_divisors.hi) == 0 &&
                                mpz_cmp(minus_divisors.lo, minus_divisors.hi) <= 0
                            ? ends[0][1]
                            : count_up_to(iv.hi, 0, x_last);
    }
    mpz_clear(below);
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
                    p.plus ? plus_divisors : minus_divisors, ends[p.plus][0], ends[p.plus][1], p.x,
                    p.y, p.z);
    return true;
}
