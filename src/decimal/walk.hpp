// The walk of the decimal search: the last level of the search, by 5, column
// by column, written once over a path's steps and compiled once per path
// (scalar, AVX2, AVX-512), its lines written straight into chunks of pages or
// a thread's buffer; and the table of paths.  Uses the decimal paths and
// output/chunks.hpp.

#pragma once

#include "../output/chunks.hpp"
#include "../output/format.hpp"
#include "../output/lines.hpp"
#include "ops_x86_avx512.hpp"
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <type_traits>

/* A point of the sorted order by tables: each of its halves d' and q' is
   digits of the tables, least significant first, from pool + from, scaled
   (times or over 2 or 5, or not) and moved up by a power of 10, its shift. */
struct table_half {
    uint32_t from;
    uint16_t length, shift;
    digit_scale scale;
};
struct table_point {
    table_half d, q;
};

/* The vector code of a decimal search: the walk of the last level, by 5, and
   its lines.  One path is chosen for a run. */
struct decimal_path {
    const char* name;
    bool (*supported)();
    void (*walk_fives)(const decimal& divisor, const decimal& cofactor, bool detailed);
    /* walk_column into a buffer in memory, for the chunks of threads */
    void (*column_into)(uint8_t* d, size_t d_length, uint8_t* q, size_t q_length, int steps,
                        uint8_t* const* room, bool detailed, struct text_buffer& out);
    /* The lines of points whose halves come from tables (table_lines), and
       the same with the halves scaled, each a function of its own: both in
       one, temp -j 1 -s 100 took 390.6 million instructions in it instead
       of 379.3. */
    void (*table_lines)(const uint8_t* pool, const table_point* points, size_t count,
                        uint8_t* const* room, bool plus, bool detailed, struct text_buffer* out);
    void (*scaled_table_lines)(const uint8_t* pool, const table_point* points, size_t count,
                               uint8_t* const* room, bool plus, bool detailed,
                               struct text_buffer* out);
    /* x times prime^s, for the prime 2 or 5: the rows of those tables. */
    void (*times_prime_power)(decimal& x, int prime, int s);
    /* Vector code: without it the decimal search takes about as long as the
       one on base 10^18 (107 ms against 103 for n = 100 on an AMD EPYC), and
       that one runs instead. */
    bool vector;
};
static const decimal_path* decimal_path_in_use; /* set by set_up or main */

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
    auto put = [](char* at, digits_view x) { return Ops::put(at, x.digit, x.length); };
    if (!detailed)
        return put(p, i);
    return put_labelled(p, put, i, k, d, q);
}

/* What the walk of one run holds: room for the candidates and k of a pair,
   and for d and q themselves, made anew for each room; a + b and 2(a + b),
   what the two candidates of a pair add up to; the steps of a whole column,
   the exponent of 5 in N plus one; and the working pair of walk_fives.
   set_up_walk makes them. */
struct walk_state {
    decimal pair_room[5];
    decimal half_pair_sum, walk_pair_sum;
    int walk_steps = 0;
    decimal five_room[2];
};
static walk_state program_walk;
static thread_local walk_state* walking = &program_walk;

/* Where the lines of the decimal search go: into the chunks above, or into
   a thread's buffer in memory.  line() is where the next line starts, with
   room for it; end(p) ends the line that ends at p. */
struct chunk_lines {
    static char* line() { return paged->fill; }
    static void end(char* p) { fast_end_line(p); }
};

struct buffer_lines {
    text_buffer& out;
    char* fill = nullptr; /* where the next line goes; room for it up to limit */
    char* limit = nullptr;
    uint64_t lines = 0;

    explicit buffer_lines(text_buffer& buffer) : out(buffer) { more_room(); }
    /* Room for one more line, and for what put stores past a number's end. */
    void more_room()
    {
        fill = out.room(2 * (output->line_room + 64));
        limit = out.data() + out.capacity() - (output->line_room + 64);
    }
    char* line()
    {
        if (fill > limit) {
            finish();
            more_room();
        }
        return fill;
    }
    void end(char* p)
    {
        *p++ = '\n';
        fill = p;
        ++lines;
    }
    /* Count what has been filled into out. */
    void finish()
    {
        out.size = size_t(fill - out.data());
        out.lines += lines;
        lines = 0;
    }
};

/* What a labelled line shows beside its value, from the halves d and q of
   the pair: d and q made the pair itself, 2d and 2q, in the rooms dd and qq,
   and k = q - d, returned, in the room k; on [0, end). */
template <class Ops>
static inline digits_view labelled_pair(digits_view& d, digits_view& q, uint8_t* k, uint8_t* dd,
                                        uint8_t* qq, size_t end)
{
    Ops::template add<true>(k, q.digit, d.digit, end);
    const digits_view k_view = {k, digits_below(k, q.length)};
    Ops::twice(dd, d.digit, end);
    Ops::twice(qq, q.digit, end);
    d = {dd, digits_below(dd, d.length + 1)};
    q = {qq, digits_below(qq, q.length + 1)};
    return k_view;
}

/* Print the candidates of the pair (2d, 2q) as print_pair does at the other
   widths, from the halves d and q and c = a + b: i = c + d + q, then
   2c - i when not negative.  sum is 2c; i, j, k, dd and qq are room for the candidates, k,
   2d and 2q. */
template <class Ops, class Lines>
static inline void decimal_pair(digits_view d, digits_view q, digits_view c, digits_view sum,
                                uint8_t* i, uint8_t* j, uint8_t* k, uint8_t* dd, uint8_t* qq,
                                bool detailed, Lines& lines)
{
    /* Every sum below stays under 10^top, top digits. */
    size_t top = std::max(c.length, std::max(d.length, q.length)) + 2;
    size_t end = words_end(top, Ops::WORD);
    Ops::sum3(i, c.digit, d.digit, q.digit, end);
    digits_view first = {i, digits_below(i, top)};
    digits_view k_view = {k, 0}, d_view = d, q_view = q;
    if (detailed)
        k_view = labelled_pair<Ops>(d_view, q_view, k, dd, qq, end);
    lines.end(put_candidate<Ops>(lines.line(), first, d_view, q_view, k_view, detailed));
    if (!less(sum.digit, sum.length, first.digit, first.length)) {
        Ops::template add<true>(j, sum.digit, i, words_end(sum.length, Ops::WORD));
        digits_view second = {j, digits_below(j, sum.length)};
        lines.end(put_candidate<Ops>(lines.line(), second, d_view, q_view, k_view, detailed));
    }
}

/* The lines of at most steps pairs (2d, 2q) of one column of the search,
   from the halves d and q of its first pair, the next pair each time d * 5
   and q / 5, until q < d.  room holds five decimals' room for
   decimal_pair. */
template <class Ops, class Lines>
static inline void walk_column(uint8_t* d, size_t d_length, uint8_t* q, size_t q_length, int steps,
                               uint8_t* const* room, bool detailed, Lines& lines)
{
    const digits_view c = {walking->half_pair_sum.digit(), walking->half_pair_sum.length};
    const digits_view sum = {walking->walk_pair_sum.digit(), walking->walk_pair_sum.length};
    for (int e = 0; e < steps && !less(q, q_length, d, d_length); ++e) {
        decimal_pair<Ops, Lines>({d, d_length}, {q, q_length}, c, sum, room[0], room[1], room[2],
                                 room[3], room[4], detailed, lines);
        if (e + 1 < steps) {
            /* The step by 5 is written out here: as a function of its own,
               inlined, temp -j 1 100 took 383.4 million instructions instead
               of 381.4. */
            Ops::times5(d, d_length);
            d_length += d[d_length] != 0;
            Ops::over5(q, q_length);
            q_length -= q[q_length - 1] == 0;
        }
    }
}

/* The search at its last level, the prime 5, on decimals: every exponent of
   5 on the pair divisor * cofactor, in the same order and with the same
   stop, each pair printed.  It walks the halves of the pair (both
   even, as the level of the prime 2 lets through no other), which spares the
   halving of every sum. */
template <class Ops>
static inline void walk_fives(const decimal& divisor, const decimal& cofactor, bool detailed)
{
    walking->five_room[0] = divisor;
    walking->five_room[1] = cofactor;
    uint8_t* d = walking->five_room[0].digit();
    uint8_t* q = walking->five_room[1].digit();
    Ops::halve(d, words_end(divisor.length, Ops::WORD));
    Ops::halve(q, words_end(cofactor.length, Ops::WORD));
    uint8_t* room[5];
    for (int r = 0; r < 5; ++r)
        room[r] = walking->pair_room[r].digit();
    chunk_lines lines;
    walk_column<Ops>(d, digits_below(d, divisor.length), q, digits_below(q, cofactor.length),
                     walking->walk_steps, room, detailed, lines);
}

/* The line of one candidate (a + b + s if plus, else a + b - s) of each of
   the points, in order, their halves scaled where scaled.  room holds
   seven decimals' room: d and q, then five for decimal_pair.  Each half is
   read at its shift, on every word of the sums, through the masks of a
   window rather than copied and cleared first: with memcpy and memset,
   whose lengths change from point to point, temp -j 1 -s 170 mispredicted
   14 million branches more. */
template <class Ops, bool scaled, class Lines>
static inline void table_lines(const uint8_t* pool, const table_point* points, size_t count,
                               uint8_t* const* room, bool plus, bool detailed, Lines& lines)
{
    const digits_view c = {walking->half_pair_sum.digit(), walking->half_pair_sum.length};
    /* The window of a half, and its length with the shift. */
    using window_type = std::conditional_t<scaled, scaled_window, digit_window>;
    auto window = [pool](const table_half& h, size_t& length) {
        if constexpr (scaled) {
            return scaled_window_of(pool + h.from, h.shift, h.length, h.scale, length);
        } else {
            length = size_t(h.shift) + h.length;
            return window_of(pool + h.from, h.shift, h.length);
        }
    };
    /* The sum of point t into r: i = c + d + q, or c - (d + q), no sum above
       10^top; d and q take their lengths, and end the end of the sum's
       words. */
    auto line_sum = [&](size_t t, uint8_t* r, digits_view& d, digits_view& q, window_type& dw,
                        window_type& qw, size_t& end) {
        /* The digits of the point 4 ahead fetched: where the tables keep
           every third power, every line of both halves (the first read of a
           scaled half is its top digit, for its length).  Medians of 13
           side by side on a busy host, temp -j 1 -s --shard 5/9 300: 0.43 s
           against 0.91 with three lines (0.61 with every line but the
           windows reading the lines outside the halves, 1.02 with
           neither); 2, 8 or 16 points ahead no faster.  Where every power
           is kept, three lines: every line took temp -j 1 -s 200 no faster
           (least of 9 runs 0.378 s against 0.390, medians 0.50 against
           0.41). */
        if (t + 4 < count) {
            const table_point& ahead = points[t + 4];
            if constexpr (scaled) {
                for (const table_half* h : {&ahead.d, &ahead.q})
                    for (uintptr_t at = uintptr_t(pool + h->from) & ~uintptr_t(63),
                                   top = uintptr_t(pool + h->from + h->length);
                         at < top; at += 64)
                        __builtin_prefetch(reinterpret_cast<const void*>(at));
            } else {
                __builtin_prefetch(pool + ahead.d.from);
                __builtin_prefetch(pool + ahead.q.from);
                __builtin_prefetch(pool + ahead.q.from + 64);
            }
        }
        dw = window(points[t].d, d.length);
        qw = window(points[t].q, q.length);
        const size_t top = std::max(c.length, q.length) + 2;
        end = words_end(top, Ops::WORD);
        if (plus)
            Ops::template table_sum<true>(r, c.digit, dw, qw, room, end);
        else
            Ops::template table_sum<false>(r, c.digit, dw, qw, room, end);
        return digits_view{r, digits_below(r, plus ? top : c.length)};
    };
    window_type d_window, q_window;
    size_t end;
    if (!detailed) {
        digits_view d = {room[0], 0}, q = {room[1], 0};
        /* Each sum made before the line of the point before it is put, in
           room[3] and room[4] by turns: put then reads digits whose stores
           have reached the cache.  Put at once, its reads waited for the
           stores of the sum to pass to them: temp -j 1 -s 100 took 42.1 ms
           against 32.3 on AVX-512 (33.8 against 30.3 on AVX2), and -s 200
           0.446 s against 0.372, for the same instructions. */
        digits_view held{};
        for (size_t t = 0; t < count; ++t) {
            const digits_view i = line_sum(t, room[3 + (t & 1)], d, q, d_window, q_window, end);
            if (t > 0)
                lines.end(Ops::put(lines.line(), held.digit, held.length));
            held = i;
        }
        if (count > 0)
            lines.end(Ops::put(lines.line(), held.digit, held.length));
        return;
    }
    for (size_t t = 0; t < count; ++t) {
        digits_view d = {room[0], 0}, q = {room[1], 0};
        const digits_view i = line_sum(t, room[3], d, q, d_window, q_window, end);
        Ops::place(room[0], d_window, end);
        Ops::place(room[1], q_window, end);
        const digits_view k = labelled_pair<Ops>(d, q, room[4], room[5], room[6], end);
        lines.end(put_candidate<Ops>(lines.line(), i, d, q, k, true));
    }
}

/* The same into out, or (out null) into the chunks of the output. */
template <class Ops, bool scaled>
static inline void table_lines_to(const uint8_t* pool, const table_point* points, size_t count,
                                  uint8_t* const* room, bool plus, bool detailed, text_buffer* out)
{
    if (out == nullptr) {
        chunk_lines lines;
        table_lines<Ops, scaled>(pool, points, count, room, plus, detailed, lines);
        return;
    }
    buffer_lines lines(*out);
    table_lines<Ops, scaled>(pool, points, count, room, plus, detailed, lines);
    lines.finish();
}

/* x times prime^s, for the prime 2 or 5, by s of the walk's steps, which
   carry nothing from digit to digit: each gains a digit at most.  By
   multiply_small, eight digits at a time as binary values, the set-up
   alone (temp -j 1 -s --shard 9000/9000 300) took 241.7 million instructions
   against 141.0 (callgrind), and 25 ms against 18 (medians of 9). */
template <class Ops> static inline void times_prime_power(decimal& x, int prime, int s)
{
    for (int i = 0; i < s; ++i) {
        if (prime == 5)
            Ops::times5(x.digit(), x.length);
        else
            Ops::twice(x.digit(), x.digit(), words_end(x.length + 1, Ops::WORD));
        x.length += x.digit()[x.length] != 0;
    }
}

/* The paths, each compiled for its own instruction set, its steps inlined:
   flattened, since a template compiled outside a target region calls each
   step of that region's instruction set instead of inlining it.  Without
   flatten, temp -j 1 100 took 440.9 M instructions instead of 381.9 M. */
__attribute__((flatten)) static void scalar_walk_fives(const decimal& divisor,
                                                       const decimal& cofactor, bool detailed)
{
    walk_fives<scalar_ops>(divisor, cofactor, detailed);
}
__attribute__((flatten)) static void scalar_column_into(uint8_t* d, size_t d_length, uint8_t* q,
                                                        size_t q_length, int steps,
                                                        uint8_t* const* room, bool detailed,
                                                        text_buffer& out)
{
    buffer_lines lines(out);
    walk_column<scalar_ops>(d, d_length, q, q_length, steps, room, detailed, lines);
    lines.finish();
}
template <bool scaled>
__attribute__((flatten)) static void
scalar_table_lines(const uint8_t* pool, const table_point* points, size_t count,
                   uint8_t* const* room, bool plus, bool detailed, text_buffer* out)
{
    table_lines_to<scalar_ops, scaled>(pool, points, count, room, plus, detailed, out);
}
__attribute__((flatten)) static void scalar_times_prime_power(decimal& x, int prime, int s)
{
    times_prime_power<scalar_ops>(x, prime, s);
}
#if TEMP_X86
TARGET_AVX2 __attribute__((flatten)) static void
avx2_walk_fives(const decimal& divisor, const decimal& cofactor, bool detailed)
{
    walk_fives<avx2_ops>(divisor, cofactor, detailed);
}
TARGET_AVX2 __attribute__((flatten)) static void avx2_column_into(uint8_t* d, size_t d_length,
                                                                  uint8_t* q, size_t q_length,
                                                                  int steps, uint8_t* const* room,
                                                                  bool detailed, text_buffer& out)
{
    buffer_lines lines(out);
    walk_column<avx2_ops>(d, d_length, q, q_length, steps, room, detailed, lines);
    lines.finish();
}
template <bool scaled>
TARGET_AVX2 __attribute__((flatten)) static void
avx2_table_lines(const uint8_t* pool, const table_point* points, size_t count, uint8_t* const* room,
                 bool plus, bool detailed, text_buffer* out)
{
    table_lines_to<avx2_ops, scaled>(pool, points, count, room, plus, detailed, out);
}
TARGET_AVX2 __attribute__((flatten)) static void avx2_times_prime_power(decimal& x, int prime,
                                                                        int s)
{
    times_prime_power<avx2_ops>(x, prime, s);
}
TARGET_AVX512 __attribute__((flatten)) static void
avx512_walk_fives(const decimal& divisor, const decimal& cofactor, bool detailed)
{
    walk_fives<avx512_ops>(divisor, cofactor, detailed);
}
TARGET_AVX512 __attribute__((flatten)) static void
avx512_column_into(uint8_t* d, size_t d_length, uint8_t* q, size_t q_length, int steps,
                   uint8_t* const* room, bool detailed, text_buffer& out)
{
    buffer_lines lines(out);
    walk_column<avx512_ops>(d, d_length, q, q_length, steps, room, detailed, lines);
    lines.finish();
}
template <bool scaled>
TARGET_AVX512 __attribute__((flatten)) static void
avx512_table_lines(const uint8_t* pool, const table_point* points, size_t count,
                   uint8_t* const* room, bool plus, bool detailed, text_buffer* out)
{
    table_lines_to<avx512_ops, scaled>(pool, points, count, room, plus, detailed, out);
}
TARGET_AVX512 __attribute__((flatten)) static void avx512_times_prime_power(decimal& x, int prime,
                                                                            int s)
{
    times_prime_power<avx512_ops>(x, prime, s);
}

/* Whether the processor, and the system, run AVX-512 F and BW (the emulated
   path of a test build runs anywhere). */
static bool avx512_supported()
{
    return TEMP_AVX512_EMULATED ||
           (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0);
}
#endif

/* Every path of this build, the portable one first and the fastest last. */
static const decimal_path decimal_paths[] = {
    {"scalar", [] { return true; }, scalar_walk_fives, scalar_column_into,
     scalar_table_lines<false>, scalar_table_lines<true>, scalar_times_prime_power, false},
#if TEMP_X86
    {"avx2", [] { return __builtin_cpu_supports("avx2") != 0; }, avx2_walk_fives, avx2_column_into,
     avx2_table_lines<false>, avx2_table_lines<true>, avx2_times_prime_power, true},
    {"avx512", avx512_supported, avx512_walk_fives, avx512_column_into, avx512_table_lines<false>,
     avx512_table_lines<true>, avx512_times_prime_power, true},
#endif
};

/* Make the rooms of the walk, for decimals of the room that the run has
   fixed, with pair_sum = 2(a + b) and the exponent of 5 in N. */
static void set_up_walk(const mpz_t pair_sum, int exponent_of_5)
{
    for (decimal& r : walking->pair_room)
        r = decimal();
    for (decimal& r : walking->five_room)
        r = decimal();
    walking->walk_pair_sum = mp_to_decimal(pair_sum);
    mpz_t half;
    mpz_init(half);
    mpz_fdiv_q_2exp(half, pair_sum, 1);
    walking->half_pair_sum = mp_to_decimal(half);
    mpz_clear(half);
    walking->walk_steps = exponent_of_5 + 1;
    if (decimal_path_in_use == nullptr)
        decimal_path_in_use = &decimal_paths[0];
}
