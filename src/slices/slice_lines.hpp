// The lines of a slice, into a buffer in memory: walked from the slice's own
// first place, with d and q formed there, in the order of the search (on
// int128, wide or the decimal path) or in sorted order.  Uses the cuts and
// decimal/walk.hpp; a pair's lines in a range are those of by_size/modes.hpp.

#pragma once

#include "../by_size/modes.hpp"
#include "../by_size/units.hpp"
#include "../decimal/walk.hpp"
#include "../output/format.hpp"
#include "search_cuts.hpp"
#include "sorted_cuts.hpp"
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <tuple>

/* The pair of a place at the width Int: d = 2^e[0] 3^e[1] 5^e[2] and
   q = N / d; e[0] is -1 while it holds none. */
template <class Int> struct pair_at {
    int e[3] = {-1, 0, 0};
    Int d, q;
};

/* What the lines of one run's slices start from: 2(a + b) at each width,
   what the two candidates of a pair add up to (set_up_slice_sum makes it);
   and the pair d = 1, q = N, or that of a slice's first place, which every
   thread may step from to the places of its own chunks: set up once, shared
   and only read by them (set_up_slice_origin).  Where the origin's e[0] is
   -1, there is none. */
struct slice_state {
    std::tuple<int128, wide> slice_pair_sum;
    struct {
        int e[3] = {-1, 0, 0};
        const wide* d = nullptr;
        const wide* q = nullptr;
    } slice_origin;
    pair_at<wide> slice_first; /* the first place's own pair, where formed */
};
static slice_state program_slice;
static thread_local slice_state* slice_setup = &program_slice;

template <class Int> static Int& slice_pair_sum()
{
    return std::get<Int>(slice_setup->slice_pair_sum);
}

template <class Int> static void set_up_slice_sum(const Int& pair_sum)
{
    slice_pair_sum<Int>() = pair_sum;
}

/* Write x in decimal at p; return the end. */
static char* put_number(char* p, int128 x)
{
    return put_int128(p, x);
}

static char* put_number(char* p, const wide& x)
{
    return put_wide(p, x);
}

/* The line of print_candidate, into out; k is room for k. */
template <class Int>
static void put_candidate(text_buffer& out, const Int& i, const Int& d, const Int& q, Int& k,
                          bool detailed)
{
    char* p = out.room(output->line_room);
    if (detailed) {
        subtract(k, q, d);
        halve(k);
        p = put_labelled(
            p, [](char* at, const Int& x) { return put_number(at, x); }, i, k, d, q);
    } else {
        p = put_number(p, i);
    }
    *p++ = '\n';
    out.size = size_t(p - out.data());
    ++out.lines;
}

/* The lines of print_pair_in_range, into out. */
template <class Int>
static void put_pair(text_buffer& out, const Int& d, const Int& q, Int& i, Int& k, bool detailed)
{
    print_pair_in_range(slice_pair_sum<Int>(), d, q, i,
                        [&](const Int& v, const Int& dv, const Int& qv) {
                            put_candidate(out, v, dv, qv, k, detailed);
                        });
}

/* Call column(x, y, z, end) for each part of a column (x, y) in [from, to)
   of search order that may hold a line: its points z up to, not including,
   end. */
template <class Column> static void for_each_column(const cut& from, const cut& to, Column column)
{
    const int n = lattice->lattice_n;
    for (int x = from.x; x <= std::min(to.x, 2 * n); ++x)
        for (int y = x == from.x ? from.y : 0; y <= std::min(x == to.x ? to.y : n, n); ++y) {
            int z = x == from.x && y == from.y ? from.z : 0;
            int end = x == to.x && y == to.y ? std::min(to.z, n + 1) : n + 1;
            if (z >= end)
                continue;
            if (key_of(x, y, z) > model->key_top) {
                if (z == 0)
                    break;
                continue;
            }
            column(x, y, z, end);
        }
}

/* The most steps by a prime that form a pair from one nearby, at the width
   wide, rather than through GMP: a step is one pass over d and one over q,
   where forming a pair through GMP took about 1,700 M instructions at
   n = 10^6 (callgrind). */
static constexpr int MOST_STEPS = 64;

/* The steps by a prime from the exponents from to to, or -1 where one of
   them would divide d. */
static int steps_to(const int (&from)[3], const int (&to)[3])
{
    int steps = 0;
    for (int k = 0; k < 3; ++k) {
        if (from[0] < 0 || to[k] < from[k])
            return -1;
        steps += to[k] - from[k];
    }
    return steps;
}

/* Step the pair at to the exponents to, none below its own. */
static void step_pair(pair_at<wide>& at, const int (&to)[3])
{
    static constexpr int prime[3] = {2, 3, 5};
    for (int k = 0; k < 3; ++k)
        for (; at.e[k] < to[k]; ++at.e[k]) {
            multiply_small(at.d, prime[k]);
            divide_exact(at.q, prime[k]);
        }
}

/* The pair of the exponents e into at, formed from the tables of powers. */
static void form_pair(pair_at<int128>& at, const int (&e)[3])
{
    const int n = lattice->lattice_n;
    lattice_number(at.d, e[0], e[1], e[2]);
    lattice_number(at.q, 2 * n + 2 - e[0], n - e[1], n - e[2]);
    std::copy(e, e + 3, at.e);
}

/* The same in base 10^18.  Without tables of powers (n > MAX_N_POWER_TABLES)
   a pair formed through GMP costs far more than the lines of a place at
   large n: there the pair is stepped on from the thread's own last pair, or
   from the shared origin, where one is at most MOST_STEPS steps away. */
static void form_pair(pair_at<wide>& at, const int (&e)[3])
{
    if (prime_powers<wide>()[0].empty()) {
        int own = steps_to(at.e, e), shared = steps_to(slice_setup->slice_origin.e, e);
        if (own >= 0 && own <= MOST_STEPS && (shared < 0 || own <= shared + 1)) {
            step_pair(at, e);
            return;
        }
        if (shared >= 0 && shared <= MOST_STEPS) {
            at.d = *slice_setup->slice_origin.d;
            at.q = *slice_setup->slice_origin.q;
            std::copy(slice_setup->slice_origin.e, slice_setup->slice_origin.e + 3, at.e);
            step_pair(at, e);
            return;
        }
    }
    const int n = lattice->lattice_n;
    lattice_number(at.d, e[0], e[1], e[2]);
    lattice_number(at.q, 2 * n + 2 - e[0], n - e[1], n - e[2]);
    std::copy(e, e + 3, at.e);
}

/* The shared origin of a run in slices from the cut from: d = 1 and q = N
   where the slice starts at the start, else the pair of its first place,
   formed here once; none where there are tables of powers. */
static void set_up_slice_origin(const cut& from, const wide& N)
{
    static const wide one(1);
    slice_setup->slice_origin.e[0] = -1;
    if (!prime_powers<wide>()[0].empty())
        return; /* pairs come from the tables */
    if (from.x == 0 && from.y == 0 && from.z == 0) {
        slice_setup->slice_origin.e[0] = slice_setup->slice_origin.e[1] =
            slice_setup->slice_origin.e[2] = 0;
        slice_setup->slice_origin.d = &one;
        slice_setup->slice_origin.q = &N;
        return;
    }
    const int e[3] = {from.x + 1, from.y, std::min(from.z, lattice->lattice_n)};
    slice_setup->slice_first.e[0] = -1;
    form_pair(slice_setup->slice_first, e);
    std::copy(e, e + 3, slice_setup->slice_origin.e);
    slice_setup->slice_origin.d = &slice_setup->slice_first.d;
    slice_setup->slice_origin.q = &slice_setup->slice_first.q;
}

/* The lines of the places in [from, to) of search order, into out: each
   column from its first point with a line, its pair formed there
   (form_pair, into at, the thread's own), then the steps of the search by 5
   up to its last point with a line; at keeps the pair where the walk left
   it.  A narrow range costs a look at each column and its own lines. */
template <class Int>
static void put_search_slice(const cut& from, const cut& to, text_buffer& out, bool detailed,
                             pair_at<Int>& at)
{
    Int i, k;
    for_each_column(from, to, [&](int x, int y, int z, int end) {
        int128 key = key_of(x, y, z);
        end = std::min(end, past_z_with_line(z, key));
        z = first_z_with_line(z, key);
        if (z >= end)
            return;
        form_pair(at, {x + 1, y, z});
        Int &d = at.d, &q = at.q;
        while (!(q < d)) {
            put_pair(out, d, q, i, k, detailed);
            if (++z == end)
                break;
            multiply_small(d, 5);
            divide_exact(q, 5);
            ++at.e[2];
        }
    });
}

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

/* The decimals that put_decimal_slice works in, made once by each thread of
   a run rather than for every chunk. */
struct slice_rooms {
    decimal foot_d, foot_q, d, q, room[5];
    unit_work units;  /* for the sorted order, put_units_slice */
    pair_at<wide> at; /* the pair of put_search_slice at base 10^18 */
};

/* The plain or labelled lines of the places in [from, to) of search order,
   into out, on the decimal path: the halves at the foot of each column are
   those of the column before times and over 3 (formed in base 10^18 at the
   first column of each x), and walked up the column as the whole search
   walks them.  Only for the whole answer's lines, with no range. */
static void put_decimal_slice(const cut& from, const cut& to, text_buffer& out, bool detailed,
                              slice_rooms& work)
{
    decimal &foot_d = work.foot_d, &foot_q = work.foot_q, &d = work.d, &q = work.q;
    int foot_x = -1, foot_y = -1; /* the column of foot_d and foot_q */
    uint8_t* rooms[5];
    for (int r = 0; r < 5; ++r)
        rooms[r] = work.room[r].digit();
    for_each_column(from, to, [&](int x, int y, int z, int end) {
        if (x == foot_x && y == foot_y + 1) {
            multiply_small(foot_d, 3);
            divide_exact(foot_q, 3);
        } else {
            place_halves(x, y, 0, foot_d, foot_q);
        }
        foot_x = x;
        foot_y = y;
        if (z == 0) {
            d = foot_d;
            q = foot_q;
        } else {
            place_halves(x, y, z, d, q);
        }
        decimal_path_in_use->column_into(d.digit(), d.length, q.digit(), q.length, end - z, rooms,
                                         detailed, out);
    });
}

/* The lines of the places between the sorted cuts from and to, into out. */
template <class Int>
static void put_sorted_slice(const cut& from, const cut& to, text_buffer& out, bool detailed)
{
    owned_interval minus, plus;
    sorted_slice(from, to, minus, plus);
    Int sum = slice_pair_sum<Int>(), d, q, i, k;
    halve(sum);
    for (bool is_plus : {false, true})
        walk_in_order(is_plus ? plus : minus, is_plus, [&](int x, int y, int z) {
            sorted_value(x, y, z, is_plus, sum, i, d, q, detailed);
            put_candidate(out, i, d, q, k, detailed);
        });
}

/* The same on the decimal path, unit by unit, each line made straight into
   out. */
static void put_units_slice(const cut& from, const cut& to, text_buffer& out, bool detailed,
                            slice_rooms& work)
{
    owned_interval minus, plus;
    sorted_slice(from, to, minus, plus);
    for (bool is_plus : {false, true})
        walk_units(is_plus ? plus : minus, is_plus, detailed, work.units, &out);
}
