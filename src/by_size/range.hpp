// Value ranges: the values X <= i <= Y as two intervals of divisors d' of
// 60^n, one for a + b + s and one for a + b - s, found through exact integer
// square roots; the first divisor of a column in them; and their count.
// Uses by_size/count.hpp and output/lines.hpp.

#pragma once

#include "../output/lines.hpp"
#include "count.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>

/* The divisors d' = lo..hi (empty when lo > hi) whose value a + b + s is
   asked for, and those whose a + b - s is. */
struct interval {
    mpz_t lo, hi;
};
static interval plus_divisors, minus_divisors;

/* The same bounds on d = 2d', at each width, for the walk in search order. */
template <class Int> static Int plus_lo;
template <class Int> static Int plus_hi;
template <class Int> static Int minus_lo;
template <class Int> static Int minus_hi;

/* Narrow iv, within [1, sqrt(60^n)], to the d' with s = d' + 60^n / d' >= s_lo
   (if given) and s <= s_hi (if given).  On [1, sqrt(60^n)] s falls as d'
   rises, and s(t) <= S exactly when t^2 - S t + 60^n <= 0, that is
   (2t - S)^2 <= S^2 - 4 * 60^n: with an integer t, S - 2t <= isqrt(S^2 -
   4 * 60^n).  Likewise s(t) >= S exactly when S - 2t >= sqrt(S^2 - 4 * 60^n),
   rounded up. */
static void narrow_by_sum(interval& iv, const mpz_t* s_lo, const mpz_t* s_hi)
{
    mpz_set_ui(iv.lo, 1);
    mpz_set(iv.hi, root);
    mpz_t disc, r;
    mpz_inits(disc, r, nullptr);
    if (s_hi != nullptr) {
        mpz_mul(disc, *s_hi, *s_hi);
        mpz_submul_ui(disc, sixty_n, 4);
        if (mpz_sgn(*s_hi) < 0 || mpz_sgn(disc) < 0) { /* every s is larger */
            mpz_set_ui(iv.hi, 0);
        } else {
            mpz_sqrt(r, disc);
            mpz_sub(r, *s_hi, r);
            mpz_cdiv_q_2exp(r, r, 1);
            if (mpz_cmp(r, iv.lo) > 0)
                mpz_set(iv.lo, r);
        }
    }
    if (s_lo != nullptr && mpz_sgn(*s_lo) > 0) {
        mpz_mul(disc, *s_lo, *s_lo);
        mpz_submul_ui(disc, sixty_n, 4);
        if (mpz_sgn(disc) >= 0) { /* else every s is larger */
            bool exact = mpz_perfect_square_p(disc);
            mpz_sqrt(r, disc);
            if (!exact)
                mpz_add_ui(r, r, 1);
            mpz_sub(r, *s_lo, r);
            mpz_fdiv_q_2exp(r, r, 1);
            if (mpz_cmp(r, iv.hi) < 0)
                mpz_set(iv.hi, r);
        }
    }
    mpz_clears(disc, r, nullptr);
}

/* x as an int128; it fits. */
static int128 mp_to_int128(const mpz_t x)
{
    uint128 v = 0;
    for (size_t j = mpz_size(x); j-- > 0;)
        v = v << 64 | mpz_getlimbn(x, j);
    return mpz_sgn(x) < 0 ? -int128(v) : int128(v);
}

/* d = 2d' at the width Int. */
static void mp_double_to(int128& d, const mpz_t x)
{
    d = 2 * mp_to_int128(x);
}

static void mp_double_to(wide& d, const mpz_t x)
{
    mpz_t t;
    mpz_init(t);
    mpz_mul_2exp(t, x, 1);
    d = mp_to_wide(t);
    mpz_clear(t);
}

/* Turn the range [X, Y] of values (no upper end without Y) into the two
   intervals of divisors, and their bounds on d at the width of the search.
   a + b + s is in the range when X - a - b <= s <= Y - a - b; a + b - s when
   a + b - Y <= s <= a + b - X, which for X = 0 is d' >= 6^n. */
static void set_up_range(const mpz_t min, const mpz_t* max)
{
    mpz_t sum, s_lo, s_hi;
    mpz_inits(sum, s_lo, s_hi, nullptr);
    mpz_ui_pow_ui(sum, 10, unsigned(lattice_n));
    mpz_t six;
    mpz_init(six);
    mpz_ui_pow_ui(six, 6, unsigned(lattice_n));
    mpz_add(sum, sum, six);
    mpz_clear(six);
    static bool ready = false;
    if (!ready)
        mpz_inits(plus_divisors.lo, plus_divisors.hi, minus_divisors.lo, minus_divisors.hi,
                  nullptr);
    ready = true;

    mpz_sub(s_lo, min, sum);
    if (max != nullptr)
        mpz_sub(s_hi, *max, sum);
    narrow_by_sum(plus_divisors, &s_lo, max != nullptr ? &s_hi : nullptr);

    mpz_sub(s_hi, sum, min);
    if (max != nullptr)
        mpz_sub(s_lo, sum, *max);
    narrow_by_sum(minus_divisors, max != nullptr ? &s_lo : nullptr, &s_hi);
    mpz_clears(sum, s_lo, s_hi, nullptr);
}

/* Fill the lattice for the exponent n >= 0, and the intervals of values
   [min, max] (no upper end without max). */
static void set_up_lattice(int n, const mpz_t min, const mpz_t* max)
{
    static bool ready = false;
    if (!ready)
        mpz_inits(sixty_n, root, last_bound, nullptr);
    ready = true;
    lattice_n = n;
    key_slack = 2 * int128(n) + LOG_ERROR;
    last_count = -1;
    mp_power(sixty_n, 60, n);
    mpz_sqrt(root, sixty_n);
    set_up_range(min, max);
}

/* The bounds on d of both intervals, at the width Int; an empty interval
   keeps lo > hi. */
template <class Int> static void set_up_range_bounds()
{
    mp_double_to(plus_lo<Int>, plus_divisors.lo);
    mp_double_to(plus_hi<Int>, plus_divisors.hi);
    mp_double_to(minus_lo<Int>, minus_divisors.lo);
    mp_double_to(minus_hi<Int>, minus_divisors.hi);
}

/* The least z <= n with 2^x 3^y 5^z >= u, or n + 1 if there is none; log_u
   is mp_log2(u).  The keys give it but for a point within key_slack of
   log_u, which is compared exactly; as LOG2_5 is far more than key_slack, at
   most one is. */
static int first_z_at_least(int x, int y, const mpz_t u, int128 log_u)
{
    const int n = lattice_n;
    int128 c = x * ONE + y * LOG2_3;
    int128 z = c >= log_u ? 0 : std::min<int128>((log_u - c + LOG2_5 - 1) / LOG2_5, n + 1);
    if (z > 0 && c + (z - 1) * LOG2_5 + key_slack > log_u &&
        mp_compare_point(x, y, int(z - 1), u) >= 0)
        return int(z - 1);
    if (z <= n && c + z * LOG2_5 < log_u + LOG_ERROR && mp_compare_point(x, y, int(z), u) < 0)
        return int(z + 1);
    return int(z);
}

/* Print the number of values in the range: one line, written once, so
   through GMP rather than the search's inlined output path. */
static void print_count()
{
    int x_last = 2 * lattice_n;
    int128 count = count_divisors(plus_divisors.lo, plus_divisors.hi, 0, x_last) +
                   count_divisors(minus_divisors.lo, minus_divisors.hi, 0, x_last);
    mpz_t c;
    mpz_init_set_ui(c, uint64_t(count >> 64));
    mpz_mul_2exp(c, c, 64);
    mpz_add_ui(c, c, uint64_t(count));
    mp_with_text(c, [](const char* text, size_t length) { out_bytes(text, length); });
    end_line();
    mpz_clear(c);
}
