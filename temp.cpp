// temp: every exact solution of one square-difference search.
//
// usage: temp [-lcs] [-j N] [--shard I/K] [--progress] [--min X] [--max Y] n [detail]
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
// -j N computes on N threads (by default one for each online processor),
// --shard I/K prints only the I-th of K consecutive slices of the answer, of
// about equal bytes, and --progress shows how far a run is on standard error;
// the K slices in order, and the output on any number of threads, are the
// same bytes as the whole answer.
//
// A negative n prints nothing.  Up to n = 21 the search runs on signed 128-bit
// integers, past it on integers of any size held in base 10^18; n is at most
// 1073741822, the largest n whose exponent of 2 in N, 2n + 2, fits in an int.
//
// From n = 22 to 100000, where the processor has AVX2 or AVX-512 (asked once,
// at start), the same search runs on decimal digits, one per byte, in vector
// registers instead.  TEMP_PATH=limbs, scalar (the decimal search on portable
// 64-bit words), avx2 or avx512 forces one way at every n, for testing.
//
// Past n = 21, where standard output is a pipe, it is enlarged to 1 MiB, and
// the decimal search lends it whole pages of output with vmsplice(2) instead
// of copying them, where the kernel gives huge pages (TEMP_VMSPLICE=0 never
// lends, TEMP_VMSPLICE=1 always does); a lent page is never written again.
//
// Names: an operation has one name at every width, int128, wide (base 10^18)
// and decimal (a digit a byte), so that the search is written once over its
// width; its GMP form has the prefix mp_ (power, mp_power), a decimal path's
// forms are the members of scalar_ops, avx2_ops and avx512_ops.  The width of
// a run is chosen once, in main: int128 up to n = 21, decimals where the
// processor has vector code, wide elsewhere.  The sections are the headers
// under src/, in the order of src/README.md.
//
// Known answer: temp 1 prints 77, 33, 39, 48, 32, 0 and 35, one a line;
// temp -c 1000 prints 1275891893.
//
// Copyright (c) 2026 the temp developers.  MIT License: see LICENSE.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gmp.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

/* The sections of the program, in the order of src/README.md: each uses
   only those above it. */
// clang-format off
#include "src/target.hpp"
#include "src/numbers/int128.hpp"
#include "src/numbers/wide.hpp"
#include "src/numbers/mp.hpp"
#include "src/memory.hpp"
#include "src/decimal/decimal.hpp"
#include "src/decimal/ops_default.hpp"
#include "src/decimal/ops_x86_avx2.hpp"
#include "src/decimal/ops_x86_avx512.hpp"
#include "src/output/lines.hpp"
#include "src/output/format.hpp"
#include "src/output/chunks.hpp"
#include "src/decimal/walk.hpp"
#include "src/by_size/lattice.hpp"
#include "src/by_size/count.hpp"
#include "src/by_size/range.hpp"
#include "src/by_size/sorted.hpp"
#include "src/slices/progress.hpp"
#include "src/slices/thread_starts.hpp"
#include "src/cli/arguments.hpp"
#include "src/cli/options.hpp"
#include "src/cli/paths.hpp"
// clang-format on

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

/* The smallest n whose plain search on decimals gains from threads unless -j
   says otherwise: measured on two cores, two threads take as long as one at
   n = 30 (1.6 ms) and three quarters of its time at n = 50. */
static constexpr int MIN_N_DECIMAL_THREADS = 30;

/* The largest n at all: the exponent of 2 in N, 2n + 2, is held in an int. */
static constexpr int MAX_N = INT_MAX / 2 - 1;
static_assert(2 * (int64_t(MAX_N) + 1) <= INT_MAX && 2 * (int64_t(MAX_N) + 2) > INT_MAX);

// ---------------------------------------------------------------------------
// The problem state: written once by set_up, then only read by the search.
// The search is written once for every width; a, b and N_value are held at
// each width Int, as a<int128>, a<wide> and (by set_up_decimals) a<decimal>.

/* The primes of N, in the order in which the search places them: those of
   the lattice of the values by size. */
static constexpr int primes[] = {2, 3, 5};
static constexpr int NUM_PRIMES = 3;
static_assert(NUM_PRIMES == LATTICE_PRIMES);

template <class Int> static Int a;       /* 10^n */
template <class Int> static Int b;       /* 6^n */
template <class Int> static Int N_value; /* N = 4ab */
template <class Int>
static Int pair_sum; /* 2(a + b), what the two candidates of a pair add up to */

/* The exponent in N of the prime with the same index: 2n + 2, n and n. */
static int exponents[NUM_PRIMES] = {0, 0, 0};

// ---------------------------------------------------------------------------
// The search.

/* The arithmetic it needs at each width is that of src/numbers and
   src/decimal: every value is non-negative, and no result shares its storage
   with an operand but the second of subtract.  The decimal problem state is
   made only where the decimal search runs (set_up_decimals, below). */
static void set_up_decimals();

/* Write value in decimal, with a leading '-' when negative, into the room
   that end_line keeps. */
__attribute__((always_inline)) static inline void print_int128(int128 value)
{
    out_len = size_t(put_int128(out_buf + out_len, value) - out_buf);
}

/* generate_factor_pairs at its last level, the prime 5, on int128 and plain
   lines: every exponent of 5 on the pair divisor * cofactor, in the same
   order and with the same stop, the candidates (pair_sum + d + q) / 2 and,
   when not negative, what it leaves of pair_sum, as print_pair has them.
   The place of the next line stays in a register from line to line, and
   room for the two lines of a pair is made before it; at the end the buffer
   keeps line_room free, as end_line leaves it. */
static void walk_fives_int128(int128 d, int128 q)
{
    static_assert(primes[NUM_PRIMES - 1] == 5);
    const int m = exponents[NUM_PRIMES - 1];
    const int128 sum = pair_sum<int128>;
    char* p = out_buf + out_len;
    const char* room_for_two = out_buf + sizeof out_buf - 2 * line_room;
    for (int e = 0; e <= m && !(q < d); ++e) {
        if (p > room_for_two) {
            out_len = size_t(p - out_buf);
            out_flush();
            p = out_buf;
        }
        int128 i = (sum + d + q) >> 1;
        p = put_uint128(p, uint128(i));
        *p++ = '\n';
        if (!(sum < i)) {
            p = put_uint128(p, uint128(sum - i));
            *p++ = '\n';
        }
        if (e < m) {
            multiply_small(d, 5);
            divide_exact(q, 5);
        }
    }
    out_len = size_t(p - out_buf);
    if (out_len + line_room > sizeof out_buf)
        out_flush();
}

/* Flattened, and print_candidate always inlined, so that the search prints
   as it did however many other modes print numbers. */
__attribute__((flatten)) static void print_number(int128 x)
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
__attribute__((always_inline)) static inline void print_candidate(const Int& i, const Int& d,
                                                                  const Int& q, bool detailed)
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
        /* The plain lines of the last level on int128 are written straight
           into the output buffer (walk_fives_int128, below). */
        if constexpr (level == NUM_PRIMES - 1 && std::is_same_v<Int, int128>) {
            if (!detailed) {
                walk_fives_int128(divisor, cofactor);
                return;
            }
        }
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
   (walk_fives, src/decimal/walk.hpp). */
template <>
void generate_factor_pairs<NUM_PRIMES - 1, decimal>(const decimal& divisor, const decimal& cofactor,
                                                    bool detailed)
{
    static_assert(primes[NUM_PRIMES - 1] == 5);
    decimal_path_in_use->walk_fives(divisor, cofactor, detailed);
}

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
// The set-up.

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
    decimal_room = words_end(mpz_sizeinbase(x, 10) + 2, DECIMAL_GUARD);
    set_up_walk(z, exponents[2]);
    N_value<decimal> = mp_to_decimal(x);
    pair_sum<decimal> = mp_to_decimal(z);
    b<decimal> = mp_to_decimal(y);
    mp_power(x, 10, n);
    a<decimal> = mp_to_decimal(x);
    mpz_clears(x, y, z, nullptr);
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
// of a lattice (src/by_size/lattice.hpp), counted column by column
// (count.hpp), found for a range (range.hpp) and walked in ascending order
// (sorted.hpp).  Here are the modes that print them as the search prints.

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

/* Print the values in the range, in the order of the search: for each x and
   y, the z whose d' = 2^x 3^y 5^z lies in either interval come one after
   another, from the first, found from the keys; d and q are formed there and
   stepped along by 5. */
template <class Int> static void search_range(bool detailed)
{
    set_up_range_bounds<Int>();
    set_up_powers<Int>(primes, exponents);
    set_up_products(std::is_same_v<Int, wide> && lattice_n <= MAX_N_PRODUCT_TABLES, primes,
                    exponents);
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

/* Print the values in the range in ascending order, each as sorted_value
   forms it. */
template <class Int> static void search_sorted(bool detailed)
{
    set_up_powers<Int>(primes, exponents);
    set_up_products(std::is_same_v<Int, wide> && lattice_n <= MAX_N_PRODUCT_TABLES, primes,
                    exponents);
    static Int sum, d, q, i; /* a + b, the pair and the value */
    add(sum, a<Int>, b<Int>);
    for (bool plus : {false, true}) {
        walk_in_order(plus ? plus_divisors : minus_divisors, plus, [&](int x, int y, int z) {
            sorted_value(x, y, z, plus, sum, i, d, q, detailed);
            print_candidate(i, d, q, detailed);
        });
    }
}

// ---------------------------------------------------------------------------
// Slices: shards and threads.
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

/* A GMP integer that copies and frees itself. */
struct mp_int {
    mpz_t v;
    mp_int() { mpz_init(v); }
    mp_int(const mp_int& o) { mpz_init_set(v, o.v); }
    mp_int& operator=(const mp_int& o)
    {
        mpz_set(v, o.v);
        return *this;
    }
    ~mp_int() { mpz_clear(v); }
};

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

/* The estimate of the bytes of a line.  Keys and logarithms are log2 in
   units of 2^-64, as in the lattice count. */
static int128 log_ab, log_60n, log_10n, log_6n;  /* of a + b, 60^n, 10^n, 6^n */
static int128 plus_key_lo, plus_key_hi;          /* keys that may lie in the intervals */
static int128 minus_key_lo, minus_key_hi;        /* (lo > hi: none) */
static int128 key_top;                           /* no point above it has a line */
static bool model_labelled;                      /* lines of the labelled form */
static constexpr int128 LOG10_2_32 = 1292913986; /* log10(2) in units of 2^-32, down */
static_assert(LOG10_2_32 * 100000 / (int128(1) << 32) == 30102);

/* About the number of decimal digits of a number whose log2 is l: 1 +
   floor(l log10(2)), l cut to units of 2^-32 so that the product fits for
   every n. */
static int128 digits_of_log(int128 l)
{
    return l <= 0 ? 1 : (((l >> 32) * LOG10_2_32) >> 64) + 1;
}

/* About the bytes of the line of a + b + s (plus) or of a + b - s at the
   point with the key k.  a + b + s has about the digits of the larger of
   a + b and q'; a + b - s is about 10^n (1 - 6^n / d'), which loses a
   digit for each bit that d' / 6^n lies closer to 1.  In the labelled form
   k is about q'. */
static int128 line_bytes(int128 k, bool plus)
{
    int128 log_q = log_60n - k;
    int128 value = 0;
    if (plus) {
        value = std::max(log_ab, log_q);
    } else if (k > log_6n) {
        int below_one = bit_width128(uint128(k - log_6n)) - 65;
        value = log_10n + std::min(below_one, 0) * ONE;
    }
    int128 bytes = digits_of_log(value) + 1;
    if (model_labelled) /* "i: ", " k: ", "   (", " , ", ")" */
        bytes += digits_of_log(log_q) + digits_of_log(k + ONE) + digits_of_log(log_q + ONE) + 15;
    return bytes;
}

/* About the bytes of the lines of the point with the key k. */
static int128 point_bytes(int128 k)
{
    int128 bytes = 0;
    if (plus_key_lo <= k && k <= plus_key_hi)
        bytes += line_bytes(k, true);
    if (minus_key_lo <= k && k <= minus_key_hi)
        bytes += line_bytes(k, false);
    return bytes;
}

/* The key of the point (x, y, z). */
static int128 key_of(int x, int y, int z)
{
    return x * ONE + y * LOG2_3 + z * LOG2_5;
}

/* The keys that points of iv may have: a key is below the logarithm of its
   point by less than key_slack, mp_log2 below the truth by less than
   LOG_ERROR. */
static void interval_keys(const interval& iv, int128& lo, int128& hi)
{
    if (mpz_cmp(iv.lo, iv.hi) > 0 || mpz_sgn(iv.hi) <= 0) {
        lo = 1;
        hi = 0;
        return;
    }
    lo = mpz_sgn(iv.lo) > 0 ? mp_log2(iv.lo) - key_slack : 0;
    hi = mp_log2(iv.hi) + LOG_ERROR;
}

/* Fill the estimate for the lattice and intervals set up for n. */
static void set_up_estimate(bool labelled)
{
    const int n = lattice_n;
    mpz_t t;
    mpz_init(t);
    mp_power(t, 10, n);
    log_10n = mp_log2(t);
    mpz_t six;
    mpz_init(six);
    mp_power(six, 6, n);
    log_6n = mp_log2(six);
    mpz_add(t, t, six);
    log_ab = mp_log2(t);
    mpz_clears(t, six, nullptr);
    log_60n = mp_log2(sixty_n);
    interval_keys(plus_divisors, plus_key_lo, plus_key_hi);
    interval_keys(minus_divisors, minus_key_lo, minus_key_hi);
    key_top = std::max(plus_key_hi, minus_key_hi);
    model_labelled = labelled;
}

// Search order.

/* The last z of the column (x, y) whose key is at most key_top; -1 if none. */
static int column_last(int x, int y)
{
    int128 c = key_of(x, y, 0);
    return c > key_top ? -1 : int(std::min<int128>(lattice_n, (key_top - c) / LOG2_5));
}

/* The estimated bytes of the points of the column (x, y), in closed form.
   Along a column the key grows by LOG2_5 a step, and point_bytes is about
   linear in the key but where a line enters or leaves an interval, where q'
   falls below a + b, and where d' passes twice 6^n: the column is cut at
   those keys, and each part summed as a trapezoid. */
static int128 column_bytes(int x, int y)
{
    int last = column_last(x, y);
    if (last < 0)
        return 0;
    int128 c = key_of(x, y, 0);
    const int128 breaks[] = {plus_key_lo,      plus_key_hi + 1,  minus_key_lo,
                             minus_key_hi + 1, log_60n - log_ab, log_6n + ONE};
    int starts[1 + std::size(breaks)] = {0};
    int count = 1;
    for (int128 b : breaks)
        if (b > c && (b - c + LOG2_5 - 1) / LOG2_5 <= last)
            starts[count++] = int((b - c + LOG2_5 - 1) / LOG2_5);
    for (int j = 1; j < count; ++j) /* in order: a few, by insertion */
        for (int i = j; i > 0 && starts[i - 1] > starts[i]; --i)
            std::swap(starts[i - 1], starts[i]);
    int128 sum = 0;
    for (int j = 0; j < count; ++j) {
        int first = starts[j], end = j + 1 < count ? starts[j + 1] - 1 : last;
        if (first <= end)
            sum += (end - first + 1) *
                   (point_bytes(c + first * LOG2_5) + point_bytes(c + end * LOG2_5)) / 2;
    }
    return sum;
}

/* The estimated bytes of each x, the sum of its columns' estimates. */
static std::vector<int128> x_bytes;

/* Fill x_bytes, and return their sum, the estimate of the whole answer. */
static int128 estimate_search()
{
    const int n = lattice_n;
    x_bytes.assign(size_t(2 * n + 1), 0);
    int128 total = 0;
    for (int x = 0; x <= 2 * n; ++x) {
        for (int y = 0; y <= n && column_last(x, y) >= 0; ++y)
            x_bytes[size_t(x)] += column_bytes(x, y);
        total += x_bytes[size_t(x)];
    }
    return total;
}

/* The cut in search order at the estimated bytes target: the first x whose
   estimates reach it, then the first column of that x, then the first point
   of that column whose own estimates do, or else the column's end.  Each
   level only narrows the one above, so a larger target never gives an
   earlier cut, and the slices between cuts fit together. */
static cut search_cut(int128 target)
{
    const int n = lattice_n;
    cut c;
    int128 total = 0;
    if (target <= 0)
        return c;
    while (c.x <= 2 * n && total + x_bytes[size_t(c.x)] < target)
        total += x_bytes[size_t(c.x++)];
    if (c.x > 2 * n)
        return c;
    for (; c.y <= n; ++c.y) {
        int128 bytes = column_bytes(c.x, c.y);
        if (total + bytes < target) {
            total += bytes;
            continue;
        }
        for (int last = column_last(c.x, c.y); c.z <= last && total < target; ++c.z)
            total += point_bytes(key_of(c.x, c.y, c.z));
        return c;
    }
    ++c.x; /* not reached: the columns of an x add up to its estimate */
    c.y = 0;
    return c;
}

/* Move pos, at most to end, on by the points that hold about chunk_bytes:
   whole columns while they fit (a column of c points taken as c times the
   lines of its first point, the longest), and a column too long for what is
   left cut after as many points as fit, at least one. */
static void advance_chunk(cut& pos, const cut& end, int128 chunk_bytes)
{
    const int n = lattice_n;
    int128 bytes = 0;
    while (bytes < chunk_bytes && search_before(pos, end)) {
        int128 k = key_of(pos.x, pos.y, pos.z);
        if (pos.z <= n && k <= key_top) {
            int128 points = std::min<int128>(n - pos.z, (key_top - k) / LOG2_5) + 1;
            int128 each = line_bytes(k, true) + line_bytes(k, false);
            if (points * each > chunk_bytes - bytes) {
                int128 fit = std::max<int128>((chunk_bytes - bytes) / each, 1);
                pos.z += int(fit);
                bytes += fit * each;
                continue;
            }
            bytes += points * each;
        }
        if ((pos.z == 0 && k > key_top) || pos.y == n) {
            ++pos.x;
            pos.y = 0;
        } else {
            ++pos.y;
        }
        pos.z = 0;
    }
    if (!search_before(pos, end))
        pos = end;
}

/* The largest z in [-1, n] with 2^x 3^y 5^z <= u, where log_u is mp_log2(u):
   from the keys, then settled exactly. */
static int column_top(int x, int y, const mpz_t u, int128 log_u)
{
    const int n = lattice_n;
    if (mpz_sgn(u) <= 0)
        return -1;
    int128 r = log_u - key_of(x, y, 0);
    int z = r < 0 ? -1 : int(std::min<int128>(r / LOG2_5, n));
    while (z >= 0 && mp_compare_point(x, y, z, u) > 0)
        --z;
    while (z < n && mp_compare_point(x, y, z + 1, u) <= 0)
        ++z;
    return z;
}

/* The number of places from (x, y1, z1) up to, not including, (x, y2, z2)
   whose d' lies in iv, of logarithms log_hi and log_below (of iv.lo - 1). */
static int128 count_in_x(int x, int y1, int z1, int y2, int z2, const interval& iv,
                         const mpz_t below, int128 log_hi, int128 log_below)
{
    const int n = lattice_n;
    int128 count = 0;
    for (int y = y1; y <= std::min(y2, n); ++y) {
        int first = y == y1 ? z1 : 0;
        int last = std::min(y == y2 ? z2 - 1 : n, n);
        if (first > last || key_of(x, y, first) > key_top)
            continue;
        int high = column_top(x, y, iv.hi, log_hi);
        int low = column_top(x, y, below, log_below);
        count += std::max(0, std::min(last, high) - std::max(first, low + 1) + 1);
    }
    return count;
}

/* The number of places in [from, to) of search order whose d' lies in iv. */
static int128 count_search_slice(const cut& from, const cut& to, const interval& iv)
{
    const int n = lattice_n;
    if (!search_before(from, to) || mpz_cmp(iv.lo, iv.hi) > 0)
        return 0;
    mpz_t below;
    mpz_init(below);
    mpz_sub_ui(below, iv.lo, 1);
    int128 log_hi = mp_log2(iv.hi);
    int128 log_below = mpz_sgn(below) > 0 ? mp_log2(below) : 0;
    int128 count;
    if (from.x == to.x) {
        count = count_in_x(from.x, from.y, from.z, to.y, to.z, iv, below, log_hi, log_below);
    } else {
        count = count_in_x(from.x, from.y, from.z, n + 1, 0, iv, below, log_hi, log_below);
        if (from.x + 1 <= to.x - 1)
            count += count_divisors(iv.lo, iv.hi, from.x + 1, std::min(to.x - 1, 2 * n));
        if (to.x <= 2 * n)
            count += count_in_x(to.x, 0, 0, to.y, to.z, iv, below, log_hi, log_below);
    }
    mpz_clear(below);
    return count;
}

// Sorted order.

/* The intervals of the places between the sorted cuts from and to. */
static void sorted_slice(const cut& from, const cut& to, interval& minus, interval& plus)
{
    mpz_set_ui(minus.lo, 1);
    mpz_set_ui(minus.hi, 0);
    if (!from.plus) {
        mpz_add_ui(minus.lo, from.u.v, 1);
        if (mpz_cmp(minus.lo, minus_divisors.lo) < 0)
            mpz_set(minus.lo, minus_divisors.lo);
        mpz_set(minus.hi, minus_divisors.hi);
        if (!to.plus && mpz_cmp(to.u.v, minus.hi) < 0)
            mpz_set(minus.hi, to.u.v);
    }
    mpz_set_ui(plus.lo, 1);
    mpz_set_ui(plus.hi, 0);
    if (to.plus) {
        mpz_add_ui(plus.lo, to.u.v, 1);
        if (mpz_cmp(plus.lo, plus_divisors.lo) < 0)
            mpz_set(plus.lo, plus_divisors.lo);
        mpz_set(plus.hi, plus_divisors.hi);
        if (from.plus && mpz_cmp(from.u.v, plus.hi) < 0)
            mpz_set(plus.hi, from.u.v);
    }
}

/* The largest divisor d' whose key is below e, or 0 if none: for each
   column (y, z) the largest x with such a key. */
static void divisor_below(mpz_t u, int128 e)
{
    const int n = lattice_n;
    int128 best = -1;
    int bx = 0, by = 0, bz = 0;
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n; ++y) {
            int128 c = key_of(0, y, z);
            if (c >= e)
                break;
            int x = int(std::min<int128>((e - c - 1) >> 64, 2 * n));
            if (c + x * ONE > best) {
                best = c + x * ONE;
                bx = x, by = y, bz = z;
            }
        }
    if (best < 0)
        mpz_set_ui(u, 0);
    else
        mp_point(u, bx, by, bz);
}

/* The estimated bytes of the lines of a + b - s (minus) or a + b + s at the
   point with the key k, if the point lies in that interval. */
static int128 branch_bytes(int128 k, bool plus)
{
    bool in = plus ? plus_key_lo <= k && k <= plus_key_hi : minus_key_lo <= k && k <= minus_key_hi;
    return in ? line_bytes(k, plus) : 0;
}

/* The estimated bytes of the sorted answer by key, in buckets of one unit of
   log2: minus[b] and plus[b] for the keys in [b ONE, (b + 1) ONE). */
struct sorted_estimate {
    std::vector<int128> minus, plus;
    int128 total = 0;
};

/* Fill e in closed form, column (y, z) by column: its points fall one in
   each bucket from that of its first key on, and along them branch_bytes is
   about linear in x but at the keys of column_bytes.  Each linear part is
   added to its run of buckets as a + b t (t the bucket, in units of 2^-32)
   through difference arrays, so the whole costs O(n^2) steps. */
static void estimate_sorted(sorted_estimate& e)
{
    const int n = lattice_n;
    size_t buckets = size_t(key_top >> 64) + 2;
    for (bool plus : {false, true}) {
        std::vector<int128> constant(buckets + 1), slope(buckets + 1);
        const int128 breaks[] = {plus ? plus_key_lo : minus_key_lo,
                                 (plus ? plus_key_hi : minus_key_hi) + 1, log_60n - log_ab,
                                 log_6n + ONE};
        for (int z = 0; z <= n; ++z)
            for (int y = 0; y <= n; ++y) {
                int128 c = key_of(0, y, z);
                if (c > key_top)
                    break;
                int last = int(std::min<int128>(2 * n, (key_top - c) >> 64));
                int64_t first_bucket = int64_t(c >> 64);
                int starts[1 + std::size(breaks)] = {0};
                int count = 1;
                for (int128 b : breaks)
                    if (b > c && ((b - c + ONE - 1) >> 64) <= last)
                        starts[count++] = int((b - c + ONE - 1) >> 64);
                for (int j = 1; j < count; ++j)
                    for (int i = j; i > 0 && starts[i - 1] > starts[i]; --i)
                        std::swap(starts[i - 1], starts[i]);
                for (int j = 0; j < count; ++j) {
                    int from = starts[j], to = j + 1 < count ? starts[j + 1] - 1 : last;
                    if (from > to)
                        continue;
                    int128 w0 = branch_bytes(c + from * ONE, plus) << 32;
                    int128 w1 = branch_bytes(c + to * ONE, plus) << 32;
                    int128 step = to > from ? (w1 - w0) / (to - from) : 0;
                    size_t low = size_t(first_bucket + from), high = size_t(first_bucket + to);
                    constant[low] += w0 - step * int128(low);
                    constant[high + 1] -= w0 - step * int128(low);
                    slope[low] += step;
                    slope[high + 1] -= step;
                }
            }
        std::vector<int128>& out = plus ? e.plus : e.minus;
        out.assign(buckets, 0);
        int128 a = 0, b = 0;
        for (size_t t = 0; t < buckets; ++t) {
            a += constant[t];
            b += slope[t];
            out[t] = std::max<int128>((a + b * int128(t)) >> 32, 0);
            e.total += out[t];
        }
    }
}

/* A point of a bucket. */
struct keyed_point {
    int128 key;
    int x, y, z;
    bool operator<(const keyed_point& o) const { return key < o.key; }
};

/* Call f(p) for each point p with a key in [t ONE, (t + 1) ONE), one at
   most for each column (y, z), in no order. */
template <class F> static void for_each_bucket_point(size_t t, F f)
{
    const int n = lattice_n;
    int128 low = int128(t) << 64;
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n; ++y) {
            int128 c = key_of(0, y, z);
            if (c >= low + ONE)
                break;
            int128 x = c >= low ? 0 : (low - c + ONE - 1) >> 64;
            if (x <= 2 * n && c + x * ONE < low + ONE && c + x * ONE <= key_top)
                f(keyed_point{c + x * ONE, int(x), y, z});
        }
}

/* A bucket is looked at in PARTS parts of equal ranges of keys, only one of
   which is ever held in memory: a bucket holds up to one point for each
   column (y, z), (n + 1)^2 of them, 3.2 GB at n = 10^4 if held at once. */
static constexpr int PART_BITS = 12;
static constexpr int PARTS = 1 << PART_BITS;

/* The part of bucket t that holds the key k. */
static int part_of(size_t t, int128 k)
{
    return int((k - (int128(t) << 64)) >> (64 - PART_BITS));
}

/* The points of the part s of bucket t, by key. */
static std::vector<keyed_point> part_points(size_t t, int s)
{
    std::vector<keyed_point> points;
    for_each_bucket_point(t, [&](const keyed_point& p) {
        if (part_of(t, p.key) == s)
            points.push_back(p);
    });
    std::sort(points.begin(), points.end());
    return points;
}

/* The estimated bytes of the branch plus (or minus) in each part of bucket
   t, and the number of points in each. */
static void part_bytes(size_t t, bool plus, std::vector<int128>& bytes, std::vector<int>& points)
{
    bytes.assign(PARTS, 0);
    points.assign(PARTS, 0);
    for_each_bucket_point(t, [&](const keyed_point& p) {
        bytes[size_t(part_of(t, p.key))] += branch_bytes(p.key, plus);
        ++points[size_t(part_of(t, p.key))];
    });
}

/* The sorted cut at the estimated bytes target: the first bucket whose
   estimates reach it, in the order of the answer (minus buckets up, then
   plus buckets down), then the first part of it, and the first point of that
   part by key, whose own estimates do, or else the bucket's end.  As in
   search_cut, a larger target never gives an earlier cut. */
static cut sorted_cut(const sorted_estimate& e, int128 target)
{
    cut c;
    int128 done = 0;
    size_t buckets = e.minus.size();
    std::vector<int128> bytes;
    std::vector<int> points;
    if (target <= 0)
        return c;
    for (size_t t = 0; t < buckets; ++t) {
        if (done + e.minus[t] < target) {
            done += e.minus[t];
            continue;
        }
        part_bytes(t, false, bytes, points);
        for (int s = 0; s < PARTS; ++s) {
            if (done + bytes[size_t(s)] < target) {
                done += bytes[size_t(s)];
                continue;
            }
            for (const auto& p : part_points(t, s)) {
                done += branch_bytes(p.key, false);
                if (done >= target) { /* after the point p */
                    mp_point(c.u.v, p.x, p.y, p.z);
                    return c;
                }
            }
        }
        divisor_below(c.u.v, int128(t + 1) << 64);
        return c;
    }
    c.plus = true;
    for (size_t t = buckets; t-- > 0;) {
        if (done + e.plus[t] < target) {
            done += e.plus[t];
            continue;
        }
        part_bytes(t, true, bytes, points);
        for (int s = PARTS; s-- > 0;) {
            if (done + bytes[size_t(s)] < target) {
                done += bytes[size_t(s)];
                continue;
            }
            std::vector<keyed_point> in_part = part_points(t, s);
            for (size_t j = in_part.size(); j-- > 0;) {
                done += branch_bytes(in_part[j].key, true);
                if (done < target)
                    continue;
                /* After the point: the plus divisors > u, u the point before
                   it by key, in this part or the last one below that has one,
                   or else below the bucket. */
                int below = s - 1;
                while (j == 0 && below >= 0 && points[size_t(below)] == 0)
                    --below;
                if (j > 0) {
                    const auto& q = in_part[j - 1];
                    mp_point(c.u.v, q.x, q.y, q.z);
                } else if (below >= 0) {
                    const auto q = part_points(t, below).back();
                    mp_point(c.u.v, q.x, q.y, q.z);
                } else {
                    divisor_below(c.u.v, int128(t) << 64);
                }
                return c;
            }
        }
        divisor_below(c.u.v, int128(t) << 64);
        return c;
    }
    return c; /* u = 0: the end */
}

/* The next cut after pos in sorted order, at most end: a step of about
   2^-j times the bound, which holds at most (n + 1)^2 2^-j / ln 2 points, as
   no unit of log2 holds more than one x for each (y, z).  Low bounds are
   taken in one step, as there are few divisors below them. */
static void next_sorted_cut(cut& pos, const cut& end, int j)
{
    mpz_t step;
    mpz_init(step);
    if (!pos.plus) {
        if (mpz_cmp(pos.u.v, minus_divisors.lo) < 0) {
            mpz_sub_ui(pos.u.v, minus_divisors.lo, 1);
            if (mpz_sgn(pos.u.v) < 0)
                mpz_set_ui(pos.u.v, 0);
        }
        mpz_tdiv_q_2exp(step, pos.u.v, unsigned(j));
        if (mpz_sizeinbase(step, 2) < 40)
            mpz_set(step, pos.u.v);
        mpz_add(pos.u.v, pos.u.v, step);
        mpz_add_ui(pos.u.v, pos.u.v, 1);
        if (mpz_cmp(pos.u.v, minus_divisors.hi) >= 0) {
            pos.plus = true;
            mpz_set(pos.u.v, plus_divisors.hi);
        }
    } else {
        if (mpz_cmp(pos.u.v, plus_divisors.hi) > 0)
            mpz_set(pos.u.v, plus_divisors.hi);
        mpz_tdiv_q_2exp(step, pos.u.v, unsigned(j));
        if (mpz_sizeinbase(step, 2) < 40)
            mpz_set(step, pos.u.v);
        mpz_sub(pos.u.v, pos.u.v, step);
        if (mpz_cmp(pos.u.v, plus_divisors.lo) < 0)
            mpz_set_ui(pos.u.v, 0);
    }
    mpz_clear(step);
    if (!sorted_before(pos, end))
        pos = end;
}

// The walk of a slice, into memory.

/* Kept out of line, so that the output of the search inlines as before. */
__attribute__((noinline)) static char* put_number(char* p, int128 x)
{
    return put_int128(p, x);
}

__attribute__((noinline)) static char* put_number(char* p, const wide& x)
{
    return put_wide(p, x);
}

static char* put_text(char* p, const char* text)
{
    size_t n = strlen(text);
    memcpy(p, text, n);
    return p + n;
}

/* The line of print_candidate, into out; k is room for k. */
template <class Int>
static void put_candidate(text_buffer& out, const Int& i, const Int& d, const Int& q, Int& k,
                          bool detailed)
{
    char* p = out.room(line_room);
    if (detailed) {
        subtract(k, q, d);
        halve(k);
        p = put_text(p, "i: ");
        p = put_number(p, i);
        p = put_text(p, " k: ");
        p = put_number(p, k);
        p = put_text(p, "   (");
        p = put_number(p, d);
        p = put_text(p, " , ");
        p = put_number(p, q);
        p = put_text(p, ")");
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
    bool plus = !(d < plus_lo<Int>)&&!(plus_hi<Int> < d);
    bool minus = !(d < minus_lo<Int>)&&!(minus_hi<Int> < d);
    if (!plus && !minus)
        return;
    half_sum(i, pair_sum<Int>, d, q);
    if (plus)
        put_candidate(out, i, d, q, k, detailed);
    if (minus && subtract(i, pair_sum<Int>, i))
        put_candidate(out, i, d, q, k, detailed);
}

/* Call column(x, y, z, end) for each part of a column (x, y) in [from, to)
   of search order that may hold a line: its points z up to, not including,
   end. */
template <class Column> static void for_each_column(const cut& from, const cut& to, Column column)
{
    const int n = lattice_n;
    for (int x = from.x; x <= std::min(to.x, 2 * n); ++x)
        for (int y = x == from.x ? from.y : 0; y <= std::min(x == to.x ? to.y : n, n); ++y) {
            int z = x == from.x && y == from.y ? from.z : 0;
            int end = x == to.x && y == to.y ? std::min(to.z, n + 1) : n + 1;
            if (z >= end)
                continue;
            if (key_of(x, y, z) > key_top) {
                if (z == 0)
                    break;
                continue;
            }
            column(x, y, z, end);
        }
}

/* The lines of the places in [from, to) of search order, into out: each
   column from its first point, d = 2d' and q = 2q' formed there, then the
   steps of the search by 5. */
template <class Int>
static void put_search_slice(const cut& from, const cut& to, text_buffer& out, bool detailed)
{
    const int n = lattice_n;
    Int d, q, i, k;
    for_each_column(from, to, [&](int x, int y, int z, int end) {
        lattice_number(d, x + 1, y, z);
        lattice_number(q, 2 * n + 1 - x, n - y, n - z);
        while (!(q < d)) {
            put_pair(out, d, q, i, k, detailed);
            if (++z == end)
                break;
            multiply_small(d, 5);
            divide_exact(q, 5);
        }
    });
}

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

/* The decimals that put_decimal_slice works in, made once by each thread of
   a run rather than for every chunk. */
struct slice_rooms {
    decimal foot_d, foot_q, d, q, room[5];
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
    Int sum, d, q, i, k;
    add(sum, a<Int>, b<Int>);
    for (bool is_plus : {false, true})
        walk_in_order(is_plus ? plus : minus, is_plus, [&](int x, int y, int z) {
            sorted_value(x, y, z, is_plus, sum, i, d, q, detailed);
            put_candidate(out, i, d, q, k, detailed);
        });
}

// The run: chunks, threads and the writer.

/* What a run in slices prints, and where it stands. */
static struct {
    bool sorted, detailed, wide;
    bool decimals; /* the whole answer's lines, on the decimal path */
    cut pos, end;  /* the next chunk starts at pos; the slice ends at end */
    int sorted_j = 0;
} slicing;

/* Estimated bytes of a chunk: enough to keep each thread busy between two
   locks, few enough that a thread's buffers stay in its core's cache. */
static constexpr int128 CHUNK_BYTES = 1 << 16;

/* The buffers of each thread: enough that a thread can run this many chunks
   ahead of a slower one before it has to wait (measured: with two, a thread
   that waits is often woken on the other's processor, and both then run at
   half speed until the kernel moves one). */
static constexpr int OWN_BUFFERS = 8;

/* The most bytes of a chunk of the sorted order, which costs a look at every
   column (y, z) however few points it holds. */
static constexpr int128 SORTED_CHUNK_BYTES = 1 << 20;

/* The next chunk [from, to) of the slice; false when none is left. */
static bool next_chunk(cut& from, cut& to)
{
    if (slicing.sorted ? !sorted_before(slicing.pos, slicing.end)
                       : !search_before(slicing.pos, slicing.end))
        return false;
    from = slicing.pos;
    if (slicing.sorted)
        next_sorted_cut(slicing.pos, slicing.end, slicing.sorted_j);
    else
        advance_chunk(slicing.pos, slicing.end, CHUNK_BYTES);
    to = slicing.pos;
    return true;
}

/* Compute the lines of the chunk [from, to) into out, in the thread's
   decimals work where the lines are on the decimal path. */
static void put_chunk(const cut& from, const cut& to, text_buffer& out, slice_rooms& work)
{
    out.size = 0;
    out.lines = 0;
    if (slicing.sorted && slicing.wide)
        put_sorted_slice<wide>(from, to, out, slicing.detailed);
    else if (slicing.sorted)
        put_sorted_slice<int128>(from, to, out, slicing.detailed);
    else if (slicing.decimals)
        put_decimal_slice(from, to, out, slicing.detailed, work);
    else if (slicing.wide)
        put_search_slice<wide>(from, to, out, slicing.detailed);
    else
        put_search_slice<int128>(from, to, out, slicing.detailed);
}

/* Write n bytes at p to standard output after what is buffered; the error
   number of a failed write, or 0. */
static int write_chunk(const char* p, size_t n)
{
    out_flush();
    while (n > 0) {
        ssize_t w = out_write(out_fd, p, n);
        if (w < 0) {
            if (write_may_go_on(errno))
                continue;
            return errno;
        }
        p += w;
        n -= size_t(w);
    }
    return 0;
}

/* The same, lending the pipe the pages where it takes them. */
static int lend_chunk(const char* p, size_t n)
{
    out_flush();
    int error = 0;
    size_t lent = lend_bytes(p, n, error);
    return error != 0 ? error : write_chunk(p + lent, n - lent);
}

/* The pages a thread lends to a pipe: two regions of a huge page each, used
   in turn, its chunks one after another in each, each on whole pages of its
   own with room for LEND_SLOT bytes.  Those pages are filled once: before a
   region is filled again, once every chunk in it is out, its pages are
   dropped (MADV_DONTNEED), so that the lent ones live on in the pipes until
   read and the region starts again on fresh ones. */
static constexpr size_t LEND_SLOT = size_t(1) << 17;
static_assert(LEND_SLOT >= 2 * CHUNK_BYTES && LENT_CHUNK % LEND_SLOT == 0);
/* The most room a chunk is given in a region: all that is left of it, but
   the tests make it small, so that chunks outgrow it and move to the heap. */
static size_t lent_room_most = LENT_CHUNK;
struct lent_regions {
    char* base = nullptr;     /* two regions of LENT_CHUNK bytes, or nullptr */
    int region = 1;           /* the region being filled */
    size_t used = LENT_CHUNK; /* its bytes taken so far, in whole pages */
    int unsent[2] = {};       /* the chunks of each region not yet out */

    explicit lent_regions(bool lend)
    {
        if (lend)
            base = map_pages(2 * LENT_CHUNK, true);
    }
    ~lent_regions()
    {
        if (base != nullptr)
            munmap(base, 2 * LENT_CHUNK);
    }
    /* Whether the next chunk may be filled: in this region where it has
       room, else in the other once every chunk in it is out, which is then
       dropped. */
    bool ready()
    {
        if (base == nullptr || used + LEND_SLOT <= LENT_CHUNK)
            return true;
        int other = 1 - region;
        if (unsent[other] != 0)
            return false;
        (void)madvise(base + size_t(other) * LENT_CHUNK, LENT_CHUNK, MADV_DONTNEED);
        region = other;
        used = 0;
        return true;
    }
    /* Give out the room of the next chunk; return its region's count of
       unsent chunks. */
    int* take(text_buffer& out)
    {
        if (base == nullptr)
            return nullptr;
        out.lend(base + size_t(region) * LENT_CHUNK + used,
                 std::min(LENT_CHUNK - used, lent_room_most));
        ++unsent[region];
        return &unsent[region];
    }
    /* The chunk given out last holds n bytes. */
    void filled(size_t n)
    {
        if (base != nullptr)
            used += (n + 4095) / 4096 * 4096;
    }
};

/* The most threads that lend: their regions then take at most 32 MiB. */
static constexpr int MAX_LENDING_THREADS = 8;

/* About how many bytes of address space one thread of a run in slices takes
   at most: its own buffers, each with room for a chunk and two of the
   longest lines (a slow reader lets every one of them fill), the numbers of
   its chunks, its stack and the pages it may lend.  At n = 10^6 that is
   about 140 MB; two threads stalled behind a sleeping reader took 142 MB
   there, one thread on its own 10.5. */
static size_t thread_bytes()
{
    return OWN_BUFFERS * (size_t(CHUNK_BYTES) + 2 * (line_room + 64)) + 3 * line_room +
           THREAD_STACK + 2 * LENT_CHUNK;
}

/* The most threads, at most asked and at least one, that fit with the
   set-up for n in the address space that ulimit -v allows: where memory is
   short a run on fewer threads prints the same bytes, where more would run
   out. */
static int threads_that_fit(int n, int asked)
{
    struct rlimit limit;
    if (asked <= 1 || getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return asked;
    uint64_t room = limit.rlim_cur, setup = uint64_t(memory_needed_mb(n)) << 20;
    uint64_t fit = room > setup ? (room - setup) / thread_bytes() : 0;
    return int(std::clamp<uint64_t>(fit, 1, uint64_t(asked)));
}

/* Note what the given number of threads adds to a run's memory, for the
   out-of-memory message. */
static void count_thread_memory(int threads)
{
    memory_threads_mb = long((uint64_t(threads) * thread_bytes()) >> 20);
}

/* Whether the threads lend their chunks to the pipe at standard output. */
static bool lend_in_slices(int threads)
{
    return slicing.decimals && threads <= MAX_LENDING_THREADS &&
           2 * (line_room + 64) <= LEND_SLOT - CHUNK_BYTES && lend_to_out();
}

/* Print the slice with the given number of threads, this one among them.
   Each thread computes the chunks it takes into OWN_BUFFERS buffers of its
   own, which stay in the cache of its core; a computed chunk waits in a ring
   until every chunk before it is out.  Whichever thread finds the next chunk
   due and no one writing becomes the writer and writes out all that are due,
   so no thread waits for another's chunk while it has a buffer free.  At most
   OWN_BUFFERS chunks per thread are in flight.  Into a pipe, the chunks of
   the decimal path are lent from lent_regions.  A thread waits only for its
   own chunks to be written, so a written chunk wakes its owner alone, and a
   failure every thread. */
static void run_slice(int threads)
{
    progress.start = now_ns();
    const bool lend = lend_in_slices(threads);
    struct due {
        const text_buffer* text = nullptr;        /* computed, waiting to be written */
        bool* busy = nullptr;                     /* its owner's flag, cleared once written */
        int* unsent = nullptr;                    /* its region's count, where it is lent */
        std::condition_variable* owner = nullptr; /* wakes its owner */
    };
    const size_t slots = OWN_BUFFERS * size_t(std::max(threads, 1));
    std::vector<due> ring(slots);
    std::mutex lock;
    std::vector<std::condition_variable*> sleepers; /* every thread's, woken on a failure */
    size_t taken = 0, turn = 0;                     /* chunks taken so far; the one to write next */
    bool writing = false;
    int error = 0; /* of a failed write, which stops every thread */
    auto work = [&] {
        text_buffer own[OWN_BUFFERS];
        lent_regions lent(lend);
        slice_rooms rooms;
        bool busy[OWN_BUFFERS] = {};
        bool last = false; /* no chunk is left to take */
        cut from, to;
        std::condition_variable written; /* one of this thread's chunks is out, or the
                                            run failed */
        std::unique_lock<std::mutex> hold(lock);
        sleepers.push_back(&written);
        for (;;) {
            if (error != 0)
                break; /* nothing is written after a failure, own buffers included */
            if (!writing && ring[turn % slots].text != nullptr) {
                writing = true;
                while (error == 0 && ring[turn % slots].text != nullptr) {
                    due d = ring[turn % slots];
                    hold.unlock();
                    int e = d.unsent != nullptr && d.text->slot != nullptr
                                ? lend_chunk(d.text->data(), d.text->size)
                                : write_chunk(d.text->data(), d.text->size);
                    hold.lock();
                    error = e;
                    if (d.unsent != nullptr)
                        --*d.unsent;
                    progress.done += d.text->lines;
                    ring[turn % slots] = due();
                    *d.busy = false;
                    ++turn;
                    d.owner->notify_one();
                }
                writing = false;
                if (error != 0)
                    for (std::condition_variable* c : sleepers)
                        c->notify_one();
                if (error == 0)
                    show_progress(false);
                continue;
            }
            int b = int(std::find(busy, busy + OWN_BUFFERS, false) - busy);
            if (b < OWN_BUFFERS && !last && lent.ready()) {
                if (!next_chunk(from, to)) {
                    last = true;
                    continue;
                }
                size_t k = taken++;
                busy[b] = true;
                int* unsent = lent.take(own[b]);
                hold.unlock();
                put_chunk(from, to, own[b], rooms);
                hold.lock();
                lent.filled(own[b].slot != nullptr ? own[b].size : 0);
                ring[k % slots] = {&own[b], &busy[b], unsent, &written};
                continue;
            }
            if (last && std::find(busy, busy + OWN_BUFFERS, true) == busy + OWN_BUFFERS)
                break;
            written.wait(hold);
        }
        sleepers.erase(std::find(sleepers.begin(), sleepers.end(), &written));
    };
    /* As many threads as start, this one the first. */
    std::vector<std::thread> workers;
    thread_starts starts;
    for (int t = 1; t < threads; ++t) {
        try {
            starts.next();
            workers.emplace_back([&] {
                starts.free_to_move();
                work();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    starts.done();
    work();
    for (std::thread& w : workers)
        w.join();
    if (error != 0)
        write_failed(error);
    show_progress(true);
}

/* The number of lines of the places between two cuts. */
static int128 count_slice(const cut& from, const cut& to)
{
    if (slicing.sorted) {
        owned_interval minus, plus;
        sorted_slice(from, to, minus, plus);
        int x_last = 2 * lattice_n;
        return count_divisors(minus.lo, minus.hi, 0, x_last) +
               count_divisors(plus.lo, plus.hi, 0, x_last);
    }
    return count_search_slice(from, to, plus_divisors) +
           count_search_slice(from, to, minus_divisors);
}

/* What a run in slices is asked for: the values in [min, max] (no upper end
   without max), in which order and form, the shard shard_i of shard_k, and
   whether to count them or show progress. */
struct slice_request {
    const mpz_t* min;
    const mpz_t* max;
    bool count, sorted, detailed, progress;
    int shard_i, shard_k;
    bool decimals; /* the plain and labelled lines may come from the decimal path */
};

/* Print the answer, or the shard shard_i of shard_k of it, in slices, with
   the given number of threads; or, with count, the number of its lines. */
static void answer_in_slices(int n, const slice_request& r, int threads)
{
    set_up_lattice(n, *r.min, r.max);
    set_up_estimate(r.detailed);
    slicing.sorted = r.sorted;
    slicing.detailed = r.detailed;
    slicing.wide = n > MAX_N_INT128;
    slicing.decimals =
        r.decimals && slicing.wide && !r.sorted && mpz_sgn(*r.min) == 0 && r.max == nullptr;
    cut start, end;
    if (r.sorted) {
        end.plus = true;
    } else {
        end.x = 2 * n + 1;
    }
    cut from = start, to = end;
    if (r.shard_k > 1) {
        /* The cuts at the estimated bytes total (I - 1) / K and total I / K. */
        if (r.sorted) {
            sorted_estimate e;
            estimate_sorted(e);
            if (r.shard_i > 1)
                from = sorted_cut(e, e.total * (r.shard_i - 1) / r.shard_k);
            if (r.shard_i < r.shard_k)
                to = sorted_cut(e, e.total * r.shard_i / r.shard_k);
        } else {
            int128 total = estimate_search();
            if (r.shard_i > 1)
                from = search_cut(total * (r.shard_i - 1) / r.shard_k);
            if (r.shard_i < r.shard_k)
                to = search_cut(total * r.shard_i / r.shard_k);
        }
    }
    if (r.count) {
        print_int128(count_slice(from, to));
        end_line();
        return;
    }
    progress.on = r.progress;
    progress.done = 0;
    progress.shown = -1;
    progress.width = 0;
    if (r.progress)
        progress.total = count_slice(from, to);
    slicing.pos = from;
    slicing.end = to;
    /* A sorted chunk is walked in windows, each of which looks at every
       column (y, z) once: it aims at a window's WINDOW_AIM points, or at
       SORTED_CHUNK_BYTES of lines (a plain line has about a quarter of the
       room of a labelled one) where those are long. */
    int128 line = int128(line_room) / (r.detailed ? 1 : 4) + 1;
    int128 points = std::clamp<int128>(SORTED_CHUNK_BYTES / line, 1, WINDOW_AIM);
    int128 most = 3 * (int128(n) + 1) * (int128(n) + 1) / 2;
    slicing.sorted_j = 0;
    while (slicing.sorted_j < 60 && (most >> slicing.sorted_j) > points)
        ++slicing.sorted_j;
    if (slicing.decimals)
        set_up_decimals();
    if (slicing.wide) {
        set_up_powers<wide>(primes, exponents);
        set_up_products(n <= MAX_N_PRODUCT_TABLES && !slicing.decimals, primes, exponents);
        set_up_range_bounds<wide>();
    } else {
        set_up_powers<int128>(primes, exponents);
        set_up_range_bounds<int128>();
    }
    run_slice(threads);
}

// ---------------------------------------------------------------------------
// The command line.

/* The threads asked for, or one for each online processor; fewer where
   memory is short. */
static int thread_count(int n, const request& r)
{
    int asked = r.threads;
    if (asked == 0)
        asked = int(std::clamp<long>(sysconf(_SC_NPROCESSORS_ONLN), 1, MAX_THREADS));
    return threads_that_fit(n, asked);
}

/* Whether the answer is printed in slices: if the command line asks for a
   shard or for progress, or if threads can gain: past int128, when not
   counting, unless one thread is asked for, or unless the plain search runs
   on decimals below MIN_N_DECIMAL_THREADS and no thread count is asked for. */
static bool in_slices(int n, const request& r, bool decimals)
{
    bool is_wide = n > MAX_N_INT128;
    bool plain = !r.count && !r.sorted && !r.has_min && !r.has_max;
    bool small = plain && decimals && r.threads == 0 && n < MIN_N_DECIMAL_THREADS;
    return r.shard_k > 1 || r.progress || (is_wide && !r.count && !small && thread_count(n, r) > 1);
}

/* Print the answer in slices where in_slices says so; false, with nothing
   done, elsewhere.  Kept out of main and marked cold, as answer_by_size is,
   so that the search that main runs compiles as it did (temp 21 took 2.03
   million instructions with this not cold, 1.89 with it cold); its threads
   run in what it calls, which is compiled as before. */
__attribute__((noinline, cold)) static bool answered_in_slices(int n, const request& r,
                                                               bool decimals)
{
    if (!in_slices(n, r, decimals))
        return false;
    bool is_wide = n > MAX_N_INT128;
    slice_request s = {&r.min,     r.has_max ? &r.max : nullptr,
                       r.count,    r.sorted,
                       r.detailed, r.progress,
                       r.shard_i,  r.shard_k,
                       decimals};
    int threads = is_wide ? thread_count(n, r) : 1;
    if (!r.count)
        count_thread_memory(threads);
    answer_in_slices(n, s, threads);
    return true;
}

/* Print what the new modes ask for: a count, the values sorted, or the
   values in a range in the order of the search.  Kept out of main, and
   marked cold, so that the plain search that main runs compiles as it did
   before (the modes under it are then compiled for size: the sorted order
   takes about 6% more instructions). */
__attribute__((noinline, cold)) static void answer_by_size(int n, const request& r)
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
    parse_command_line(r, argc, argv, {MAX_N, MAX_N_INT128, MIN_N_DECIMAL_THREADS});
    if (r.nargs == 0)
        usage_error("missing n");
    int n = int_argument("n", r.args[0], MAX_N);
    if (r.nargs == 2 && detail_argument(r.args[1]))
        r.detailed = true;
    lines_by how = choose_path();
    /* A negative n leaves 3 and 5 negative exponents: no divisor, no output. */
    if (n < 0) {
        if (r.count)
            out_text("0\n");
        out_flush();
        return close_stdout();
    }
    report_out_of_memory(n);
    set_up(n);
    if (n > MAX_N_INT128)
        enlarge_pipe(); /* for the long outputs: int128's take a few pipefuls at most */
    bool decimals =
        how == lines_by::decimals || (how == lines_by::fastest && n > MAX_N_INT128 &&
                                      n <= MAX_N_DECIMAL && decimal_path_in_use->vector);
    if (answered_in_slices(n, r, decimals)) {
        /* a shard, progress, or threads */
    } else if (!r.count && !r.sorted && !r.has_min && !r.has_max) {
        if (decimals)
            decimal_search(r.detailed);
        else if (n <= MAX_N_INT128)
            search<int128>(r.detailed);
        else
            search<wide>(r.detailed);
    } else {
        answer_by_size(n, r);
    }
    out_flush();
    return close_stdout();
}
