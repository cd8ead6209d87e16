// temp: every exact solution of one square-difference search.
//
// usage: temp [-lcs] [--min X] [--max Y] n [detail]
//
// For an exponent n let a = 10^n, b = 6^n and N = 4ab = 4 * 60^n.  temp prints
// every non-negative integer i for which (i - a - b)^2 - N is a perfect square,
// each exactly once, one plain decimal value per line.
//
// Such an i has |i - a - b| = s and s^2 - k^2 = N for some k >= 0, so
// d = s - k and q = s + k are a factor pair d * q = N with d <= q and d + q
// even.  temp walks those pairs and prints a + b + s and, when it is not
// negative, a + b - s.  The pairs come in the order of the exponents of
// d = 2^x 3^y 5^z, lexicographically in (x, y, z) with z changing fastest;
// within a pair a + b + s comes first.  The output is not sorted.
//
// With -l (or a non-zero second argument) each line also shows k and the pair:
// "i: 77 k: 59   (2 , 120)".  With --min X and --max Y only the values
// X <= i <= Y are printed; with -s they come in ascending order, and with -c
// only their number is printed, one line.  These come from the divisors of
// 60^n by size: a count walks no values, and a range starts at its first.
//
// A negative n prints nothing.  Up to n = 21 the search runs on signed 128-bit
// integers, past it on integers of any size held in base 10^18; n is at most
// 1073741822, the largest n whose exponent of 2 in N, 2n + 2, fits in an int.
//
// Known answer: temp 1 prints 77, 33, 39, 48, 32, 0 and 35, one a line;
// temp -c 1000 prints 1275891893.
//
// Copyright (c) 2026 the temp developers.  MIT License: see LICENSE.

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

typedef __int128 int128;
typedef unsigned __int128 uint128;

/* The version comes from one place, the project's VERSION in CMakeLists.txt,
   which the build passes in as TEMP_VERSION; the man page's footer says the
   same, and a test holds it to that. */
#ifndef TEMP_VERSION
#error "build with CMake, or define TEMP_VERSION as the version string"
#endif
static const char version[] = TEMP_VERSION;
static const char copyright[] =
    "Copyright (c) 2026 the temp developers.\n"
    "License: MIT.  This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

/* The largest n whose search runs on int128: no value of a search exceeds N
   (the largest, 2(a + b) + d + q for the pair (2, N / 2), is about N / 2),
   and N = 4 * 60^n < 2^127 up to n = 21. */
static constexpr int MAX_N_INT128 = 21;

static constexpr uint128 pow60(int e)
{
    return e == 0 ? 1 : 60 * pow60(e - 1);
}
static_assert(pow60(MAX_N_INT128) < (uint128(1) << 125), "N must fit in an int128");
static_assert(pow60(MAX_N_INT128) > (uint128(1) << 125) / 60, "and no larger n has that");

/* The largest n at all: the exponent of 2 in N, 2n + 2, is held in an int. */
static constexpr int MAX_N = INT_MAX / 2 - 1;
static_assert(2 * (int64_t(MAX_N) + 1) <= INT_MAX && 2 * (int64_t(MAX_N) + 2) > INT_MAX);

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

// ---------------------------------------------------------------------------
// The problem state: written once by set_up, then only read by the search.
// The search is written once for both widths; a, b and N_value are held at
// each width Int, as a<int128> and a<wide>.

/* The primes of N, in the order in which the search places them. */
static constexpr int primes[] = {2, 3, 5};
static constexpr int NUM_PRIMES = 3;

template <class Int> static Int a;       /* 10^n */
template <class Int> static Int b;       /* 6^n */
template <class Int> static Int N_value; /* N = 4ab */
template <class Int>
static Int pair_sum; /* 2(a + b), what the two candidates of a pair add up to */

/* The exponent in N of the prime with the same index: 2n + 2, n and n. */
static int exponents[NUM_PRIMES] = {0, 0, 0};

// ---------------------------------------------------------------------------
// The search.

/* The arithmetic it needs, at each width (defined below).  Every value is
   non-negative, and no result shares its storage with an operand but the
   second of subtract. */
static bool is_odd(int128 x);
static void multiply_small(int128& x, int p);
static void divide_exact(int128& x, int p);
static void half_sum(int128& r, int128 x, int128 y, int128 z);
static bool subtract(int128& r, int128 x, int128 y);
static void halve(int128& x);
static inline void print_int128(int128 value);
static void print_wide(const wide& value);
static inline void end_line();
static void out_text(const char* text);

static void print_number(int128 x)
{
    print_int128(x);
}

static void print_number(const wide& x)
{
    print_wide(x);
}

/* Print one candidate i of the pair (d, q), alone or with k = (q - d) / 2
   and the pair. */
template <class Int>
static inline void print_candidate(const Int& i, const Int& d, const Int& q, bool detailed)
{
    if (detailed) {
        static Int k;
        subtract(k, q, d);
        halve(k);
        out_text("i: ");
        print_number(i);
        out_text(" k: ");
        print_number(k);
        out_text("   (");
        print_number(d);
        out_text(" , ");
        print_number(q);
        out_text(")");
    } else {
        print_number(i);
    }
    end_line();
}

/* Print the candidates a + b + s and, when not negative, a + b - s, with
   s = (d + q) / 2, of a factor pair d * q = N with d <= q and d + q even (the
   walk below reaches no other).  The two add up to 2(a + b): the first is
   (2(a + b) + d + q) / 2, the second what it leaves of 2(a + b). */
template <class Int> static void print_pair(const Int& d, const Int& q, bool detailed)
{
    static Int i; /* kept from pair to pair, so that a wide one keeps its room */
    half_sum(i, pair_sum<Int>, d, q);
    print_candidate(i, d, q, detailed);
    if (subtract(i, pair_sum<Int>, i))
        print_candidate(i, d, q, detailed);
}

/* Place every exponent of primes[level] on the pair divisor * cofactor = N,
   then those of the primes after it; at the last level the pair is complete,
   and printed if d <= q and d + q is even.  Both are settled on the way down:
   once d > q, no later exponent and no prime after brings d back below q;
   and once the factors 2 are placed, the odd primes after them keep the
   parity of d + q, so an odd sum pairs nowhere below.  The level is a
   template argument, so that the levels unfold into nested loops. */
template <int level, class Int>
static void generate_factor_pairs(const Int& divisor, const Int& cofactor, bool detailed)
{
    if constexpr (level == NUM_PRIMES) {
        print_pair(divisor, cofactor, detailed);
    } else {
        constexpr int p = primes[level];
        int m = exponents[level];
        Int d = divisor;
        Int q = cofactor;
        for (int e = 0; e <= m && !(q < d); ++e) {
            if (p != 2 || is_odd(d) == is_odd(q))
                generate_factor_pairs<level + 1>(d, q, detailed);
            if (e < m) {
                multiply_small(d, p);
                divide_exact(q, p);
            }
        }
    }
}

/* Run the whole search at the width Int. */
template <class Int> static void search(bool detailed)
{
    generate_factor_pairs<0>(Int(1), N_value<Int>, detailed);
}

// ---------------------------------------------------------------------------
// The arithmetic, in pairs: int128 and wide.

/* base^exponent by repeated squaring; 1 for every exponent <= 0. */
static int128 power(int128 base, int128 exponent)
{
    int128 r = 1;
    while (exponent > 0) {
        if (exponent % 2 != 0)
            r *= base;
        exponent /= 2;
        if (exponent > 0) /* the last square would be unused, and may overflow */
            base *= base;
    }
    return r;
}

/* r = base^exponent with GMP, at any size; 1 for every exponent <= 0. */
static void mp_power(mpz_t r, unsigned long base, long exponent)
{
    mpz_ui_pow_ui(r, base, exponent > 0 ? (unsigned long)exponent : 0);
}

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

static void add(int128& r, int128 x, int128 y)
{
    r = x + y;
}

static void add(int128& r, int128 x, int128 y, int128 z)
{
    r = x + y + z;
}

static void subtract(int128& r, int128 x, int128 y, int128 z)
{
    r = x - y - z;
}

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

/* r = (x + y + z) / 2, rounded down, in one pass from the bottom: a limb of
   the half is half the limb of the sum, plus half a base when the sum's limb
   above it is odd. */
static void half_sum(wide& r, const wide& x, const wide& y, const wide& z)
{
    /* The operands by length, longest first, so that each loop below adds
       the limbs that are there. */
    const wide* by_length[3] = {&x, &y, &z};
    if (by_length[0]->size < by_length[1]->size)
        std::swap(by_length[0], by_length[1]);
    if (by_length[1]->size < by_length[2]->size)
        std::swap(by_length[1], by_length[2]);
    if (by_length[0]->size < by_length[1]->size)
        std::swap(by_length[0], by_length[1]);
    const uint64_t* u = by_length[0]->limb.data();
    const uint64_t* v = by_length[1]->limb.data();
    const uint64_t* w = by_length[2]->limb.data();
    size_t n = by_length[0]->size, m = by_length[1]->size, l = by_length[2]->size;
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

/* x as a wide integer. */
static wide mp_to_wide(const mpz_t x)
{
    char* text = mpz_get_str(nullptr, 10, x);
    size_t length = strlen(text);
    size_t end = length;
    wide w;
    uint64_t* l = w.room(end / BASE_DIGITS + 1);
    for (; end > 0; end = end > BASE_DIGITS ? end - BASE_DIGITS : 0) {
        l[w.size] = 0;
        for (size_t i = end > BASE_DIGITS ? end - BASE_DIGITS : 0; i < end; ++i)
            l[w.size] = 10 * l[w.size] + uint64_t(text[i] - '0');
        ++w.size;
    }
    trim(w);
    void (*free_text)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_text);
    free_text(text, length + 1);
    return w;
}

static inline uint64_t divide_128_by_64(uint128 x, uint64_t d, uint64_t* rest);

/* r = x + y + z, in one pass; r is none of them. */
static void add(wide& r, const wide& x, const wide& y, const wide& z)
{
    const wide* by_length[3] = {&x, &y, &z}; /* longest first */
    if (by_length[0]->size < by_length[1]->size)
        std::swap(by_length[0], by_length[1]);
    if (by_length[1]->size < by_length[2]->size)
        std::swap(by_length[1], by_length[2]);
    if (by_length[0]->size < by_length[1]->size)
        std::swap(by_length[0], by_length[1]);
    const uint64_t* u = by_length[0]->limb.data();
    const uint64_t* v = by_length[1]->limb.data();
    const uint64_t* w = by_length[2]->limb.data();
    size_t n = by_length[0]->size, m = by_length[1]->size, l = by_length[2]->size;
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

/* r = x * 10^m, for the size limbs of x, none zero on top. */
static void scale(wide& r, const uint64_t* x, size_t size, int m)
{
    size_t shift = size_t(m / BASE_DIGITS);
    uint64_t factor = tens[m % BASE_DIGITS];
    uint64_t* out = r.room(shift + size + 1);
    for (size_t i = 0; i < shift; ++i)
        out[i] = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < size; ++i)
        carry = divide_128_by_64(uint128(x[i]) * factor + carry, BASE, &out[shift + i]);
    out[shift + size] = carry;
    r.size = shift + size + (carry != 0);
}

/* r = x * y * 10^m; r is neither operand.  The shorter operand is first
   multiplied by 10^(m mod 18), and the product by rows is written m / 18
   limbs up.  A limb of a row is below BASE^2 + 2 BASE, so its carry is below
   BASE + 2. */
static void multiply(wide& r, const wide& x, const wide& y, int m)
{
    static wide scaled;
    const wide& big = x.size >= y.size ? x : y;
    const wide& small = x.size >= y.size ? y : x;
    if (small.size == 0) {
        r.size = 0;
        return;
    }
    const uint64_t* t = small.limb.data();
    size_t n = small.size;
    uint64_t carry = 0;
    if (m % BASE_DIGITS != 0) {
        uint64_t factor = tens[m % BASE_DIGITS];
        uint64_t* u = scaled.room(n + 1);
        for (size_t i = 0; i < n; ++i)
            carry = divide_128_by_64(uint128(t[i]) * factor + carry, BASE, &u[i]);
        u[n] = carry;
        n += carry != 0;
        t = u;
    }

    size_t shift = size_t(m / BASE_DIGITS);
    uint64_t* out = r.room(shift + n + big.size);
    for (size_t i = 0; i < shift; ++i)
        out[i] = 0;
    out += shift;
    const uint64_t* v = big.limb.data();
    carry = 0;
    for (size_t j = 0; j < big.size; ++j) /* the first row */
        carry = divide_128_by_64(uint128(t[0]) * v[j] + carry, BASE, &out[j]);
    out[big.size] = carry;
    for (size_t i = 1; i < n; ++i) {
        carry = 0;
        for (size_t j = 0; j < big.size; ++j)
            carry = divide_128_by_64(uint128(t[i]) * v[j] + out[i + j] + carry, BASE, &out[i + j]);
        out[i + big.size] = carry;
    }
    r.size = shift + n + big.size;
    trim(r);
}

// ---------------------------------------------------------------------------
// The output: a buffer of whole lines, written with write(2) and checked.

static char out_buf[1 << 16];
static size_t out_len;
static int out_fd = STDOUT_FILENO;

/* After every line at least line_room bytes of the buffer are free, the most
   that one line may take (set_up fixes it from the digits of N), so that a
   line is written with no check of room: only a line longer than the buffer
   goes out in pieces. */
static size_t line_room = sizeof out_buf;

/* Report a failed write and end the run; a closed pipe ends it quietly. */
[[noreturn]] static void write_failed(int error)
{
    if (error == EPIPE) {
        /* The reader has gone: end as a filter killed by SIGPIPE does. */
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
        _exit(128 + SIGPIPE);
    }
    fprintf(stderr, "temp: write error: %s\n", strerror(error));
    exit(1);
}

/* The write(2) that out_flush goes through; the tests put in one that takes
   a few bytes at a time and is sometimes interrupted. */
static ssize_t (*out_write)(int fd, const void* data, size_t size) = write;

/* Write out everything buffered, however little each write takes. */
static void out_flush()
{
    size_t done = 0;
    while (done < out_len) {
        ssize_t w = out_write(out_fd, out_buf + done, out_len - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            write_failed(errno);
        }
        done += size_t(w);
    }
    out_len = 0;
}

/* Make room for n more bytes, n at most the size of the buffer. */
static inline void out_room(size_t n)
{
    if (out_len + n > sizeof out_buf)
        out_flush();
}

/* Append bytes to the current line; a line longer than the buffer goes out
   in pieces.  A buffer that fills is written out at once, so that there is
   always room for the newline that ends a line. */
static void out_bytes(const char* p, size_t n)
{
    while (n >= sizeof out_buf - out_len) {
        size_t part = sizeof out_buf - out_len;
        memcpy(out_buf + out_len, p, part);
        out_len += part;
        out_flush();
        p += part;
        n -= part;
    }
    memcpy(out_buf + out_len, p, n);
    out_len += n;
}

/* Append fixed text to the current line. */
static void out_text(const char* text)
{
    out_bytes(text, strlen(text));
}

/* End the current line, writing the buffer out once another whole line might
   not fit. */
static inline void end_line()
{
    out_buf[out_len++] = '\n';
    if (out_len + line_room > sizeof out_buf)
        out_flush();
}

/* Flush and close standard output, so that a late write error is reported too. */
static int close_stdout()
{
    if (fflush(stdout) != 0 || ferror(stdout))
        write_failed(errno);
    if (close(STDOUT_FILENO) != 0 && errno != EINTR)
        write_failed(errno);
    return 0;
}

/* digits4[x] holds the four decimal digits of x < 10000, zero-filled. */
struct digit_table {
    char at[10000][4];
};
static constexpr digit_table make_digits4()
{
    digit_table t{};
    for (int x = 0; x < 10000; ++x)
        for (int j = 3, v = x; j >= 0; --j, v /= 10)
            t.at[x][j] = char('0' + v % 10);
    return t;
}
static constexpr digit_table digits4 = make_digits4();

/* powers_of_ten[j] = 10^j, for every j whose power fits in 64 bits. */
static constexpr uint64_t powers_of_ten[20] = {1u,
                                               10u,
                                               100u,
                                               1000u,
                                               10000u,
                                               100000u,
                                               1000000u,
                                               10000000u,
                                               100000000u,
                                               1000000000u,
                                               10000000000u,
                                               100000000000u,
                                               1000000000000u,
                                               10000000000000u,
                                               100000000000000u,
                                               1000000000000000u,
                                               10000000000000000u,
                                               100000000000000000u,
                                               1000000000000000000u,
                                               10000000000000000000u};

/* The number of decimal digits of x, 1 for 0: from its bit length, as
   log10(2) ~ 1233 / 4096, then one comparison.  x | 1 has the digits of x,
   since 10^j - 1 is odd. */
[[maybe_unused]] static inline int digits10(uint64_t x)
{
    x |= 1;
    int t = ((64 - __builtin_clzll(x)) * 1233) >> 12;
    return t + (x >= powers_of_ten[t]);
}

/* Write the eight decimal digits of x < 10^8, zero-filled, to p[0..8). */
static inline void put8(char* p, uint32_t x)
{
    memcpy(p, digits4.at[x / 10000], 4);
    memcpy(p + 4, digits4.at[x % 10000], 4);
}

/* Write x < 10^8 in decimal to p, with no leading zeros; return the end.
   It stores eight bytes at p whatever the length: callers keep that room.
   The eight digits, zero-filled, are read as one little-endian word: its
   lowest byte that is not '0' is the first digit (the last byte for 0). */
static inline char* put_short(char* p, uint32_t x)
{
    char padded[8];
    put8(padded, x);
    uint64_t digits;
    memcpy(&digits, padded, 8);
    if constexpr (std::endian::native == std::endian::little) {
        int zeros = __builtin_ctzll((digits ^ 0x3030303030303030u) | (1ull << 56)) / 8;
        digits >>= 8 * zeros;
        memcpy(p, &digits, 8);
        return p + 8 - zeros;
    } else {
        int w = digits10(x);
        memcpy(p, padded + 8 - w, w);
        return p + w;
    }
}

static constexpr uint64_t E8 = powers_of_ten[8], E16 = powers_of_ten[16];

/* Write the sixteen decimal digits of x < 10^16, zero-filled, to p[0..16). */
static inline void put16(char* p, uint64_t x)
{
    put8(p, uint32_t(x / E8));
    put8(p + 8, uint32_t(x % E8));
}

/* Write x in decimal to p, with no leading zeros; return the end.  It may
   store up to eight bytes past the end. */
static inline char* put_u64(char* p, uint64_t x)
{
    if (x < E8)
        return put_short(p, uint32_t(x));
    if (x < E16) {
        p = put_short(p, uint32_t(x / E8));
        put8(p, uint32_t(x % E8));
        return p + 8;
    }
    p = put_short(p, uint32_t(x / E16)); /* below 1845 */
    put16(p, x % E16);
    return p + 16;
}

/* Write the 18 digits of a limb x < 10^18, zero-filled, to p[0..18). */
static inline void put18(char* p, uint64_t x)
{
    memcpy(p, digits4.at[x / E16] + 2, 2);
    put16(p + 2, x % E16);
}

/* Write the 19 digits of x < 10^19, zero-filled, to p[0..19). */
static inline void put19(char* p, uint64_t x)
{
    memcpy(p, digits4.at[x / E16] + 1, 3);
    put16(p + 3, x % E16);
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

/* Write value in decimal, with a leading '-' when negative. */
__attribute__((always_inline)) static inline void print_int128(int128 value)
{
    static constexpr uint64_t E19 = powers_of_ten[19];
    /* The sign, the 39 digits of 2^127 and the eight bytes that put_u64 may
       store past its end fit in the room that end_line keeps. */
    char* p = out_buf + out_len;
    uint128 m = uint128(value);
    if (value < 0) {
        *p++ = '-';
        m = -m;
    }
    if (m >> 64 == 0) {
        p = put_u64(p, uint64_t(m));
    } else {
        /* 2^64 <= m <= 2^127 < 10^19 * 2^64: m / 10^19 fits in 64 bits */
        uint64_t low;
        uint64_t high = divide_128_by_64(m, E19, &low);
        p = put_u64(p, high);
        put19(p, low);
        p += 19;
    }
    out_len = size_t(p - out_buf);
}

/* Write value in decimal, as print_int128 does: the top limb as it is, every
   other limb as its 18 digits. */
static void print_wide(const wide& value)
{
    const uint64_t* limb = value.limb.data();
    size_t j = value.size;                                 /* limb[j - 1] is the next to write */
    if (BASE_DIGITS * j + 8 <= sizeof out_buf - out_len) { /* the usual case */
        char* p = put_u64(out_buf + out_len, j == 0 ? 0 : limb[--j]);
        for (; j > 0; p += BASE_DIGITS)
            put18(p, limb[--j]);
        out_len = size_t(p - out_buf);
        return;
    }
    out_room(BASE_DIGITS + 8);
    char* p = put_u64(out_buf + out_len, j == 0 ? 0 : limb[--j]);
    while (j > 0) {
        /* As many limbs as the buffer holds; only a number longer than the
           buffer is written out in the middle. */
        size_t fit = size_t(out_buf + sizeof out_buf - p) / BASE_DIGITS;
        if (fit == 0) {
            out_len = size_t(p - out_buf);
            out_flush();
            p = out_buf;
            continue;
        }
        for (size_t stop = j > fit ? j - fit : 0; j > stop; p += BASE_DIGITS)
            put18(p, limb[--j]);
    }
    out_len = size_t(p - out_buf);
    if (out_len == sizeof out_buf) /* keep room for the newline */
        out_flush();
}

// ---------------------------------------------------------------------------
// The set-up.

/* The n of the run, for the out-of-memory message. */
static int memory_n;

/* About how many MB of address space a run for n needs at its peak, while
   GMP turns N into decimal: 9 bytes per unit of n and 2 MB besides.  Under
   ulimit -v, n = 10^7 ran in 90 MB but not in 80, n = 3 * 10^7 in 300 MB but
   not in 250; the resident peak is lower (73 MB at 10^7, 613 MB at 10^8). */
static long memory_needed_mb(int n)
{
    return 9 * long(n) / 1000000 + 2;
}

/* Report that memory ran out, and end the run with status 1. */
[[noreturn]] static void out_of_memory()
{
    fprintf(stderr, "temp: out of memory (n = %d needs about %ld MB)\n", memory_n,
            memory_needed_mb(memory_n));
    exit(1);
}

/* GMP's allocation functions, which end the run through out_of_memory
   instead of aborting. */
static void* mp_allocate(size_t size)
{
    void* p = malloc(size);
    if (p == nullptr)
        out_of_memory();
    return p;
}

static void* mp_reallocate(void* p, size_t, size_t size)
{
    p = realloc(p, size);
    if (p == nullptr)
        out_of_memory();
    return p;
}

static void mp_free(void* p, size_t)
{
    free(p);
}

/* From here on, memory that runs out, in GMP or in operator new (the wide
   integers' vectors), ends the run for n with a message and status 1. */
static void report_out_of_memory(int n)
{
    memory_n = n;
    mp_set_memory_functions(mp_allocate, mp_reallocate, mp_free);
    std::set_new_handler(out_of_memory);
}

/* Fill the problem state for the exponent n, 0 <= n <= MAX_N: the wide values
   always, the int128 ones where they fit. */
static void set_up(int n)
{
    mpz_t x, y;
    mpz_inits(x, y, nullptr);
    mp_power(x, 10, n);
    mp_power(y, 6, n);
    a<wide> = mp_to_wide(x);
    b<wide> = mp_to_wide(y);
    mpz_mul(x, x, y);
    mpz_mul_2exp(x, x, 2);
    N_value<wide> = mp_to_wide(x);
    /* A labelled line holds four numbers of at most the digits of N, each
       with a sign and the eight bytes that put_u64 may store past its end,
       and 16 bytes of text. */
    line_room = 4 * (mpz_sizeinbase(x, 10) + 9) + 16;
    mpz_clears(x, y, nullptr);
    add(pair_sum<wide>, a<wide>, b<wide>);
    multiply_small(pair_sum<wide>, 2);
    if (n <= MAX_N_INT128) {
        a<int128> = power(10, n);
        b<int128> = power(6, n);
        N_value<int128> = (a<int128> * b<int128>) << 2;
        pair_sum<int128> = 2 * (a<int128> + b<int128>);
    }
    exponents[0] = 2 * (n + 1);
    exponents[1] = n;
    exponents[2] = n;
}

// ---------------------------------------------------------------------------
// The values by size.
//
// Every pair is d = 2d', q = 2q' with d' q' = 60^n (N is 4 * 60^n and both
// members are even), so s = d' + q', and d <= q is d' <= sqrt(60^n).  s falls
// as d' rises to sqrt(60^n), and a + b - s >= 0 exactly when d' >= 6^n (at
// d' = 6^n, s = a + b).  So the values are a + b + s for every divisor
// d' <= sqrt(60^n) and a + b - s for those in [6^n, sqrt(60^n)], and the
// values in a range [X, Y] come from the divisors in two intervals.  Counting,
// ranges and sorted order are all questions about the divisors
// d' = 2^x 3^y 5^z (0 <= x <= 2n, 0 <= y, z <= n) in an interval: the points
// of a lattice.  They are compared by fixed-point logarithms, and exactly,
// with GMP, where those are too close to call.

/* Logarithms to base 2 in fixed point, in units of 2^-64. */
static constexpr int128 ONE = int128(1) << 64;

/* log2(3) and log2(5) in those units, rounded down: each is below the true
   value by less than one unit. */
static constexpr int128 LOG2_3 = (int128(1) << 64) + int128(0x95c01a39fbd6879fu);
static constexpr int128 LOG2_5 = (int128(2) << 64) + int128(0x5269e12f346e2bf9u);

/* The key of the point (x, y, z): x ONE + y LOG2_3 + z LOG2_5.  It is below
   2^64 log2(2^x 3^y 5^z) by less than y + z units, and mp_log2 is below the
   true logarithm of its argument by less than LOG_ERROR units.  So two keys,
   or a key and mp_log2 of a bound, that differ by at least key_slack = 2n +
   LOG_ERROR units are in the order of the numbers; closer ones are compared
   exactly. */
static constexpr int LOG_ERROR = 16;
static int128 key_slack = LOG_ERROR;

static int lattice_n;       /* n: the lattice is 0 <= x <= 2n, 0 <= y, z <= n */
static mpz_t sixty_n, root; /* 60^n and its integer square root */

static_assert(GMP_NUMB_BITS == 64, "mp_log2 reads 64-bit limbs");
static_assert(-(int128(3) << 62) >> 64 == -1, "a right shift of an int128 rounds down");

/* 2^64 log2(u) for u >= 1, rounded down, less than the truth by less than
   LOG_ERROR units.  With m the top 64 bits of u, log2(u) is bits - 1 +
   log2(m / 2^63) + e, 0 <= e < log2(1 + 2^-63).  The fraction log2(m / 2^63)
   is taken a bit at a time by squaring: t in [1, 2), as t 2^63, is squared,
   the bit is 1 when the square reaches 2, and t becomes the square halved if
   so.  Each square is cut down to 63 bits, by a factor 1 - h with
   h < 2^-63; the cut at step j moves the result by -log2(1 - h) 2^-j, so all
   of them together by less than 1.5 * 2^-63, and the 64 bits kept leave out
   less than 2^-64: in all less than 4 units, and with e less than 7. */
static int128 mp_log2(const mpz_t u)
{
    size_t bits = mpz_sizeinbase(u, 2);
    uint64_t t;
    if (bits > 64) {
        mpz_t top;
        mpz_init(top);
        mpz_tdiv_q_2exp(top, u, bits - 64);
        t = mpz_getlimbn(top, 0);
        mpz_clear(top);
    } else {
        t = mpz_getlimbn(u, 0) << (64 - bits);
    }
    uint64_t fraction = 0;
    for (int j = 0; j < 64; ++j) {
        uint128 square = uint128(t) * t; /* in [2^126, 2^128) */
        bool bit = square >> 127;
        t = uint64_t(square >> (63 + bit));
        fraction = fraction << 1 | bit;
    }
    return int128(bits - 1) * ONE + int128(fraction);
}

/* r = 2^x 3^y 5^z, with GMP. */
static void mp_point(mpz_t r, int x, int y, int z)
{
    mpz_t t;
    mpz_init(t);
    mpz_ui_pow_ui(r, 3, unsigned(y));
    mpz_ui_pow_ui(t, 5, unsigned(z));
    mpz_mul(r, r, t);
    mpz_mul_2exp(r, r, unsigned(x));
    mpz_clear(t);
}

/* The sign of 2^x 3^y 5^z - u, exactly. */
static int mp_compare_point(int x, int y, int z, const mpz_t u)
{
    mpz_t t;
    mpz_init(t);
    mp_point(t, x, y, z);
    int c = mpz_cmp(t, u);
    mpz_clear(t);
    return c;
}

/* Whether 2^x 3^y 5^z < 2^x' 3^y' 5^z', exactly: each side keeps the primes
   whose exponent is the larger there. */
static bool mp_point_less(int x, int y, int z, int x2, int y2, int z2)
{
    mpz_t l, r;
    mpz_inits(l, r, nullptr);
    mp_point(l, std::max(x - x2, 0), std::max(y - y2, 0), std::max(z - z2, 0));
    mp_point(r, std::max(x2 - x, 0), std::max(y2 - y, 0), std::max(z2 - z, 0));
    bool less = mpz_cmp(l, r) < 0;
    mpz_clears(l, r, nullptr);
    return less;
}

/* Tables of the powers of 2, 3 and 5 up to their exponents in N, at each
   width, for lattice_number; the wide ones only while they are small. */
template <class Int> static std::vector<Int> prime_powers[NUM_PRIMES];
static constexpr int MAX_N_POWER_TABLES = 4000;

template <class Int> static void set_up_powers()
{
    for (int k = 0; k < NUM_PRIMES; ++k) {
        std::vector<Int>& t = prime_powers<Int>[k];
        t.clear();
        if (std::is_same_v<Int, wide> && lattice_n > MAX_N_POWER_TABLES)
            continue;
        t.assign(size_t(exponents[k]) + 1, Int(1));
        for (size_t e = 1; e < t.size(); ++e) {
            t[e] = t[e - 1];
            multiply_small(t[e], primes[k]);
        }
    }
}

/* For small n, the products 3^e3 2^j (j <= 2n + 2) and 3^e3 5^j (j <= n),
   their limbs in one pool: lattice_number is then a copy with a decimal
   shift.  Entry (e3, j) of the powers of 2 is product_start[e3 (2n + 3) + j]
   up to the next start; those of 5 follow all of them. */
static constexpr int MAX_N_PRODUCT_TABLES = 200;
static std::vector<uint64_t> product_pool;
static std::vector<size_t> product_start;

static void set_up_products(bool wanted)
{
    const int n = lattice_n;
    product_start.clear();
    product_pool.clear();
    if (!wanted)
        return;
    for (int k : {0, 2})
        for (int e3 = 0; e3 <= n; ++e3) {
            wide x = prime_powers<wide>[1][e3];
            for (int j = 0; j <= exponents[k]; ++j) {
                product_start.push_back(product_pool.size());
                product_pool.insert(product_pool.end(), x.limb.data(), x.limb.data() + x.size);
                multiply_small(x, primes[k]);
            }
        }
    product_start.push_back(product_pool.size());
}

/* r = 2^e2 3^e3 5^e5, a divisor of N. */
static void lattice_number(int128& r, int e2, int e3, int e5)
{
    r = prime_powers<int128>[0][e2] * prime_powers<int128>[1][e3] * prime_powers<int128>[2][e5];
}

/* The same in base 10^18: 2^e2 5^e5 = 10^m 2^(e2 - m) 5^(e5 - m) with
   m = min(e2, e5), so one product and a decimal shift; without tables,
   through GMP. */
static void lattice_number(wide& r, int e2, int e3, int e5)
{
    if (prime_powers<wide>[0].empty()) {
        mpz_t t;
        mpz_init(t);
        mp_point(t, e2, e3, e5);
        r = mp_to_wide(t);
        mpz_clear(t);
        return;
    }
    int m = std::min(e2, e5);
    if (!product_start.empty()) {
        const int n = lattice_n;
        size_t j = e2 > m ? size_t(e3) * (2 * n + 3) + (e2 - m)
                          : size_t(n + 1) * (2 * n + 3) + size_t(e3) * (n + 1) + (e5 - m);
        scale(r, product_pool.data() + product_start[j], product_start[j + 1] - product_start[j],
              m);
        return;
    }
    multiply(r, prime_powers<wide>[1][e3],
             e2 > m ? prime_powers<wide>[0][e2 - m] : prime_powers<wide>[2][e5 - m], m);
}

// ---------------------------------------------------------------------------
// Counting: the lattice points below a bound, column by column.

/* The largest x in [x_first - 1, x_last] with 2^x 3^y 5^z <= u, where x_guess
   is that of the keys and fraction = r mod ONE, for r = mp_log2(u) - key(0, y,
   z), is within key_slack of a multiple of ONE: then the multiple nearest r
   is the one x that the keys cannot settle, and it is settled exactly. */
static int64_t settle_x(int64_t x_guess, uint64_t fraction, int y, int z, const mpz_t u,
                        int64_t x_first, int64_t x_last)
{
    int64_t x = fraction < uint64_t(key_slack) ? x_guess : x_guess + 1;
    if (x < x_first || x > x_last) /* either way the same after clamping */
        return x;
    return mp_compare_point(int(x), y, z, u) <= 0 ? x : x - 1;
}

/* The number of divisors d' = 2^x 3^y 5^z of 60^n with d' <= u and
   x_first <= x <= x_last.  For each z it walks y up while r = mp_log2(u) -
   key(0, y, z) >= -ONE, and takes the largest x from r alone: a shift,
   unless r is within key_slack of a multiple of ONE. */
static int128 count_up_to(const mpz_t u, int x_first, int x_last)
{
    x_first = std::max(x_first, 0);
    x_last = std::min(x_last, 2 * lattice_n);
    if (mpz_sgn(u) <= 0 || x_first > x_last)
        return 0;
    const int n = lattice_n;
    const uint64_t slack = uint64_t(key_slack);
    int128 top = mp_log2(u);
    int128 total = 0;
    for (int z = 0; z <= n; ++z) {
        int128 r = top - z * LOG2_5;
        uint64_t column = 0;
        for (int y = 0; y <= n && r >= -ONE; ++y, r -= LOG2_3) {
            int64_t x = int64_t(r >> 64);
            uint64_t fraction = uint64_t(r);
            if (fraction + slack < 2 * slack)
                x = settle_x(x, fraction, y, z, u, x_first, x_last);
            column += uint64_t(std::clamp<int64_t>(x, x_first - 1, x_last) - (x_first - 1));
        }
        total += column;
    }
    return total;
}

/* The last count below a bound, kept as two intervals often end at the same
   bound; last_count < 0 when there is none. */
static mpz_t last_bound;
static int last_first, last_last;
static int128 last_count = -1;

/* The number of divisors d' of 60^n in [lo, hi] with x_first <= x <= x_last,
   the exponent of 2 in d'. */
static int128 count_divisors(const mpz_t lo, const mpz_t hi, int x_first, int x_last)
{
    if (mpz_cmp(lo, hi) > 0)
        return 0;
    int128 high;
    if (last_count >= 0 && mpz_cmp(hi, last_bound) == 0 && last_first == x_first &&
        last_last == x_last) {
        high = last_count;
    } else {
        high = count_up_to(hi, x_first, x_last);
        mpz_set(last_bound, hi);
        last_first = x_first;
        last_last = x_last;
        last_count = high;
    }
    mpz_t below;
    mpz_init(below);
    mpz_sub_ui(below, lo, 1);
    int128 low = count_up_to(below, x_first, x_last);
    mpz_clear(below);
    return high - low;
}

// ---------------------------------------------------------------------------
// Value ranges: the values X <= i <= Y as two intervals of divisors.

/* The divisors d' = lo..hi (empty when lo > hi) whose value a + b + s is
   asked for, and those whose a + b - s is. */
struct interval {
    mpz_t lo, hi;
};
static interval plus_divisors, minus_divisors;

/* The same bounds on d = 2d', at each width, for the walk in search order. */
template <class Int> static Int plus_lo;
template <class Int> static Int plus_hi;
template <class Int> static Int minus_lo;
template <class Int> static Int minus_hi;

/* Narrow iv, within [1, sqrt(60^n)], to the d' with s = d' + 60^n / d' >= s_lo
   (if given) and s <= s_hi (if given).  On [1, sqrt(60^n)] s falls as d'
   rises, and s(t) <= S exactly when t^2 - S t + 60^n <= 0, that is
   (2t - S)^2 <= S^2 - 4 * 60^n: with an integer t, S - 2t <= isqrt(S^2 -
   4 * 60^n).  Likewise s(t) >= S exactly when S - 2t >= sqrt(S^2 - 4 * 60^n),
   rounded up. */
static void narrow_by_sum(interval& iv, const mpz_t* s_lo, const mpz_t* s_hi)
{
    mpz_set_ui(iv.lo, 1);
    mpz_set(iv.hi, root);
    mpz_t disc, r;
    mpz_inits(disc, r, nullptr);
    if (s_hi != nullptr) {
        mpz_mul(disc, *s_hi, *s_hi);
        mpz_submul_ui(disc, sixty_n, 4);
        if (mpz_sgn(*s_hi) < 0 || mpz_sgn(disc) < 0) { /* every s is larger */
            mpz_set_ui(iv.hi, 0);
        } else {
            mpz_sqrt(r, disc);
            mpz_sub(r, *s_hi, r);
            mpz_cdiv_q_2exp(r, r, 1);
            if (mpz_cmp(r, iv.lo) > 0)
                mpz_set(iv.lo, r);
        }
    }
    if (s_lo != nullptr && mpz_sgn(*s_lo) > 0) {
        mpz_mul(disc, *s_lo, *s_lo);
        mpz_submul_ui(disc, sixty_n, 4);
        if (mpz_sgn(disc) >= 0) { /* else every s is larger */
            bool exact = mpz_perfect_square_p(disc);
            mpz_sqrt(r, disc);
            if (!exact)
                mpz_add_ui(r, r, 1);
            mpz_sub(r, *s_lo, r);
            mpz_fdiv_q_2exp(r, r, 1);
            if (mpz_cmp(r, iv.hi) < 0)
                mpz_set(iv.hi, r);
        }
    }
    mpz_clears(disc, r, nullptr);
}

/* x as an int128; it fits. */
static int128 mp_to_int128(const mpz_t x)
{
    uint128 v = 0;
    for (size_t j = mpz_size(x); j-- > 0;)
        v = v << 64 | mpz_getlimbn(x, j);
    return mpz_sgn(x) < 0 ? -int128(v) : int128(v);
}

/* d = 2d' at the width Int. */
static void mp_double_to(int128& d, const mpz_t x)
{
    d = 2 * mp_to_int128(x);
}

static void mp_double_to(wide& d, const mpz_t x)
{
    mpz_t t;
    mpz_init(t);
    mpz_mul_2exp(t, x, 1);
    d = mp_to_wide(t);
    mpz_clear(t);
}

/* Turn the range [X, Y] of values (no upper end without Y) into the two
   intervals of divisors, and their bounds on d at the width of the search.
   a + b + s is in the range when X - a - b <= s <= Y - a - b; a + b - s when
   a + b - Y <= s <= a + b - X, which for X = 0 is d' >= 6^n. */
static void set_up_range(const mpz_t min, const mpz_t* max)
{
    mpz_t sum, s_lo, s_hi;
    mpz_inits(sum, s_lo, s_hi, nullptr);
    mpz_ui_pow_ui(sum, 10, unsigned(lattice_n));
    mpz_t six;
    mpz_init(six);
    mpz_ui_pow_ui(six, 6, unsigned(lattice_n));
    mpz_add(sum, sum, six);
    mpz_clear(six);
    static bool ready = false;
    if (!ready)
        mpz_inits(plus_divisors.lo, plus_divisors.hi, minus_divisors.lo, minus_divisors.hi,
                  nullptr);
    ready = true;

    mpz_sub(s_lo, min, sum);
    if (max != nullptr)
        mpz_sub(s_hi, *max, sum);
    narrow_by_sum(plus_divisors, &s_lo, max != nullptr ? &s_hi : nullptr);

    mpz_sub(s_hi, sum, min);
    if (max != nullptr)
        mpz_sub(s_lo, sum, *max);
    narrow_by_sum(minus_divisors, max != nullptr ? &s_lo : nullptr, &s_hi);
    mpz_clears(sum, s_lo, s_hi, nullptr);
}

/* Fill the lattice for the exponent n >= 0, and the intervals of values
   [min, max] (no upper end without max). */
static void set_up_lattice(int n, const mpz_t min, const mpz_t* max)
{
    static bool ready = false;
    if (!ready)
        mpz_inits(sixty_n, root, last_bound, nullptr);
    ready = true;
    lattice_n = n;
    key_slack = 2 * int128(n) + LOG_ERROR;
    last_count = -1;
    mp_power(sixty_n, 60, n);
    mpz_sqrt(root, sixty_n);
    set_up_range(min, max);
}

/* The bounds on d of both intervals, at the width Int; an empty interval
   keeps lo > hi. */
template <class Int> static void set_up_range_bounds()
{
    mp_double_to(plus_lo<Int>, plus_divisors.lo);
    mp_double_to(plus_hi<Int>, plus_divisors.hi);
    mp_double_to(minus_lo<Int>, minus_divisors.lo);
    mp_double_to(minus_hi<Int>, minus_divisors.hi);
}

/* Print the candidates of the pair (d, q) that lie in the range, in the order
   of print_pair. */
template <class Int> static void print_pair_in_range(const Int& d, const Int& q, bool detailed)
{
    auto within = [&](const Int& lo, const Int& hi) { return !(d < lo) && !(hi < d); };
    bool plus = within(plus_lo<Int>, plus_hi<Int>);
    bool minus = within(minus_lo<Int>, minus_hi<Int>);
    if (!plus && !minus)
        return;
    static Int i;
    half_sum(i, pair_sum<Int>, d, q);
    if (plus)
        print_candidate(i, d, q, detailed);
    if (minus && subtract(i, pair_sum<Int>, i))
        print_candidate(i, d, q, detailed);
}

/* The least z <= n with 2^x 3^y 5^z >= u, or n + 1 if there is none; log_u
   is mp_log2(u).  The keys give it but for a point within key_slack of
   log_u, which is compared exactly; as LOG2_5 is far more than key_slack, at
   most one is. */
static int first_z_at_least(int x, int y, const mpz_t u, int128 log_u)
{
    const int n = lattice_n;
    int128 c = x * ONE + y * LOG2_3;
    int128 z = c >= log_u ? 0 : std::min<int128>((log_u - c + LOG2_5 - 1) / LOG2_5, n + 1);
    if (z > 0 && c + (z - 1) * LOG2_5 + key_slack > log_u &&
        mp_compare_point(x, y, int(z - 1), u) >= 0)
        return int(z - 1);
    if (z <= n && c + z * LOG2_5 < log_u + LOG_ERROR && mp_compare_point(x, y, int(z), u) < 0)
        return int(z + 1);
    return int(z);
}

/* Print the values in the range, in the order of the search: for each x and
   y, the z whose d' = 2^x 3^y 5^z lies in either interval come one after
   another, from the first, found from the keys; d and q are formed there and
   stepped along by 5. */
template <class Int> static void search_range(bool detailed)
{
    set_up_range_bounds<Int>();
    set_up_powers<Int>();
    set_up_products(std::is_same_v<Int, wide> && lattice_n <= MAX_N_PRODUCT_TABLES);
    /* Where both intervals hold divisors, X <= a + b < Y, so both end at
       sqrt(60^n): their union is one interval. */
    bool plus = mpz_cmp(plus_divisors.lo, plus_divisors.hi) <= 0;
    bool minus = mpz_cmp(minus_divisors.lo, minus_divisors.hi) <= 0;
    if (!plus && !minus)
        return;
    mpz_t low, past;
    mpz_init_set(low, !minus || (plus && mpz_cmp(plus_divisors.lo, minus_divisors.lo) < 0)
                          ? plus_divisors.lo
                          : minus_divisors.lo);
    mpz_init_set(past, !minus || (plus && mpz_cmp(plus_divisors.hi, minus_divisors.hi) > 0)
                           ? plus_divisors.hi
                           : minus_divisors.hi);
    mpz_add_ui(past, past, 1);
    int128 log_low = mp_log2(low), log_past = mp_log2(past);
    const int n = lattice_n;
    static Int d, q;
    for (int x = 0; x <= 2 * n && first_z_at_least(x, 0, past, log_past) > 0; ++x)
        for (int y = 0; y <= n; ++y) {
            int z_last = first_z_at_least(x, y, past, log_past) - 1;
            if (z_last < 0)
                break;
            int z = first_z_at_least(x, y, low, log_low);
            if (z > z_last)
                continue;
            lattice_number(d, x + 1, y, z);
            lattice_number(q, 2 * n + 1 - x, n - y, n - z);
            for (;; ++z) {
                print_pair_in_range(d, q, detailed);
                if (z == z_last)
                    break;
                multiply_small(d, 5);
                divide_exact(q, 5);
            }
        }
    mpz_clears(low, past, nullptr);
}

/* Print the number of values in the range: one line, written once, so
   through GMP rather than the search's inlined output path. */
static void print_count()
{
    int x_last = 2 * lattice_n;
    int128 count = count_divisors(plus_divisors.lo, plus_divisors.hi, 0, x_last) +
                   count_divisors(minus_divisors.lo, minus_divisors.hi, 0, x_last);
    mpz_t c;
    mpz_init_set_ui(c, uint64_t(count >> 64));
    mpz_mul_2exp(c, c, 64);
    mpz_add_ui(c, c, uint64_t(count));
    char* text = mpz_get_str(nullptr, 10, c);
    out_text(text);
    end_line();
    void (*free_text)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_text);
    free_text(text, strlen(text) + 1);
    mpz_clear(c);
}

// ---------------------------------------------------------------------------
// Sorted order: the divisors of an interval by size, window by window.
//
// The values a + b - s rise with d' and come first, then a + b + s, which
// rise as d' falls: so the sorted output is the divisors of the minus
// interval ascending, then those of the plus interval descending.  Each
// interval is cut into windows [from, to] of integers, narrow enough that
// their keys span less than ONE, so that a column (y, z) has at most one x
// in a window.  The points of a window are found column by column from the
// keys, those near its ends checked exactly against from and to, sorted by
// key, with near ties put in exact order, and printed.  The window's width
// follows the density, so that memory stays bounded.

/* A point found in a window: its key, less the lowest key of the window, and
   y and z (x follows from the key). */
struct lattice_point {
    uint64_t offset;
    uint32_t y, z;
};

/* Points a window aims at, and at most holds before it is narrowed. */
static constexpr size_t WINDOW_AIM = size_t(1) << 15;
static constexpr size_t WINDOW_LIMIT = size_t(1) << 20;

/* Collect every point with from_key <= key < to_key, to_key - from_key <=
   ONE, into points; false if there are more than WINDOW_LIMIT.  For each z
   the columns with a point are the y with from_key - 2n ONE <= key(0, y, z)
   < to_key, and in each the x is the least with a key >= from_key. */
static bool collect_window(std::vector<lattice_point>& points, int128 from_key, int128 to_key)
{
    points.clear();
    const int n = lattice_n;
    const int128 x_top = 2 * int128(n) * ONE;
    for (int z = 0; z <= n; ++z) {
        int128 cz = z * LOG2_5;
        if (cz >= to_key)
            break;
        int128 low = from_key - x_top - cz; /* y LOG2_3 >= low */
        int128 y_first = low <= 0 ? 0 : (low + LOG2_3 - 1) / LOG2_3;
        int128 y_last = std::min<int128>(n, (to_key - cz - 1) / LOG2_3);
        int128 c = cz + y_first * LOG2_3;
        for (int y = int(y_first); y <= y_last; ++y, c += LOG2_3) {
            int128 u = from_key - c;
            int128 k = u <= 0 ? c : c + (((u - 1) >> 64) + 1) * ONE;
            if (k < to_key) {
                if (points.size() == WINDOW_LIMIT)
                    return false;
                points.push_back({uint64_t(k - from_key), uint32_t(y), uint32_t(z)});
            }
        }
    }
    return true;
}

/* x of a point of a window whose lowest key is from_key. */
static int point_x(const lattice_point& p, int128 from_key)
{
    return int((from_key + int128(p.offset) - p.y * LOG2_3 - p.z * LOG2_5) >> 64);
}

/* Sort the points of a window by key, and the runs of keys closer than
   key_slack exactly: a point is then below every point of a later run. */
static void sort_points(std::vector<lattice_point>& points, int128 from_key)
{
    std::sort(points.begin(), points.end(),
              [](const lattice_point& l, const lattice_point& r) { return l.offset < r.offset; });
    auto exact_less = [&](const lattice_point& l, const lattice_point& r) {
        return mp_point_less(point_x(l, from_key), int(l.y), int(l.z), point_x(r, from_key),
                             int(r.y), int(r.z));
    };
    for (size_t j = 1; j < points.size();) {
        if (points[j].offset - points[j - 1].offset >= uint64_t(key_slack)) {
            ++j;
            continue;
        }
        size_t start = j - 1;
        while (j < points.size() && points[j].offset - points[j - 1].offset < uint64_t(key_slack))
            ++j;
        std::sort(points.begin() + start, points.begin() + j, exact_less);
    }
}

/* Call visit(x, y, z) for the divisors of the window [from, to], ascending,
   or descending if down; false, with nothing visited, if the window holds
   too many. */
template <class Visit>
static bool walk_window(const mpz_t from, const mpz_t to, bool down, size_t& found, Visit visit)
{
    static std::vector<lattice_point> points;
    int128 log_from = mp_log2(from), log_to = mp_log2(to);
    int128 from_key = log_from - key_slack, to_key = log_to + LOG_ERROR;
    if (!collect_window(points, from_key, to_key))
        return false;
    found = points.size();
    /* Drop the points that the keys put near an end and that lie outside. */
    int128 sure_low = log_from + LOG_ERROR, sure_high = log_to - key_slack;
    size_t kept = 0;
    for (const lattice_point& p : points) {
        int128 k = from_key + int128(p.offset);
        if ((k < sure_low &&
             mp_compare_point(point_x(p, from_key), int(p.y), int(p.z), from) < 0) ||
            (k >= sure_high && mp_compare_point(point_x(p, from_key), int(p.y), int(p.z), to) > 0))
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
    while (j < 60 && (uint128(lattice_n) + 1) * (uint128(lattice_n) + 1) >> j > WINDOW_AIM)
        ++j;
    mpz_t from, to, step, part;
    mpz_inits(from, to, step, part, nullptr);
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
            if (mpz_sgn(step) > 0)
                mpz_sub_ui(step, step, 1);
            mpz_add(to, from, step);
            if (mpz_cmp(to, iv.hi) > 0)
                mpz_set(to, iv.hi);
        }
        size_t found = 0;
        if (!walk_window(from, to, down, found, visit)) {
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
    mpz_clears(from, to, step, part, nullptr);
}

/* Print the values in the range in ascending order: for d' and q' = 60^n / d'
   the value a + b - (d' + q'), or a + b + (d' + q'), and in the labelled form
   the pair d = 2d', q = 2q'. */
template <class Int> static void search_sorted(bool detailed)
{
    set_up_powers<Int>();
    set_up_products(std::is_same_v<Int, wide> && lattice_n <= MAX_N_PRODUCT_TABLES);
    const int n = lattice_n;
    static Int sum, d, q, i; /* a + b, d', q' and the value */
    add(sum, a<Int>, b<Int>);
    for (bool plus : {false, true}) {
        walk_in_order(plus ? plus_divisors : minus_divisors, plus, [&](int x, int y, int z) {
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
            print_candidate(i, d, q, detailed);
        });
    }
}

// ---------------------------------------------------------------------------
// The command line.

static const char usage_line[] = "usage: temp [-lcs] [--min X] [--max Y] n [detail]";

/* What became of reading an argument as an integer. */
enum class parsed { ok, not_a_number, too_large, too_small };

/* Read text as "%d" reads it: white space, a sign, decimal digits; the rest
   is ignored, and *rest, when asked for, points to it. */
static parsed parse_int(const char* text, int* value, const char** rest = nullptr)
{
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text)
        return parsed::not_a_number;
    if ((errno == ERANGE && v > 0) || v > INT_MAX)
        return parsed::too_large;
    if (errno == ERANGE || v < INT_MIN)
        return parsed::too_small;
    *value = int(v);
    if (rest != nullptr)
        *rest = end;
    return parsed::ok;
}

/* text in single quotes, as it may be shown on a terminal: a byte that is
   not printable, and the backslash and the quote, as a C escape ("\033",
   "\\", "\'"), so that no argument reaches the terminal raw. */
static std::string quoted(const char* text)
{
    std::string q = "'";
    for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '\'') {
            q += '\\';
            q += char(*p);
        } else if (*p < 0x20 || *p >= 0x7f) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\%03o", *p);
            q += escape;
        } else {
            q += char(*p);
        }
    }
    return q + "'";
}

/* Report a usage error and exit with status 2. */
[[noreturn]] static void usage_error(const char* what)
{
    fprintf(stderr, "temp: %s\nTry 'temp --help' for more information.\n", what);
    exit(2);
}

/* Read the argument called name as an int no larger than largest, or report
   why it cannot be.  Text after the digits keeps its old meaning, the number
   before it, but is no longer passed over in silence. */
static int int_argument(const char* name, const char* text, int largest = INT_MAX)
{
    int value = 0;
    const char* rest = nullptr;
    std::string what = std::string(name) + ": " + quoted(text);
    switch (parse_int(text, &value, &rest)) {
    case parsed::ok:
        if (value <= largest) {
            if (*rest != '\0')
                fprintf(stderr, "temp: %s: ignoring %s after %d\n", name, quoted(rest).c_str(),
                        value);
            return value;
        }
        [[fallthrough]];
    case parsed::too_large:
        what += " is too large (at most " + std::to_string(largest) + ")";
        break;
    case parsed::too_small:
        what += " is too small (at least " + std::to_string(INT_MIN) + ")";
        break;
    case parsed::not_a_number:
        what += " is not an integer";
        break;
    }
    usage_error(what.c_str());
}

/* Read text as a bound: a non-negative decimal integer of any size. */
static void bound_argument(const char* option, const char* text, mpz_t value)
{
    size_t digits = strspn(text, "0123456789");
    if (digits > 0 && text[digits] == '\0') {
        mpz_set_str(value, text, 10);
        return;
    }
    bool negative =
        text[0] == '-' && text[1] != '\0' && text[strspn(text + 1, "0123456789") + 1] == '\0';
    usage_error((std::string(option) + ": " + quoted(text) + " is " +
                 (negative ? "negative" : "not a non-negative decimal integer"))
                    .c_str());
}

/* The options: parsing and the help both come from this table.  An option
   with a value takes it as --name=value or as the next argument. */
enum class option { labelled, count, sorted, min, max, help, version, end };
struct option_entry {
    option id;
    char short_name;        /* 0: none */
    const char* long_name;  /* "" for "--" itself */
    const char* value_name; /* nullptr: takes no value */
    const char* help;       /* lines after the first indented */
};
static const option_entry options[] = {
    {option::labelled, 'l', "labelled", nullptr,
     "show each value i with k and the pair (d , q) it comes\nfrom, as \"i: 77 k: 59   (2 , "
     "120)\", where d * q = 4ab,\nq - d = 2k and (i - a - b)^2 - 4ab = k^2"},
    {option::count, 'c', "count", nullptr, "print only the number of values, one line"},
    {option::sorted, 's', "sorted", nullptr, "print the values in ascending order"},
    {option::min, 0, "min", "X", "print only the values i >= X"},
    {option::max, 0, "max", "Y", "print only the values i <= Y"},
    {option::help, 'h', "help", nullptr, "show this help and exit"},
    {option::version, 0, "version", nullptr, "show the version and exit"},
    {option::end, 0, "", nullptr, "end the options"},
};

/* Print the help text on standard output. */
static void usage()
{
    printf("%s\n"
           "\n"
           "Print every non-negative integer i for which (i - a - b)^2 - 4ab is a\n"
           "perfect square, where a = 10^n and b = 6^n, one value per line.\n"
           "\n"
           "options:\n",
           usage_line);
    for (const option_entry& o : options) {
        char name[32];
        if (o.long_name[0] == '\0')
            snprintf(name, sizeof name, "--");
        else
            snprintf(name, sizeof name, "%c%c%c --%s%s%s", o.short_name ? '-' : ' ',
                     o.short_name ? o.short_name : ' ', o.short_name ? ',' : ' ', o.long_name,
                     o.value_name ? " " : "", o.value_name ? o.value_name : "");
        printf("  %-16s", name);
        for (const char* p = o.help; *p; ++p)
            printf(*p == '\n' ? "\n                  " : "%c", *p);
        printf("\n");
    }
    printf("\n"
           "A non-zero second argument also selects the labelled form.  n is a decimal\n"
           "integer with an optional sign; text after its digits is ignored, with a\n"
           "warning.  A negative n prints nothing; n is at most %d.  X and Y are\n"
           "non-negative decimal integers of any size; --min=X and --max=Y work too.\n"
           "Short options go together: -cs is -c -s.  Every value is exact at any n:\n"
           "up to n = %d on 128-bit integers, past it on integers of any size.\n"
           "Before its first line temp forms a, b and 4ab, in time and memory that\n"
           "grow with n (4ab has about 1.78n digits): 0.3 s and 8 MB at n = 10^6, 6 s\n"
           "and 73 MB at 10^7, 100 s and 613 MB at 10^8.  From then on the output\n"
           "streams, sorted or not, and memory does not grow with it.  A count is a\n"
           "count of divisors: it never walks the values.\n"
           "\n"
           "examples:\n"
           "  temp 1                prints 77, 33, 39, 48, 32, 0 and 35, one a line\n"
           "  temp -l 1 | head -1   prints the first line labelled: i: 77 k: 59   (2 , 120)\n"
           "  temp 21 | wc -l       counts the 13142 values for n = 21\n"
           "  temp 5000 | head -1   prints the first value for n = 5000, of 8891 digits\n"
           "  temp -c 21            prints 13142 at once\n"
           "  temp -s 1             prints 0, 32, 33, 35, 39, 48 and 77\n"
           "  temp --min=33 --max=48 1  prints 33, 39, 48 and 35, in the search's order\n"
           "  temp -sl --min 40 1   prints the labelled lines of 48 and 77\n"
           "  temp -c --max 1000 2  prints 25: all the values for n = 2 but four\n"
           "  temp -s --min 1000000 5 | head -1  prints 1008640\n",
           MAX_N, MAX_N_INT128);
}

/* What the command line asks for. */
struct request {
    const char* args[2];
    int nargs = 0;
    bool detailed = false, count = false, sorted = false, has_min = false, has_max = false;
    mpz_t min, max;
};

/* Act on one option; value is its value, if it takes one. */
static void take_option(request& r, const option_entry& o, const char* value)
{
    switch (o.id) {
    case option::labelled:
        r.detailed = true;
        break;
    case option::count:
        r.count = true;
        break;
    case option::sorted:
        r.sorted = true;
        break;
    case option::min:
        bound_argument("--min", value, r.min);
        r.has_min = true;
        break;
    case option::max:
        bound_argument("--max", value, r.max);
        r.has_max = true;
        break;
    case option::help:
        usage();
        exit(close_stdout());
    case option::version:
        printf("temp %s\n%s", version, copyright);
        exit(close_stdout());
    case option::end:
        break;
    }
}

/* Read the command line into r; a usage error ends the run. */
__attribute__((noinline)) static void parse_command_line(request& r, int argc, char** argv)
{
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        /* "-" followed by a digit is a negative number, never an option. */
        bool is_option =
            !options_end && arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!is_option) {
            if (r.nargs == 2)
                usage_error("too many arguments");
            r.args[r.nargs++] = arg;
            continue;
        }
        char what[96];
        if (arg[1] == '-') { /* --name, --name=value, or -- */
            const char* name = arg + 2;
            size_t length = strcspn(name, "=");
            const option_entry* o = nullptr;
            for (const option_entry& e : options)
                if (strlen(e.long_name) == length && strncmp(e.long_name, name, length) == 0)
                    o = &e;
            if (o == nullptr || (o->id == option::end && name[0] != '\0')) {
                usage_error(
                    ("unknown option " + quoted(std::string(arg, length + 2).c_str())).c_str());
            }
            const char* value = name[length] == '=' ? name + length + 1 : nullptr;
            if (o->value_name == nullptr && value != nullptr) {
                snprintf(what, sizeof what, "option '--%s' takes no value", o->long_name);
                usage_error(what);
            }
            if (o->value_name != nullptr && value == nullptr) {
                if (i + 1 == argc) {
                    snprintf(what, sizeof what, "option '--%s' needs a value %s", o->long_name,
                             o->value_name);
                    usage_error(what);
                }
                value = argv[++i];
            }
            options_end = o->id == option::end;
            take_option(r, *o, value);
            continue;
        }
        /* -x, or several together: -lcs */
        for (const char* p = arg + 1; *p; ++p) {
            const option_entry* o = nullptr;
            for (const option_entry& e : options)
                if (e.short_name == *p)
                    o = &e;
            if (o == nullptr) {
                usage_error(("unknown option " + quoted(std::string{'-', *p}.c_str())).c_str());
            }
            if (o->value_name == nullptr) {
                take_option(r, *o, nullptr);
                continue;
            }
            /* -xVALUE or -x VALUE, for a short option with a value */
            if (p[1] == '\0' && i + 1 == argc) {
                snprintf(what, sizeof what, "option '-%c' needs a value %s", *p, o->value_name);
                usage_error(what);
            }
            take_option(r, *o, p[1] != '\0' ? p + 1 : argv[++i]);
            break;
        }
    }
}

/* Print what the new modes ask for: a count, the values sorted, or the
   values in a range in the order of the search.  Kept out of main, so that
   the plain search that main runs compiles as it did before. */
__attribute__((noinline)) static void answer_by_size(int n, const request& r)
{
    bool is_wide = n > MAX_N_INT128;
    set_up_lattice(n, r.min, r.has_max ? &r.max : nullptr);
    if (r.count)
        print_count();
    else if (r.sorted && is_wide)
        search_sorted<wide>(r.detailed);
    else if (r.sorted)
        search_sorted<int128>(r.detailed);
    else if (is_wide)
        search_range<wide>(r.detailed);
    else
        search_range<int128>(r.detailed);
}

int main(int argc, char** argv)
{
    static request r; /* static: its bounds live as long as the run */
    mpz_inits(r.min, r.max, nullptr);
    parse_command_line(r, argc, argv);
    if (r.nargs == 0)
        usage_error("missing n");
    int n = int_argument("n", r.args[0], MAX_N);
    if (r.nargs == 2 && int_argument("detail", r.args[1]) != 0)
        r.detailed = true;
    /* A negative n leaves 3 and 5 negative exponents: no divisor, no output. */
    if (n < 0) {
        if (r.count)
            out_text("0\n");
        out_flush();
        return close_stdout();
    }
    report_out_of_memory(n);
    set_up(n);
    bool is_wide = n > MAX_N_INT128;
    if (!r.count && !r.sorted && !r.has_min && !r.has_max) {
        if (is_wide)
            search<wide>(r.detailed);
        else
            search<int128>(r.detailed);
    } else {
        answer_by_size(n, r);
    }
    out_flush();
    return close_stdout();
}
