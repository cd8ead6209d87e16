// Cuts: the places between two points of the answer, in search or sorted
// order, from which a slice is walked.
//
// The answer is a sequence of places.  In the order of the search they are
// the points (x, y, z) of the divisors d' = 2^x 3^y 5^z <= sqrt(60^n),
// lexicographically, z fastest (d = 2d', so this is the order of
// generate_factor_pairs); in sorted order they are the divisors of the minus
// interval ascending, then those of the plus interval descending.  A cut is a
// place between two of them, and a slice the places between two cuts: walked
// from its own first place, with d and q formed there directly, it prints
// exactly the lines that the whole answer prints there.  A shard is a slice,
// and so is each chunk that a thread computes.
//
// The cuts of a shard come from an estimate of the bytes of every line, in
// integers from the key of its point, so that they depend on n, the shard and
// the mode alone, on every machine; however rough the estimate, the slices
// fit together exactly, as each is walked exactly.
// Uses by_size/sorted.hpp.

#pragma once

#include "../by_size/sorted.hpp"
#include <cstdint>
#include <gmp.h>

/* An interval of divisors that frees its bounds; empty while lo > hi. */
struct owned_interval : interval {
    owned_interval() { mpz_inits(lo, hi, nullptr); }
    ~owned_interval() { mpz_clears(lo, hi, nullptr); }
    owned_interval(const owned_interval&) = delete;
    owned_interval& operator=(const owned_interval&) = delete;
};

/* A cut.  In search order: before the point (x, y, z), z up to n + 1 (the
   end of its column).  In sorted order: with plus false, after the minus
   divisors <= u; with plus true, after every minus divisor and the plus
   divisors > u. */
struct cut {
    int x = 0, y = 0, z = 0;
    bool plus = false;
    mp_int u;
};

/* Whether the cut c comes before the cut e, in search order. */
static bool search_before(const cut& c, const cut& e)
{
    return c.x != e.x ? c.x < e.x : c.y != e.y ? c.y < e.y : c.z < e.z;
}

/* The same in sorted order. */
static bool sorted_before(const cut& c, const cut& e)
{
    if (c.plus != e.plus)
        return e.plus;
    int sign = mpz_cmp(c.u.v, e.u.v);
    return c.plus ? sign > 0 : sign < 0;
}

/* The bit length of v, 0 for 0. */
static int bit_width128(uint128 v)
{
    uint64_t high = uint64_t(v >> 64);
    if (high != 0)
        return 128 - __builtin_clzll(high);
    return v == 0 ? 0 : 64 - __builtin_clzll(uint64_t(v));
}
