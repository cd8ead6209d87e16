// Non-negative integers as decimal digits, one per byte (decimal), with
// room fixed once for the largest number of a run; the comparisons, the
// conversion from GMP, and the digit maps that every path's vector code
// applies.  Uses numbers/mp.hpp.

#pragma once

#include "../numbers/mp.hpp"
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <mutex>
#include <new>
#include <vector>

/* Allocates bytes on 64-byte boundaries, so that the digits of a decimal lie
   in whole cache lines, and keeps a few freed blocks of the size last freed
   for the next allocation: the search copies its decimals at every level. */
template <class T> struct aligned_64 {
    static_assert(sizeof(T) == 1);
    using value_type = T;
    aligned_64() = default;
    template <class U> aligned_64(const aligned_64<U>&) {}

    /* Plain storage, never destroyed: decimals with static lifetime free their
       blocks after every destructor has run.  Threads make and free decimals
       for their chunks, so the list is taken under a lock. */
    static constexpr size_t KEEP = 16;
    static inline size_t kept_size, kept_count;
    static inline void* kept[KEEP];
    static inline std::mutex kept_lock;

    T* allocate(size_t n)
    {
        std::lock_guard<std::mutex> hold(kept_lock);
        if (n == kept_size && kept_count > 0)
            return static_cast<T*>(kept[--kept_count]);
        return static_cast<T*>(::operator new(n, std::align_val_t(64)));
    }
    void deallocate(T* p, size_t n)
    {
        std::lock_guard<std::mutex> hold(kept_lock);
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

/* Every decimal of a search has room for this many digits, a multiple of 64
   (the widest register of any path) that set_up_decimal_room fixes to hold N
   and every sum of the search. */
struct digit_state {
    size_t decimal_room = 0; /* no room before set_up_decimal_room */
};
static digit_state program_digits;
static thread_local digit_state* digit_setup = &program_digits;
static constexpr size_t DECIMAL_GUARD = 64;

/* A non-negative integer as decimal digits, one per byte, least significant
   first: digit()[0..length), no leading zero (zero has length 0), and zeros
   above it up to decimal_room.  Below digit()[0] and above the room lie
   DECIMAL_GUARD zero bytes, so that a digit's neighbours, and any 64 bytes
   that end or begin in the room, can be read.  In this form the walk's
   commonest step, by 5, has no carries (x * 5 = 10x / 2, x / 5 = 2x / 10),
   each digit's new value depending on it and one neighbour only, and decimal
   output is a reversal of bytes. */
struct decimal {
    size_t length = 0;
    std::vector<uint8_t, aligned_64<uint8_t>> bytes;

    decimal()
        : bytes(digit_setup->decimal_room == 0 ? 0 : digit_setup->decimal_room + 2 * DECIMAL_GUARD)
    {
    }
    explicit decimal(uint64_t small) : decimal()
    {
        for (; small != 0; small /= 10)
            digit()[length++] = uint8_t(small % 10);
    }

    uint8_t* digit() { return bytes.data() + DECIMAL_GUARD; }
    const uint8_t* digit() const { return bytes.data() + DECIMAL_GUARD; }
};

/* The decimal width.  Its steps by 2 and 3, taken once per exponent of 2 or 3,
   work on eight digits at a time as binary values; its step by 5 and the sums
   of each pair, taken for every pair, are the vector code of a path: the
   portable one (scalar_ops), AVX2 (avx2_ops) and AVX-512 (avx512_ops), the
   same steps in each. */

/* x as a decimal, for x < 10^decimal_room. */
static decimal mp_to_decimal(const mpz_t x)
{
    decimal d;
    if (mpz_sgn(x) != 0) {
        mp_with_text(x, [&](const char* text, size_t length) {
            for (size_t i = 0; i < length; ++i)
                d.digit()[i] = uint8_t(text[length - 1 - i] - '0');
            d.length = length;
        });
    }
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

/* Give every decimal made from now on room for at least digits digits. */
static void set_up_decimal_room(size_t digits)
{
    digit_setup->decimal_room = words_end(digits, DECIMAL_GUARD);
}

/* Digit maps, each applied to every byte of a decimal at once; entries 10 to
   15 are never looked up.  With them x * 5 = 10x / 2 has the digits
   half_digit[x[i - 1]] + five_if_odd[x[i]], x / 5 = 2x / 10 has
   double_mod_10[x[i + 1]] + at_least_5[x[i]], and x / 2 has
   half_digit[x[i]] + five_if_odd[x[i + 1]]: no sum exceeds 9. */
alignas(16) static constexpr uint8_t half_digit[16] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
alignas(16) static constexpr uint8_t five_if_odd[16] = {0, 5, 0, 5, 0, 5, 0, 5, 0, 5};
alignas(16) static constexpr uint8_t double_mod_10[16] = {0, 2, 4, 6, 8, 0, 2, 4, 6, 8};
alignas(16) static constexpr uint8_t at_least_5[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
/* Byte shuffles that move 16 bytes up one, and that bring the top byte to
   the bottom, the rest cleared. */
alignas(16) static constexpr uint8_t lane_up_one[16] = {0x80, 0, 1, 2,  3,  4,  5,  6,
                                                        7,    8, 9, 10, 11, 12, 13, 14};
alignas(16) static constexpr uint8_t lane_top_to_bottom[16] = {
    15, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
/* A byte shuffle that reverses 16 bytes, for printing. */
alignas(16) static constexpr uint8_t reversed_lane[16] = {15, 14, 13, 12, 11, 10, 9, 8,
                                                          7,  6,  5,  4,  3,  2,  1, 0};

/* A number whose digits are a table's moved up by a shift, as the sums of
   the paths read it (place, table_sum): its word at is the bytes from
   digits + at, each kept where window_ramp's byte from low + at is 0xff and
   that from high + at is not, that is from the shift to the shift plus the
   length.  The bytes from digits + at must be readable, for every word of
   the sum; the shift and every word's end lie at most WINDOW_MIDDLE - 64
   from each other. */
static constexpr size_t WINDOW_MIDDLE = 1024;
alignas(64) static constexpr auto window_ramp = [] {
    std::array<uint8_t, 2 * WINDOW_MIDDLE> ramp{};
    for (size_t i = WINDOW_MIDDLE; i < ramp.size(); ++i)
        ramp[i] = 0xff;
    return ramp;
}();
struct digit_window {
    const uint8_t *digits, *low, *high;
};
static inline digit_window window_of(const uint8_t* digits, size_t shift, size_t length)
{
    const uint8_t* middle = window_ramp.data() + WINDOW_MIDDLE;
    return {digits - shift, middle - shift, middle - shift - length};
}
/* Where the word at, of word bytes, of the window x is read from: its
   digits, or, where the word keeps none of them, the ramp's middle, as
   readable and already cached.  The scaled windows are read so: their tables
   outgrow the cache, and the bytes below a half's shift and above its end,
   masked off but loaded, were lines of other powers read for nothing: for
   temp -j 1 -s --shard 5/9 300, cachegrind with a last level of 4 MB counts
   31.7 million reads that miss it against 43.9 million.  The windows of
   every power are not read so: a test and a select on every word raised
   temp -j 1 -s 100 from 496 to 572 million instructions, and temp -j 1 -s
   200 ran no faster (least of 11 runs, 0.39 s against 0.40). */
static inline const uint8_t* window_digits(const digit_window& x, size_t at, size_t word)
{
    const uint8_t* middle = window_ramp.data() + WINDOW_MIDDLE;
    const bool outside = x.low + at + word <= middle || x.high + at >= middle;
    return outside ? middle : x.digits + at;
}

/* The same for a table's digits times 2 or 5, or over 2 or 5 where they
   divide it: each digit is a map of the table's digit there (in near) plus a
   map of the digit below it (in next, near moved up a place), as the digit
   maps above put it, and no carry crosses a digit.  x / 2 = 5x / 10 and x /
   5 = 2x / 10: a quotient is the other product read a place lower, and at
   shift 0 the product's lowest digit, a 0, is left out of near.  Unscaled,
   the maps are the digit itself and zero. */
enum digit_scale : uint8_t { unscaled, times_2, times_5, over_2, over_5 };
struct scaled_window {
    digit_window near, next;
    digit_scale product; /* unscaled, times_2 or times_5 */
};
alignas(16) static constexpr uint8_t same_digit[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
alignas(16) static constexpr uint8_t no_digit[16] = {};
static constexpr const uint8_t (*product_maps[3][2])[16] = {
    {&same_digit, &no_digit}, {&double_mod_10, &at_least_5}, {&five_if_odd, &half_digit}};
/* The digits gained (or lost) by each scale, from the top digit. */
static constexpr int8_t scale_length_change[5][10] = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                      {0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
                                                      {0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
                                                      {-1, -1, 0, 0, 0, 0, 0, 0, 0, 0},
                                                      {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0}};
/* The window of the length digits from digits (length >= 1) scaled and
   moved up by shift; the scaled number's length with the shift into
   scaled_length.  No branch: the scales come in no order. */
static inline scaled_window scaled_window_of(const uint8_t* digits, size_t shift, size_t length,
                                             digit_scale scale, size_t& scaled_length)
{
    static constexpr digit_scale product[5] = {unscaled, times_2, times_5, times_5, times_2};
    scaled_length = shift + length + size_t(scale_length_change[scale][digits[length - 1]]);
    const size_t over = scale >= over_2, drop = over & size_t(shift == 0);
    const size_t low = shift - over + drop; /* near's shift */
    return {window_of(digits + drop, low, length - drop), window_of(digits, low + 1 - drop, length),
            product[scale]};
}

/* Sums and differences of decimals work on words of digits as binary
   numbers.  A sum is taken with 246 added to every digit: a digit sum of 10 or
   more then passes its carry up as a binary carry, and a digit sum of 9 passes
   on a carry that reaches it; a difference passes its borrows up as binary
   borrows.  Afterwards every byte is either a digit, or a digit less 10 (246
   to 255: no carry left it, or a borrow did), which settles back to a digit by
   adding 10.  The paths differ only in how many digits a word holds, and in
   how the carries pass between words. */
static constexpr uint8_t SUM_BIAS = 246;
