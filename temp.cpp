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
// Known answer: temp 1 prints 77, 33, 39, 48, 32, 0 and 35, one a line.
//
// Copyright (c) 2026 the temp developers.  MIT License: see LICENSE.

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
    set_up(n);
    if (n <= MAX_N_INT128)
        search<int128>(detailed);
    else
        search<wide>(detailed);
    out_flush();
    return close_stdout();
}
