// Counting the lattice points below a bound, column by column: for each
// exponent of 5 and of 3 the largest exponent of 2 comes from the keys, and
// from GMP where they are too close to call.  Uses by_size/lattice.hpp.

#pragma once

#include "lattice.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>

/* The largest x in [x_first - 1, x_last] with 2^x 3^y 5^z <= u, where x_guess
   is that of the keys and fraction = r mod ONE, for r = mp_log2(u) - key(0, y,
   z), is within key_slack of a multiple of ONE: then the multiple nearest r
   is the one x that the keys cannot settle, and it is settled exactly. */
static int64_t settle_x(int64_t x_guess, uint64_t fraction, int y, int z, const mpz_t u,
                        int64_t x_first, int64_t x_last)
{
    int64_t x = fraction < uint64_t(key_slack) ? x_guess : x_guess + 1;
    if (x < x_first || x > x_last) /* either way the same after clamping */
        return x;
    return mp_compare_point(int(x), y, z, u) <= 0 ? x : x - 1;
}

/* The number of divisors d' = 2^x 3^y 5^z of 60^n with d' <= u and
   x_first <= x <= x_last.  For each z it walks y up while r = mp_log2(u) -
   key(0, y, z) >= -ONE, and takes the largest x from r alone: a shift,
   unless r is within key_slack of a multiple of ONE. */
static int128 count_up_to(const mpz_t u, int x_first, int x_last)
{
    x_first = std::max(x_first, 0);
    x_last = std::min(x_last, 2 * lattice_n);
    if (mpz_sgn(u) <= 0 || x_first > x_last)
        return 0;
    const int n = lattice_n;
    const uint64_t slack = uint64_t(key_slack);
    int128 top = mp_log2(u);
    int128 total = 0;
    for (int z = 0; z <= n; ++z) {
        int128 r = top - z * LOG2_5;
        uint64_t column = 0;
        for (int y = 0; y <= n && r >= -ONE; ++y, r -= LOG2_3) {
            int64_t x = int64_t(r >> 64);
            uint64_t fraction = uint64_t(r);
            if (fraction + slack < 2 * slack)
                x = settle_x(x, fraction, y, z, u, x_first, x_last);
            column += uint64_t(std::clamp<int64_t>(x, x_first - 1, x_last) - (x_first - 1));
        }
        total += column;
    }
    return total;
}

/* The last count below a bound, kept as two intervals often end at the same
   bound; last_count < 0 when there is none. */
static mpz_t last_bound;
static int last_first, last_last;
static int128 last_count = -1;

/* The number of divisors d' of 60^n in [lo, hi] with x_first <= x <= x_last,
   the exponent of 2 in d'. */
static int128 count_divisors(const mpz_t lo, const mpz_t hi, int x_first, int x_last)
{
    if (mpz_cmp(lo, hi) > 0)
        return 0;
    int128 high;
    if (last_count >= 0 && mpz_cmp(hi, last_bound) == 0 && last_first == x_first &&
        last_last == x_last) {
        high = last_count;
    } else {
        high = count_up_to(hi, x_first, x_last);
        mpz_set(last_bound, hi);
        last_first = x_first;
        last_last = x_last;
        last_count = high;
    }
    mpz_t below;
    mpz_init(below);
    mpz_sub_ui(below, lo, 1);
    int128 low = count_up_to(below, x_first, x_last);
    mpz_clear(below);
    return high - low;
}
