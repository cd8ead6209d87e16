// Counting the lattice points below a bound: for each exponent of 5, the
// largest exponents of 2 summed over the exponents of 3 by floor sums on the
// keys, once with the keys' error taken down and once up; where the two
// disagree, GMP decides the columns they disagree on.  Uses
// by_size/lattice.hpp; a library call's cancel flag is polled row by row
// (output/lines.hpp).

#pragma once

#include "../numbers/int128.hpp"
#include "../output/lines.hpp"
#include "lattice.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>
#include <utility>

/* The sum over 0 <= i < count of floor((a i + b) / 2^64), for count < 2^32,
   by the Euclid-like algorithm on floor((a i + b) / m): the whole parts of
   a / m and b / m give closed sums and leave a, b < m; then, with last =
   a count + b, the rest is the sum over i < floor(last / m) of floor((m i +
   last mod m) / a), the same form with a and m swapped.  So it takes about
   as many steps as the continued fraction of a / 2^64 has terms below count.
   Widths: count never grows, as a < m makes floor(last / m) <= count, so
   count (count - 1) / 2 < 2^63; after the first step m, a and b are below
   2^64, so last < m (count + 1) < 2^96 and last / m fits one divq; and each
   part added is at most the sum itself, which the callers keep far below
   2^127. */
static uint128 floor_sum(uint64_t count, uint128 a, uint128 b)
{
    /* m = 2^64: the whole parts are the high halves. */
    uint128 sum =
        uint128(count) * (count - 1) / 2 * uint64_t(a >> 64) + uint128(count) * uint64_t(b >> 64);
    uint64_t slope = uint64_t(a), offset = uint64_t(b);
    uint128 last = uint128(slope) * count + offset;
    if (last >> 64 == 0)
        return sum;
    /* Swapped: m is the slope, nonzero as last reached 2^64, and the new
       slope 2^64, whose whole part may itself be 2^64. */
    uint64_t m = slope;
    count = uint64_t(last >> 64);
    offset = uint64_t(last);
    uint128 whole = (uint128(1) << 64) / m;
    sum += uint128(count) * (count - 1) / 2 * whole;
    slope = uint64_t((uint128(1) << 64) - whole * m);
    for (;;) {
        if (offset >= m) {
            sum += uint128(count) * (offset / m);
            offset %= m;
        }
        last = uint128(slope) * count + offset;
        if (last < m)
            return sum;
        uint64_t rest;
        count = divide_128_by_64(last, m, &rest);
        offset = rest;
        std::swap(m, slope);
        sum += uint128(count) * (count - 1) / 2 * (slope / m);
        slope %= m;
    }
}

/* The least y in [0, count) with (a y + b) mod m < w, or count if there is
   none; for a, b < m <= 2^64 and 0 < w.  With b >= w, a y + b first falls
   below w (mod m) just past a multiple of m: past the k-th, at y_k =
   ceil((k m - b) / a), where it is (b - k m) mod a, less than a.  So if
   a <= w the first y past a multiple is the answer; else the answer is y_k
   for the least k >= 1 with (b - k m) mod a < w, k at most the multiples
   passed before count: the same question modulo a, with the slope s = m mod
   a taken down, or a - s taken up, whichever is smaller.  As m gives way to
   a, and a to a slope of at most a / 2, it takes as many steps as Euclid's
   algorithm on a and m, about log2 m at most.  Widths: k m <= a (count - 1)
   + b < 2^128. */
static uint64_t first_below(uint128 m, uint64_t a, uint64_t b, uint128 w, uint64_t count)
{
    if (count == 0 || b < w)
        return 0;
    if (a == 0)
        return count;
    uint128 first = (m - b + a - 1) / a;
    if (first >= count)
        return count;
    if (a <= w)
        return uint64_t(first);
    uint64_t s = uint64_t(m % a);
    uint64_t multiples = uint64_t((uint128(a) * (count - 1) + b) / m);
    uint64_t c = uint64_t((uint128(b) + a - s) % a); /* at k = 1: (b - s) mod a */
    /* At k = 1 + j it is (c - j s) mod a, below w exactly when
       (j s + w - 1 - c) mod a is, or (c + j (a - s)) mod a. */
    uint64_t j = s <= a - s ? first_below(a, s, uint64_t((w - 1 + a - c) % a), w, multiples)
                            : first_below(a, a - s, c, w, multiples);
    if (j >= multiples)
        return count;
    return uint64_t(((uint128(j) + 1) * m - b + a - 1) / a);
}

/* The sum over y0 <= y < y1 of clamp(floor(r_y / ONE), x_first - 1, x_last)
   - (x_first - 1), with r_y = c - y LOG2_3 and x_first >= 0: the y whose
   floor reaches x_last come first and give x_last - x_first + 1 each, then
   those whose floor is at least x_first, in a floor sum taken from the last
   of them, where r_y - (x_first - 1) ONE >= ONE > 0, and the rest give 0.
   c stays below 2^100 for any bound of fewer than 2^35 bits, and r_y in the
   floor sum below (x_last - x_first + 2) ONE. */
static int128 row_sum(int128 c, int y0, int y1, int x_first, int x_last)
{
    /* the number of y >= 0 with r_y >= x ONE */
    auto reaching = [c](int128 x) { return c < x * ONE ? int128(0) : (c - x * ONE) / LOG2_3 + 1; };
    int128 full_end = std::clamp<int128>(reaching(x_last), y0, y1);
    int128 part_end = std::clamp<int128>(reaching(x_first), full_end, y1);
    int128 sum = (full_end - y0) * (x_last - x_first + 1);
    if (part_end > full_end) {
        int128 b = c - (part_end - 1) * LOG2_3 - (x_first - 1) * ONE;
        sum += int128(floor_sum(uint64_t(part_end - full_end), LOG2_3, b));
    }
    return sum;
}

/* The sum of row_sum for the row z over y0 <= y < y1 exactly, given that
   sum with c below the true 2^64 log2(u / 5^z) (low) and above it (high):
   where they agree it is the truth, as each term of one is at most the true
   term and each of the other at least it.  Else the halves are taken again,
   down to the single y whose true x lies in [floor(low), floor(high)] and
   comes from GMP. */
static int128 settle_row(const mpz_t u, const fine_log& log_u, int z, int128 c_low, int128 c_high,
                         int y0, int y1, int128 low, int128 high, int x_first, int x_last)
{
    if (low == high)
        return low;
    if (y1 - y0 == 1) {
        int64_t top = int64_t((c_high - y0 * LOG2_3) >> 64);
        int64_t bottom = int64_t((c_low - y0 * LOG2_3) >> 64);
        int64_t x = std::clamp<int64_t>(top, x_first - 1, x_last);
        int64_t stop = std::clamp<int64_t>(bottom, x_first - 1, x_last);
        while (x > stop && compare_point(int(x), y0, z, u, log_u) > 0)
            --x;
        return x - (x_first - 1);
    }
    int mid = y0 + (y1 - y0) / 2;
    int128 left_low = row_sum(c_low, y0, mid, x_first, x_last);
    int128 left_high = row_sum(c_high, y0, mid, x_first, x_last);
    return settle_row(u, log_u, z, c_low, c_high, y0, mid, left_low, left_high, x_first, x_last) +
           settle_row(u, log_u, z, c_low, c_high, mid, y1, low - left_low, high - left_high,
                      x_first, x_last);
}

/* The number of divisors d' = 2^x 3^y 5^z of 60^n with d' <= u and
   x_first <= x <= x_last.  For y and z, the largest x is floor(R / ONE),
   R = 2^64 log2(u / (3^y 5^z)), and r = mp_log2(u) - key(0, y, z) is in
   (R - LOG_ERROR, R + y + z): so r - slack and r + slack, for a slack of at
   least 2n + LOG_ERROR, lie on either side of R.  Each z takes two floor
   sums over y, and GMP only where a multiple of ONE lies between, which
   a coarse key_slack makes common and the real one rare. */
static int128 count_up_to(const mpz_t u, int x_first, int x_last)
{
    x_first = std::max(x_first, 0);
    x_last = std::min(x_last, 2 * lattice->lattice_n);
    if (mpz_sgn(u) <= 0 || x_first > x_last)
        return 0;
    const int n = lattice->lattice_n;
    const int128 slack = std::max(lattice->key_slack, 2 * int128(n) + LOG_ERROR);
    int128 top = mp_log2(u);
    const fine_log log_u = mp_log2_fine(u);
    int128 total = 0;
    for (int z = 0; z <= n; ++z) {
        int128 c = top - z * LOG2_5;
        if (c + slack < x_first * ONE) /* no x >= x_first at y = 0, nor for any larger z */
            break;
        poll_cancel(); /* a row takes about a microsecond at n = 10^7 */
        int128 low = row_sum(c - slack, 0, n + 1, x_first, x_last);
        int128 high = row_sum(c + slack, 0, n + 1, x_first, x_last);
        total +=
            settle_row(u, log_u, z, c - slack, c + slack, 0, n + 1, low, high, x_first, x_last);
    }
    return total;
}

/* The last count below a bound, kept as two intervals often end at the same
   bound; last_count < 0 when there is none. */
struct count_state {
    mp_int last_bound;
    int last_first = 0, last_last = 0;
    int128 last_count = -1;
};
static count_state program_counts;
static thread_local count_state* counts = &program_counts;

/* The number of divisors d' of 60^n in [lo, hi] with x_first <= x <= x_last,
   the exponent of 2 in d'. */
static int128 count_divisors(const mpz_t lo, const mpz_t hi, int x_first, int x_last)
{
    if (mpz_cmp(lo, hi) > 0)
        return 0;
    int128 high;
    if (counts->last_count >= 0 && mpz_cmp(hi, counts->last_bound) == 0 &&
        counts->last_first == x_first && counts->last_last == x_last) {
        high = counts->last_count;
    } else {
        high = count_up_to(hi, x_first, x_last);
        mpz_set(counts->last_bound, hi);
        counts->last_first = x_first;
        counts->last_last = x_last;
        counts->last_count = high;
    }
    mp_int below; /* freed however the count ends: a cancelled one throws */
    mpz_sub_ui(below, lo, 1);
    return high - count_up_to(below, x_first, x_last);
}
