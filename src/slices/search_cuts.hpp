// Cuts in the order of the search: the estimated bytes of each column in
// closed form, the cut at a target, the next chunk, and the count of the
// places between two cuts.  Uses slices/estimate.hpp.

#pragma once

#include "estimate.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>
#include <vector>

/* ceil(d / LOG2_5), kept by additions alone while d falls by LOG2_3 a
   step: as LOG2_3 < LOG2_5 it falls by one or stays, as the remainder
   q LOG2_5 - d, kept in [0, LOG2_5), says. */
struct ceiling_by_5 {
    int64_t q = 0;
    int128 rest = 0;
    /* Start at d, by one division. */
    void set(int128 d)
    {
        int128 t = d / LOG2_5; /* toward 0: the ceiling, or one below it */
        q = int64_t(t * LOG2_5 < d ? t + 1 : t);
        rest = q * LOG2_5 - d;
    }
    /* d falls by LOG2_3. */
    void fall()
    {
        rest += LOG2_3;
        if (rest >= LOG2_5) {
            rest -= LOG2_5;
            --q;
        }
    }
};

/* The columns (x, y) of one x in turn, y from 0 up, each with the key c of
   its first point.  The first z whose key reaches a value v is
   ceil((v - c) / LOG2_5), so the walk keeps that of key_top + 1, one above
   the last z with a line, and of each of point_breaks in (c, key_top],
   where the pieces of the estimate begin, without a division as c grows by
   LOG2_3.  A break at or below c stays so, and one above key_top starts no
   piece. */
struct column_walk {
    int128 c;
    ceiling_by_5 top;
    ceiling_by_5 at[POINT_BREAKS];
    size_t below = 0, upto = 0; /* the breaks kept: at[below, upto) */

    explicit column_walk(int x) : c(x * ONE)
    {
        top.set(model->key_top + 1 - c);
        while (upto < std::size(at) && model->point_breaks[upto] <= model->key_top)
            ++upto;
        while (below < upto && model->point_breaks[below] <= c)
            ++below;
        for (size_t i = below; i < upto; ++i)
            at[i].set(model->point_breaks[i] - c);
    }

    /* On to the next y. */
    void next()
    {
        c += LOG2_3;
        top.fall();
        for (size_t i = below; i < upto; ++i)
            at[i].fall();
        while (below < upto && at[below].q <= 0)
            ++below;
    }

    /* The last z of the column whose key is at most key_top; -1 if none. */
    int last() const
    {
        return top.q <= 0 ? -1 : int(std::min<int64_t>(lattice->lattice_n, top.q - 1));
    }

    /* The estimated bytes of the points of the column, in closed form.  Along
       a column the key grows by LOG2_5 a step, and point_bytes is about
       linear in the key but where a line enters or leaves an interval, where
       q' falls below a + b, and where d' passes twice 6^n: the column is cut
       at those breaks, and each piece, in the form of point_bytes between
       them, summed as a trapezoid. */
    int128 bytes() const
    {
        int end = last();
        if (end < 0)
            return 0;
        int128 sum = 0;
        int first = 0;
        size_t i = below;
        for (; i < upto && at[i].q <= end; ++i) { /* a break that starts a piece */
            int start = int(at[i].q);
            sum += trapezoid(model->point_forms[i], c + first * LOG2_5, c + (start - 1) * LOG2_5,
                             start - first);
            first = start;
        }
        return sum + trapezoid(model->point_forms[i], c + first * LOG2_5, c + end * LOG2_5,
                               end - first + 1);
    }
};

/* Fill x_bytes, the estimated bytes of each x, the sum of its columns' estimates, and return their
   sum, the estimate of the whole answer. Each x is its own, so threads take them in turn: the sums
   are the same on any number of threads. */
static int128 estimate_search(int threads)
{
    const int n = lattice->lattice_n;
    model->x_bytes.assign(size_t(2 * n + 1), 0);
    parts_on_threads(estimate_threads(threads, 0, UINT64_MAX), 2 * n + 1, [&](int, int x) {
        poll_cancel(); /* seconds in all at n = 10^4 */
        int128 bytes = 0;
        column_walk w(x);
        for (int y = 0; y <= n && w.last() >= 0; ++y, w.next())
            bytes += w.bytes();
        model->x_bytes[size_t(x)] = bytes;
    });
    int128 total = 0;
    for (int128 bytes : model->x_bytes)
        total += bytes;
    return total;
}

/* The cut in search order at the estimated bytes target: the first x whose
   estimates reach it, then the first column of that x, then the first point
   of that column whose own estimates do, or else the column's end.  Each
   level only narrows the one above, so a larger target never gives an
   earlier cut, and the slices between cuts fit together. */
static cut search_cut(int128 target)
{
    const int n = lattice->lattice_n;
    cut c;
    int128 total = 0;
    if (target <= 0)
        return c;
    while (c.x <= 2 * n && total + model->x_bytes[size_t(c.x)] < target)
        total += model->x_bytes[size_t(c.x++)];
    if (c.x > 2 * n)
        return c;
    for (column_walk w(c.x); c.y <= n; ++c.y, w.next()) {
        int128 bytes = w.bytes();
        if (total + bytes < target) {
            total += bytes;
            continue;
        }
        for (int last = w.last(); c.z <= last && total < target; ++c.z)
            total += point_bytes(key_of(c.x, c.y, c.z));
        return c;
    }
    ++c.x; /* not reached: the columns of an x add up to its estimate */
    c.y = 0;
    return c;
}

/* Move pos, at most to end, on by the points that hold about chunk_bytes:
   whole columns while they fit (a column of c points taken as c times the
   lines of its first point, the longest), and a column too long for what is
   left cut after as many points as fit, at least one.  The points of a
   column below key_bottom are passed over at no cost, so that a narrow range
   makes few chunks.  Returns the estimated bytes of the points passed. */
static int128 advance_chunk(cut& pos, const cut& end, int128 chunk_bytes)
{
    const int n = lattice->lattice_n;
    int128 bytes = 0;
    while (bytes < chunk_bytes && search_before(pos, end)) {
        int128 k = key_of(pos.x, pos.y, pos.z);
        int first = pos.z <= n && k <= model->key_top ? first_z_with_line(pos.z, k) : n + 1;
        if (first <= n && k + (first - pos.z) * LOG2_5 <= model->key_top) {
            k += (first - pos.z) * LOG2_5;
            pos.z = first;
            int128 points = past_z_with_line(pos.z, k) - pos.z;
            int128 each = line_bytes(k, true) + line_bytes(k, false);
            if (points * each > chunk_bytes - bytes) {
                int128 fit = std::max<int128>((chunk_bytes - bytes) / each, 1);
                pos.z += int(fit);
                bytes += fit * each;
                continue;
            }
            bytes += points * each;
        }
        if ((pos.z == 0 && k > model->key_top) || pos.y == n) {
            ++pos.x;
            pos.y = 0;
        } else {
            ++pos.y;
        }
        pos.z = 0;
    }
    if (!search_before(pos, end))
        pos = end;
    return bytes;
}

/* The largest z in [-1, n] with 2^x 3^y 5^z <= u, where log_u is mp_log2(u):
   from the keys, then settled exactly. */
static int column_top(int x, int y, const mpz_t u, int128 log_u)
{
    const int n = lattice->lattice_n;
    if (mpz_sgn(u) <= 0)
        return -1;
    int128 r = log_u - key_of(x, y, 0);
    int z = r < 0 ? -1 : int(std::min<int128>(r / LOG2_5, n));
    while (z >= 0 && mp_compare_point(x, y, z, u) > 0)
        --z;
    while (z < n && mp_compare_point(x, y, z + 1, u) <= 0)
        ++z;
    return z;
}

/* The number of places from (x, y1, z1) up to, not including, (x, y2, z2)
   whose d' lies in iv, of logarithms log_hi and log_below (of iv.lo - 1). */
static int128 count_in_x(int x, int y1, int z1, int y2, int z2, const interval& iv,
                         const mpz_t below, int128 log_hi, int128 log_below)
{
    const int n = lattice->lattice_n;
    int128 count = 0;
    for (int y = y1; y <= std::min(y2, n); ++y) {
        int first = y == y1 ? z1 : 0;
        int last = std::min(y == y2 ? z2 - 1 : n, n);
        if (first > last || key_of(x, y, first) > model->key_top)
            continue;
        int high = column_top(x, y, iv.hi, log_hi);
        int low = column_top(x, y, below, log_below);
        count += std::max(0, std::min(last, high) - std::max(first, low + 1) + 1);
    }
    return count;
}

/* The number of places in [from, to) of search order whose d' lies in iv. */
static int128 count_search_slice(const cut& from, const cut& to, const interval& iv)
{
    const int n = lattice->lattice_n;
    if (!search_before(from, to) || mpz_cmp(iv.lo, iv.hi) > 0)
        return 0;
    mp_int below; /* freed however the count ends: a cancelled one throws */
    mpz_sub_ui(below, iv.lo, 1);
    int128 log_hi = mp_log2(iv.hi);
    int128 log_below = mpz_sgn(below.v) > 0 ? mp_log2(below) : 0;
    int128 count;
    if (from.x == to.x) {
        count = count_in_x(from.x, from.y, from.z, to.y, to.z, iv, below, log_hi, log_below);
    } else {
        count = count_in_x(from.x, from.y, from.z, n + 1, 0, iv, below, log_hi, log_below);
        if (from.x + 1 <= to.x - 1)
            count += count_divisors(iv.lo, iv.hi, from.x + 1, std::min(to.x - 1, 2 * n));
        if (to.x <= 2 * n)
            count += count_in_x(to.x, 0, 0, to.y, to.z, iv, below, log_hi, log_below);
    }
    return count;
}
