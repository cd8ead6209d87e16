// Sorted order on the decimal path: the divisors of an interval by size,
// block by block, their lines made as the search makes them, each put
// straight into its place.
//
// Write a divisor d' = 2^x 3^y 5^z as 2^u r, u = x + I and r = 3^y 5^z /
// 2^I in [1, 2), where I = floor(log2(3^y 5^z)), taken exactly once for
// each column (y, z).  Then d' < d'' exactly when u < u'' or u = u'' and r <
// r'': the sorted order is u by u, and within each u the columns in one
// order, that of r, the same for every u.  That order is found once, by the
// fractional parts of the keys of the columns, with near ties decided
// exactly.  A block is the divisors of some units of u.  The points of a
// column there lie in a run along x, and each run is walked as the search
// walks a column: d' * 2 and q' / 2 from step to step (or the other way
// round), on the vector code of the run's path, one line a point.  The
// halves at the foot of the runs of a row y come each from the one before,
// times 5 and over a power of 2, so that only the first of each row is
// formed in base 10^18.  Each line's place is known before it is made (its
// u, and its column's rank among those with a point at that u), so the
// lines are copied out in order with no sort.  Uses by_size/sorted.hpp and
// decimal/walk.hpp.

#pragma once

#include "../decimal/walk.hpp"
#include "../output/lines.hpp"
#include "sorted.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <utility>
#include <vector>

/* The largest n whose sorted order may run on the decimal path: a block
   takes a step for each of its (n + 1)^2 columns, and the lines a block can
   hold in memory shrink as n^-3 (sorted_in_blocks, below). */
static constexpr int MAX_N_SORTED_BLOCKS = MAX_N_PRODUCT_TABLES;

/* Lines, and bytes of text, a block aims at: enough lines that most columns
   hold a few, few enough bytes that the block stays some megabytes. */
static constexpr size_t BLOCK_AIM = size_t(1) << 16;
static constexpr size_t BLOCK_BYTES = size_t(1) << 23;

/* The bytes of the longest line of a run: a plain line has about a quarter
   of the room of a labelled one. */
static double longest_line(bool detailed)
{
    return double(output->line_room) / (detailed ? 1 : 4);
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

/* The room of a block's text: its aim, and the rest of up to a quarter of
   a block that a block takes in (walk_blocks, below). */
static constexpr size_t BLOCK_ROOM = BLOCK_BYTES + BLOCK_BYTES / 4;

/* The address space that the blocks of a run on one thread take at most:
   the pages of a block's text, BLOCK_ROOM, and for a block that outgrows
   them, the heap grown to half as large again (25 MB in all); the ends and
   the order of its lines, and the pages of the output (peak resident memory
   11.8 MB at n = 100).  Where ulimit -v leaves less beside the set-up
   (address_space_left), the sorted order runs window by window, in little
   memory, and prints the same bytes. */
static constexpr uint64_t BLOCK_MEMORY = 4 * BLOCK_BYTES;

/* The most units of u a block spans. */
static constexpr int MAX_BLOCK_LOG2 = 254;
static_assert(MAX_BLOCK_LOG2 + MAX_BLOCK_LOG2 / 4 < 32768, "a run's j and count fit in 16 bits");

/* r = x, for x < 10^decimal_room: the digits eight at a time from each half
   of a limb. */
static void wide_to_decimal(const wide& x, decimal& r)
{
    uint8_t* digit = r.digit();
    memset(digit, 0, digit_setup->decimal_room);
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
    const int n = lattice->lattice_n;
    wide w;
    lattice_number(w, x, y, z);
    wide_to_decimal(w, d);
    lattice_number(w, 2 * n - x, n - y, n - z);
    wide_to_decimal(w, q);
}

/* The run of a column in a block: its first line in the order the lines
   are made, the place of that line in its run of units (j: u less the
   block's lowest, or the block's highest less u where d' falls), how many
   lines, and the steps from the run's foot to its first line. */
struct block_run {
    uint32_t first;
    int16_t j, count;
    int8_t skip;
};

/* What a block is made in, kept from block to block: the columns' whole
   parts I and their order by r, made for one n; the runs, each line's end in
   the text as made, and the lines in the order they are written; the text,
   the pages of its room, and the decimals of the walk. */
struct block_work {
    int n = -1;
    std::vector<int> whole;        /* I of the column (y, z), at y (n + 1) + z */
    std::vector<uint32_t> by_size; /* the columns, ascending r */
    std::vector<block_run> runs;   /* at the column's index */
    std::vector<uint32_t> ends;    /* 0, then the end of each line in w.text */
    std::vector<uint32_t> order, at_j;
    text_buffer text;
    huge_pages text_pages;
    decimal foot_d, foot_q, d, q, room[5];
    std::vector<uint64_t> unit_ranks; /* the walk by units: its unit's columns, a bit a rank */
};

/* The whole part I of log2(3^y 5^z) of each column, exactly, and the
   columns in ascending order of 3^y 5^z / 2^I: by the fraction of the key,
   which lies below the truth by less than key_slack, and exactly where two
   are closer than that (no two are equal: 3^y 5^z 2^I' is 3^y' 5^z' 2^I
   only for the same column).  Made once for n, into lattice->by_r, which
   the threads of a run share: made before they start. */
static void set_up_order_by_r()
{
    const int n = lattice->lattice_n;
    const size_t columns = size_t(n + 1) * size_t(n + 1);
    if (lattice->by_r.size() == columns)
        return;
    struct column {
        int128 fraction;
        int whole, y, z;
    };
    std::vector<column> sorted(columns);
    mpz_t t;
    mpz_init(t);
    for (int y = 0; y <= n; ++y)
        for (int z = 0; z <= n; ++z) {
            int128 c = y * LOG2_3 + z * LOG2_5;
            int whole = int(c >> 64);
            if ((c & (ONE - 1)) >= ONE - lattice->key_slack) { /* the truth may reach whole + 1 */
                mp_point(t, 0, y, z);
                whole = int(mpz_sizeinbase(t, 2)) - 1;
            }
            sorted[size_t(y) * size_t(n + 1) + size_t(z)] = {c - whole * ONE, whole, y, z};
        }
    mpz_clear(t);
    std::sort(sorted.begin(), sorted.end(),
              [](const column& l, const column& r) { return l.fraction < r.fraction; });
    sort_close_runs(
        sorted, uint64_t(lattice->key_slack), [](const column& c) { return c.fraction; },
        [](const column& l, const column& r) {
            return point_less(r.whole, l.y, l.z, l.whole, r.y, r.z);
        });
    lattice->by_r.resize(columns);
    for (size_t j = 0; j < columns; ++j)
        lattice->by_r[j] = {int64_t(sorted[j].fraction >> 1), sorted[j].whole,
                            uint16_t(sorted[j].y), uint16_t(sorted[j].z)};
}

/* The columns' whole parts and order by r, for the blocks of n. */
static void set_up_columns(block_work& w)
{
    const int n = lattice->lattice_n;
    set_up_order_by_r();
    const size_t columns = lattice->by_r.size();
    w.whole.resize(columns);
    w.by_size.resize(columns);
    for (size_t j = 0; j < columns; ++j) {
        const ordered_column& c = lattice->by_r[j];
        const uint32_t at = uint32_t(c.y) * uint32_t(n + 1) + c.z;
        w.whole[at] = c.whole;
        w.by_size[j] = at;
    }
    w.runs.resize(columns);
    w.n = n;
}

/* About how many points of the lattice a unit of log2 holds near the key k:
   each column (y, z) whose x from 0 to 2n takes its keys past k puts one
   point in each unit there. */
static double points_per_unit(int128 k)
{
    const int n = lattice->lattice_n;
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

/* The ends of an interval of divisors: u of each, and what a point there
   is checked against. */
struct interval_ends {
    const interval& iv;
    int u_lo, u_hi;
    int128 log_lo, log_hi;
};

/* Whether the point (x, y, z), at the u of the interval's low end, is at
   least lo: by its key where that is sure, else exactly. */
static bool at_least_lo(const interval_ends& e, int x, int y, int z)
{
    int128 key = key_of(x, y, z);
    if (key >= e.log_lo + LOG_ERROR)
        return true;
    return key >= e.log_lo - lattice->key_slack && mp_compare_point(x, y, z, e.iv.lo) >= 0;
}

/* Whether the point (x, y, z), at the u of the high end, is at most hi. */
static bool at_most_hi(const interval_ends& e, int x, int y, int z)
{
    int128 key = key_of(x, y, z);
    if (key < e.log_hi - lattice->key_slack)
        return true;
    return key <= e.log_hi + LOG_ERROR && mp_compare_point(x, y, z, e.iv.hi) <= 0;
}

/* The x of the points of the column with whole part I in the block
   [u0, u1], lo to hi (none where lo > hi), before the interval's ends are
   checked.  A run's foot, its first point in the walk, is lo where d' rises
   and hi where it falls. */
static std::pair<int, int> column_span(int whole, int u0, int u1)
{
    return {std::max(0, u0 - whole), std::min(2 * lattice->lattice_n, u1 - whole)};
}

/* Plan the block [u0, u1] of the interval: each column's run, its lines
   numbered in the order they are made (row by row, z rising, each run from
   its foot), and w.order, the lines in the order they are written: j by j,
   and in each j the columns by r, ascending, or descending if down.
   Returns the number of lines. */
static size_t plan_block(const interval_ends& e, int u0, int u1, bool down, block_work& w)
{
    const int n = lattice->lattice_n;
    const int units = u1 - u0 + 1;
    w.at_j.assign(size_t(units) + 1, 0);
    uint32_t lines = 0;
    for (int y = 0; y <= n; ++y)
        for (int z = 0; z <= n; ++z) {
            size_t at = size_t(y) * size_t(n + 1) + size_t(z);
            const int whole = w.whole[at];
            auto [lo, hi] = column_span(whole, u0, u1);
            w.runs[at] = {lines, 0, 0, 0};
            if (lo > hi)
                continue;
            const int foot = down ? hi : lo;
            if (lo + whole == e.u_lo && !at_least_lo(e, lo, y, z))
                ++lo;
            if (hi + whole == e.u_hi && lo <= hi && !at_most_hi(e, hi, y, z))
                --hi;
            if (lo > hi)
                continue;
            int j = down ? u1 - (hi + whole) : lo + whole - u0;
            int count = hi - lo + 1;
            w.runs[at] = {lines, int16_t(j), int16_t(count), int8_t(down ? foot - hi : lo - foot)};
            lines += uint32_t(count);
            ++w.at_j[size_t(j)];
            --w.at_j[size_t(j + count)];
        }
    /* at_j: the lines of each j, then the first place of each j's lines. */
    uint32_t place = 0, open = 0;
    for (int j = 0; j < units; ++j) {
        open += w.at_j[size_t(j)];
        w.at_j[size_t(j)] = place;
        place += open;
    }
    w.order.resize(lines);
    const size_t columns = w.by_size.size();
    for (size_t k = 0; k < columns; ++k) {
        const block_run& r = w.runs[w.by_size[down ? columns - 1 - k : k]];
        for (int t = 0; t < r.count; ++t)
            w.order[w.at_j[size_t(r.j + t)]++] = r.first + uint32_t(t);
    }
    return lines;
}

/* Make the lines of the block [u0, u1] into w.text, in the order plan_block
   numbered them, each one candidate (a + b + s if down, else a + b - s), its
   end in w.ends after the 0 there. */
static void make_block(int u0, int u1, bool down, bool detailed, size_t lines, block_work& w)
{
    const int n = lattice->lattice_n;
    const decimal_path& path = *decimal_path_in_use;
    w.text.size = 0;
    w.text.lines = 0;
    w.ends.resize(lines + 1);
    w.ends[0] = 0;
    uint8_t* rooms[5];
    for (int r = 0; r < 5; ++r)
        rooms[r] = w.room[r].digit();
    for (int y = 0; y <= n; ++y) {
        int last_foot = -1; /* the foot of the row's last column, if any */
        for (int z = 0; z <= n; ++z) {
            size_t at = size_t(y) * size_t(n + 1) + size_t(z);
            const auto [lo, hi] = column_span(w.whole[at], u0, u1);
            if (lo > hi) {
                if (last_foot >= 0)
                    break; /* the row's columns in the block end here */
                continue;
            }
            const int foot = down ? hi : lo;
            if (last_foot < 0)
                place_halves(foot, y, z, w.foot_d, w.foot_q);
            else
                path.row_step(w.foot_d.digit(), w.foot_d.length, w.foot_q.digit(), w.foot_q.length,
                              last_foot - foot);
            last_foot = foot;
            const block_run& r = w.runs[at];
            if (r.count == 0)
                continue;
            memcpy(w.d.digit(), w.foot_d.digit(), digit_setup->decimal_room);
            memcpy(w.q.digit(), w.foot_q.digit(), digit_setup->decimal_room);
            path.row_noted(w.d.digit(), w.foot_d.length, w.q.digit(), w.foot_q.length, r.skip,
                           r.count, rooms, down, detailed, w.text, w.ends.data() + 1 + r.first);
        }
    }
}

/* Call put(text, length) for each line of the block just made, in the order
   plan_block gave.  The lines are read out of the order they were made in,
   from megabytes of text, so the text of each is fetched eight lines ahead:
   that took temp -j 1 -s 100 from 2.31 to 1.98 times the wall time of
   temp -j 1 100 (2.72 to 2.36 in a slower hour). */
template <class Put> static void put_block(const block_work& w, Put put)
{
    const char* text = w.text.data();
    const uint32_t* ends = w.ends.data();
    const uint32_t* order = w.order.data();
    const size_t lines = w.order.size();
    for (size_t t = 0; t < lines; ++t) {
        __builtin_prefetch(text + ends[order[std::min(t + 8, lines - 1)]]);
        const uint32_t k = order[t];
        put(text + ends[k], size_t(ends[k + 1] - ends[k]));
    }
}

/* Call put(text, length) for the line of each divisor of the interval iv in
   ascending order, or descending if plus (the order of the values a + b - s
   and a + b + s), one candidate each, block by block.  A block spans whole
   units of u, which hold about BLOCK_AIM lines and at most about
   BLOCK_BYTES of text. */
template <class Put>
static void walk_blocks(const interval& iv, bool plus, bool detailed, block_work& w, Put put)
{
    if (mpz_cmp(iv.lo, iv.hi) > 0)
        return;
    if (w.n != lattice->lattice_n)
        set_up_columns(w);
    const interval_ends e = {iv, int(mpz_sizeinbase(iv.lo, 2)) - 1,
                             int(mpz_sizeinbase(iv.hi, 2)) - 1, mp_log2(iv.lo), mp_log2(iv.hi)};
    /* The first block takes the longest lines; the next, those of the last. */
    double lines = std::min(double(BLOCK_AIM), double(BLOCK_BYTES) / (longest_line(detailed) + 1));
    int u0 = e.u_lo, u1 = e.u_hi;
    for (;;) {
        /* A rest of up to a quarter of a block goes in this one: a block
           costs a step for each of its runs however few its lines. */
        if (plus) {
            int span = span_for(lines, int128(u1 + 1) * ONE, MAX_BLOCK_LOG2);
            u0 = u1 - e.u_lo + 1 <= span + span / 4 ? e.u_lo : u1 - span + 1;
        } else {
            int span = span_for(lines, int128(u0) * ONE, MAX_BLOCK_LOG2);
            u1 = e.u_hi - u0 + 1 <= span + span / 4 ? e.u_hi : u0 + span - 1;
        }
        size_t count = plan_block(e, u0, u1, plus, w);
        /* Room for the block's text at once, on huge pages (on the heap
           where there are none), not grown to it by copies. */
        w.text_pages.lend_to(w.text, BLOCK_ROOM);
        make_block(u0, u1, plus, detailed, count, w);
        put_block(w, put);
        if (plus ? u0 == e.u_lo : u1 == e.u_hi)
            break;
        if (plus)
            u1 = u0 - 1;
        else
            u0 = u1 + 1;
        if (count > 0)
            lines = std::min(double(BLOCK_AIM),
                             double(BLOCK_BYTES) * double(count) / double(w.text.size));
    }
}
