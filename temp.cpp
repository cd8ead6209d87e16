// temp: every exact solution of one square-difference search.
//
// usage: temp [-lcs] [--tsv] [--nth K] [-j N] [--shard I/K] [--progress] [--min X] [--max Y]
//             n [detail]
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
// "i: 77 k: 59   (2 , 120)"; with --tsv the same numbers tab-separated,
// "77\t59\t2\t120".  With --min X and --max Y only the values
// X <= i <= Y are printed; with -s they come in ascending order, and with -c
// only their number is printed, one line; with --nth K only the K-th of them in
// ascending order (past the last, a message and status 1).  These come from
// the divisors of 60^n by size: a count walks no values, --nth finds its
// value from counts, and a range starts at its first.
//
// -j N computes on N threads (by default one for each processor it may use),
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
#include <climits>
#include <cstdint>
#include <gmp.h>
#include <tuple>
#include <type_traits>
#include <unistd.h>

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
#include "src/by_size/modes.hpp"
#include "src/by_size/nth.hpp"
#include "src/slices/progress.hpp"
#include "src/slices/processors.hpp"
#include "src/slices/thread_starts.hpp"
#include "src/slices/cut.hpp"
#include "src/slices/estimate.hpp"
#include "src/slices/search_cuts.hpp"
#include "src/slices/sorted_cuts.hpp"
#include "src/slices/slice_lines.hpp"
#include "src/slices/run.hpp"
#include "src/slices/answer.hpp"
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
// The search is written once for every width; N_value and pair_sum are held
// at each width Int, as N_value<int128> and N_value<wide>, and N_value also
// as a decimal (by set_up_decimals), the one the decimal search reads.

/* The primes of N, in the order in which the search places them: those of
   the lattice of the values by size. */
static constexpr int primes[] = {2, 3, 5};
static constexpr int NUM_PRIMES = 3;
static_assert(NUM_PRIMES == LATTICE_PRIMES);

/* The problem state of one run: N = 4ab and 2(a + b), what the two
   candidates of a pair add up to, at each width; the exponent in N of the
   prime with the same index, 2n + 2, n and n; and the room in which the
   lines of a pair are formed, kept from pair to pair so that a wide one
   keeps its room.  The program's is in static storage for its one run; a
   library call has its own. */
struct problem_state {
    std::tuple<int128, wide, decimal> N_value;
    std::tuple<int128, wide> pair_sum;
    int exponents[NUM_PRIMES] = {0, 0, 0};
    std::tuple<int128, wide> candidate, k; /* of print_pair and print_candidate */
};
static problem_state program_problem;
static thread_local problem_state* problem = &program_problem;

template <class Int> static Int& N_value()
{
    return std::get<Int>(problem->N_value);
}
template <class Int> static Int& pair_sum()
{
    return std::get<Int>(problem->pair_sum);
}

/* The whole state of one run, every section's, for a run that is not the
   program's: a library call makes one, and engine_scope makes it the state
   of its thread and of the threads that its run starts. */
struct engine {
    output_state output;
    pages_state pages;
    digit_state digits;
    walk_state walk;
    lattice_state lattice;
    count_state counts;
    range_state ranges;
    model_state model;
    progress_state progress;
    slice_state slice;
    slicing_state slicing;
    problem_state problem;
};

/* Every section's pointer to the state of the run in use on a thread. */
struct state_pointers {
    output_state* output;
    pages_state* paged;
    digit_state* digit_setup;
    walk_state* walking;
    lattice_state* lattice;
    count_state* counts;
    range_state* ranges;
    model_state* model;
    progress_state* progress;
    slice_state* slice_setup;
    slicing_state* slicing;
    problem_state* problem;
};

static state_pointers pointers_in_use()
{
    return {output, paged, digit_setup, walking,     lattice, counts,
            ranges, model, progress,    slice_setup, slicing, problem};
}

static void use_pointers(const state_pointers& p)
{
    output = p.output;
    paged = p.paged;
    digit_setup = p.digit_setup;
    walking = p.walking;
    lattice = p.lattice;
    counts = p.counts;
    ranges = p.ranges;
    model = p.model;
    progress = p.progress;
    slice_setup = p.slice_setup;
    slicing = p.slicing;
    problem = p.problem;
}

/* Point every section of this thread at the state of the engine at e. */
static void enter_engine(void* e)
{
    engine& s = *static_cast<engine*>(e);
    use_pointers({&s.output, &s.pages, &s.digits, &s.walk, &s.lattice, &s.counts, &s.ranges,
                  &s.model, &s.progress, &s.slice, &s.slicing, &s.problem});
}

/* The engine e in use on this thread while this lives; then the state in
   use before, so that a call made within another (from its callback, say)
   leaves the outer one as it was. */
class engine_scope
{
  public:
    explicit engine_scope(engine& e) : saved(pointers_in_use()), saved_run(state_in_use)
    {
        state_in_use = {enter_engine, &e};
        enter_engine(&e);
    }
    engine_scope(const engine_scope&) = delete;
    engine_scope& operator=(const engine_scope&) = delete;
    ~engine_scope()
    {
        use_pointers(saved);
        state_in_use = saved_run;
    }

  private:
    state_pointers saved;
    run_state saved_run;
};

// ---------------------------------------------------------------------------
// The search.

/* The arithmetic it needs at each width is that of src/numbers and
   src/decimal: every value is non-negative, and no result shares its storage
   with an operand but the second of subtract.  The decimal problem state is
   made only where the decimal search runs (set_up_decimals, below). */
static void set_up_decimals();

/* Write value in decimal, with a leading '-' when negative, into the room
   that end_line keeps. */
static void print_int128(int128 value)
{
    output->out_len =
        size_t(put_int128(output->out_buf + output->out_len, value) - output->out_buf);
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
    const int m = problem->exponents[NUM_PRIMES - 1];
    const int128 sum = pair_sum<int128>();
    char* p = output->out_buf + output->out_len;
    const char* room_for_two = output->out_buf + sizeof output->out_buf - 2 * output->line_room;
    for (int e = 0; e <= m && !(q < d); ++e) {
        if (p > room_for_two) {
            output->out_len = size_t(p - output->out_buf);
            out_flush();
            p = output->out_buf;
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
    output->out_len = size_t(p - output->out_buf);
    if (output->out_len + output->line_room > sizeof output->out_buf)
        out_flush();
}

static void print_number(int128 x)
{
    print_int128(x);
}

static void print_number(const wide& x)
{
    print_wide(x);
}

/* Print one candidate i of the pair (d, q), alone or with k = (q - d) / 2
   and the pair.  Always inlined: called, temp -s 21 took 5,464,281
   instructions instead of 5,243,234. */
template <class Int>
__attribute__((always_inline)) static inline void print_candidate(const Int& i, const Int& d,
                                                                  const Int& q, bool detailed)
{
    if (detailed) {
        Int& k = std::get<Int>(problem->k);
        subtract(k, q, d);
        halve(k);
        const char* const* text = line_texts();
        out_text(text[0]);
        print_number(i);
        out_text(text[1]);
        print_number(k);
        out_text(text[2]);
        print_number(d);
        out_text(text[3]);
        print_number(q);
        out_text(text[4]);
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
    Int& i = std::get<Int>(problem->candidate);
    half_sum(i, pair_sum<Int>(), d, q);
    print_candidate(i, d, q, detailed);
    if (subtract(i, pair_sum<Int>(), i))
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
        int m = problem->exponents[level];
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
    generate_factor_pairs<0>(Int(1), N_value<Int>(), detailed);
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
   always, the int128 ones where they fit; N in base 10^18 only where the
   search is to walk from it (--nth forms its one value from a + b and the
   lattice: turning N to base 10^18 took 2.1 s of the 7.5 s of temp --nth K
   3000000, K the middle). */
static void set_up(int n, bool walk_from_N = true)
{
    mpz_t x, y;
    mpz_inits(x, y, nullptr);
    mp_power(x, 10, n);
    mp_power(y, 6, n);
    /* 2(a + b) is turned to base 10^18 whole: a and b apart took 0.8 MB
       more at n = 10^6, which a run in slices then kept unused. */
    mpz_t sum;
    mpz_init(sum);
    mpz_add(sum, x, y);
    mpz_mul_2exp(sum, sum, 1);
    pair_sum<wide>() = mp_to_wide(sum);
    mpz_clear(sum);
    mpz_mul(x, x, y);
    mpz_mul_2exp(x, x, 2);
    if (walk_from_N)
        N_value<wide>() = mp_to_wide(x);
    set_up_line_room(mpz_sizeinbase(x, 10)); /* a labelled line, of the digits of N */
    mpz_clears(x, y, nullptr);
    if (n <= MAX_N_INT128) {
        int128 a = power(10, n), b = power(6, n);
        N_value<int128>() = (a * b) << 2;
        pair_sum<int128>() = 2 * (a + b);
    }
    problem->exponents[0] = 2 * (n + 1);
    problem->exponents[1] = n;
    problem->exponents[2] = n;
}

/* Fill the decimal problem state for the n that set_up was given: N, which
   the search starts from, and the sums that the walk reads; and make the room
   of every decimal of the search. */
static void set_up_decimals()
{
    int n = problem->exponents[1];
    mpz_t x, y, z;
    mpz_inits(x, y, z, nullptr);
    mp_power(x, 10, n);
    mp_power(y, 6, n);
    mpz_add(z, x, y);
    mpz_mul_2exp(z, z, 1);
    /* No value of the search, nor a sum on the way to one, reaches 10N. */
    mpz_mul(x, x, y);
    mpz_mul_2exp(x, x, 2);
    set_up_decimal_room(mpz_sizeinbase(x, 10) + 2);
    set_up_walk(z, problem->exponents[2]);
    N_value<decimal>() = mp_to_decimal(x);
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
// (sorted.hpp); modes.hpp prints them, each as the search prints it, and
// nth.hpp finds the K-th in ascending order from the counts.

/* Print the values in the range in the order of the search. */
template <class Int> static void search_range(bool detailed)
{
    print_range(pair_sum<Int>(), primes, problem->exponents,
                [detailed](const Int& i, const Int& d, const Int& q) {
                    print_candidate(i, d, q, detailed);
                });
}

/* Print the values in the range in ascending order. */
template <class Int> static void search_sorted(bool detailed)
{
    print_sorted(pair_sum<Int>(), primes, problem->exponents, detailed,
                 [detailed](const Int& i, const Int& d, const Int& q) {
                     print_candidate(i, d, q, detailed);
                 });
}

/* Print the values in the range in ascending order on the decimal path,
   unit by unit (by_size/units.hpp), the lines going out through the pages
   of the decimal output. */
static void decimal_sorted(bool detailed)
{
    set_up_decimals();
    fast_out_begin();
    print_sorted_units(detailed);
    fast_out_finish();
}

/* Print the K-th value of the range in ascending order, as the sorted order
   prints it; false, with nothing printed, if the range holds fewer values,
   and count gets how many it holds. */
template <class Int> static bool search_nth(const mpz_t k, bool detailed, int128& count)
{
    nth_place p;
    if (!find_nth(k, p, count))
        return false;
    if constexpr (std::is_same_v<Int, int128>)
        set_up_powers<int128>(primes, problem->exponents); /* wide numbers come from GMP */
    Int sum{}, i{}, d{}, q{};                              /* a + b, the value and the pair */
    sum = pair_sum<Int>();
    halve(sum);
    sorted_value(p.x, p.y, p.z, p.plus, sum, i, d, q, detailed);
    print_candidate(i, d, q, detailed);
    return true;
}

// ---------------------------------------------------------------------------
// Slices: shards and threads (src/slices/: cuts, the estimate of bytes, the
// lines of a slice, the run of its chunks on threads, and its plan).

/* Print the answer, or the shard shard_i of shard_k of it, in slices, with
   the given number of threads; or, with count, the number of its lines.
   Kept out of main, where the search for n = 21 runs: inlined there, it
   changed that loop's registers, and temp 21 took 1,471,184 instructions
   instead of 1,458,921. */
__attribute__((noinline)) static void answer_in_slices(int n, const slice_request& r, int threads)
{
    if (!r.count)
        count_thread_memory(threads);
    if (!plan_slices(n, r, n > MAX_N_INT128, threads))
        return; /* counted */
    if (slicing->decimals || slicing->units)
        set_up_decimals();
    /* What the threads of a sorted run share, made on them before they start
       its chunks. */
    if (slicing->units)
        set_up_units(threads, [threads](int parts, const auto& part) {
            parts_on_threads(threads, parts, [&part](int, int i) { part(i); });
        });
    if (slicing->wide) {
        set_up_powers<wide>(primes, problem->exponents);
        set_up_products(n <= MAX_N_PRODUCT_TABLES && !slicing->decimals, primes,
                        problem->exponents);
        set_up_range_bounds<wide>();
        set_up_slice_sum(pair_sum<wide>());
        if (!slicing->decimals && !slicing->sorted)
            set_up_slice_origin(slicing->pos, N_value<wide>());
    } else {
        set_up_powers<int128>(primes, problem->exponents);
        set_up_range_bounds<int128>();
        set_up_slice_sum(pair_sum<int128>());
    }
    run_slice(threads);
}

// ---------------------------------------------------------------------------
// The command line.

/* The threads asked for, or one for each processor this process may use. */
static int threads_asked(const request& r)
{
    return r.threads != 0 ? r.threads
                          : default_threads(affinity_processors(), sysconf(_SC_NPROCESSORS_ONLN),
                                            cgroup_processors(), MAX_THREADS);
}

/* The threads that compute lines: those asked for, fewer where memory is
   short. */
static int thread_count(int n, const request& r)
{
    return threads_that_fit(n, threads_asked(r));
}

/* Whether the answer is printed in slices, on the given threads: if the
   command line asks for a shard or for progress, or if threads can gain:
   past int128, when not counting, unless the plain search runs on decimals
   below MIN_N_DECIMAL_THREADS and no thread count is asked for. */
static bool in_slices(int n, const request& r, bool decimals, int threads)
{
    bool is_wide = n > MAX_N_INT128;
    bool plain = !r.count && !r.sorted && !r.has_min && !r.has_max;
    bool small = plain && decimals && r.threads == 0 && n < MIN_N_DECIMAL_THREADS;
    return r.shard_k > 1 || r.progress || (is_wide && !r.count && !small && threads > 1);
}

/* The run in slices that the command line asks for.  A shard past int128
   places its cuts on the threads asked for, counted or not: the estimate
   behind them takes about n^2 steps. */
static slice_request slices_asked(int n, const request& r, bool decimals)
{
    const int cut_threads = r.shard_k > 1 && n > MAX_N_INT128 ? threads_asked(r) : 1;
    return {&r.min,     r.has_max ? &r.max : nullptr,
            r.count,    r.sorted,
            r.detailed, r.progress,
            r.shard_i,  r.shard_k,
            decimals,   cut_threads};
}

/* Print what the modes by size ask for: a count, the values sorted, or the
   values in a range in the order of the search. */
static void answer_by_size(int n, const request& r, bool decimals, bool lattice_ready)
{
    bool is_wide = n > MAX_N_INT128;
    if (!lattice_ready)
        set_up_lattice(n, r.min, r.has_max ? &r.max : nullptr);
    if (r.count)
        print_count();
    else if (r.sorted && decimals && units_fit(n, 1))
        decimal_sorted(r.detailed);
    else if (r.sorted && is_wide)
        search_sorted<wide>(r.detailed);
    else if (r.sorted)
        search_sorted<int128>(r.detailed);
    else if (is_wide)
        search_range<wide>(r.detailed);
    else
        search_range<int128>(r.detailed);
}

/* Print the value that --nth asks for; false, with nothing printed, past
   the last value of the range, and count gets how many there are.  n < 0
   has none. */
static bool answer_nth(int n, const request& r, int128& count)
{
    count = 0;
    if (n < 0)
        return false;
    set_up(n, false);
    set_up_lattice(n, r.min, r.has_max ? &r.max : nullptr);
    return n > MAX_N_INT128 ? search_nth<wide>(r.nth_k, r.detailed, count)
                            : search_nth<int128>(r.nth_k, r.detailed, count);
}

/* Whether the lines of n come from the decimal search. */
static bool lines_in_decimals(int n, lines_by how)
{
    return how == lines_by::decimals || (how == lines_by::fastest && n > MAX_N_INT128 &&
                                         n <= MAX_N_DECIMAL && decimal_path_in_use->vector);
}

/* Print the answer that r asks for n, its form settled, the lines made as
   how says, into the output of this run, not yet flushed.  False only where
   --nth asks for a value past the last: then nth_count holds how many there
   are, and nothing is printed. */
static bool answer(int n, const request& r, lines_by how, int128& nth_count)
{
    if (r.nth)
        return answer_nth(n, r, nth_count);
    /* A negative n leaves 3 and 5 negative exponents: no divisor, no output. */
    if (n < 0) {
        if (r.count)
            out_text("0\n");
        return true;
    }
    bool decimals = lines_in_decimals(n, how);
    /* A count of the whole answer or of a range counts divisors: it needs
       none of the problem state's numbers (forming them, and their base
       10^18, took temp -c 3000000 from 1.9 s to 2.8 s of user time). */
    if (r.count && r.shard_k <= 1 && !r.progress) {
        set_up_lattice(n, r.min, r.has_max ? &r.max : nullptr);
        print_count();
        return true;
    }
    set_up(n);
    /* Threads compute lines only past int128, and not for a count (a shard's
       cuts: slices_asked). */
    int threads = n > MAX_N_INT128 && !r.count ? thread_count(n, r) : 1;
    bool sliced = in_slices(n, r, decimals, threads);
    /* A range in the order of the search whose values print_range gathers
       by size runs on one thread, as -s does: threads would look at every
       column. */
    bool lattice_ready = false;
    if (sliced && (r.has_min || r.has_max) && !r.count && !r.sorted && r.shard_k <= 1 &&
        !r.progress) {
        set_up_lattice(n, r.min, r.has_max ? &r.max : nullptr);
        lattice_ready = true;
        sliced = range_divisors() > gathered_most();
    }
    if (sliced)
        answer_in_slices(n, slices_asked(n, r, decimals), threads);
    else if (!r.count && !r.sorted && !r.has_min && !r.has_max) {
        if (decimals)
            decimal_search(r.detailed);
        else if (n <= MAX_N_INT128)
            search<int128>(r.detailed);
        else
            search<wide>(r.detailed);
    } else {
        answer_by_size(n, r, decimals, lattice_ready);
    }
    return true;
}

#ifndef TEMP_LIBRARY
int main(int argc, char** argv)
{
    static request r; /* static: its bounds live as long as the run */
    mpz_inits(r.min, r.max, r.nth_k, nullptr);
    parse_command_line(r, argc, argv, {MAX_N, MAX_N_INT128, MIN_N_DECIMAL_THREADS});
    if (r.nargs == 0)
        usage_error("missing n");
    int n = int_argument("n", r.args[0], MAX_N);
    if (r.nargs == 2 && detail_argument(r.args[1]))
        r.detailed = true;
    settle_form(r);
    settle_nth(r);
    lines_by how = choose_path();
    if (n >= 0) {
        memory_decimal = lines_in_decimals(n, how) && !r.count && !r.nth;
        report_out_of_memory(n);
        /* for the long outputs: int128's take a few pipefuls at most */
        if (n > MAX_N_INT128 && !r.nth && !(r.count && r.shard_k <= 1 && !r.progress))
            enlarge_pipe();
    }
    int128 count = 0;
    bool found = answer(n, r, how, count);
    out_flush();
    close_stdout();
    if (found)
        return 0;
    char text[48];
    *put_int128(text, count) = '\0';
    gmp_fprintf(stderr, "temp: --nth %Zd: past the last value: there %s %s value%s%s\n", r.nth_k,
                count == 1 ? "is" : "are", text, count == 1 ? "" : "s",
                r.has_min || r.has_max ? " in the range" : "");
    return 1;
}
#endif
