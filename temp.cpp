// temp: every exact solution of one square-difference search.
//
// usage: temp [-l] n [detail]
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
// "i: 77 k: 59   (2 , 120)".
//
// A negative n prints nothing.  Up to n = 21 the search runs on signed 128-bit
// integers, past it on integers of any size held in base 10^18; n is at most
// 1073741822, the largest n whose exponent of 2 in N, 2n + 2, fits in an int.
//
// From n = 22 to 100000, where the processor has AVX2 (asked once, at start),
// the same search runs on decimal digits, one per byte, in vector registers
// instead.  TEMP_PATH=limbs, scalar (the decimal search on portable 64-bit
// words) or avx2 forces one way at every n, for testing.  With TEMP_VMSPLICE=1
// and standard output a pipe, that search lends the pipe its pages with
// vmsplice(2) instead of copying them: faster, but only for a reader that
// copies them out (a reader that splices them on into a second pipe can see
// them change), so it is never on unless asked.
//
// Known answer: temp 1 prints 77, 33, 39, 48, 32, 0 and 35, one a line.
//
// Copyright (c) 2026 the temp developers.  MIT License: see LICENSE.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gmp.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEMP_X86 1
#include <immintrin.h>
#else
#define TEMP_X86 0
#endif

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

/* The largest n whose lines come from the decimal search unless TEMP_PATH
   says otherwise: past it the search on base 10^18, which needs about a
   quarter of the memory (the decimal search holds a dozen numbers of the
   digits of N at a byte a digit, and two lines' room of output). */
static constexpr int MAX_N_DECIMAL = 100000;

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

/* Allocates bytes on 64-byte boundaries, so that the digits of a decimal lie
   in whole cache lines, and keeps a few freed blocks of the size last freed
   for the next allocation: the search copies its decimals at every level. */
template <class T> struct aligned_64 {
    static_assert(sizeof(T) == 1);
    using value_type = T;
    aligned_64() = default;
    template <class U> aligned_64(const aligned_64<U>&) {}

    /* Plain storage, never destroyed: decimals with static lifetime free their
       blocks after every destructor has run. */
    static constexpr size_t KEEP = 16;
    static inline size_t kept_size, kept_count;
    static inline void* kept[KEEP];

    T* allocate(size_t n)
    {
        if (n == kept_size && kept_count > 0)
            return static_cast<T*>(kept[--kept_count]);
        return static_cast<T*>(::operator new(n, std::align_val_t(64)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n != kept_size) {
            while (kept_count > 0)
                ::operator delete(kept[--kept_count], std::align_val_t(64));
            kept_size = n;
        }
        if (kept_count < KEEP)
            kept[kept_count++] = p;
        else
            ::operator delete(p, std::align_val_t(64));
    }
    bool operator==(const aligned_64&) const = default;
};

/* Every decimal of a search has room for this many digits, a multiple of 32
   that set_up_decimals fixes to hold N and every sum of the search. */
static size_t decimal_room = 0; /* no room before set_up_decimals */
static constexpr size_t DECIMAL_GUARD = 32;

/* A non-negative integer as decimal digits, one per byte, least significant
   first: digit()[0..length), no leading zero (zero has length 0), and zeros
   above it up to decimal_room.  Below digit()[0] and above the room lie
   DECIMAL_GUARD zero bytes, so that a digit's neighbours, and any 32 bytes
   that end or begin in the room, can be read.  In this form the walk's
   commonest step, by 5, has no carries (x * 5 = 10x / 2, x / 5 = 2x / 10),
   each digit's new value depending on it and one neighbour only, and decimal
   output is a reversal of bytes. */
struct decimal {
    size_t length = 0;
    std::vector<uint8_t, aligned_64<uint8_t>> bytes;

    decimal() : bytes(decimal_room == 0 ? 0 : decimal_room + 2 * DECIMAL_GUARD) {}
    explicit decimal(uint64_t small) : decimal()
    {
        for (; small != 0; small /= 10)
            digit()[length++] = uint8_t(small % 10);
    }

    uint8_t* digit() { return bytes.data() + DECIMAL_GUARD; }
    const uint8_t* digit() const { return bytes.data() + DECIMAL_GUARD; }
};

// ---------------------------------------------------------------------------
// The problem state: written once by set_up, then only read by the search.
// The search is written once for every width; a, b and N_value are held at
// each width Int, as a<int128>, a<wide> and (by set_up_decimals) a<decimal>.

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

/* The same at the decimal width. */
static bool is_odd(const decimal& x);
static void multiply_small(decimal& x, int p);
static void divide_exact(decimal& x, int p);
static bool operator<(const decimal& x, const decimal& y);
static void set_up_decimals();
static void fast_out_begin();
static void fast_out_finish();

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

/* At the decimal width the last level, that of the prime 5, is the same loop
   written in the vector code chosen for the run, the pairs printed there
   (walk_fives, below). */
template <>
void generate_factor_pairs<NUM_PRIMES - 1, decimal>(const decimal& divisor, const decimal& cofactor,
                                                    bool detailed);

/* Run the whole search at the width Int. */
template <class Int> static void search(bool detailed)
{
    generate_factor_pairs<0>(Int(1), N_value<Int>, detailed);
}

/* Run the whole search on decimals, the plain or labelled lines going out
   through the pages of the decimal output. */
static void decimal_search(bool detailed)
{
    set_up_decimals();
    fast_out_begin();
    search<decimal>(detailed);
    fast_out_finish();
}

// ---------------------------------------------------------------------------
// The arithmetic, in pairs: int128 and wide; then decimal.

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

/* The decimal width.  Its steps by 2 and 3, taken once per exponent of 2 or 3,
   work on eight digits at a time as binary values; its step by 5 and the sums
   of each pair, taken for every pair, are the vector code of a path: the
   portable one (scalar_ops) and AVX2 (avx2_ops), the same steps in each. */

/* x as a decimal, for x < 10^decimal_room. */
static decimal mp_to_decimal(const mpz_t x)
{
    char* text = mpz_get_str(nullptr, 10, x);
    size_t length = strlen(text);
    decimal d;
    if (mpz_sgn(x) != 0) {
        for (size_t i = 0; i < length; ++i)
            d.digit()[i] = uint8_t(text[length - 1 - i] - '0');
        d.length = length;
    }
    void (*free_text)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &free_text);
    free_text(text, length + 1);
    return d;
}

/* The number of digits of x, whose digits from bound up are zero: eight
   bytes at a time, the top non-zero byte found from the word's zero bits. */
static inline size_t digits_below(const uint8_t* x, size_t bound)
{
    for (; bound >= 8; bound -= 8) {
        uint64_t w;
        memcpy(&w, x + bound - 8, 8);
        if (w != 0) {
            int zeros = std::endian::native == std::endian::little ? __builtin_clzll(w)
                                                                   : __builtin_ctzll(w);
            return bound - size_t(zeros / 8);
        }
    }
    while (bound > 0 && x[bound - 1] == 0)
        --bound;
    return bound;
}

static bool is_odd(const decimal& x)
{
    return (x.digit()[0] & 1) != 0;
}

/* Whether x < y, for digits of the given lengths: by length, then from the
   top digit down. */
static inline bool less(const uint8_t* x, size_t x_length, const uint8_t* y, size_t y_length)
{
    if (x_length != y_length)
        return x_length < y_length;
    for (size_t i = x_length; i-- > 0;)
        if (x[i] != y[i])
            return x[i] < y[i];
    return false;
}

static bool operator<(const decimal& x, const decimal& y)
{
    return less(x.digit(), x.length, y.digit(), y.length);
}

/* The end of the words of w bytes that hold the first n digits. */
static inline size_t words_end(size_t n, size_t w)
{
    return (n + w - 1) / w * w;
}

/* The vector code of a decimal search: x * 5 and x / 5 in place, for x of the
   given length, and the lines of one pair.  One path is chosen for a run. */
struct decimal_path {
    const char* name;
    bool (*supported)();
    void (*times5)(uint8_t* x, size_t length);
    void (*over5)(uint8_t* x, size_t length);
    void (*walk_fives)(const decimal& divisor, const decimal& cofactor, bool detailed);
    /* Vector code: without it the decimal search takes about as long as the
       one on base 10^18 (107 ms against 103 for n = 100 on an AMD EPYC), and
       that one runs instead. */
    bool vector;
};
static const decimal_path* decimal_path_in_use; /* set by set_up or main */

/* Digit maps, each applied to every byte of a decimal at once; entries 10 to
   15 are never looked up.  With them x * 5 = 10x / 2 has the digits
   half_digit[x[i - 1]] + five_if_odd[x[i]], x / 5 = 2x / 10 has
   double_mod_10[x[i + 1]] + at_least_5[x[i]], and x / 2 has
   half_digit[x[i]] + five_if_odd[x[i + 1]]: no sum exceeds 9. */
alignas(16) static constexpr uint8_t half_digit[16] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
alignas(16) static constexpr uint8_t five_if_odd[16] = {0, 5, 0, 5, 0, 5, 0, 5, 0, 5};
alignas(16) static constexpr uint8_t double_mod_10[16] = {0, 2, 4, 6, 8, 0, 2, 4, 6, 8};
alignas(16) static constexpr uint8_t at_least_5[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};

/* Sums and differences of decimals work on words of digits as binary
   numbers.  A sum is taken with 246 added to every digit: a digit sum of 10 or
   more then passes its carry up as a binary carry, and a digit sum of 9 passes
   on a carry that reaches it; a difference passes its borrows up as binary
   borrows.  Afterwards every byte is either a digit, or a digit less 10 (246
   to 255: no carry left it, or a borrow did), which settles back to a digit by
   adding 10.  The paths differ only in how many digits a word holds, and in
   how the carries pass between words. */
static constexpr uint8_t SUM_BIAS = 246;

/* The portable path: words of eight digits, little-endian, in 64-bit
   integers, the carries passed from word to word.  Each step works on the
   digits [0, end) of its numbers, end a multiple of the word, and leaves the
   digits above as they were; end is the room unless given. */
struct scalar_ops {
    static constexpr size_t WORD = 8;
    static constexpr uint64_t ONES = 0x0101010101010101u;

    static uint64_t load(const uint8_t* p)
    {
        uint64_t w;
        memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        return w;
    }
    static void store(uint8_t* p, uint64_t w)
    {
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        memcpy(p, &w, 8);
    }
    /* Bytes x[i + 1] (from_above) or x[i - 1] (from_below) of the word at p. */
    static uint64_t from_above(const uint8_t* p) { return (load(p) >> 8) | (load(p + 8) << 56); }
    static uint64_t from_below(const uint8_t* p) { return (load(p) << 8) | (load(p - 8) >> 56); }
    /* Each byte's digit maps, for bytes up to 9. */
    static uint64_t half(uint64_t w) { return (w >> 1) & (0x7f * ONES); }
    static uint64_t five_if_odd(uint64_t w) { return (w & ONES) * 5; }
    static uint64_t at_least_5(uint64_t w) { return ((w + 3 * ONES) >> 3) & ONES; }
    static uint64_t double_mod_10(uint64_t w) { return 2 * w - 10 * at_least_5(w); }
    /* Bytes 246 to 255 back to digits. */
    static uint64_t settle(uint64_t w) { return w - ((w >> 7) & ONES) * SUM_BIAS; }

    static constexpr uint64_t E8 = 100000000;
    /* The value of a word's eight digits. */
    static uint64_t value(uint64_t w)
    {
        w = (w & 0x00ff00ff00ff00ffu) + ((w >> 8) & 0x00ff00ff00ff00ffu) * 10;
        w = (w & 0x0000ffff0000ffffu) + ((w >> 16) & 0x0000ffff0000ffffu) * 100;
        return (w & 0xffffffffu) + (w >> 32) * 10000;
    }
    /* The word of the eight digits of x < 10^8: its halves, then their
       halves, then theirs, split by multiplying (x * 10486 >> 20 is x / 100
       and x * 103 >> 10 is x / 10 for the values they meet). */
    static uint64_t word(uint32_t x)
    {
        uint64_t w = (x % 10000) | (uint64_t(x / 10000) << 32);
        uint64_t h = ((w * 10486) >> 20) & 0x0000007f0000007fu;
        w = (w - 100 * h) | (h << 16);
        h = ((w * 103) >> 10) & 0x000f000f000f000fu;
        return (w - 10 * h) | (h << 8);
    }

    /* x * 5 for x of the given length: top word first, so that each word
       still sees the old word below it. */
    static void times5(uint8_t* x, size_t length)
    {
        for (size_t at = words_end(length + 1, WORD); at > 0;) {
            at -= WORD;
            store(x + at, half(from_below(x + at)) + five_if_odd(load(x + at)));
        }
    }
    static void over5(uint8_t* x, size_t length)
    {
        for (size_t at = 0; at < length; at += WORD)
            store(x + at, double_mod_10(from_above(x + at)) + at_least_5(load(x + at)));
    }
    /* x / 2 on [0, end), for x even and zero from end up. */
    static void halve(uint8_t* x, size_t end)
    {
        for (size_t at = 0; at < end; at += WORD)
            store(x + at, half(load(x + at)) + five_if_odd(from_above(x + at)));
    }

    /* r = s + x + y on [0, end), for a sum below 10^end. */
    static void sum3(uint8_t* r, const uint8_t* s, const uint8_t* x, const uint8_t* y, size_t end)
    {
        add<false>(r, x, y, end);
        add<false>(r, r, s, end);
    }

    /* r = 2x on [0, end), for 2x below 10^end. */
    static void twice(uint8_t* r, const uint8_t* x, size_t end)
    {
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, double_mod_10(load(x + at)) + at_least_5(from_below(x + at)));
    }

    /* r = x + y, or r = x - y, on [0, end); return the carry (or borrow) out. */
    template <bool minus>
    static unsigned add(uint8_t* r, const uint8_t* x, const uint8_t* y, size_t end = decimal_room)
    {
        uint64_t carry = 0;
        for (size_t at = 0; at < end; at += WORD) {
            uint64_t u = load(x + at), v = load(y + at), t;
            if (minus) {
                uint64_t s = u - v;
                t = s - carry;
                carry = (u < v) | (s < carry);
            } else {
                uint64_t s = u + v + SUM_BIAS * ONES; /* u + v has no byte above 18 */
                t = s + carry;
                carry = (s < u + v) | (t < s);
            }
            store(r + at, settle(t));
        }
        return unsigned(carry);
    }

    /* Write the decimal x of the given length (0 for zero) as text at p, and
       return its end.  It stores up to 7 bytes past the end. */
    static char* put(char* p, const uint8_t* x, size_t length)
    {
        length += length == 0;
        for (size_t at = 0; at < length; at += WORD) {
            uint64_t w;
            memcpy(&w, x + length - 8 - at, 8);
            w = __builtin_bswap64(w) | 0x3030303030303030u; /* the bytes reversed, as text */
            memcpy(p + at, &w, 8);
        }
        return p + length;
    }
};
static_assert(DECIMAL_GUARD >= 8);

/* x * p, for p < 10, eight digits at a time as a binary value; the product
   has at most one digit more.  The step by 5 is the path's. */
static void multiply_small(decimal& x, int p)
{
    uint8_t* digit = x.digit();
    if (p == 5) {
        decimal_path_in_use->times5(digit, x.length);
    } else {
        uint64_t carry = 0;
        for (size_t at = 0; at < words_end(x.length + 1, 8); at += 8) {
            uint64_t t = scalar_ops::value(scalar_ops::load(digit + at)) * uint64_t(p) + carry;
            carry = t / scalar_ops::E8;
            scalar_ops::store(digit + at, scalar_ops::word(uint32_t(t - carry * scalar_ops::E8)));
        }
    }
    x.length += digit[x.length] != 0;
}

/* x / p for a multiple x of p < 10, from the top down, eight digits at a time
   as a binary value; the quotient has at most one digit less.  The step by 5
   is the path's. */
static void divide_exact(decimal& x, int p)
{
    uint8_t* digit = x.digit();
    if (p == 5) {
        decimal_path_in_use->over5(digit, x.length);
    } else {
        uint64_t rest = 0;
        for (size_t at = words_end(x.length, 8); at > 0;) {
            at -= 8;
            uint64_t t = rest * scalar_ops::E8 + scalar_ops::value(scalar_ops::load(digit + at));
            uint64_t q = p == 2 ? t / 2 : p == 3 ? t / 3 : t / unsigned(p);
            rest = t - q * unsigned(p);
            scalar_ops::store(digit + at, scalar_ops::word(uint32_t(q)));
        }
    }
    x.length -= x.length > 0 && digit[x.length - 1] == 0;
}

#if TEMP_X86
#define TARGET_AVX2 __attribute__((target("avx2")))

/* The AVX2 path: 32 digits to a register.  The maps are byte shuffles; a sum
   or difference is taken in four 64-bit lanes a register.  Each lane's own
   carry out (generate) goes into the lane above it, a lane shift; a lane that
   passes a carry on (propagate: all ones in a sum, zero in a difference) and
   receives one is rare, and sends the whole sum to add_exact. */
struct avx2_ops {
    static constexpr size_t WORD = 32;

    /* lane_bits[m] holds bit j of m in lane j. */
    alignas(32) static constexpr uint64_t lane_bits[16][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0},
        {0, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1},
        {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

    TARGET_AVX2 static __m256i load(const uint8_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    TARGET_AVX2 static void store(uint8_t* p, __m256i v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    TARGET_AVX2 static __m256i map(const uint8_t (&table)[16])
    {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
    }
    /* The sign bits of the four lanes. */
    TARGET_AVX2 static uint64_t signs(__m256i v)
    {
        return unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(v)));
    }
    /* Bytes 246 to 255 back to digits: the smaller of b and b + 10. */
    TARGET_AVX2 static __m256i settle(__m256i t)
    {
        return _mm256_min_epu8(t, _mm256_add_epi8(t, _mm256_set1_epi8(10)));
    }
    /* Each lane's own sum or difference, before carries pass between lanes. */
    template <bool minus> TARGET_AVX2 static __m256i lane_sum(const uint8_t* x, const uint8_t* y)
    {
        if (minus)
            return _mm256_sub_epi64(load(x), load(y));
        return _mm256_add_epi64(_mm256_add_epi8(load(x), load(y)),
                                _mm256_set1_epi8(char(SUM_BIAS)));
    }

    TARGET_AVX2 static void times5(uint8_t* x, size_t length)
    {
        const __m256i half = map(half_digit), five = map(five_if_odd);
        for (size_t at = words_end(length + 1, WORD); at > 0;) {
            at -= WORD;
            store(x + at, _mm256_add_epi8(_mm256_shuffle_epi8(half, load(x + at - 1)),
                                          _mm256_shuffle_epi8(five, load(x + at))));
        }
    }
    TARGET_AVX2 static void over5(uint8_t* x, size_t length)
    {
        const __m256i twice = map(double_mod_10), five = map(at_least_5);
        for (size_t at = 0; at < length; at += WORD)
            store(x + at, _mm256_add_epi8(_mm256_shuffle_epi8(twice, load(x + at + 1)),
                                          _mm256_shuffle_epi8(five, load(x + at))));
    }
    TARGET_AVX2 static void halve(uint8_t* x, size_t end)
    {
        const __m256i half = map(half_digit), five = map(five_if_odd);
        for (size_t at = 0; at < end; at += WORD)
            store(x + at, _mm256_add_epi8(_mm256_shuffle_epi8(half, load(x + at)),
                                          _mm256_shuffle_epi8(five, load(x + at + 1))));
    }

    /* The digits of the lanes' own sums t (or differences) once the carries
       between lanes have passed: below holds in lane 0 the carry out of the
       register below, and takes this one's; missed gathers the lanes that
       would pass a carry on: in a difference those that receive one, in a sum
       all of them (eight digit sums of exactly 9 are rare enough, and a sum
       has no such lanes above its operands). */
    template <bool minus>
    TARGET_AVX2 static __m256i pass_carries(__m256i t, __m256i& below, __m256i& missed)
    {
        const __m256i zero = _mm256_setzero_si256();
        __m256i ones = _mm256_set1_epi8(-1);
        /* Kept opaque: else t > -1 becomes !(0 > t), one instruction more. */
        __asm__("" : "+x"(ones));
        /* -1 in the lanes that carry out, and in those that pass a carry on */
        __m256i out = minus ? _mm256_cmpgt_epi64(zero, t) : _mm256_cmpgt_epi64(t, ones);
        __m256i passes = _mm256_cmpeq_epi64(t, minus ? zero : ones);
        __m256i up = _mm256_permute4x64_epi64(out, 0x93); /* lane j - 1 to lane j */
        __m256i in = _mm256_blend_epi32(up, below, 0x03);
        below = up;
        missed = _mm256_or_si256(missed, minus ? _mm256_and_si256(passes, in) : passes);
        return settle(minus ? _mm256_add_epi64(t, in) : _mm256_sub_epi64(t, in));
    }

    /* r = s + x + y on [0, end), for a sum below 10^end: x + y and then s plus
       that, register by register, each with its own carries.  r must be none
       of s, x and y. */
    TARGET_AVX2 static void sum3(uint8_t* r, const uint8_t* s, const uint8_t* x, const uint8_t* y,
                                 size_t end)
    {
        const __m256i bias = _mm256_set1_epi8(char(SUM_BIAS));
        __m256i below = _mm256_setzero_si256(), below_2 = below, missed = below;
        for (size_t at = 0; at < end; at += WORD) {
            __m256i t = pass_carries<false>(lane_sum<false>(x + at, y + at), below, missed);
            t = _mm256_add_epi64(_mm256_add_epi8(t, load(s + at)), bias);
            store(r + at, pass_carries<false>(t, below_2, missed));
        }
        if (!_mm256_testz_si256(missed, missed)) {
            add_exact<false>(r, x, y, end);
            add_exact<false>(r, r, s, end);
        }
    }

    /* r = 2x on [0, end), for 2x below 10^end. */
    TARGET_AVX2 static void twice(uint8_t* r, const uint8_t* x, size_t end)
    {
        const __m256i twice = map(double_mod_10), five = map(at_least_5);
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, _mm256_add_epi8(_mm256_shuffle_epi8(twice, load(x + at)),
                                          _mm256_shuffle_epi8(five, load(x + at - 1))));
    }

    /* r = x + y, or r = x - y, on [0, end); return the carry (or borrow) out.
       r must be neither x nor y. */
    template <bool minus>
    TARGET_AVX2 static unsigned add(uint8_t* r, const uint8_t* x, const uint8_t* y,
                                    size_t end = decimal_room)
    {
        __m256i below = _mm256_setzero_si256(), missed = below;
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, pass_carries<minus>(lane_sum<minus>(x + at, y + at), below, missed));
        if (!_mm256_testz_si256(missed, missed))
            return add_exact<minus>(r, x, y, end);
        return unsigned(signs(below) & 1);
    }

    /* The same with every carry passed exactly, 16 registers (64 lanes) at a
       time: each lane's sum and masks first, then the carries into all the
       lanes at once from generate shifted up a lane, plus propagate, xor
       propagate. */
    template <bool minus>
    TARGET_AVX2 static unsigned add_exact(uint8_t* r, const uint8_t* x, const uint8_t* y,
                                          size_t end)
    {
        const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1);
        unsigned carry = 0;
        for (size_t start = 0; start < end; start += 16 * WORD) {
            size_t stop = std::min(end, start + 16 * WORD);
            uint64_t generate = 0, propagate = 0;
            for (size_t at = start, lane = 0; at < stop; at += WORD, lane += 4) {
                __m256i t = lane_sum<minus>(x + at, y + at);
                generate |= (minus ? signs(t) : ~signs(t) & 15) << lane;
                propagate |= signs(_mm256_cmpeq_epi64(t, minus ? zero : ones)) << lane;
                store(r + at, t);
            }
            uint128 into = (((uint128(generate) << 1) | carry) + propagate) ^ propagate;
            carry = unsigned(into >> ((stop - start) / 8)) & 1;
            for (size_t at = start, lane = 0; at < stop; at += WORD, lane += 4) {
                __m256i in = _mm256_load_si256(
                    reinterpret_cast<const __m256i*>(lane_bits[uint64_t(into >> lane) & 15]));
                __m256i t =
                    minus ? _mm256_sub_epi64(load(r + at), in) : _mm256_add_epi64(load(r + at), in);
                store(r + at, settle(t));
            }
        }
        return carry;
    }

    /* The 32 digits that end at from, as text in the order of writing: the
       halves swapped, the bytes of each reversed. */
    TARGET_AVX2 static __m256i text32(const uint8_t* from)
    {
        const __m256i reverse =
            _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                             11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
        __m256i v = _mm256_permute4x64_epi64(load(from - 32), 0x4e);
        return _mm256_or_si256(_mm256_shuffle_epi8(v, reverse), _mm256_set1_epi8('0'));
    }

    /* As scalar_ops::put, 32 digits at a time.  It stores up to 31 bytes past
       the end. */
    TARGET_AVX2 static char* put(char* p, const uint8_t* x, size_t length)
    {
        length += length == 0;
        size_t at = 0;
        for (; at + WORD < length; at += 2 * WORD) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + at), text32(x + length - at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + at + WORD),
                                text32(x + length - at - WORD));
        }
        if (at < length)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + at), text32(x + length - at));
        return p + length;
    }
};
static_assert(DECIMAL_GUARD >= 32);
#endif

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

/* The write(2) that every output goes through; the tests put in one that
   takes a few bytes at a time and is sometimes interrupted. */
static ssize_t (*out_write)(int fd, const void* data, size_t size) = write;

/* Write n bytes at p to standard output, all of them, however little each
   write takes, or end the run. */
static void write_all(const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = out_write(out_fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            write_failed(errno);
        }
        p += w;
        n -= size_t(w);
    }
}

/* Write out everything buffered. */
static void out_flush()
{
    write_all(out_buf, out_len);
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
// The decimal output: lines written straight into chunks of whole pages.
// Where TEMP_VMSPLICE=1 asks for it and standard output is a pipe, full chunks
// go to it with vmsplice(2), which lends the pipe the pages themselves instead
// of copying them; otherwise, and after any error of vmsplice, they go out
// with write(2) as above.
//
// A lent page must not change until the reader has taken it.  The pipe holds
// at most its capacity, and the chunks form a ring of RING: a line runs on
// into the chunk after the one being filled, so a chunk is written into again
// only once the RING - 2 chunks after it have gone to the pipe, which (being
// first in, first out, and holding at most (RING - 2) * CHUNK bytes) no longer
// holds any of it.  The capacity is checked again after every chunk, as the
// reader may change it.  What the rule cannot see is a reader that moves the
// pages on unread (splice(2) or tee(2) into a second pipe), which is why the
// pages are lent only when asked.

static constexpr size_t CHUNK = size_t(1) << 17; /* 128 KiB, whole pages */
static constexpr size_t RING = 10;
static constexpr size_t PIPE_SIZE = size_t(1) << 20; /* the capacity asked for */
static_assert((RING - 2) * CHUNK >= PIPE_SIZE && CHUNK % 65536 == 0);

static char* ring;          /* RING chunks and the room of a line, when splicing */
static char* single;        /* one chunk and the room of a line, for write(2) */
static size_t ring_bytes;   /* the size of the mapping at ring */
static size_t single_bytes; /* the size of the mapping at single */
static char* chunk;         /* the chunk being filled */
static char* fill;          /* where the next byte goes */
static bool splicing;       /* full chunks go out with vmsplice */

[[noreturn]] static void out_of_memory();

/* Fresh zero pages, or nullptr. */
static char* map_pages(size_t n)
{
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

/* Whether the pipe at standard output holds at most (RING - 2) * CHUNK bytes:
   its capacity, enlarged to PIPE_SIZE where allowed. */
static bool pipe_fits_ring(bool enlarge)
{
#if defined(__linux__) && defined(F_SETPIPE_SZ)
    int size = fcntl(out_fd, F_GETPIPE_SZ);
    if (enlarge && size > 0 && size_t(size) < PIPE_SIZE) {
        fcntl(out_fd, F_SETPIPE_SZ, int(PIPE_SIZE)); /* a refusal leaves it as it was */
        size = fcntl(out_fd, F_GETPIPE_SZ);
    }
    return size > 0 && size_t(size) <= (RING - 2) * CHUNK;
#else
    (void)enlarge;
    return false;
#endif
}

/* Whether full chunks may be lent to a pipe: only when TEMP_VMSPLICE=1 asks
   for it, as a page lent to a reader that splices it on unread (into a second
   pipe, as pv may) can change before the last reader sees it. */
static bool lend_pages;

/* Start the decimal output: splicing where asked, standard output is a pipe
   of a fitting size and a line fits in a chunk. */
static void fast_out_begin()
{
    size_t slack = (line_room + 64 + 4095) / 4096 * 4096;
    single_bytes = CHUNK + slack;
    single = map_pages(single_bytes);
    if (single == nullptr)
        out_of_memory();
    splicing = false;
    struct stat st;
    if (lend_pages && fstat(out_fd, &st) == 0 && S_ISFIFO(st.st_mode) && line_room + 64 <= CHUNK &&
        pipe_fits_ring(true)) {
        ring_bytes = RING * CHUNK + slack;
        ring = map_pages(ring_bytes);
        splicing = ring != nullptr;
    }
    chunk = fill = splicing ? ring : single;
}

/* Lend n bytes of whole pages at p to the pipe; on any error but a closed
   pipe, write what is left and stop splicing. */
static void splice_pages(const char* p, size_t n)
{
#if defined(__linux__) && defined(F_SETPIPE_SZ)
    while (n > 0) {
        struct iovec v = {const_cast<char*>(p), n};
        ssize_t w = vmsplice(out_fd, &v, 1, 0);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EPIPE)
                write_failed(errno);
            break;
        }
        p += w;
        n -= size_t(w);
    }
#endif
    if (n > 0) {
        splicing = false;
        write_all(p, n);
    }
}

/* Send the full chunk, and go on filling the next: in the ring, the part of a
   line past the chunk moving to the ring's start when the ring is at its end;
   otherwise in the one buffer, which write(2) has emptied. */
__attribute__((noinline)) static void send_chunk()
{
    if (!splicing) {
        write_all(chunk, size_t(fill - chunk));
        fill = chunk = single;
        return;
    }
    char* next = chunk + CHUNK;
    size_t over = size_t(fill - next);
    splice_pages(chunk, CHUNK);
    if (splicing && !pipe_fits_ring(false))
        splicing = false;
    if (!splicing) { /* the ring's pages may still be in the pipe: leave them */
        memcpy(single, next, over);
        chunk = single;
    } else if (next == ring + RING * CHUNK) {
        memcpy(ring, next, over);
        chunk = ring;
    } else {
        chunk = next;
    }
    fill = chunk + over;
}

/* End the line that ends at p. */
static inline void fast_end_line(char* p)
{
    *p++ = '\n';
    fill = p;
    if (size_t(fill - chunk) >= CHUNK)
        send_chunk();
}

/* Write out what is left, and give back the pages. */
static void fast_out_finish()
{
    write_all(chunk, size_t(fill - chunk));
    munmap(single, single_bytes);
    if (ring != nullptr)
        munmap(ring, ring_bytes);
    ring = single = chunk = fill = nullptr;
}

/* Copy fixed text to p; return the end. */
template <size_t n> static inline char* put_text(char* p, const char (&text)[n])
{
    memcpy(p, text, n - 1);
    return p + n - 1;
}

/* A decimal's digits and length, taken apart from it so that they stay in
   registers across the byte stores of a pair. */
struct digits_view {
    const uint8_t* digit;
    size_t length;
};

/* The line of a candidate i of the pair (d, q), alone or with k and the pair,
   at p; return its end. */
template <class Ops>
static inline char* put_candidate(char* p, digits_view i, digits_view d, digits_view q,
                                  digits_view k, bool detailed)
{
    if (!detailed)
        return Ops::put(p, i.digit, i.length);
    p = put_text(p, "i: ");
    p = Ops::put(p, i.digit, i.length);
    p = put_text(p, " k: ");
    p = Ops::put(p, k.digit, k.length);
    p = put_text(p, "   (");
    p = Ops::put(p, d.digit, d.length);
    p = put_text(p, " , ");
    p = Ops::put(p, q.digit, q.length);
    return put_text(p, ")");
}

/* Room for the candidates and k of a pair, and for d and q themselves, made
   anew for each room. */
static decimal pair_room[5];

/* Print the candidates of the pair (2d, 2q) as print_pair does at the other
   widths, from the halves d and q and c = a + b: i = c + d + q, then
   2c - i when not negative.  sum is 2c; i, j, k, dd and qq are room for the
   candidates, k, 2d and 2q. */
template <class Ops>
static inline void decimal_pair(digits_view d, digits_view q, digits_view c, digits_view sum,
                                uint8_t* i, uint8_t* j, uint8_t* k, uint8_t* dd, uint8_t* qq,
                                bool detailed)
{
    /* Every sum below stays under 10^top, top digits. */
    size_t top = std::max(c.length, std::max(d.length, q.length)) + 2;
    size_t end = words_end(top, Ops::WORD);
    Ops::sum3(i, c.digit, d.digit, q.digit, end);
    digits_view first = {i, digits_below(i, top)};
    digits_view k_view = {k, 0}, d_view = d, q_view = q;
    if (detailed) {
        Ops::template add<true>(k, q.digit, d.digit, end);
        k_view.length = digits_below(k, q.length);
        Ops::twice(dd, d.digit, end);
        Ops::twice(qq, q.digit, end);
        d_view = {dd, digits_below(dd, d.length + 1)};
        q_view = {qq, digits_below(qq, q.length + 1)};
    }
    fast_end_line(put_candidate<Ops>(fill, first, d_view, q_view, k_view, detailed));
    if (!less(sum.digit, sum.length, first.digit, first.length)) {
        Ops::template add<true>(j, sum.digit, i, words_end(sum.length, Ops::WORD));
        digits_view second = {j, digits_below(j, sum.length)};
        fast_end_line(put_candidate<Ops>(fill, second, d_view, q_view, k_view, detailed));
    }
}

/* The working pair of walk_fives, and a + b. */
static decimal five_room[2];
static decimal half_pair_sum;

/* generate_factor_pairs at its last level, the prime 5, on decimals: every
   exponent of 5 on the pair divisor * cofactor, in the same order and with
   the same stop, each pair printed.  It walks the halves of the pair (both
   even, as the level of the prime 2 lets through no other), which spares the
   halving of every sum. */
template <class Ops>
static inline void walk_fives(const decimal& divisor, const decimal& cofactor, bool detailed)
{
    static_assert(primes[NUM_PRIMES - 1] == 5);
    const int m = exponents[NUM_PRIMES - 1];
    five_room[0] = divisor;
    five_room[1] = cofactor;
    uint8_t* d = five_room[0].digit();
    uint8_t* q = five_room[1].digit();
    Ops::halve(d, words_end(divisor.length, Ops::WORD));
    Ops::halve(q, words_end(cofactor.length, Ops::WORD));
    size_t d_length = digits_below(d, divisor.length);
    size_t q_length = digits_below(q, cofactor.length);
    const digits_view c = {half_pair_sum.digit(), half_pair_sum.length};
    const digits_view sum = {pair_sum<decimal>.digit(), pair_sum<decimal>.length};
    uint8_t* room[5];
    for (int r = 0; r < 5; ++r)
        room[r] = pair_room[r].digit();
    for (int e = 0; e <= m && !less(q, q_length, d, d_length); ++e) {
        decimal_pair<Ops>({d, d_length}, {q, q_length}, c, sum, room[0], room[1], room[2], room[3],
                          room[4], detailed);
        if (e < m) {
            Ops::times5(d, d_length);
            d_length += d[d_length] != 0;
            Ops::over5(q, q_length);
            q_length -= q[q_length - 1] == 0;
        }
    }
}

/* The paths, each compiled for its own instruction set, its steps inlined. */
__attribute__((flatten)) static void scalar_times5(uint8_t* x, size_t length)
{
    scalar_ops::times5(x, length);
}
__attribute__((flatten)) static void scalar_over5(uint8_t* x, size_t length)
{
    scalar_ops::over5(x, length);
}
__attribute__((flatten)) static void scalar_walk_fives(const decimal& divisor,
                                                       const decimal& cofactor, bool detailed)
{
    walk_fives<scalar_ops>(divisor, cofactor, detailed);
}
#if TEMP_X86
TARGET_AVX2 __attribute__((flatten)) static void avx2_times5(uint8_t* x, size_t length)
{
    avx2_ops::times5(x, length);
}
TARGET_AVX2 __attribute__((flatten)) static void avx2_over5(uint8_t* x, size_t length)
{
    avx2_ops::over5(x, length);
}
TARGET_AVX2 __attribute__((flatten)) static void
avx2_walk_fives(const decimal& divisor, const decimal& cofactor, bool detailed)
{
    walk_fives<avx2_ops>(divisor, cofactor, detailed);
}
#endif

/* Every path of this build, the portable one first and the fastest last. */
static const decimal_path decimal_paths[] = {
    {"scalar", [] { return true; }, scalar_times5, scalar_over5, scalar_walk_fives, false},
#if TEMP_X86
    {"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }, avx2_times5, avx2_over5,
     avx2_walk_fives, true},
#endif
};

template <>
void generate_factor_pairs<NUM_PRIMES - 1, decimal>(const decimal& divisor, const decimal& cofactor,
                                                    bool detailed)
{
    decimal_path_in_use->walk_fives(divisor, cofactor, detailed);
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

/* Fill the decimal problem state for the n that set_up was given, and make
   the room of every decimal of the search. */
static void set_up_decimals()
{
    int n = exponents[1];
    mpz_t x, y, z;
    mpz_inits(x, y, z, nullptr);
    mp_power(x, 10, n);
    mp_power(y, 6, n);
    mpz_add(z, x, y);
    mpz_mul_2exp(z, z, 1);
    /* No value of the search, nor a sum on the way to one, reaches 10N. */
    mpz_mul(x, x, y);
    mpz_mul_2exp(x, x, 2);
    decimal_room = (mpz_sizeinbase(x, 10) + 2 + 31) / 32 * 32;
    for (decimal& r : pair_room)
        r = decimal();
    for (decimal& r : five_room)
        r = decimal();
    N_value<decimal> = mp_to_decimal(x);
    pair_sum<decimal> = mp_to_decimal(z);
    mpz_fdiv_q_2exp(z, z, 1);
    half_pair_sum = mp_to_decimal(z);
    b<decimal> = mp_to_decimal(y);
    mp_power(x, 10, n);
    a<decimal> = mp_to_decimal(x);
    if (decimal_path_in_use == nullptr)
        decimal_path_in_use = &decimal_paths[0];
    mpz_clears(x, y, z, nullptr);
}

// ---------------------------------------------------------------------------
// The command line.

static const char usage_line[] = "usage: temp [-l] n [detail]";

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

/* How the plain and labelled lines are made. */
enum class lines_by {
    fastest,  /* int128 up to n = 21 (fewer instructions there), decimals past it
                 where there is vector code */
    decimals, /* the decimal search, on the path that TEMP_PATH names */
    limbs,    /* the search on int128 up to n = 21 and on base 10^18 past it */
};

/* Choose, once, how the lines are made, as TEMP_PATH says ("limbs" or the
   name of a decimal path), and whether they are lent to a pipe, as
   TEMP_VMSPLICE says; the decimal path is the fastest that the processor has
   unless TEMP_PATH names one. */
static lines_by choose_path()
{
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            decimal_path_in_use = &p;
    const char* lend = getenv("TEMP_VMSPLICE");
    lend_pages = lend != nullptr && strcmp(lend, "1") == 0;
    const char* name = getenv("TEMP_PATH");
    if (name == nullptr || *name == '\0')
        return lines_by::fastest;
    if (strcmp(name, "limbs") == 0)
        return lines_by::limbs;
    for (const decimal_path& p : decimal_paths)
        if (strcmp(name, p.name) == 0 && p.supported()) {
            decimal_path_in_use = &p;
            return lines_by::decimals;
        }
    std::string what = "TEMP_PATH: " + quoted(name) + " is not a path of this machine (limbs";
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            what += std::string(", ") + p.name;
    usage_error((what + ")").c_str());
}

/* Print the help text on standard output. */
static void usage()
{
    printf("%s\n"
           "\n"
           "Print every non-negative integer i for which (i - a - b)^2 - 4ab is a\n"
           "perfect square, where a = 10^n and b = 6^n, one value per line.\n"
           "\n"
           "options:\n"
           "  -l, --labelled  show each value i with k and the pair (d , q) it comes\n"
           "                  from, as \"i: 77 k: 59   (2 , 120)\", where d * q = 4ab,\n"
           "                  q - d = 2k and (i - a - b)^2 - 4ab = k^2\n"
           "  -h, --help      show this help and exit\n"
           "      --version   show the version and exit\n"
           "  --              end the options\n"
           "\n"
           "A non-zero second argument also selects the labelled form.  n is a decimal\n"
           "integer with an optional sign; text after its digits is ignored, with a\n"
           "warning.  A negative n prints nothing; n is at most %d.  Every\n"
           "value is exact at any n: up to n = %d on 128-bit integers, past it on\n"
           "integers of any size.  Before its first line temp forms a, b and 4ab, in\n"
           "time and memory that grow with n (4ab has about 1.78n digits): 0.3 s and\n"
           "8 MB at n = 10^6, 6 s and 73 MB at 10^7, 100 s and 613 MB at 10^8.  From\n"
           "then on the output streams, and memory does not grow with it.\n"
           "\n"
           "examples:\n"
           "  temp 1               prints 77, 33, 39, 48, 32, 0 and 35, one a line\n"
           "  temp -l 1 | head -1  prints the first line labelled: i: 77 k: 59   (2 , 120)\n"
           "  temp 21 | wc -l      counts the 13142 values for n = 21\n"
           "  temp 5000 | head -1  prints the first value for n = 5000, of 8891 digits\n",
           usage_line, MAX_N, MAX_N_INT128);
}

int main(int argc, char** argv)
{
    const char* args[2];
    int nargs = 0;
    bool detailed = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        /* "-" followed by a digit is a negative number, never an option. */
        bool option =
            options && arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!option) {
            if (nargs == 2)
                usage_error("too many arguments");
            args[nargs++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            options = false;
        } else if (strcmp(arg, "-l") == 0 || strcmp(arg, "--labelled") == 0) {
            detailed = true;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            usage();
            return close_stdout();
        } else if (strcmp(arg, "--version") == 0) {
            printf("temp %s\n%s", version, copyright);
            return close_stdout();
        } else {
            usage_error(("unknown option " + quoted(arg)).c_str());
        }
    }
    if (nargs == 0)
        usage_error("missing n");
    int n = int_argument("n", args[0], MAX_N);
    if (nargs == 2 && int_argument("detail", args[1]) != 0)
        detailed = true;
    /* A negative n leaves 3 and 5 negative exponents: no divisor, no output. */
    if (n < 0)
        return 0;
    report_out_of_memory(n);
    lines_by how = choose_path();
    set_up(n);
    if (how == lines_by::decimals || (how == lines_by::fastest && n > MAX_N_INT128 &&
                                      n <= MAX_N_DECIMAL && decimal_path_in_use->vector))
        decimal_search(detailed);
    else if (n <= MAX_N_INT128)
        search<int128>(detailed);
    else
        search<wide>(detailed);
    out_flush();
    return close_stdout();
}
