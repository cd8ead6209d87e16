// The estimate of the bytes of every line, in integers from the key of its
// point, from which shards are cut so that they depend on n, the shard and the
// mode alone.  Uses slices/cut.hpp and the text of a line from output/format.hpp.

#pragma once

#include "../output/format.hpp"
#include "cut.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>

/* The estimate of the bytes of a line.  Keys and logarithms are log2 in
   units of 2^-64, as in the lattice count. */
static int128 log_ab, log_60n, log_10n, log_6n;  /* of a + b, 60^n, 10^n, 6^n */
static int128 plus_key_lo, plus_key_hi;          /* keys that may lie in the intervals */
static int128 minus_key_lo, minus_key_hi;        /* (lo > hi: none) */
static int128 key_top;                           /* no point above it has a line */
static bool model_labelled;                      /* lines with k and the pair */
static int128 model_text;                        /* the text around their numbers */
static constexpr int128 LOG10_2_32 = 1292913986; /* log10(2) in units of 2^-32, down */
static_assert(LOG10_2_32 * 100000 / (int128(1) << 32) == 30102);

/* About the number of decimal digits of a number whose log2 is l: 1 +
   floor(l log10(2)), l cut to units of 2^-32 so that the product fits for
   every n. */
static int128 digits_of_log(int128 l)
{
    return l <= 0 ? 1 : (((l >> 32) * LOG10_2_32) >> 64) + 1;
}

/* About the bytes of the line of a + b + s (plus) or of a + b - s at the
   point with the key k.  a + b + s has about the digits of the larger of
   a + b and q'; a + b - s is about 10^n (1 - 6^n / d'), which loses a
   digit for each bit that d' / 6^n lies closer to 1.  In the labelled form
   k is about q'. */
static int128 line_bytes(int128 k, bool plus)
{
    int128 log_q = log_60n - k;
    int128 value = 0;
    if (plus) {
        value = std::max(log_ab, log_q);
    } else if (k > log_6n) {
        int below_one = bit_width128(uint128(k - log_6n)) - 65;
        value = log_10n + std::min(below_one, 0) * ONE;
    }
    int128 bytes = digits_of_log(value) + 1;
    if (model_labelled) /* k, d, q and the text around them */
        bytes +=
            digits_of_log(log_q) + digits_of_log(k + ONE) + digits_of_log(log_q + ONE) + model_text;
    return bytes;
}

/* About the bytes of the lines of the point with the key k. */
static int128 point_bytes(int128 k)
{
    int128 bytes = 0;
    if (plus_key_lo <= k && k <= plus_key_hi)
        bytes += line_bytes(k, true);
    if (minus_key_lo <= k && k <= minus_key_hi)
        bytes += line_bytes(k, false);
    return bytes;
}

/* The key of the point (x, y, z). */
static int128 key_of(int x, int y, int z)
{
    return x * ONE + y * LOG2_3 + z * LOG2_5;
}

/* The places of a line of points, keys c + t step for 0 <= t <= last, at
   which a piece of the estimate begins: 0, and the first t whose key reaches
   each break above c; ascending, in starts.  Returns how many. */
template <size_t B>
static int piece_starts(const int128 (&breaks)[B], int128 c, int128 step, int last,
                        int (&starts)[B + 1])
{
    int count = 0;
    starts[count++] = 0;
    const int128 top = c + last * step; /* a break above it starts no piece */
    for (int128 b : breaks)
        if (b > c && b <= top)
            starts[count++] = int((b - c + step - 1) / step);
    for (int j = 1; j < count; ++j) /* a few: by insertion */
        for (int i = j; i > 0 && starts[i - 1] > starts[i]; --i)
            std::swap(starts[i - 1], starts[i]);
    return count;
}

/* The keys that points of iv may have: a key is below the logarithm of its
   point by less than key_slack, mp_log2 below the truth by less than
   LOG_ERROR. */
static void interval_keys(const interval& iv, int128& lo, int128& hi)
{
    if (mpz_cmp(iv.lo, iv.hi) > 0 || mpz_sgn(iv.hi) <= 0) {
        lo = 1;
        hi = 0;
        return;
    }
    lo = mpz_sgn(iv.lo) > 0 ? mp_log2(iv.lo) - key_slack : 0;
    hi = mp_log2(iv.hi) + LOG_ERROR;
}

/* Fill the estimate for the lattice and intervals set up for n. */
static void set_up_estimate(bool labelled)
{
    log_10n = log_of_ten;
    log_6n = log_of_six;
    log_ab = log_of_sum;
    log_60n = mp_log2(sixty_n);
    interval_keys(plus_divisors, plus_key_lo, plus_key_hi);
    interval_keys(minus_divisors, minus_key_lo, minus_key_hi);
    key_top = std::max(plus_key_hi, minus_key_hi);
    model_labelled = labelled;
    model_text = int128(line_texts_length());
}
