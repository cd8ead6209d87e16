// Sorted order: the divisors of an interval by size, window by window.
//
// The values a + b - s rise with d' and come first, then a + b + s, which
// rise as d' falls: so the sorted output is the divisors of the minus
// interval ascending, then those of the plus interval descending.  Each
// interval is cut into windows [from, to] of integers, narrow enough that
// their keys span less than ONE, so that a column (y, z) has at most one x
// in a window.  The points of a window are found from the keys, column by
// column in a wide window and by first_below (by_size/count.hpp) in a narrow
// one, those near its ends checked exactly against from and to, sorted by
// key, with near ties put in exact order, and printed.  The window's width
// follows the density, so that memory stays bounded.
// Uses by_size/range.hpp.

#pragma once

#include "range.hpp"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <gmp.h>
#include <vector>

/* A point found in a window: its key, less the lowest key of the window, and
   y and z (x follows from the key). */
struct lattice_point {
    uint64_t offset;
    uint32_t y, z;
};

/* Points a window aims at, and at most holds before it is narrowed. */
static constexpr size_t WINDOW_AIM = size_t(1) << 15;
static constexpr size_t WINDOW_LIMIT = size_t(1) << 20;

/* Windows narrower than ONE / 2^SPARSE_WINDOW_BITS find the points of each
   z by first_below; wider ones, with a point in many columns, look at every
   column.  Measured at n = 1000, a window of width ONE / 16 takes 3.1 ms by
   first_below and 1.5 ms column by column, ONE / 64 1.1 ms and 1.4 ms,
   ONE / 256 0.37 ms and 1.3 ms; likewise at n = 300 and 3000. */
static constexpr int SPARSE_WINDOW_BITS = 6;

/* Collect every point with from_key <= key < to_key, to_key - from_key <=
   ONE, into points; false if there are more than WINDOW_LIMIT.  For each z
   the columns with a point are the y with from_key - 2n ONE <= key(0, y, z)
   < to_key, and in each the x is the least with a key >= from_key: the key
   is then from_key + (key(0, y, z) - from_key) mod ONE, and the column has a
   point when that residue is below the width.  As y rises by one the residue
   moves by LOG2_3 mod ONE: in a narrow window the y that hold a point are
   found one after another by first_below, in O(log n) steps each, and a z
   costs those steps and one more, instead of a step for every y. */
static bool collect_window(std::vector<lattice_point>& points, int128 from_key, int128 to_key)
{
    points.clear();
    const int n = lattice->lattice_n;
    const int128 x_top = 2 * int128(n) * ONE;
    const int128 width = to_key - from_key;
    const bool sparse = width < (ONE >> SPARSE_WINDOW_BITS);
    const uint64_t slope = uint64_t(LOG2_3); /* LOG2_3 mod ONE */
    for (int z = 0; z <= n; ++z) {
        int128 cz = z * LOG2_5;
        if (cz >= to_key)
            break;
        int128 low = from_key - x_top - cz; /* y LOG2_3 >= low */
        int128 y_first = low <= 0 ? 0 : (low + LOG2_3 - 1) / LOG2_3;
        int128 y_last = std::min<int128>(n, (to_key - cz - 1) / LOG2_3);
        if (y_first > y_last)
            continue;
        int128 c0 = cz + y_first * LOG2_3;
        /* The point of the column y, whose key(0, y, z) is c, if in the
           window; false if there are too many. */
        auto add = [&](int y, int128 c) {
            int128 u = from_key - c;
            int128 k = u <= 0 ? c : c + (((u - 1) >> 64) + 1) * ONE;
            if (k >= to_key)
                return true;
            if (points.size() == WINDOW_LIMIT)
                return false;
            points.push_back({uint64_t(k - from_key), uint32_t(y), uint32_t(z)});
            return true;
        };
        if (!sparse) {
            int128 c = c0;
            for (int y = int(y_first); y <= y_last; ++y, c += LOG2_3)
                if (!add(y, c))
                    return false;
            continue;
        }
        const uint64_t residue0 = uint64_t(c0 - from_key), count = uint64_t(y_last - y_first) + 1;
        for (uint64_t t = 0; t < count; ++t) {
            t += first_below(ONE, slope, residue0 + slope * t, uint128(width), count - t);
            if (t == count)
                break;
            if (!add(int(y_first) + int(t), c0 + int128(t) * LOG2_3))
                return false;
        }
    }
    return true;
}

/* x of a point of a window whose lowest key is from_key. */
static int point_x(const lattice_point& p, int128 from_key)
{
    return int((from_key + int128(p.offset) - p.y * LOG2_3 - p.z * LOG2_5) >> 64);
}

/* In points sorted by key(p), put each run of neighbours whose keys differ
   by less than close in exact order (exact_less): where keys differ by at
   least close they are in the order of their numbers, so a point is then
   below every point of a later run. */
template <class Point, class Key, class Less>
static void sort_close_runs(std::vector<Point>& points, uint64_t close, Key key, Less exact_less)
{
    const size_t count = points.size();
    for (size_t j = 1; j < count;) {
        if (key(points[j]) - key(points[j - 1]) >= close) {
            ++j;
            continue;
        }
        size_t start = j - 1;
        while (j < count && key(points[j]) - key(points[j - 1]) < close)
            ++j;
        std::sort(points.begin() + long(start), points.begin() + long(j), exact_less);
    }
}

/* Sort the points of a window by key, and the runs of keys closer than
   key_slack exactly. */
static void sort_points(std::vector<lattice_point>& points, int128 from_key)
{
    std::sort(points.begin(), points.end(),
              [](const lattice_point& l, const lattice_point& r) { return l.offset < r.offset; });
    sort_close_runs(
        points, uint64_t(lattice->key_slack), [](const lattice_point& p) { return p.offset; },
        [&](const lattice_point& l, const lattice_point& r) {
            return point_less(point_x(l, from_key), int(l.y), int(l.z), point_x(r, from_key),
                              int(r.y), int(r.z));
        });
}

/* Call visit(x, y, z) for the divisors of the window [from, to], ascending,
   or descending if down, with points as room; false, with nothing visited,
   if the window holds too many. */
template <class Visit>
static bool walk_window(const mpz_t from, const mpz_t to, bool down, size_t& found,
                        std::vector<lattice_point>& points, Visit visit)
{
    int128 log_from = mp_log2(from), log_to = mp_log2(to);
    int128 from_key = log_from - lattice->key_slack, to_key = log_to + LOG_ERROR;
    if (!collect_window(points, from_key, to_key))
        return false;
    found = points.size();
    /* Drop the points that the keys put near an end and that lie outside:
       by the logarithms to 2^-128, GMP's powers only for a near tie.  At
       n = 10^7 the powers took 15 s of the 33 s of temp --nth 5 10000000,
       whose window is narrow beside key_slack. */
    int128 sure_low = log_from + LOG_ERROR, sure_high = log_to - lattice->key_slack;
    size_t kept = 0;
    /* An end's fine logarithm is taken at its first point near it: taken
       for both ends of every window, they took temp -s 21 from 5,346,670
       instructions to 6,822,598; so, 5,437,586. */
    fine_log fine_from, fine_to;
    bool fine_from_known = false, fine_to_known = false;
    auto compare = [&](const lattice_point& p, const mpz_t end, fine_log& fine, bool& known) {
        if (!known) {
            fine = mp_log2_fine(end);
            known = true;
        }
        return compare_point(point_x(p, from_key), int(p.y), int(p.z), end, fine);
    };
    for (const lattice_point& p : points) {
        int128 k = from_key + int128(p.offset);
        if ((k < sure_low && compare(p, from, fine_from, fine_from_known) < 0) ||
            (k >= sure_high && compare(p, to, fine_to, fine_to_known) > 0))
            continue;
        points[kept++] = p;
    }
    points.resize(kept);
    sort_points(points, from_key);
    if (down)
        for (size_t j = points.size(); j-- > 0;)
            visit(point_x(points[j], from_key), int(points[j].y), int(points[j].z));
    else
        for (const lattice_point& p : points)
            visit(point_x(p, from_key), int(p.y), int(p.z));
    return true;
}

/* Call visit(x, y, z) for every divisor d' = 2^x 3^y 5^z of 60^n in the
   interval iv, ascending, or descending if down.  A window spans the integers
   from its near end e to about e (1 + 2^-j) (e / (1 + 2^-j) for down), a
   little less, so that its keys span less than ONE; j is chosen so that
   about WINDOW_AIM points fall in it, and a window that holds too many is
   narrowed and walked again. */
template <class Visit> static void walk_in_order(const interval& iv, bool down, Visit visit)
{
    if (mpz_cmp(iv.lo, iv.hi) > 0)
        return;
    /* Near the middle the density is about (n + 1)^2 points per unit of
       log2: start at that. */
    int j = 0;
    while (j < 60 &&
           (uint128(lattice->lattice_n) + 1) * (uint128(lattice->lattice_n) + 1) >> j > WINDOW_AIM)
        ++j;
    std::vector<lattice_point> points; /* a window's, kept from window to window */
    mp_int from, to, step, part;       /* freed however the walk ends: visit may throw */
    mpz_set(down ? to : from, down ? iv.hi : iv.lo);
    for (;;) {
        if (down) { /* step = (to - 1) / 2^(j + 1) - to / 2^(j + 11) */
            mpz_sub_ui(step, to, 1);
            mpz_tdiv_q_2exp(step, step, unsigned(j + 1));
            mpz_tdiv_q_2exp(part, to, unsigned(j + 11));
            mpz_sub(step, step, part);
            mpz_sub(from, to, step);
            if (mpz_cmp(from, iv.lo) < 0)
                mpz_set(from, iv.lo);
        } else { /* step = from / 2^j - from / 2^(j + 10) - 1, at least 0 */
            mpz_tdiv_q_2exp(step, from, unsigned(j));
            mpz_tdiv_q_2exp(part, from, unsigned(j + 10));
            mpz_sub(step, step, part);
            if (mpz_sgn(step.v) > 0)
                mpz_sub_ui(step, step, 1);
            mpz_add(to, from, step);
            if (mpz_cmp(to, iv.hi) > 0)
                mpz_set(to, iv.hi);
        }
        size_t found = 0;
        if (!walk_window(from, to, down, found, points, visit)) {
            j += 4;
            continue;
        }
        if (down ? mpz_cmp(from, iv.lo) == 0 : mpz_cmp(to, iv.hi) == 0)
            break;
        if (down)
            mpz_sub_ui(to, from, 1);
        else
            mpz_add_ui(from, to, 1);
        /* The next window aims at WINDOW_AIM points, the density being
           much the same. */
        if (found == 0)
            j = std::max(j - 4, 0);
        else
            j = std::clamp(j + int(std::bit_width(found)) - int(std::bit_width(WINDOW_AIM)), 0, 60);
    }
}

/* For the place (x, y, z) of the minus (or plus) interval, with d' and
   q' = 60^n / d': into i the value a + b - (d' + q') (or a + b + (d' + q')),
   sum being a + b, and into d and q the pair: d', q', or in the labelled form
   d = 2d', q = 2q'. */
template <class Int>
static inline void sorted_value(int x, int y, int z, bool plus, const Int& sum, Int& i, Int& d,
                                Int& q, bool detailed)
{
    const int n = lattice->lattice_n;
    lattice_number(d, x, y, z);
    lattice_number(q, 2 * n - x, n - y, n - z);
    if (plus)
        add(i, sum, d, q);
    else
        subtract(i, sum, d, q);
    if (detailed) {
        multiply_small(d, 2);
        multiply_small(q, 2);
    }
}
