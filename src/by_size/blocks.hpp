// Sorted order on the decimal path: the divisors of an interval by size,
// block by block, their lines made as the search makes them and then put in
// order.
//
// A block is the divisors d' = 2^x 3^y 5^z of an interval [from, to] a few
// units of log2 wide.  Its points lie in runs up the columns (x, y), z
// rising, and each run is walked as the search walks a column: d' * 5 and
// q' / 5 from step to step, on the vector code of the run's path, one line a
// point.  The halves at the foot of the runs of one y come each from the one
// before, times and over 2 (and over and times 5 where the run starts one z
// lower), so that only the first of each y is formed in base 10^18.  Each
// line's key is noted; the lines are then sorted by key, near ties put in
// exact order, and copied out in order.  The cost beside the search's is a
// step for each column the block crosses, a sort and a copy: the wider the
// block, the more lines share the steps.  Uses by_size/sorted.hpp and
// decimal/walk.hpp.

#pragma once

#include "../decimal/walk.hpp"
#include "../output/lines.hpp"
#include "sorted.hpp"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <vector>

/* The largest n whose sorted order may run on the decimal path: the steps of
   a block cross its 2n^2 columns, and the lines a block can hold in memory
   shrink as n^-3 (sorted_in_blocks, below). */
static constexpr int MAX_N_SORTED_BLOCKS = MAX_N_PRODUCT_TABLES;

/* Lines, and bytes of text, a block aims at: enough lines that most columns
   hold a few, few enough bytes that the block stays some megabytes. */
static constexpr size_t BLOCK_AIM = size_t(1) << 16;
static constexpr size_t BLOCK_BYTES = size_t(1) << 23;

/* The bytes of the longest line of a run: a plain line has about a quarter
   of the room of a labelled one. */
static double longest_line(bool detailed)
{
    return double(line_room) / (detailed ? 1 : 4);
}

/* Whether the sorted order for n runs in blocks: where a unit of log2, the
   narrowest block, holds BLOCK_BYTES of the longest lines at most where the
   lattice is densest, (n + 1)^2 points a unit.  That is up to n = 102
   labelled and 164 plain. */
static bool sorted_in_blocks(int n, bool detailed)
{
    return n <= MAX_N_SORTED_BLOCKS &&
           (n + 1.0) * (n + 1.0) * longest_line(detailed) <= double(BLOCK_BYTES);
}

/* The address space that the blocks of a run on one thread take at most:
   the text of a block, grown up to half as large again, its lines and their
   room for sorting, and the pages of the output (measured: 25 to 32 MB at
   n = 100).  Where ulimit -v leaves less beside the set-up
   (address_space_left), the sorted order runs window by window, in little
   memory, and prints the same bytes. */
static constexpr uint64_t BLOCK_MEMORY = 4 * BLOCK_BYTES;

/* A line of a block: its key less the block's lowest, in units of 2^-56 (a
   block spans fewer than 2^8 units of log2), where its text lies in the
   block's text, and its place. */
struct block_line {
    uint64_t key;
    uint32_t start, end;
    uint16_t x, y, z;
};
static constexpr int BLOCK_KEY_SHIFT = 8;
static constexpr int MAX_BLOCK_LOG2 = (1 << BLOCK_KEY_SHIFT) - 2;
static_assert(2 * MAX_N_SORTED_BLOCKS < 65536, "x, y and z fit in 16 bits");

/* r = x, for x < 10^decimal_room: the digits eight at a time from each half
   of a limb. */
static void wide_to_decimal(const wide& x, decimal& r)
{
    uint8_t* digit = r.digit();
    memset(digit, 0, decimal_room);
    for (size_t j = 0; j < x.size; ++j) {
        uint64_t limb = x.limb[j];
        uint64_t high = limb / scalar_ops::E8;
        scalar_ops::store(digit + 18 * j, scalar_ops::word(uint32_t(limb - high * scalar_ops::E8)));
        uint64_t top = high / scalar_ops::E8;
        scalar_ops::store(digit + 18 * j + 8,
                          scalar_ops::word(uint32_t(high - top * scalar_ops::E8)));
        digit[18 * j + 16] = uint8_t(top % 10);
        digit[18 * j + 17] = uint8_t(top / 10);
    }
    r.length = digits_below(digit, 18 * x.size);
}

/* The halves d' = 2^x 3^y 5^z and q' = 60^n / d' of the place (x, y, z), as
   decimals. */
static void place_halves(int x, int y, int z, decimal& d, decimal& q)
{
    const int n = lattice_n;
    wide w;
    lattice_number(w, x, y, z);
    wide_to_decimal(w, d);
    lattice_number(w, 2 * n - x, n - y, n - z);
    wide_to_decimal(w, q);
}

/* What a block is made in, kept from block to block: its text, its lines,
   the ends of a run's lines, and the decimals of the walk. */
struct block_work {
    text_buffer text;
    std::vector<block_line> lines, sorting;
    std::vector<uint32_t> ends, buckets;
    decimal foot_d[2], foot_q, d, q, room[5];
};

/* About how many points of the lattice a unit of log2 holds near the key k:
   each column (y, z) whose x from 0 to 2n takes its keys past k puts one
   point in each unit there. */
static double points_per_unit(int128 k)
{
    const int n = lattice_n;
    const double key = double(k) / double(ONE), log3 = double(LOG2_3) / double(ONE);
    const double log5 = double(LOG2_5) / double(ONE);
    double count = 0;
    for (int z = 0; z <= n && key >= z * log5; ++z) {
        double top = key - z * log5; /* y log3 up to top, down to top - 2n */
        double lo = std::max(0.0, std::ceil((top - 2 * n) / log3));
        double hi = std::min(double(n), std::floor(top / log3));
        count += std::max(0.0, hi - lo + 1);
    }
    return std::max(count, 1.0);
}

/* Whole units of log2, at least 1 and at most most, that hold about lines
   points near the key k. */
static int span_for(double lines, int128 k, int most)
{
    return int(std::clamp(lines / points_per_unit(k), 1.0, double(most)));
}

/* The least integer >= a / b, for b > 0. */
static int128 ceiling_div(int128 a, int128 b)
{
    return a >= 0 ? (a + b - 1) / b : -(-a / b);
}

/* The greatest integer <= a / b, for b > 0. */
static int128 floor_div(int128 a, int128 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

/* Sort the lines of a block by key, through room of their size: the keys
   spread evenly enough over the block that a pass by their top bits into
   about one bucket a line leaves only neighbours out of order, which
   insertion then puts right; and then the runs of keys too close for the
   keys to order are put in exact order. */
static void sort_block(std::vector<block_line>& lines, std::vector<block_line>& room,
                       std::vector<uint32_t>& buckets)
{
    const size_t count = lines.size();
    if (count < 2)
        return;
    uint64_t top = 0;
    for (const block_line& l : lines)
        top = std::max(top, l.key);
    int shift = std::max(0, int(std::bit_width(top)) - int(std::bit_width(count)));
    buckets.assign((top >> shift) + 2, 0);
    for (const block_line& l : lines)
        ++buckets[(l.key >> shift) + 1];
    for (size_t b = 1; b < buckets.size(); ++b)
        buckets[b] += buckets[b - 1];
    room.resize(count);
    for (const block_line& l : lines)
        room[buckets[l.key >> shift]++] = l;
    lines.swap(room);
    for (size_t j = 1; j < count; ++j) {
        block_line l = lines[j];
        size_t k = j;
        for (; k > 0 && lines[k - 1].key > l.key; --k)
            lines[k] = lines[k - 1];
        lines[k] = l;
    }
    sort_close_runs(
        lines, uint64_t(key_slack >> BLOCK_KEY_SHIFT) + 2,
        [](const block_line& l) { return l.key; },
        [](const block_line& l, const block_line& r) {
            return mp_point_less(l.x, l.y, l.z, r.x, r.y, r.z);
        });
}

/* Make the lines of the divisors in [from, to], one candidate each (a + b + s
   if plus, else a + b - s), into w.text, and w.lines in ascending order. */
static void make_block(const mpz_t from, const mpz_t to, bool plus, bool detailed, block_work& w)
{
    const int n = lattice_n;
    const decimal_path& path = *decimal_path_in_use;
    int128 log_from = mp_log2(from), log_to = mp_log2(to);
    int128 from_key = log_from - key_slack, to_key = log_to + LOG_ERROR;
    /* The points that the keys put near an end are checked exactly. */
    int128 sure_low = log_from + LOG_ERROR, sure_high = log_to - key_slack;
    w.text.size = 0;
    w.text.lines = 0;
    w.lines.clear();
    w.ends.resize(size_t(n) + 1);
    uint8_t* rooms[5];
    for (int r = 0; r < 5; ++r)
        rooms[r] = w.room[r].digit();
    for (int y = 0; y <= n; ++y) {
        const int128 cy = y * LOG2_3;
        if (cy >= to_key)
            break;
        /* The columns whose keys, z from 0 to n, meet [from_key, to_key). */
        int128 x_lo = std::max<int128>(0, ceiling_div(from_key - cy - n * LOG2_5, ONE));
        int128 x_hi = std::min<int128>(2 * n, floor_div(to_key - 1 - cy, ONE));
        if (x_lo > x_hi)
            continue;
        /* Each column's first z with a key >= from_key, z_low, and last with
           a key < to_key, z_high, with what their keys leave: both fall by 0
           or 1 from one column to the next, as ONE < LOG2_5. */
        int128 c = cy + x_lo * ONE;
        int128 z_low = ceiling_div(from_key - c, LOG2_5), low_rest = z_low * LOG2_5 + c - from_key;
        int128 z_high = floor_div(to_key - 1 - c, LOG2_5);
        int128 high_rest = to_key - 1 - c - z_high * LOG2_5;
        /* The foot: z_low kept within 0..n; foot_d[foot] holds its d'. */
        int foot = 0;
        int z_foot = int(std::clamp<int128>(z_low, 0, n));
        memset(w.foot_d[1].digit(), 0, decimal_room);
        place_halves(int(x_lo), y, z_foot, w.foot_d[0], w.foot_q);
        size_t d_length = w.foot_d[0].length, q_length = w.foot_q.length;
        for (int x = int(x_lo); x <= x_hi; ++x, c += ONE) {
            if (x > x_lo) {
                if ((low_rest += ONE) >= LOG2_5) {
                    low_rest -= LOG2_5;
                    --z_low;
                }
                if ((high_rest -= ONE) < 0) {
                    high_rest += LOG2_5;
                    --z_high;
                }
                int z = int(std::clamp<int128>(z_low, 0, n));
                path.column_step(w.foot_d[foot].digit(), w.foot_d[1 - foot].digit(), d_length,
                                 w.foot_q.digit(), q_length, z < z_foot);
                foot = 1 - foot;
                z_foot = z;
            }
            if (z_low > n || z_high < z_foot)
                continue;
            int z_first = z_foot, z_last = int(std::min<int128>(n, z_high));
            if (c + z_first * LOG2_5 < sure_low && mp_compare_point(x, y, z_first, from) < 0)
                ++z_first;
            if (z_last >= z_first && c + z_last * LOG2_5 >= sure_high &&
                mp_compare_point(x, y, z_last, to) > 0)
                --z_last;
            if (z_first > z_last)
                continue;
            /* The run from z_first to z_last, walked on copies of the foot. */
            memcpy(w.d.digit(), w.foot_d[foot].digit(), decimal_room);
            memcpy(w.q.digit(), w.foot_q.digit(), decimal_room);
            w.d.length = d_length;
            w.q.length = q_length;
            for (int z = z_foot; z < z_first; ++z) { /* where the first was left out */
                multiply_small(w.d, 5);
                divide_exact(w.q, 5);
            }
            uint32_t start = uint32_t(w.text.size);
            path.column_noted(w.d.digit(), w.d.length, w.q.digit(), w.q.length,
                              z_last - z_first + 1, rooms, plus, detailed, w.text, w.ends.data());
            for (int z = z_first; z <= z_last; ++z) {
                uint32_t end = w.ends[size_t(z - z_first)];
                uint64_t key = uint64_t((c + z * LOG2_5 - from_key) >> BLOCK_KEY_SHIFT);
                w.lines.push_back({key, start, end, uint16_t(x), uint16_t(y), uint16_t(z)});
                start = end;
            }
        }
    }
    sort_block(w.lines, w.sorting, w.buckets);
}

/* Call put(text, length) for the line of each divisor of the interval iv in
   ascending order, or descending if plus (the order of the values a + b - s
   and a + b + s), one candidate each, block by block.  A block ends at its
   near end times (or over) 2^span, span whole units of log2 that hold about
   BLOCK_AIM lines and at most about BLOCK_BYTES of text. */
template <class Put>
static void walk_blocks(const interval& iv, bool plus, bool detailed, block_work& w, Put put)
{
    if (mpz_cmp(iv.lo, iv.hi) > 0)
        return;
    /* The first block takes the longest lines; the next, those of the last. */
    double lines = std::min(double(BLOCK_AIM), double(BLOCK_BYTES) / (longest_line(detailed) + 1));
    mpz_t from, to;
    mpz_inits(from, to, nullptr);
    mpz_set(plus ? to : from, plus ? iv.hi : iv.lo);
    for (;;) {
        int span = span_for(lines, mp_log2(plus ? to : from), MAX_BLOCK_LOG2);
        if (plus) {
            mpz_tdiv_q_2exp(from, to, unsigned(span));
            mpz_add_ui(from, from, 1);
            if (mpz_cmp(from, iv.lo) < 0)
                mpz_set(from, iv.lo);
        } else {
            mpz_mul_2exp(to, from, unsigned(span));
            mpz_sub_ui(to, to, 1);
            if (mpz_cmp(to, iv.hi) > 0)
                mpz_set(to, iv.hi);
        }
        make_block(from, to, plus, detailed, w);
        const char* text = w.text.data();
        if (plus)
            for (size_t j = w.lines.size(); j-- > 0;)
                put(text + w.lines[j].start, size_t(w.lines[j].end - w.lines[j].start));
        else
            for (const block_line& l : w.lines)
                put(text + l.start, size_t(l.end - l.start));
        if (plus ? mpz_cmp(from, iv.lo) == 0 : mpz_cmp(to, iv.hi) == 0)
            break;
        if (plus)
            mpz_sub_ui(to, from, 1);
        else
            mpz_add_ui(from, to, 1);
        if (!w.lines.empty())
            lines = std::min(double(BLOCK_AIM),
                             double(BLOCK_BYTES) * double(w.lines.size()) / double(w.text.size));
    }
    mpz_clears(from, to, nullptr);
}
