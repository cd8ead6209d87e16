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
#include <tuple>

/* The divisors d' = lo..hi (empty when lo > hi) whose value a + b + s is
   asked for, and those whose a + b - s is. */
struct interval {
    mpz_t lo, hi;
};

/* The same bounds on d = 2d', at each width, for the walk in search order.
   A bound that the walk keeps by itself is left open, not converted: every
   pair it reaches has 1 <= d' <= sqrt(60^n) (d <= q), and a + b - s is
   printed only where it is not negative, that is where d' >= 6^n.  So the
   whole answer converts no bound (at n = 10^6 the two bounds at sqrt(60^n)
   took 1,843 M instructions in base 10^18). */
template <class Int> struct d_bounds {
    Int lo, hi;
    bool open_lo = true, open_hi = true;
};

/* The range of one run: the two intervals of divisors; mp_log2 of 10^n,
   6^n and a + b, taken while they are at hand, for the estimate of bytes
   (forming the powers once more took 64 M instructions at n = 10^6);
   whether the lower end of each interval is at or below the least d' whose
   value is printed anyway: 1, and for a + b - s 6^n (where it is not
   negative); and the bounds on d. */
struct range_state {
    interval plus_divisors, minus_divisors;
    int128 log_of_ten = 0, log_of_six = 0, log_of_sum = 0;
    bool plus_from_least = false, minus_from_least = false;
    std::tuple<d_bounds<int128>, d_bounds<wide>> plus_d, minus_d;

    range_state()
    {
        mpz_inits(plus_divisors.lo, plus_divisors.hi, minus_divisors.lo, minus_divisors.hi,
                  nullptr);
    }
    range_state(const range_state&) = delete;
    range_state& operator=(const range_state&) = delete;
    ~range_state()
    {
        mpz_clears(plus_divisors.lo, plus_divisors.hi, minus_divisors.lo, minus_divisors.hi,
                   nullptr);
    }
};
static range_state program_ranges;
static thread_local range_state* ranges = &program_ranges;

template <class Int> static d_bounds<Int>& plus_d()
{
    return std::get<d_bounds<Int>>(ranges->plus_d);
}
template <class Int> static d_bounds<Int>& minus_d()
{
    return std::get<d_bounds<Int>>(ranges->minus_d);
}

/* Narrow iv, within [1, sqrt(60^n)], to the d' with s = d' + 60^n / d' >= s_lo
   (if given) and s <= s_hi (if given).  On [1, sqrt(60^n)] s falls as d'
   rises, and s(t) <= S exactly when t^2 - S t + 60^n <= 0, that is
   (2t - S)^2 <= S^2 - 4 * 60^n: with an integer t, S - 2t <= isqrt(S^2 -
   4 * 60^n).  Likewise s(t) >= S exactly when S - 2t >= sqrt(S^2 - 4 * 60^n),
   rounded up. */
static void narrow_by_sum(interval& iv, const mpz_t* s_lo, const mpz_t* s_hi)
{
    mpz_set_ui(iv.lo, 1);
    mpz_set(iv.hi, lattice->root);
    mpz_t disc, r;
    mpz_inits(disc, r, nullptr);
    if (s_hi != nullptr) {
        mpz_mul(disc, *s_hi, *s_hi);
        mpz_submul_ui(disc, lattice->sixty_n, 4);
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
        mpz_submul_ui(disc, lattice->sixty_n, 4);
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
   a + b - Y <= s <= a + b - X, which for X = 0 is d' >= 6^n: there
   (a + b)^2 - 4 * 60^n = (a - b)^2, and no square root is taken. */
static void set_up_range(const mpz_t min, const mpz_t* max, const mpz_t ten, const mpz_t six)
{
    mpz_t sum, s_lo, s_hi;
    mpz_inits(sum, s_lo, s_hi, nullptr);
    mpz_add(sum, ten, six);
    ranges->log_of_sum = mp_log2(sum);

    mpz_sub(s_lo, min, sum);
    if (max != nullptr)
        mpz_sub(s_hi, *max, sum);
    narrow_by_sum(ranges->plus_divisors, &s_lo, max != nullptr ? &s_hi : nullptr);

    mpz_sub(s_hi, sum, min);
    if (max != nullptr)
        mpz_sub(s_lo, sum, *max);
    bool from_zero = mpz_sgn(min) == 0;
    narrow_by_sum(ranges->minus_divisors, max != nullptr ? &s_lo : nullptr,
                  from_zero ? nullptr : &s_hi);
    if (from_zero)
        mpz_set(ranges->minus_divisors.lo, six);
    ranges->plus_from_least = mpz_cmp_ui(ranges->plus_divisors.lo, 1) <= 0;
    ranges->minus_from_least = mpz_cmp(ranges->minus_divisors.lo, six) <= 0;
    mpz_clears(sum, s_lo, s_hi, nullptr);
}

/* r = the integer square root of u where exact, else only its top 128 bits
   and zeros below them, which is all that mp_log2 reads: the top bits of
   isqrt(u) are isqrt(u / 4^k) for the k below, exactly (at n = 10^6 the
   exact root took 524 M instructions). */
static void mp_root(mpz_t r, const mpz_t u, bool exact)
{
    size_t bits = mpz_sizeinbase(u, 2);
    if (exact || bits <= 512) {
        mpz_sqrt(r, u);
        return;
    }
    mp_bitcnt_t k = (bits - 256) / 2;
    mpz_tdiv_q_2exp(r, u, 2 * k);
    mpz_sqrt(r, r);
    mpz_mul_2exp(r, r, k);
}

/* Fill the lattice for the exponent n >= 0, and the intervals of values
   [min, max] (no upper end without max).  Where no mode compares with
   sqrt(60^n) (exact false: the whole answer in search order, whose walk
   keeps d <= q by itself, with no count), root and the upper ends of the
   intervals hold only its top bits, enough for the keys and the estimate. */
static void set_up_lattice(int n, const mpz_t min, const mpz_t* max, bool exact = true)
{
    lattice->lattice_n = n;
    lattice->key_slack = 2 * int128(n) + LOG_ERROR;
    counts->last_count = -1;
    /* A library call may be cancelled between the steps, each a few tenths
       of a second at n = 10^7: its integers are freed however it ends. */
    mp_int ten, six;
    mp_power(ten, 10, n);
    mp_power(six, 6, n);
    ranges->log_of_ten = mp_log2(ten);
    ranges->log_of_six = mp_log2(six);
    mpz_mul(lattice->sixty_n, ten, six);
    poll_cancel();
    mp_root(lattice->root, lattice->sixty_n, exact || mpz_sgn(min) != 0 || max != nullptr);
    poll_cancel();
    set_up_range(min, max, ten, six);
}

/* The bounds on d of iv, at the width Int, its lower one left open where it
   is from_least, its upper one where it is sqrt(60^n).  An empty interval
   keeps lo > hi, or a bound that no pair it is asked for meets (below 6^n
   for a + b - s). */
template <class Int>
static void set_bounds(d_bounds<Int>& bounds, const interval& iv, bool from_least)
{
    bounds.open_lo = from_least;
    bounds.open_hi = mpz_cmp(iv.hi, lattice->root) == 0;
    if (!bounds.open_lo)
        mp_double_to(bounds.lo, iv.lo);
    if (!bounds.open_hi)
        mp_double_to(bounds.hi, iv.hi);
}

/* The bounds on d of both intervals, at the width Int. */
template <class Int> static void set_up_range_bounds()
{
    set_bounds(plus_d<Int>(), ranges->plus_divisors, ranges->plus_from_least);
    set_bounds(minus_d<Int>(), ranges->minus_divisors, ranges->minus_from_least);
}

/* The least z <= n with 2^x 3^y 5^z >= u, or n + 1 if there is none; log_u
   is mp_log2(u).  The keys give it but for a point within key_slack of
   log_u, which is compared exactly; as LOG2_5 is far more than key_slack, at
   most one is. */
static int first_z_at_least(int x, int y, const mpz_t u, int128 log_u)
{
    const int n = lattice->lattice_n;
    int128 c = x * ONE + y * LOG2_3;
    int128 z = c >= log_u ? 0 : std::min<int128>((log_u - c + LOG2_5 - 1) / LOG2_5, n + 1);
    if (z > 0 && c + (z - 1) * LOG2_5 + lattice->key_slack > log_u &&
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
    int x_last = 2 * lattice->lattice_n;
    int128 count = count_divisors(ranges->plus_divisors.lo, ranges->plus_divisors.hi, 0, x_last) +
                   count_divisors(ranges->minus_divisors.lo, ranges->minus_divisors.hi, 0, x_last);
    mp_int c; /* freed however the line goes out: a failed write may throw */
    mpz_set_ui(c, uint64_t(count >> 64));
    mpz_mul_2exp(c, c, 64);
    mpz_add_ui(c, c, uint64_t(count));
    mp_with_text(c, [](const char* text, size_t length) { out_bytes(text, length); });
    end_line();
}
