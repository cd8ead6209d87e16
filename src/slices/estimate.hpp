// The estimate of the bytes of every line, in integers from the key of its
// point, from which shards are cut so that they depend on n, the shard and the
// mode alone.  Uses slices/cut.hpp and the text of a line from output/format.hpp.

#pragma once

#include "../memory.hpp"
#include "../output/format.hpp"
#include "cut.hpp"
#include "thread_starts.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>
#include <vector>

/* The estimate of the bytes of a line.  Keys and logarithms are log2 in
   units of 2^-64, as in the lattice count. */
static constexpr size_t POINT_BREAKS = 6; /* the forms of point_bytes, less one */

/* The estimate of a point between two neighbouring breaks: how many lines
   it has, the bytes of their values that are the same for every key there,
   and whether the value of a + b + s or of a + b - s goes by the key. */
struct point_form {
    int lines = 0;
    int128 fixed = 0;
    bool plus_by_key = false, minus_by_key = false;
    /* Whether the bytes go by the key at all. */
    bool varies() const;
};

struct model_state {
    int128 log_ab = 0, log_60n = 0, log_10n = 0, log_6n = 0; /* of a + b, 60^n, 10^n, 6^n */
    int128 plus_key_lo = 0, plus_key_hi = 0;   /* keys that may lie in the intervals */
    int128 minus_key_lo = 0, minus_key_hi = 0; /* (lo > hi: none) */
    int128 key_top = 0;                        /* no point above it has a line */
    int128 key_bottom = 0;                     /* nor any point below it */
    int128 point_breaks[POINT_BREAKS] = {};    /* where point_bytes changes form, ascending */
    bool model_labelled = false;               /* lines with k and the pair */
    int128 model_text = 0;                     /* the text around their numbers */
    point_form point_forms[POINT_BREAKS + 1];  /* the forms between point_breaks, of both lines */
    std::vector<int128> x_bytes;               /* the estimate of each x (search_cuts.hpp) */
};
static model_state program_model;
static thread_local model_state* model = &program_model;

inline bool point_form::varies() const
{
    return plus_by_key || minus_by_key || (lines > 0 && model->model_labelled);
}
static constexpr int128 LOG10_2_32 = 1292913986; /* log10(2) in units of 2^-32, down */
static_assert(LOG10_2_32 * 100000 / (int128(1) << 32) == 30102);

/* About the number of decimal digits of a number whose log2 is l: 1 +
   floor(l log10(2)), l cut to units of 2^-32 so that the product fits for
   every n. */
static int128 digits_of_log(int128 l)
{
    return l <= 0 ? 1 : (((l >> 32) * LOG10_2_32) >> 64) + 1;
}

/* About the bytes of the value of the line of a + b + s (plus) or of
   a + b - s at the point with the key k.  a + b + s has about the digits of
   the larger of a + b and q'; a + b - s is about 10^n (1 - 6^n / d'), which
   loses a digit for each bit that d' / 6^n lies closer to 1. */
static int128 value_bytes(int128 k, bool plus)
{
    int128 value = 0;
    if (plus) {
        value = std::max(model->log_ab, model->log_60n - k);
    } else if (k > model->log_6n) {
        int below_one = bit_width128(uint128(k - model->log_6n)) - 65;
        value = model->log_10n + std::min(below_one, 0) * ONE;
    }
    return digits_of_log(value) + 1;
}

/* About the bytes of the rest of a line at the key k: none, or in the
   labelled form k, d, q and the text around them; k is about q'. */
static int128 label_bytes(int128 k)
{
    if (!model->model_labelled)
        return 0;
    int128 log_q = model->log_60n - k;
    return digits_of_log(log_q) + digits_of_log(k + ONE) + digits_of_log(log_q + ONE) +
           model->model_text;
}

/* About the bytes of the line of a + b + s (plus) or of a + b - s at the
   point with the key k. */
static int128 line_bytes(int128 k, bool plus)
{
    return value_bytes(k, plus) + label_bytes(k);
}

/* About the bytes of the lines of the point with the key k. */
static int128 point_bytes(int128 k)
{
    int128 bytes = 0;
    if (model->plus_key_lo <= k && k <= model->plus_key_hi)
        bytes += line_bytes(k, true);
    if (model->minus_key_lo <= k && k <= model->minus_key_hi)
        bytes += line_bytes(k, false);
    return bytes;
}

/* The form at the key k of the lines asked for, plus and minus.  It holds
   from the last break at or below k to the next one above, as it only asks
   whether k reaches one of them: plus_key_lo, plus_key_hi + 1, minus_key_lo,
   minus_key_hi + 1, log_60n - log_ab (from which q' <= a + b, so a + b + s
   has the digits of a + b) and log_6n + ONE (from which d' / 6^n >= 2, so
   a + b - s has those of 10^n). */
static point_form form_at(int128 k, bool plus, bool minus)
{
    point_form f;
    if (plus && model->plus_key_lo <= k && k <= model->plus_key_hi) {
        ++f.lines;
        if (k >= model->log_60n - model->log_ab)
            f.fixed += value_bytes(k, true);
        else
            f.plus_by_key = true;
    }
    if (minus && model->minus_key_lo <= k && k <= model->minus_key_hi) {
        ++f.lines;
        if (k >= model->log_6n + ONE)
            f.fixed += value_bytes(k, false);
        else
            f.minus_by_key = true;
    }
    return f;
}

/* The forms between ascending breaks, of the lines asked for: forms[i]
   that of the keys with i breaks at or below them, taken at the highest of
   those breaks (or below the first).  Where two breaks are equal, no key has
   the form between them. */
template <size_t B>
static void forms_between(const int128 (&breaks)[B], point_form (&forms)[B + 1], bool plus,
                          bool minus)
{
    forms[0] = form_at(breaks[0] - 1, plus, minus);
    for (size_t i = 1; i <= B; ++i)
        forms[i] = form_at(breaks[i - 1], plus, minus);
}

/* The bytes of the lines of the form f at the key k (point_bytes(k) where
   f holds at k, with both lines asked for). */
static int128 form_bytes(const point_form& f, int128 k)
{
    int128 bytes = f.fixed + f.lines * label_bytes(k);
    if (f.plus_by_key)
        bytes += value_bytes(k, true);
    if (f.minus_by_key)
        bytes += value_bytes(k, false);
    return bytes;
}

/* The estimated bytes of the points of a piece in the form f, of the keys
   k0 to k1 along a line: the trapezoid points (form_bytes(f, k0) +
   form_bytes(f, k1)) / 2, found without the bytes at both ends where they
   are the same, and 0 for an empty piece. */
static int128 trapezoid(const point_form& f, int128 k0, int128 k1, int points)
{
    if (points <= 0)
        return 0;
    if (!f.varies())
        return points * f.fixed;
    int128 b0 = form_bytes(f, k0);
    return points == 1 ? b0 : points * (b0 + form_bytes(f, k1)) / 2;
}

/* The first z, from z on, of the column whose point z has the key k, at or
   above key_bottom: below it no point has a line.  It may be past the
   column. */
static int first_z_with_line(int z, int128 k)
{
    if (k >= model->key_bottom)
        return z;
    return int(std::min<int128>(z + (model->key_bottom - k + LOG2_5 - 1) / LOG2_5,
                                lattice->lattice_n + 1));
}

/* One past the last z of the column whose point z has the key k <= key_top,
   at or below key_top: above it no point has a line. */
static int past_z_with_line(int z, int128 k)
{
    return int(std::min<int128>(lattice->lattice_n - z, (model->key_top - k) / LOG2_5)) + z + 1;
}

/* a / b for b > 0, rounded toward 0 as the operator does: on 64 bits where
   a fits them, the same quotient without the 128-bit division. */
static int128 small_divide(int128 a, int b)
{
    return a == int128(int64_t(a)) ? int128(int64_t(a) / b) : a / b;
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
    lo = mpz_sgn(iv.lo) > 0 ? mp_log2(iv.lo) - lattice->key_slack : 0;
    hi = mp_log2(iv.hi) + LOG_ERROR;
}

/* Fill the estimate for the lattice and intervals set up for n. */
static void set_up_estimate(bool labelled)
{
    model->log_10n = ranges->log_of_ten;
    model->log_6n = ranges->log_of_six;
    model->log_ab = ranges->log_of_sum;
    model->log_60n = mp_log2(lattice->sixty_n);
    interval_keys(ranges->plus_divisors, model->plus_key_lo, model->plus_key_hi);
    interval_keys(ranges->minus_divisors, model->minus_key_lo, model->minus_key_hi);
    model->key_top = std::max(model->plus_key_hi, model->minus_key_hi);
    model->key_bottom = model->plus_key_lo > model->plus_key_hi ? model->minus_key_lo
                        : model->minus_key_lo > model->minus_key_hi
                            ? model->plus_key_lo
                            : std::min(model->plus_key_lo, model->minus_key_lo);
    const int128 breaks[] = {
        model->plus_key_lo,      model->plus_key_hi + 1,         model->minus_key_lo,
        model->minus_key_hi + 1, model->log_60n - model->log_ab, model->log_6n + ONE};
    std::copy(std::begin(breaks), std::end(breaks), model->point_breaks);
    std::sort(std::begin(model->point_breaks), std::end(model->point_breaks));
    forms_between(model->point_breaks, model->point_forms, true, true);
    model->model_labelled = labelled;
    model->model_text = int128(line_texts_length());
}

/* Of the threads asked for, those that an estimate runs on: as many as fit,
   each with its stack and bytes_each of its own, in most_bytes and in half
   the address space that ulimit -v leaves beside the set-up; one at least. */
static int estimate_threads(int threads, uint64_t bytes_each, uint64_t most_bytes)
{
    uint64_t room = std::min(most_bytes, address_space_left(lattice->lattice_n) / 2);
    return int(std::clamp<uint64_t>(room / (THREAD_STACK + bytes_each), 1,
                                    uint64_t(std::max(threads, 1))));
}
