// Sorted order on the decimal path: the divisors of an interval by size,
// unit of log2 by unit, each unit's columns in the order of r, every
// point's halves read from tables of digits, its line made straight into
// the output.
//
// Write a divisor d' = 2^x 3^y 5^z as 2^u r, u = x + I and r = 3^y 5^z /
// 2^I in [1, 2), where I = floor(log2(3^y 5^z)), taken exactly once for
// each column (y, z).  Then d' < d'' exactly when u < u'' or u = u'' and r <
// r'': the sorted order is u by u, and within each u the columns in one
// order, that of r, the same for every u.  That order is found once, by the
// fractional parts of the keys of the columns, with near ties decided
// exactly.
//
// Every d' is also 10^m times 3^y 2^(x - z) or 3^y 5^(z - x), m = min(x,
// z): on decimals, one digit a byte, a table's digits moved up by m places.
// So the tables hold 3^y 2^k (k from 0 to 2n) and 3^y 5^k (k from 1 to n),
// about 1.7 n^3 bytes, shared by the threads of a run; a point's d' and q'
// are read from two entries, and its line is a sum and a difference on the
// vector code of the path, made in the order it is written: nothing is held
// or sorted, and a chunk of a run on threads may start and end anywhere in
// a unit.  Uses by_size/sorted.hpp and decimal/walk.hpp.

#pragma once

#include "../decimal/walk.hpp"
#include "sorted.hpp"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <memory>
#include <sys/mman.h>
#include <vector>

/* The whole part I of log2(3^y 5^z) of each column, exactly, and the
   columns in ascending order of 3^y 5^z / 2^I: by half the fraction of the
   key, which lies below the truth by less than key_slack, so the half by
   less than key_slack / 2 + 1, and exactly where two are closer than that
   (no two are equal: 3^y 5^z 2^I' is 3^y' 5^z' 2^I only for the same
   column).  Made once for n, into lattice->by_r, which the threads of a run
   share: made before they start, the longest part of the set-up on 15
   threads.  Sorted by the whole fraction (an int128) in a copy of 32 bytes
   a column, the first line of temp -s 440 | head -1 took 0.023 s against
   0.020 (medians of 9). */
static void set_up_order_by_r()
{
    const int n = lattice->lattice_n;
    const size_t columns = size_t(n + 1) * size_t(n + 1);
    if (lattice->by_r.size() == columns)
        return;
    mpz_t t;
    mpz_init(t);
    auto column_of = [&t](int y, int z) {
        int128 c = y * LOG2_3 + z * LOG2_5;
        int whole = int(c >> 64);
        if ((c & (ONE - 1)) >= ONE - lattice->key_slack) { /* the truth may reach whole + 1 */
            mp_point(t, 0, y, z);
            whole = int(mpz_sizeinbase(t, 2)) - 1;
        }
        return ordered_column{int64_t((c - whole * ONE) >> 1), whole, uint16_t(y), uint16_t(z)};
    };
    /* By the top bits of the half fraction first, a few columns a
       bucket (the fractions lie evenly in [0, 1)), then each bucket sorted.
       With one std::sort of all, the first line of temp -s 440 | head -1
       took 0.022 s against 0.014 (medians of 11). */
    const int shift = std::min(63, 65 - int(std::bit_width(columns)));
    auto bucket = [shift](int64_t half) { return half < 0 ? size_t(0) : size_t(half >> shift); };
    std::vector<uint32_t> start((size_t(1) << (63 - shift)) + 1, 0), fill;
    for (int y = 0; y <= n; ++y)
        for (int z = 0; z <= n; ++z)
            ++start[bucket(column_of(y, z).half_fraction) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    fill = start;
    std::vector<ordered_column>& by_r = lattice->by_r;
    by_r.resize(columns);
    for (int y = 0; y <= n; ++y)
        for (int z = 0; z <= n; ++z) {
            const ordered_column c = column_of(y, z);
            by_r[fill[bucket(c.half_fraction)]++] = c;
        }
    mpz_clear(t);
    for (size_t b = 0; b + 1 < start.size(); ++b)
        std::sort(by_r.begin() + start[b], by_r.begin() + start[b + 1],
                  [](const ordered_column& l, const ordered_column& r) {
                      return l.half_fraction < r.half_fraction;
                  });
    sort_close_runs(
        by_r, uint64_t(lattice->key_slack / 2 + 2),
        [](const ordered_column& c) { return uint64_t(c.half_fraction); },
        [](const ordered_column& l, const ordered_column& r) {
            return point_less(r.whole, l.y, l.z, l.whole, r.y, r.z);
        });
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

/* What a thread walks units in: the rooms of a point's halves, and of its
   line; the columns of its unit, a bit a rank. */
struct unit_work {
    decimal d, q, room[5];
    std::vector<uint64_t> ranks;
};

/* The most bytes of the tables of digits. */
static constexpr double UNIT_TABLE_BYTES = 48e6;
static_assert(UNIT_TABLE_BYTES < 4e9, "a table's start fits in 32 bits");

/* The powers in the tables: for each y, 3^y 2^k for k = 0, s, 2s, ... up
   to the last that a k <= 2n is nearest to, and 3^y 5^k the same from k = s
   up to n (and 3^y itself for k = 0), for the stride s, 1 to 3.  A point's
   half 3^y 2^k is read from the power at k's nearest multiple j s of s,
   times 2 or over 2 where k is not one (scaled windows, decimal.hpp), one
   step at most: at s = 3 the tables take a third of the bytes. */
struct unit_stride {
    int s;
    int most(int k) const { return (k + (s - 1) / 2) / s; } /* j for k */
};

/* The bytes of the tables for n at a stride, for one y and for all: the
   digits of 3^y 2^k and 3^y 5^k, none of which is a power of 10 but 1, so
   floor(log10) + 1 each. */
static double unit_row_bytes(int n, int y, unit_stride stride)
{
    const double l3 = std::log10(3.0), l2 = std::log10(2.0), l5 = std::log10(5.0);
    double bytes = 0;
    for (int j = 0; j <= stride.most(2 * n); ++j)
        bytes += std::floor(y * l3 + j * stride.s * l2) + 1;
    for (int j = 1; j <= stride.most(n); ++j)
        bytes += std::floor(y * l3 + j * stride.s * l5) + 1;
    return bytes;
}
static double unit_table_bytes(int n, unit_stride stride = {1})
{
    double bytes = 0;
    for (int y = 0; y <= n; ++y)
        bytes += unit_row_bytes(n, y, stride);
    return bytes;
}

/* The largest n whose tables, at its stride, fit UNIT_TABLE_BYTES (a test
   holds it to unit_table_bytes): a constant, since the sum takes some n^2
   steps, which at n = 10^5 kept temp -s 100000 | head -1 from its first
   line for 69 s.  Every third power fits up to n = 440 (47.7 MB).  Past
   305 (every power's 48 MB) the units once ran no faster than the windows;
   with the scaled halves read within their lines and fetched whole, at n =
   400 temp -j 1 -s --shard 5/9 took 1.24 s against 3.44 (plain 0.37), on 15
   threads 0.15 against 0.26, and --shard 37/99 on 15 threads 0.051 against
   0.060 (medians of 5 to 7).  The first line pays the tables' set-up: temp
   -s 440 | head -1 0.041 s against 0.008. */
static constexpr int MAX_N_SORTED_UNITS = 440;
/* A half's shift (at most n) and the end of the sums' words (N has at most
   2n digits) stay within the window's masks. */
static_assert(2 * MAX_N_SORTED_UNITS + 1 < 65536, "an entry's length fits in 16 bits");
static_assert(MAX_N_SORTED_UNITS + 64 <= WINDOW_MIDDLE &&
              2 * MAX_N_SORTED_UNITS + 3 + 2 * 64 <= WINDOW_MIDDLE);

/* The stride of the tables for n: 1 where they are small, 3 where their
   reads out of order would miss the cache, from n = 210 (15.8 MB of every
   power, half this machine's 32 MB of L3; 5.2 MB of every third).  One
   thread, medians of 11 side by side: temp -j 1 -s 200 took 0.45 s at
   stride 1 against 0.51 at stride 3, -s 210 0.73 against 0.59 (the least
   runs 0.45 against 0.56: every power is as fast only while the cache
   holds it), the shard 1/2 of 230 0.82 against 0.50.  The tests choose
   each stride at small n through forced_unit_stride. */
static constexpr int UNIT_STRIDE_FROM_N = 210;
static int forced_unit_stride = 0;
static unit_stride unit_stride_for(int n)
{
    if (forced_unit_stride != 0)
        return {forced_unit_stride};
    return {n >= UNIT_STRIDE_FROM_N ? 3 : 1};
}

/* The address space that the tables for n take, with the columns' order by
   r and its sort while it is made, their ranks by whole part, and the huge
   pages they are rounded up to and aligned on (mapped a huge page larger
   for a moment); and what each thread of the walk takes beside them: its
   decimals, and the pages of its output (into a pipe, two chunks lent from
   huge pages for a quarter more than their 4 MiB each, 12 MiB). */
static uint64_t units_memory(int n)
{
    return uint64_t(unit_table_bytes(n, unit_stride_for(n))) + 3 * uint64_t(LENT_CHUNK) +
           uint64_t(n + 1) * uint64_t(n + 1) * 56 + (uint64_t(n) + 1) * 3 * (n + 1) * 12;
}
static constexpr uint64_t UNIT_THREAD_MEMORY = uint64_t(16) << 20;

/* Whether the sorted order for n runs unit by unit on the given number of
   threads: up to MAX_N_SORTED_UNITS (tested first: units_memory takes some
   n^2 steps), where ulimit -v leaves the tables and the threads room; else
   window by window, the same bytes. */
static bool units_fit(int n, int threads)
{
    return n >= 1 && n <= MAX_N_SORTED_UNITS &&
           units_memory(n) + uint64_t(threads) * UNIT_THREAD_MEMORY <= address_space_left(n);
}

/* The columns' order by r, and the tables of digits, for n, made once and
   read by every thread of a run.  Entry y (3n + 1) + k of the tables is
   3^y 2^k for k <= 2n and 3^y 5^(k - 2n) above: digit_entry[j] & 0xffffffff
   is the first digit, in digit_pool, of the power kept nearest to it (the
   same power, at the stride 1), least significant first, (digit_entry[j] >>
   32) & 0xffff its length, and digit_entry[j] >> 48 the digit_scale that
   makes the entry from it.  The entries, 64 bits each, one read a half, lie
   before the digits on the same pages.  The rows of the tables (one y each)
   are made in blocks, by run_parts(parts, part), which calls part(i) for
   each i in [0, parts), on the threads of the run where it has them; the
   order by r is one more part, the first, as the longest.  Made on one
   thread, the tables took most of temp -s 440 | head -1: 0.108 s, against
   0.041 on 15 (medians of 5). */
template <class RunParts> static void set_up_units(int threads, RunParts run_parts)
{
    const int n = lattice->lattice_n;
    const unit_stride stride = unit_stride_for(n);
    if (lattice->units_n == n && lattice->unit_stride == stride.s)
        return;
    const size_t per_y = size_t(3 * n + 1), entries = size_t(n + 1) * per_y;
    /* Each row's room: its digits' count as unit_table_bytes takes it, which
       a floor of a sum of logarithms rounded the wrong way puts one short at
       most for an entry, and one more for each power kept.  And the reads of
       the vector code, which places a half by reading its entry moved down
       by the shift on every word of the sums: before the first row, the
       entries, more bytes than any shift; past the last, up to the digits of
       N and a register.
       On huge pages where the system gives them: read out of order, the
       tables on small pages missed in the TLB, and temp -j 1 -s 200 and 300
       took 1.14 and 1.24 times as long. */
    const int kept_per_y = stride.most(2 * n) + 1 + stride.most(n);
    /* Each kept power the one before it times 2^s or 5^s, by the vector
       code of the path in use (chosen by the time the walk's rooms are made,
       as walk_units reads it too). */
    const decimal_path& path = *decimal_path_in_use;
    std::vector<uint32_t> row_start(size_t(n) + 2, 0);
    for (int y = 0; y <= n; ++y)
        row_start[size_t(y) + 1] =
            row_start[size_t(y)] + uint32_t(unit_row_bytes(n, y, stride)) + uint32_t(kept_per_y);
    const size_t entry_bytes = entries * sizeof(uint64_t);
    const size_t room = entry_bytes + row_start[size_t(n) + 1] + size_t(2 * n) + 128;
    const size_t whole = (room + LENT_CHUNK - 1) / LENT_CHUNK * LENT_CHUNK;
    if (char* pages = map_pages(whole, true))
        lattice->digit_memory.reset(reinterpret_cast<uint8_t*>(pages),
                                    [whole](uint8_t* p) { munmap(p, whole); });
    else
        lattice->digit_memory.reset(new uint8_t[room](), std::default_delete<uint8_t[]>());
    uint64_t* entry = reinterpret_cast<uint64_t*>(lattice->digit_memory.get());
    uint8_t* pool = lattice->digit_memory.get() + entry_bytes;
    /* The rows y0 to y1 - 1, from 3^y0. */
    auto make_rows = [&](int y0, int y1) {
        decimal power3(1), e;
        if (y0 > 0) {
            mp_int t;
            mpz_ui_pow_ui(t.v, 3, unsigned(y0));
            power3 = mp_to_decimal(t.v);
        }
        /* The powers kept for one y and one prime, by j: first digit |
           length << 32. */
        std::vector<uint64_t> kept(size_t(2 * n + 2));
        uint32_t used = 0;
        auto keep = [&](int j) {
            kept[size_t(j)] = used | uint64_t(e.length) << 32;
            memcpy(pool + used, e.digit(), e.length);
            used += uint32_t(e.length);
        };
        /* The entries of 2^k (or 5^k) for k from first to last, from the
           powers kept, at from. */
        auto enter = [&](uint64_t* from, int first, int last, bool five) {
            for (int k = first; k <= last; ++k) {
                const int j = stride.most(k), off = k - j * stride.s;
                const digit_scale scale = off == 0  ? unscaled
                                          : off > 0 ? (five ? times_5 : times_2)
                                                    : (five ? over_5 : over_2);
                from[k - first] = kept[size_t(j)] | uint64_t(scale) << 48;
            }
        };
        for (int y = y0; y < y1; ++y) {
            if (y > y0)
                multiply_small(power3, 3);
            used = row_start[size_t(y)];
            uint64_t* row = entry + size_t(y) * per_y;
            e = power3;
            for (int j = 0; j <= stride.most(2 * n); ++j) {
                if (j > 0)
                    path.times_prime_power(e, 2, stride.s);
                keep(j);
            }
            enter(row, 0, 2 * n, false);
            /* kept[0], 3^y, stays: the 3^y 5^k nearest it (k = 1 at s = 3) are read from it */
            e = power3;
            for (int j = 1; j <= stride.most(n); ++j) {
                path.times_prime_power(e, 5, stride.s);
                keep(j);
            }
            enter(row + 2 * n + 1, 1, n, true);
        }
    };
    /* Four blocks a thread, so that the longer rows of large y even out. */
    const int blocks = threads == 1 ? 1 : std::min(n + 1, 4 * threads);
    run_parts(blocks + 1, [&](int i) {
        if (i == 0)
            set_up_order_by_r();
        else
            make_rows(int(int64_t(n + 1) * (i - 1) / blocks), int(int64_t(n + 1) * i / blocks));
    });
    /* The ranks of the columns, by whole part (every I is at least 0). */
    int top_whole = 0;
    for (const ordered_column& c : lattice->by_r)
        top_whole = std::max(top_whole, c.whole);
    lattice->whole_start.assign(size_t(top_whole) + 2, 0);
    for (const ordered_column& c : lattice->by_r)
        ++lattice->whole_start[size_t(c.whole) + 1];
    for (size_t i = 1; i < lattice->whole_start.size(); ++i)
        lattice->whole_start[i] += lattice->whole_start[i - 1];
    lattice->unit_columns.resize(lattice->by_r.size());
    lattice->rank_of_whole.resize(lattice->by_r.size());
    std::vector<uint32_t> fill(lattice->whole_start.begin(), lattice->whole_start.end() - 1);
    for (size_t t = 0; t < lattice->by_r.size(); ++t) {
        const ordered_column& c = lattice->by_r[t];
        lattice->unit_columns[t] = {c.whole + c.z, uint32_t(c.y) * uint32_t(per_y),
                                    uint32_t(n - c.y) * uint32_t(per_y), c.z};
        lattice->rank_of_whole[fill[size_t(c.whole)]++] = uint32_t(t);
    }
    lattice->digit_entry = entry;
    lattice->digit_pool = pool;
    lattice->units_n = n;
    lattice->unit_stride = stride.s;
}
static void set_up_units()
{
    set_up_units(1, [](int parts, const auto& part) {
        for (int i = 0; i < parts; ++i)
            part(i);
    });
}

/* The first rank in lattice->by_r whose column's half fraction is above
   half, or (past) at or above it. */
static size_t rank_from(int128 half, bool past)
{
    const auto& by_r = lattice->by_r;
    return size_t(std::partition_point(by_r.begin(), by_r.end(),
                                       [half, past](const ordered_column& c) {
                                           return past ? c.half_fraction <= half
                                                       : c.half_fraction < half;
                                       }) -
                  by_r.begin());
}

/* The first rank whose column's fraction is at least f less the keys'
   slack: the columns before it have, at any unit, a key surely below that
   unit plus f. */
static size_t first_rank_from(int128 f)
{
    return rank_from((f - lattice->key_slack - 2) >> 1, false);
}

/* The rank past the last whose fraction is at most f plus the keys' error.
   The bound stays an int128: f near 1, as where the interval ends just below
   a power of 2, puts it past the int64 of the halves. */
static size_t rank_past(int128 f)
{
    return rank_from((f + LOG_ERROR + 2) >> 1, true);
}

/* Flip the bits of the ranks of the columns of whole part I, if any. */
static void flip_whole(std::vector<uint64_t>& bits, int whole)
{
    const auto& starts = lattice->whole_start;
    if (whole < 0 || size_t(whole) + 1 >= starts.size())
        return;
    for (uint32_t j = starts[size_t(whole)]; j < starts[size_t(whole) + 1]; ++j) {
        const uint32_t t = lattice->rank_of_whole[j];
        bits[t >> 6] ^= uint64_t(1) << (t & 63);
    }
}

/* Each rank t whose bit is set, ascending, or descending if down:
   visit(t). */
template <class Visit>
static inline void each_set_rank(const std::vector<uint64_t>& bits, bool down, Visit visit)
{
    if (!down) {
        for (size_t at = 0; at < bits.size(); ++at)
            for (uint64_t b = bits[at]; b != 0; b &= b - 1)
                visit(at * 64 + size_t(__builtin_ctzll(b)));
    } else {
        for (size_t at = bits.size(); at-- > 0;)
            for (uint64_t b = bits[at]; b != 0; b ^= uint64_t(1) << (63 - __builtin_clzll(b)))
                visit(at * 64 + size_t(63 - __builtin_clzll(b)));
    }
}

/* The lines of the divisors of iv, ascending, or descending if plus (the
   candidates a + b - s, then a + b + s), unit by unit: into out, or into the
   output's chunks where out is null.  In each unit u the columns come in the
   order of r, those with a point there (0 <= u - I <= 2n): over the whole
   units between the interval's ends kept as bits by rank from unit to
   unit, a column joining at x = 0 and leaving past x = 2n.  Testing each
   column for a point there instead looked at 2.6 columns a point: 639
   million instructions of temp -j 1 -s 170 against 510, and 6.9 million
   mispredicted branches against 3.7 (callgrind).  At the units of the
   ends, only the ranks that the ends' keys let through, each tested for a
   point and checked against its end. */
static void walk_units(const interval& iv, bool plus, bool detailed, unit_work& w, text_buffer* out)
{
    if (mpz_cmp(iv.lo, iv.hi) > 0)
        return;
    const int n = lattice->lattice_n;
    const interval_ends e = {iv, int(mpz_sizeinbase(iv.lo, 2)) - 1,
                             int(mpz_sizeinbase(iv.hi, 2)) - 1, mp_log2(iv.lo), mp_log2(iv.hi)};
    const size_t columns = lattice->by_r.size();
    const size_t lo_rank = first_rank_from(e.log_lo - int128(e.u_lo) * ONE);
    const size_t hi_rank = rank_past(e.log_hi - int128(e.u_hi) * ONE);
    const decimal_path& path = *decimal_path_in_use;
    /* the path's lines of halves scaled, where the tables keep every third power */
    const auto table_lines = lattice->unit_stride > 1 ? path.scaled_table_lines : path.table_lines;
    uint8_t* rooms[7] = {w.d.digit(), w.q.digit()};
    for (int r = 0; r < 5; ++r)
        rooms[2 + r] = w.room[r].digit();
    /* Points are handed to the path's code a batch at a time: their
       entries first, each fetched as it joins the batch (read at once, the
       entries missed the cache, 7% of temp -j 1 -s 200), then their digits'
       places, whose digits the path fetches a few points ahead.  With the
       entries read by the path instead, behind its fetches of the digits,
       temp -j 1 -s 300 took 1.16 times as long. */
    const uint64_t* table = lattice->digit_entry;
    constexpr size_t BATCH = 256;
    struct entry_at {
        uint32_t entry, shift;
    } entries[BATCH][2];
    table_point batch[BATCH];
    size_t count = 0;
    auto half = [table](const entry_at& e) {
        const uint64_t at = table[e.entry];
        return table_half{uint32_t(at), uint16_t(at >> 32), uint16_t(e.shift),
                          digit_scale(at >> 48)};
    };
    auto flush = [&] {
        for (size_t i = 0; i < count; ++i)
            batch[i] = {half(entries[i][0]), half(entries[i][1])};
        table_lines(lattice->digit_pool, batch, count, rooms, plus, detailed, out);
        count = 0;
    };
    const ordered_column* by_r = lattice->by_r.data();
    const unit_column* unit_columns = lattice->unit_columns.data();
    /* At the units of the ends, a point's key u ONE + its column's
       fraction is at least u ONE + twice its half fraction and at most one
       more: that decides but near an end, where key_of and the exact
       comparison do.  With key_of for every point there, temp -j 1 -s
       --shard 5/9 240, whose chunks lie within a unit, took 2,279 million
       instructions against 2,197 (callgrind). */
    const int128 lo_sure = e.log_lo + LOG_ERROR - int128(e.u_lo) * ONE;
    const int128 hi_sure = e.log_hi - lattice->key_slack - int128(e.u_hi) * ONE;
    /* The point of rank t at the unit u. */
    auto point = [&](int u, size_t t, bool at_end) {
        if (at_end) {
            const ordered_column& c = by_r[t];
            const int x = u - c.whole;
            const int128 low = 2 * int128(c.half_fraction);
            if ((u == e.u_lo && low < lo_sure && !at_least_lo(e, x, c.y, c.z)) ||
                (u == e.u_hi && low + 1 >= hi_sure && !at_most_hi(e, x, c.y, c.z)))
                return;
        }
        /* d' = 2^x 3^y 5^z is 10^min(x, z) 3^y 2^k for k = x - z >= 0, else
           10^x 3^y 5^-k; q' = 2^(2n - x) 3^(n - y) 5^(n - z) the same with
           n - k for k. */
        const unit_column& uc = unit_columns[t];
        const int k = u - uc.a, m = n - k, z = int(uc.z);
        entries[count][0] = {uc.d_base + uint32_t(k >= 0 ? k : 2 * n - k),
                             uint32_t(z + std::min(k, 0))};
        entries[count][1] = {uc.q_base + uint32_t(m >= 0 ? m : 2 * n - m),
                             uint32_t(n - z + std::min(m, 0))};
        __builtin_prefetch(table + entries[count][0].entry);
        __builtin_prefetch(table + entries[count][1].entry);
        if (++count == BATCH)
            flush();
    };
    /* The units of the ends test each rank there for a point: a chunk of a
       run on threads may lie within a unit or two, where making the bits
       of every column took longer than its points (temp -j 1 -s --shard 5/9
       300 4.0 times as long as without -s).  The whole units between keep
       the bits, made at the first of them. */
    std::vector<uint64_t>& bits = w.ranks;
    bool bits_made = false;
    for (int step = 0; step <= e.u_hi - e.u_lo; ++step) {
        const int u = plus ? e.u_hi - step : e.u_lo + step;
        if (u == e.u_lo || u == e.u_hi) {
            const size_t begin = u == e.u_lo ? lo_rank : 0, end = u == e.u_hi ? hi_rank : columns;
            for (size_t j = begin; j < end; ++j) {
                const size_t t = plus ? end - 1 - (j - begin) : j;
                if (unsigned(u - by_r[t].whole) <= unsigned(2 * n))
                    point(u, t, true);
            }
            continue;
        }
        if (!bits_made) {
            bits.assign((columns + 63) / 64, 0);
            for (int whole = u - 2 * n; whole <= u; ++whole)
                flip_whole(bits, whole);
            bits_made = true;
        } else {
            flip_whole(bits, plus ? u - 2 * n : u);
            flip_whole(bits, plus ? u + 1 : u - 2 * n - 1);
        }
        each_set_rank(bits, plus, [&](size_t t) { point(u, t, false); });
    }
    flush();
}
