// Signed and unsigned 128-bit integers and the steps of the search on them,
// with exact division by the primes of N done without a division; and the
// 128-by-64-bit division that the conversions to decimal use.  Uses nothing
// of the program.

#pragma once

#include <cstdint>

typedef __int128 int128;
typedef unsigned __int128 uint128;

/* The inverse of an odd p modulo 2^128, by Newton's iteration: each step
   doubles the number of correct low bits, from the 3 that p itself has. */
static constexpr uint128 inverse_mod_2_128(uint128 p)
{
    uint128 x = p;
    for (int bits = 3; bits < 128; bits *= 2)
        x *= 2 - p * x;
    return x;
}
static_assert(inverse_mod_2_128(3) * 3 == 1 && inverse_mod_2_128(5) * 5 == 1);

static bool is_odd(int128 x)
{
    return (x & 1) != 0;
}

static void multiply_small(int128& x, int p)
{
    x *= p;
}

/* x / p for a multiple x of p, with no division: a shift for 2, and for an odd
   p the product with its inverse modulo 2^128, which is exact on multiples. */
static void divide_exact(int128& x, int p)
{
    switch (p) {
    case 2:
        x >>= 1;
        break;
    case 3:
        x = int128(uint128(x) * inverse_mod_2_128(3));
        break;
    case 5:
        x = int128(uint128(x) * inverse_mod_2_128(5));
        break;
    default:
        x /= p;
    }
}

static void half_sum(int128& r, int128 x, int128 y, int128 z)
{
    r = (x + y + z) >> 1;
}

/* r = x - y, if that is not negative; false, and r unchanged, if it is. */
static bool subtract(int128& r, int128 x, int128 y)
{
    if (x < y)
        return false;
    r = x - y;
    return true;
}

static void halve(int128& x)
{
    x >>= 1;
}

static void add(int128& r, int128 x, int128 y, int128 z)
{
    r = x + y + z;
}

static void subtract(int128& r, int128 x, int128 y, int128 z)
{
    r = x - y - z;
}

/* x / d, and x % d in *rest, for x < d * 2^64 so that the quotient fits in 64
   bits: on x86-64 one divq, elsewhere the 128-bit division of the compiler. */
static inline uint64_t divide_128_by_64(uint128 x, uint64_t d, uint64_t* rest)
{
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(uint64_t(x)), "d"(uint64_t(x >> 64)), "rm"(d));
    *rest = r;
    return q;
#else
    uint64_t q = uint64_t(x / d);
    *rest = uint64_t(x - uint128(q) * d);
    return q;
#endif
}
