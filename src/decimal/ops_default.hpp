// The portable decimal path (scalar_ops): eight digits to a 64-bit word,
// the carries passed from word to word; and the steps by 2 and 3, which every
// path takes on such words.  Uses decimal/decimal.hpp.

#pragma once

#include "decimal.hpp"
#include <cstdint>
#include <cstring>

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

    /* The word at of the window x: the bytes that it keeps; the same read
       only where it keeps some (window_digits), as the scaled windows are;
       those bytes of the word read from digits; and the word of the scaled
       window x, its digit maps as words. */
    static uint64_t window_word(const digit_window& x, size_t at)
    {
        return kept_bytes(x, at, x.digits + at);
    }
    static uint64_t window_word_within(const digit_window& x, size_t at)
    {
        return kept_bytes(x, at, window_digits(x, at, WORD));
    }
    static uint64_t kept_bytes(const digit_window& x, size_t at, const uint8_t* digits)
    {
        return load(digits) & load(x.low + at) & ~load(x.high + at);
    }
    static uint64_t window_word(const scaled_window& x, size_t at)
    {
        const uint64_t near = window_word_within(x.near, at);
        if (x.product == unscaled)
            return near;
        const uint64_t next = window_word_within(x.next, at);
        if (x.product == times_2)
            return double_mod_10(near) + at_least_5(next);
        return five_if_odd(near) + half(next);
    }

    /* r = the digits of the window x, scaled or not, on [0, end). */
    template <class Window> static void place(uint8_t* r, const Window& x, size_t end)
    {
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, window_word(x, at));
    }

    /* r = s + x + y if plus, else s - (x + y), on [0, end), for windows x
       and y and a result below 10^end: x and y placed into room[0] and
       room[1], their sum (for a difference) into room[2]. */
    template <bool plus, class Window>
    static void table_sum(uint8_t* r, const uint8_t* s, const Window& x, const Window& y,
                          uint8_t* const* room, size_t end)
    {
        place(room[0], x, end);
        place(room[1], y, end);
        if (plus) {
            sum3(r, s, room[0], room[1], end);
        } else {
            add<false>(room[2], room[0], room[1], end);
            add<true>(r, s, room[2], end);
        }
    }

    /* r = 2x on [0, end), for 2x below 10^end: top word first, as times5,
       so that r may be x. */
    static void twice(uint8_t* r, const uint8_t* x, size_t end)
    {
        for (size_t at = words_end(end, WORD); at > 0;) {
            at -= WORD;
            store(r + at, double_mod_10(load(x + at)) + at_least_5(from_below(x + at)));
        }
    }

    /* r = x + y, or r = x - y, on [0, end); return the carry (or borrow) out. */
    template <bool minus>
    static unsigned add(uint8_t* r, const uint8_t* x, const uint8_t* y,
                        size_t end = digit_setup->decimal_room)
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
   has at most one digit more.  The search takes it for the primes 2 and 3:
   its step by 5 is the walk's, on the vector code of a path. */
static void multiply_small(decimal& x, int p)
{
    uint8_t* digit = x.digit();
    uint64_t carry = 0;
    for (size_t at = 0; at < words_end(x.length + 1, 8); at += 8) {
        uint64_t t = scalar_ops::value(scalar_ops::load(digit + at)) * uint64_t(p) + carry;
        carry = t / scalar_ops::E8;
        scalar_ops::store(digit + at, scalar_ops::word(uint32_t(t - carry * scalar_ops::E8)));
    }
    x.length += digit[x.length] != 0;
}

/* x / p for a multiple x of p < 10, from the top down, eight digits at a time
   as a binary value; the quotient has at most one digit less.  As
   multiply_small, for the primes 2 and 3. */
static void divide_exact(decimal& x, int p)
{
    uint8_t* digit = x.digit();
    uint64_t rest = 0;
    for (size_t at = words_end(x.length, 8); at > 0;) {
        at -= 8;
        uint64_t t = rest * scalar_ops::E8 + scalar_ops::value(scalar_ops::load(digit + at));
        uint64_t q = p == 2 ? t / 2 : p == 3 ? t / 3 : t / unsigned(p);
        rest = t - q * unsigned(p);
        scalar_ops::store(digit + at, scalar_ops::word(uint32_t(q)));
    }
    x.length -= x.length > 0 && digit[x.length - 1] == 0;
}
