// Cuts in sorted order: the estimated bytes by key in buckets of one unit of
// log2, then part by part within one bucket, so that a shard finds its start
// in about n^2 steps and bounded memory.  Uses slices/estimate.hpp.

#pragma once

#include "../by_size/lattice.hpp"
#include "estimate.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gmp.h>
#include <vector>

/* The intervals of the places between the sorted cuts from and to. */
static void sorted_slice(const cut& from, const cut& to, interval& minus, interval& plus)
{
    mpz_set_ui(minus.lo, 1);
    mpz_set_ui(minus.hi, 0);
    if (!from.plus) {
        mpz_add_ui(minus.lo, from.u.v, 1);
        if (mpz_cmp(minus.lo, ranges->minus_divisors.lo) < 0)
            mpz_set(minus.lo, ranges->minus_divisors.lo);
        mpz_set(minus.hi, ranges->minus_divisors.hi);
        if (!to.plus && mpz_cmp(to.u.v, minus.hi) < 0)
            mpz_set(minus.hi, to.u.v);
    }
    mpz_set_ui(plus.lo, 1);
    mpz_set_ui(plus.hi, 0);
    if (to.plus) {
        mpz_add_ui(plus.lo, to.u.v, 1);
        if (mpz_cmp(plus.lo, ranges->plus_divisors.lo) < 0)
            mpz_set(plus.lo, ranges->plus_divisors.lo);
        mpz_set(plus.hi, ranges->plus_divisors.hi);
        if (from.plus && mpz_cmp(from.u.v, plus.hi) < 0)
            mpz_set(plus.hi, from.u.v);
    }
}

/* The largest divisor d' whose key is below e, or 0 if none: for each
   column (y, z) the largest x with such a key. */
static void divisor_below(mpz_t u, int128 e)
{
    const int n = lattice->lattice_n;
    int128 best = -1;
    int bx = 0, by = 0, bz = 0;
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n; ++y) {
            int128 c = key_of(0, y, z);
            if (c >= e)
                break;
            int x = int(std::min<int128>((e - c - 1) >> 64, 2 * n));
            if (c + x * ONE > best) {
                best = c + x * ONE;
                bx = x, by = y, bz = z;
            }
        }
    if (best < 0)
        mpz_set_ui(u, 0);
    else
        mp_point(u, bx, by, bz);
}

/* The places of a column (y, z) of points, keys c + x ONE for 0 <= x <=
   last, at which a piece of the estimate begins: 0, and the first x whose
   key reaches each break above c, in starts; below is the number of breaks
   at or below c.  The breaks are ascending, and so are the places, the piece
   j lying between below + j breaks and the next.  Returns how many. */
template <size_t B>
static int piece_starts(const int128 (&breaks)[B], int128 c, int last, int (&starts)[B + 1],
                        int& below)
{
    int count = 0;
    starts[count++] = 0;
    below = 0;
    const int128 top = c + last * ONE; /* a break above it starts no piece */
    for (int128 b : breaks)
        if (b <= c)
            ++below;
        else if (b <= top)
            starts[count++] = int((b - c + ONE - 1) >> 64);
    return count;
}

/* The estimated bytes of the lines of a + b - s (minus) or a + b + s at the
   point with the key k, if the point lies in that interval. */
static int128 branch_bytes(int128 k, bool plus)
{
    bool in = plus ? model->plus_key_lo <= k && k <= model->plus_key_hi
                   : model->minus_key_lo <= k && k <= model->minus_key_hi;
    return in ? line_bytes(k, plus) : 0;
}

/* The estimated bytes of the sorted answer by key, in buckets of one unit of
   log2: minus[b] and plus[b] for the keys in [b ONE, (b + 1) ONE). */
struct sorted_estimate {
    std::vector<int128> minus, plus;
    int128 total = 0;
};

/* The most memory that estimate_sorted takes on threads, for the
   difference arrays and the stack of each: its arrays are about 0.95 MB at
   n = 10^4. */
static constexpr uint64_t SORTED_ESTIMATE_MEMORY = uint64_t(1) << 26;

/* Fill e in closed form, column (y, z) by column: its points fall one in
   each bucket from that of its first key on, and along them branch_bytes is
   about linear in x but at the keys of column_bytes.  Each linear part is
   added to its run of buckets as a + b t (t the bucket, in units of 2^-32)
   through difference arrays, so the whole costs O(n^2) steps.  Threads take
   the rows z in turn, each into difference arrays of its own, which are then
   added up: the sums are the same on any number of threads. */
static void estimate_sorted(sorted_estimate& e, int threads)
{
    const int n = lattice->lattice_n;
    size_t buckets = size_t(model->key_top >> 64) + 2;
    const uint64_t arrays_bytes = 2 * (buckets + 1) * sizeof(int128);
    const int workers =
        std::min(estimate_threads(threads, arrays_bytes, SORTED_ESTIMATE_MEMORY), n + 1);
    for (bool plus : {false, true}) {
        /* Each thread's own, all zero. */
        std::vector<std::vector<int128>> constants(static_cast<size_t>(workers),
                                                   std::vector<int128>(buckets + 1));
        std::vector<std::vector<int128>> slopes = constants;
        int128 breaks[] = {plus ? model->plus_key_lo : model->minus_key_lo,
                           (plus ? model->plus_key_hi : model->minus_key_hi) + 1,
                           model->log_60n - model->log_ab, model->log_6n + ONE};
        std::sort(std::begin(breaks), std::end(breaks));
        point_form forms[std::size(breaks) + 1]; /* of this branch's line alone */
        forms_between(breaks, forms, plus, !plus);
        parts_on_threads(workers, n + 1, [&](int t, int z) {
            poll_cancel();
            std::vector<int128>& constant = constants[size_t(t)];
            std::vector<int128>& slope = slopes[size_t(t)];
            for (int y = 0; y <= n; ++y) {
                int128 c = key_of(0, y, z);
                if (c > model->key_top)
                    break;
                int last = int(std::min<int128>(2 * n, (model->key_top - c) >> 64));
                int64_t first_bucket = int64_t(c >> 64);
                int starts[1 + std::size(breaks)], below;
                int count = piece_starts(breaks, c, last, starts, below);
                for (int j = 0; j < count; ++j) {
                    int from = starts[j], to = j + 1 < count ? starts[j + 1] - 1 : last;
                    const point_form& f = forms[below + j];
                    if (from > to || f.lines == 0) /* adds nothing */
                        continue;
                    int128 w0 = form_bytes(f, c + from * ONE) << 32;
                    int128 w1 = f.varies() ? form_bytes(f, c + to * ONE) << 32 : w0;
                    int128 step = to > from ? small_divide(w1 - w0, to - from) : 0;
                    size_t low = size_t(first_bucket + from), high = size_t(first_bucket + to);
                    constant[low] += w0 - step * int128(low);
                    constant[high + 1] -= w0 - step * int128(low);
                    slope[low] += step;
                    slope[high + 1] -= step;
                }
            }
        });
        std::vector<int128>& out = plus ? e.plus : e.minus;
        out.assign(buckets, 0);
        int128 a = 0, b = 0;
        for (size_t t = 0; t < buckets; ++t) {
            for (int w = 0; w < workers; ++w) {
                a += constants[size_t(w)][t];
                b += slopes[size_t(w)][t];
            }
            out[t] = std::max<int128>((a + b * int128(t)) >> 32, 0);
            e.total += out[t];
        }
    }
}

/* A point of a bucket. */
struct keyed_point {
    int128 key;
    int x, y, z;
    bool operator<(const keyed_point& o) const { return key < o.key; }
};

/* Call f(p) for each point p with a key in [t ONE, (t + 1) ONE), one at
   most for each column (y, z), in no order. */
template <class F> static void for_each_bucket_point(size_t t, F f)
{
    const int n = lattice->lattice_n;
    int128 low = int128(t) << 64;
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n; ++y) {
            int128 c = key_of(0, y, z);
            if (c >= low + ONE)
                break;
            int128 x = c >= low ? 0 : (low - c + ONE - 1) >> 64;
            if (x <= 2 * n && c + x * ONE < low + ONE && c + x * ONE <= model->key_top)
                f(keyed_point{c + x * ONE, int(x), y, z});
        }
}

/* A bucket is looked at in PARTS parts of equal ranges of keys, only one of
   which is ever held in memory: a bucket holds up to one point for each
   column (y, z), (n + 1)^2 of them, 3.2 GB at n = 10^4 if held at once. */
static constexpr int PART_BITS = 12;
static constexpr int PARTS = 1 << PART_BITS;

/* The part of bucket t that holds the key k. */
static int part_of(size_t t, int128 k)
{
    return int((k - (int128(t) << 64)) >> (64 - PART_BITS));
}

/* The points of the part s of bucket t, by key. */
static std::vector<keyed_point> part_points(size_t t, int s)
{
    std::vector<keyed_point> points;
    for_each_bucket_point(t, [&](const keyed_point& p) {
        if (part_of(t, p.key) == s)
            points.push_back(p);
    });
    std::sort(points.begin(), points.end());
    return points;
}

/* The estimated bytes of the branch plus (or minus) in each part of bucket
   t, and the number of points in each. */
static void part_bytes(size_t t, bool plus, std::vector<int128>& bytes, std::vector<int>& points)
{
    bytes.assign(PARTS, 0);
    points.assign(PARTS, 0);
    for_each_bucket_point(t, [&](const keyed_point& p) {
        bytes[size_t(part_of(t, p.key))] += branch_bytes(p.key, plus);
        ++points[size_t(part_of(t, p.key))];
    });
}

/* The sorted cut at the estimated bytes target: the first bucket whose
   estimates reach it, in the order of the answer (minus buckets up, then
   plus buckets down), then the first part of it, and the first point of that
   part by key, whose own estimates do, or else the bucket's end.  As in
   search_cut, a larger target never gives an earlier cut. */
static cut sorted_cut(const sorted_estimate& e, int128 target)
{
    cut c;
    int128 done = 0;
    size_t buckets = e.minus.size();
    std::vector<int128> bytes;
    std::vector<int> points;
    if (target <= 0)
        return c;
    for (size_t t = 0; t < buckets; ++t) {
        if (done + e.minus[t] < target) {
            done += e.minus[t];
            continue;
        }
        part_bytes(t, false, bytes, points);
        for (int s = 0; s < PARTS; ++s) {
            if (done + bytes[size_t(s)] < target) {
                done += bytes[size_t(s)];
                continue;
            }
            for (const auto& p : part_points(t, s)) {
                done += branch_bytes(p.key, false);
                if (done >= target) { /* after the point p */
                    mp_point(c.u.v, p.x, p.y, p.z);
                    return c;
                }
            }
        }
        divisor_below(c.u.v, int128(t + 1) << 64);
        return c;
    }
    c.plus = true;
    for (size_t t = buckets; t-- > 0;) {
        if (done + e.plus[t] < target) {
            done += e.plus[t];
            continue;
        }
        part_bytes(t, true, bytes, points);
        for (int s = PARTS; s-- > 0;) {
            if (done + bytes[size_t(s)] < target) {
                done += bytes[size_t(s)];
                continue;
            }
            std::vector<keyed_point> in_part = part_points(t, s);
            for (size_t j = in_part.size(); j-- > 0;) {
                done += branch_bytes(in_part[j].key, true);
                if (done < target)
                    continue;
                /* After the point: the plus divisors > u, u the point before
                   it by key, in this part or the last one below that has one,
                   or else below the bucket. */
                int below = s - 1;
                while (j == 0 && below >= 0 && points[size_t(below)] == 0)
                    --below;
                if (j > 0) {
                    const auto& q = in_part[j - 1];
                    mp_point(c.u.v, q.x, q.y, q.z);
                } else if (below >= 0) {
                    const auto q = part_points(t, below).back();
                    mp_point(c.u.v, q.x, q.y, q.z);
                } else {
                    divisor_below(c.u.v, int128(t) << 64);
                }
                return c;
            }
        }
        divisor_below(c.u.v, int128(t) << 64);
        return c;
    }
    return c; /* u = 0: the end */
}

/* The next cut after pos in sorted order, at most end: up through the
   minus interval, then down through the plus one, the bound moved by
   move(v, down). */
template <class Move> static void next_cut_by(cut& pos, const cut& end, Move move)
{
    if (!pos.plus) {
        if (mpz_cmp(pos.u.v, ranges->minus_divisors.lo) < 0) {
            mpz_sub_ui(pos.u.v, ranges->minus_divisors.lo, 1);
            if (mpz_sgn(pos.u.v) < 0)
                mpz_set_ui(pos.u.v, 0);
        }
        move(pos.u.v, false);
        if (mpz_cmp(pos.u.v, ranges->minus_divisors.hi) >= 0) {
            pos.plus = true;
            mpz_set(pos.u.v, ranges->plus_divisors.hi);
        }
    } else {
        if (mpz_cmp(pos.u.v, ranges->plus_divisors.hi) > 0)
            mpz_set(pos.u.v, ranges->plus_divisors.hi);
        move(pos.u.v, true);
        if (mpz_cmp(pos.u.v, ranges->plus_divisors.lo) < 0)
            mpz_set_ui(pos.u.v, 0);
    }
    if (!sorted_before(pos, end))
        pos = end;
}

/* log2 of v > 0, about. */
static double log2_of(const mpz_t v)
{
    long exponent;
    const double mantissa = mpz_get_d_2exp(&exponent, v);
    return double(exponent) + std::log2(mantissa);
}

/* About how many points have a key in the unit of log2 from u: the columns
   (y, z) with u - 2n <= y log2 3 + z log2 5 < u + 1, each taken as the square
   of side 1 around it, so as an area: that of a triangle cut off by the
   columns' square, by inclusion and exclusion. */
static double points_in_unit(double u)
{
    const double side = lattice->lattice_n + 1, l3 = std::log2(3.0), l5 = std::log2(5.0);
    auto triangle = [=](double s) { return s > 0 ? s * s / (2 * l3 * l5) : 0; };
    auto below = [=](double s) { /* the area with y log2 3 + z log2 5 < s */
                                 s += (l3 + l5) / 2;
                                 return triangle(s) - triangle(s - l3 * side) -
                                        triangle(s - l5 * side) + triangle(s - (l3 + l5) * side);
    };
    return below(u + 1) - below(u - 2 * (side - 1));
}

/* About the bytes of the lines of the keys from key (u in units of log2),
   width on in the branch plus (down) or minus (up), where every point has
   a line: by the densest of its units at both ends and in the middle, and
   the longer line of its ends.  The width is given apart from u, and the far
   end's key from the exact key: at n = 10^6 u is some 5 10^6, whose doubles
   are 2^-31 apart, coarser than a chunk's width there. */
static double span_bytes(double u, int128 key, double width, bool plus)
{
    const double far = plus ? u - width : u + width;
    const int128 far_key = plus ? key - int128(width * 0x1p64) : key + int128(width * 0x1p64);
    const double points =
        std::max({points_in_unit(u), points_in_unit((u + far) / 2), points_in_unit(far)});
    const int128 line = std::max(line_bytes(key, plus), line_bytes(far_key, plus));
    return points * width * double(line);
}

/* The sum of f(iv, plus) over the branches of the sorted slice from from to
   to that hold divisors, iv the branch's interval. */
template <class F> static double sum_over_branches(const cut& from, const cut& to, F f)
{
    owned_interval branch[2];
    sorted_slice(from, to, branch[0], branch[1]);
    double sum = 0;
    for (bool plus : {false, true})
        if (mpz_cmp(branch[plus].lo, branch[plus].hi) <= 0)
            sum += f(branch[plus], plus);
    return sum;
}

/* About the bytes of the lines of the sorted slice from from to to: its
   branches' keys in steps of a unit or more, 1024 at most, the bytes of
   each step taken from its middle. */
static double sorted_slice_bytes(const cut& from, const cut& to)
{
    return sum_over_branches(from, to, [](const interval& iv, bool plus) {
        const double lo = log2_of(iv.lo), hi = log2_of(iv.hi);
        const int steps = int(std::clamp(std::ceil(hi - lo), 1.0, 1024.0));
        const double width = (hi - lo) / steps;
        double bytes = 0;
        for (int s = 0; s < steps; ++s) {
            const double middle = lo + (s + 0.5) * width;
            bytes +=
                points_in_unit(middle) * width * double(line_bytes(int128(middle * 0x1p64), plus));
        }
        return bytes;
    });
}

/* The j of a sorted chunk's step from the bound v, up or down: the least j
   from 1 to most whose step of 2^-j v holds about target bytes or fewer.
   With j set by the densest unit of all, temp -s 200 made 13,598 chunks of
   170 KB on average for a target of 1 MiB, most of them small where the
   units hold few points, and took 112 ms on 15 threads; with j set here,
   3,419 chunks and 51 ms.  The step's width in log2 is log2(1 - 2^-j) or
   log2(1 + 2^-j), taken from log1p: the difference of two logarithms of
   the bound rounded to nothing at n = 10^6, and so did the line's growth
   there along the step, where chunks came out up to 116 times their
   target. */
static int sorted_step_j(const mpz_t v, bool down, int most, int128 target)
{
    const int128 key = mp_log2(v);
    const double u = double(key) * 0x1p-64;
    for (int j = 1; j < most; ++j) {
        const double step = std::ldexp(1.0, -j);
        const double width = std::abs(std::log1p(down ? -step : step)) / std::log(2.0);
        if (span_bytes(u, key, width, down) <= double(target))
            return j;
    }
    return most;
}

/* The next cut after pos in sorted order, at most end: a step of about
   2^-j times the bound, j at most most, which holds at most (n + 1)^2 2^-j
   / ln 2 points, as no unit of log2 holds more than one x for each (y, z);
   where the units hold fewer, a longer step of about target bytes.  Low
   bounds are taken in one step, as there are few divisors below them. */
static void next_sorted_cut(cut& pos, const cut& end, int most, int128 target)
{
    next_cut_by(pos, end, [most, target](mpz_t v, bool down) {
        const int j = mpz_sgn(v) > 0 ? sorted_step_j(v, down, most, target) : most;
        mpz_t step;
        mpz_init(step);
        mpz_tdiv_q_2exp(step, v, unsigned(j));
        if (mpz_sizeinbase(step, 2) < 40)
            mpz_set(step, v);
        if (down) {
            mpz_sub(v, v, step);
        } else {
            mpz_add(v, v, step);
            mpz_add_ui(v, v, 1);
        }
        mpz_clear(step);
    });
}
