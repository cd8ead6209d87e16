// Non-negative integers of any size in base 10^18 (wide), the steps of the
// search on them, and the products that form a divisor from powers of its
// primes.  In this base decimal output is a copy of digits.  Uses
// numbers/int128.hpp.

#pragma once

#include "int128.hpp"
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

static constexpr uint64_t BASE = 1000000000000000000u; /* 10^18 */
static constexpr int BASE_DIGITS = 18;
static_assert(6 * BASE < UINT64_MAX, "a limb times a prime, or a remainder "
                                     "times BASE plus a limb, fits in 64 bits");

/* A non-negative integer of any size in base 10^18: limb[0..size), least
   significant first, with no zero limb on top (zero has size 0).  The vector
   is only room: it grows when a result needs more, and never shrinks, so the
   search allocates only while its numbers still grow.  In this base decimal
   output is a copy of digits, and every limb operation stays in 64 bits. */
struct wide {
    size_t size = 0;
    std::vector<uint64_t> limb;

    wide() = default;
    explicit wide(uint64_t small) /* small < BASE */
        : size(small != 0), limb(1, small)
    {
    }

    /* Room for n limbs, the value kept. */
    uint64_t* room(size_t n)
    {
        if (limb.size() < n)
            limb.resize(n);
        return limb.data();
    }
};

/* Comparison of wide integers: by length, then from the top limb down. */
static bool operator<(const wide& x, const wide& y)
{
    size_t n = x.size;
    if (n != y.size)
        return n < y.size;
    while (n-- > 0)
        if (x.limb[n] != y.limb[n])
            return x.limb[n] < y.limb[n];
    return false;
}

/* Drop the zero limbs from the top of x. */
static void trim(wide& x)
{
    while (x.size > 0 && x.limb[x.size - 1] == 0)
        --x.size;
}

/* Odd or even as the lowest limb is, BASE being even. */
static bool is_odd(const wide& x)
{
    return x.size > 0 && (x.limb[0] & 1) != 0;
}

static void multiply_small(wide& x, int p)
{
    uint64_t* l = x.room(x.size + 1);
    uint64_t carry = 0;
    for (size_t i = 0; i < x.size; ++i) {
        uint64_t t = l[i] * uint64_t(p) + carry;
        carry = t / BASE;
        l[i] = t - carry * BASE;
    }
    l[x.size] = carry;
    x.size += carry != 0;
}

/* x / p for p < BASE, from the top limb down; only the top limb can become
   zero. */
static inline void divide_small(wide& x, uint64_t p)
{
    uint64_t* l = x.limb.data();
    uint64_t r = 0;
    for (size_t i = x.size; i-- > 0;) {
        uint64_t t = r * BASE + l[i];
        l[i] = t / p;
        r = t - l[i] * p;
    }
    x.size -= x.size > 0 && l[x.size - 1] == 0;
}

/* x / p for a multiple x of p; a constant p lets the compiler divide by
   multiplying. */
static void divide_exact(wide& x, int p)
{
    switch (p) {
    case 2:
        divide_small(x, 2);
        break;
    case 3:
        divide_small(x, 3);
        break;
    case 5:
        divide_small(x, 5);
        break;
    default:
        divide_small(x, uint64_t(p));
    }
}

static inline void add(wide& r, const wide& x, const wide& y)
{
    bool x_longer = x.size >= y.size;
    const uint64_t* big = x_longer ? x.limb.data() : y.limb.data();
    const uint64_t* small = x_longer ? y.limb.data() : x.limb.data();
    size_t n = x_longer ? x.size : y.size;
    size_t m = x_longer ? y.size : x.size;
    uint64_t* out = r.room(n + 1);
    uint64_t carry = 0;
    auto take = [&](size_t i, uint64_t t) {
        t += carry;
        carry = t >= BASE;
        out[i] = t - (carry ? BASE : 0);
    };
    size_t i = 0;
    for (; i < m; ++i)
        take(i, big[i] + small[i]);
    for (; i < n && carry != 0; ++i)
        take(i, big[i]);
    for (; i < n; ++i) /* once the carry is spent, the rest is a copy */
        out[i] = big[i];
    out[n] = carry;
    r.size = n + carry;
}

/* r = x - y, if that is not negative; false, and r unchanged, if it is. */
static inline bool subtract(wide& r, const wide& x, const wide& y)
{
    if (x < y)
        return false;
    uint64_t* out = r.room(x.size); /* first: it may move y, when y is r */
    const uint64_t* u = x.limb.data();
    const uint64_t* v = y.limb.data();
    uint64_t borrow = 0;
    auto take = [&](size_t i, uint64_t t) {
        t += borrow;
        borrow = u[i] < t;
        out[i] = u[i] - t + (borrow ? BASE : 0);
    };
    size_t i = 0;
    for (; i < y.size; ++i)
        take(i, v[i]);
    for (; i < x.size; ++i)
        take(i, 0);
    r.size = x.size;
    trim(r);
    return true;
}

static void halve(wide& x)
{
    divide_small(x, 2);
}

/* The limbs of three operands by length, longest first: u of n limbs, v of m
   and w of l, n >= m >= l, so that the loops of a sum (half_sum, add) add the
   limbs that are there. */
struct three_limbs {
    const uint64_t *u, *v, *w;
    size_t n, m, l;
};
static three_limbs limbs_by_length(const wide& x, const wide& y, const wide& z)
{
    const wide* by_length[3] = {&x, &y, &z};
    if (by_length[0]->size < by_length[1]->size)
        std::swap(by_length[0], by_length[1]);
    if (by_length[1]->size < by_length[2]->size)
        std::swap(by_length[1], by_length[2]);
    if (by_length[0]->size < by_length[1]->size)
        std::swap(by_length[0], by_length[1]);
    return {by_length[0]->limb.data(), by_length[1]->limb.data(), by_length[2]->limb.data(),
            by_length[0]->size,        by_length[1]->size,        by_length[2]->size};
}

/* r = (x + y + z) / 2, rounded down, in one pass from the bottom: a limb of
   the half is half the limb of the sum, plus half a base when the sum's limb
   above it is odd. */
static void half_sum(wide& r, const wide& x, const wide& y, const wide& z)
{
    const auto [u, v, w, n, m, l] = limbs_by_length(x, y, z);
    uint64_t* out = r.room(n + 1);
    uint64_t carry = 0; /* 0, 1 or 2 */
    uint64_t half = 0;  /* half the sum's limb below, not yet written */
    auto take = [&](size_t i, uint64_t t) {
        t += carry;
        carry = t / BASE;
        t -= carry * BASE;
        if (i > 0)
            out[i - 1] = half + (t & 1) * (BASE / 2);
        half = t / 2;
    };
    size_t i = 0;
    for (; i < l; ++i)
        take(i, u[i] + v[i] + w[i]);
    for (; i < m; ++i)
        take(i, u[i] + v[i]);
    for (; i < n; ++i)
        take(i, u[i]);
    if (n > 0)
        out[n - 1] = half + (carry & 1) * (BASE / 2);
    out[n] = carry / 2;
    r.size = n + 1;
    trim(r);
}

/* r = x + y + z, in one pass; r is none of them. */
static void add(wide& r, const wide& x, const wide& y, const wide& z)
{
    const auto [u, v, w, n, m, l] = limbs_by_length(x, y, z);
    uint64_t* out = r.room(n + 1);
    uint64_t carry = 0; /* 0, 1 or 2 */
    auto take = [&](size_t i, uint64_t t) {
        t += carry;
        carry = (t >= BASE) + (t >= 2 * BASE);
        out[i] = t - carry * BASE;
    };
    size_t i = 0;
    for (; i < l; ++i)
        take(i, u[i] + v[i] + w[i]);
    for (; i < m; ++i)
        take(i, u[i] + v[i]);
    for (; i < n && carry != 0; ++i)
        take(i, u[i]);
    for (; i < n; ++i)
        out[i] = u[i];
    out[n] = carry;
    r.size = n + (carry != 0);
}

/* r = x - y - z, for x >= y + z, in one pass; r is none of them. */
static void subtract(wide& r, const wide& x, const wide& y, const wide& z)
{
    const wide& longer = y.size >= z.size ? y : z;
    const wide& shorter = y.size >= z.size ? z : y;
    const uint64_t* u = x.limb.data();
    const uint64_t* v = longer.limb.data();
    const uint64_t* w = shorter.limb.data();
    uint64_t* out = r.room(x.size);
    uint64_t borrow = 0; /* 0, 1 or 2 */
    auto take = [&](size_t i, uint64_t t) {
        t += borrow;
        borrow = (u[i] < t) + (u[i] + BASE < t);
        out[i] = u[i] + borrow * BASE - t;
    };
    size_t i = 0;
    for (; i < shorter.size; ++i)
        take(i, v[i] + w[i]);
    for (; i < longer.size; ++i)
        take(i, v[i]);
    for (; i < x.size && borrow != 0; ++i)
        take(i, 0);
    for (; i < x.size; ++i)
        out[i] = u[i];
    r.size = x.size;
    trim(r);
}

/* tens[j] = 10^j, for the j < 18 of a limb. */
static constexpr std::array<uint64_t, BASE_DIGITS> tens = [] {
    std::array<uint64_t, BASE_DIGITS> t{};
    t[0] = 1;
    for (int j = 1; j < BASE_DIGITS; ++j)
        t[j] = 10 * t[j - 1];
    return t;
}();

/* x[0, size) times 10^j in place, for j from 0 to 17; return the limb
   above.  Each limb splits at 10^(18 - j) by a constant, which the compiler
   divides by with a multiplication: with a divq a limb, temp -j 1 -s --shard
   500/1000 1000 took 1.61 s against 1.45. */
template <int j> static uint64_t times_ten_power(uint64_t* x, size_t size)
{
    constexpr uint64_t split = BASE / tens[j], factor = tens[j];
    uint64_t carry = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint64_t high = x[i] / split;
        x[i] = (x[i] - high * split) * factor + carry;
        carry = high;
    }
    return carry;
}
static constexpr auto times_ten_powers = []<size_t... j>(std::index_sequence<j...>)
{
    return std::array{&times_ten_power<int(j)>...};
}
(std::make_index_sequence<BASE_DIGITS>{});

/* r = x * 10^m, for the size limbs of x, none zero on top. */
static void scale(wide& r, const uint64_t* x, size_t size, int m)
{
    size_t shift = size_t(m / BASE_DIGITS);
    uint64_t* out = r.room(shift + size + 1);
    for (size_t i = 0; i < shift; ++i)
        out[i] = 0;
    std::copy(x, x + size, out + shift);
    const uint64_t carry = times_ten_powers[size_t(m % BASE_DIGITS)](out + shift, size);
    out[shift + size] = carry;
    r.size = shift + size + (carry != 0);
}

/* r = x * y * 10^m; r is neither operand.  The product column by column,
   written m / 18 limbs up, then multiplied in place by 10^(m mod 18).  Each
   column's products are summed in 192 bits (below 2^128 unless a column has
   more than 340 of them), with the carry from the column below, and only
   the sum divided by BASE: one or two divisions a column.  With a division
   for every product, the products took 67% of the samples of temp -s
   --shard 500/1000 1000, which now takes 0.60 of the time (0.160 s against
   0.265).  It needs no room of its own: a thread-local one would need a
   destructor registered, which fails, and aborts, where memory is short. */
static void multiply(wide& r, const wide& x, const wide& y, int m)
{
    const wide& big = x.size >= y.size ? x : y;
    const wide& small = x.size >= y.size ? y : x;
    if (small.size == 0) {
        r.size = 0;
        return;
    }
    const uint64_t *t = small.limb.data(), *v = big.limb.data();
    const size_t n = small.size, b = big.size;
    size_t shift = size_t(m / BASE_DIGITS);
    uint64_t* out = r.room(shift + n + b + 1);
    for (size_t i = 0; i < shift; ++i)
        out[i] = 0;
    out += shift;
    /* Each column's products are summed apart from the carry into it, so
       that they need not wait for the division of the column below: with
       the carry summed first, temp -j 1 -s --shard 500/1000 1000 took 1.39
       s against 1.34.  A column's sum is below (products + 1) BASE^2, so the
       top of its 192 bits is below BASE for any number of products that
       fits in memory, and its carry out below 2^128. */
    uint128 carry = 0;
    for (size_t k = 0; k + 1 < n + b; ++k) {
        uint128 sum = 0;
        uint64_t top = 0;
        for (size_t i = k >= b ? k - b + 1 : 0; i <= std::min(k, n - 1); ++i) {
            const uint128 p = uint128(t[i]) * v[k - i];
            sum += p;
            top += sum < p;
        }
        sum += carry;
        top += sum < carry;
        /* The carry, sum / BASE, into the next column; out[k] the rest: in
           one division where the quotient fits 64 bits (always for a column
           of 18 products or fewer). */
        if (top == 0 && uint64_t(sum >> 64) < BASE) {
            carry = divide_128_by_64(sum, BASE, &out[k]);
            continue;
        }
        uint64_t rest;
        const uint64_t high =
            divide_128_by_64(uint128(top) << 64 | uint64_t(sum >> 64), BASE, &rest);
        const uint64_t low = divide_128_by_64(uint128(rest) << 64 | uint64_t(sum), BASE, &out[k]);
        carry = uint128(high) << 64 | low;
    }
    size_t size = n + b;
    out[size - 1] = uint64_t(carry); /* below BASE: the product is below BASE^size */
    out[size] = 0;
    if (m % BASE_DIGITS != 0)
        out[size] = times_ten_powers[size_t(m % BASE_DIGITS)](out, size);
    r.size = shift + size + 1;
    trim(r);
}
