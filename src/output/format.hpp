// Numbers in decimal text: int128 values from a table of four-digit groups,
// wide ones limb by limb, into memory or into the line buffer.  Uses
// numbers/wide.hpp and output/lines.hpp.

#pragma once

#include "../numbers/wide.hpp"
#include "lines.hpp"
#include <bit>
#include <cstdint>
#include <cstring>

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

/* Write m <= 2^127 in decimal at p; return the end.  Its 39 digits and the
   eight bytes that put_u64 may store past its end must fit.  Always inlined:
   called, temp 21 took 1,687,303 instructions instead of 1,458,921. */
__attribute__((always_inline)) static inline char* put_uint128(char* p, uint128 m)
{
    static constexpr uint64_t E19 = powers_of_ten[19];
    uint64_t top = uint64_t(m >> 64);
    if (top - 1 < E16 - 1) {
        /* 2^64 <= m < 10^16 * 2^64: m / 10^16 fits in 64 bits.  The commonest
           case, tested first: values of 20 to 35 digits are most of the
           output for n near 21. */
        uint64_t low;
        uint64_t high = divide_128_by_64(m, E16, &low);
        p = put_u64(p, high);
        put16(p, low);
        return p + 16;
    }
    if (top == 0)
        return put_u64(p, uint64_t(m));
    /* 10^16 * 2^64 <= m <= 2^127 < 10^19 * 2^64: m / 10^19 fits in 64 bits */
    uint64_t low;
    uint64_t high = divide_128_by_64(m, E19, &low);
    p = put_u64(p, high);
    put19(p, low);
    return p + 19;
}

/* Write value in decimal at p, with a leading '-' when negative; return the
   end.  The sign, the 39 digits of 2^127 and the eight bytes that put_u64 may
   store past its end must fit.  Always inlined: called, temp 21 took
   1,686,828 instructions instead of 1,458,921. */
__attribute__((always_inline)) static inline char* put_int128(char* p, int128 value)
{
    uint128 m = uint128(value);
    if (value < 0) {
        *p++ = '-';
        m = -m;
    }
    return put_uint128(p, m);
}

/* Write value in decimal at p, with room for its limbs' digits and eight
   bytes more; return the end. */
static inline char* put_wide(char* p, const wide& value)
{
    const uint64_t* limb = value.limb.data();
    size_t j = value.size;
    p = put_u64(p, j == 0 ? 0 : limb[--j]);
    for (; j > 0; p += BASE_DIGITS)
        put18(p, limb[--j]);
    return p;
}

/* Write value in decimal, as print_int128 does: the top limb as it is, every
   other limb as its 18 digits. */
static void print_wide(const wide& value)
{
    const uint64_t* limb = value.limb.data();
    size_t j = value.size; /* limb[j - 1] is the next to write */
    if (BASE_DIGITS * j + 8 <= sizeof output->out_buf - output->out_len) { /* the usual case */
        output->out_len =
            size_t(put_wide(output->out_buf + output->out_len, value) - output->out_buf);
        return;
    }
    out_room(BASE_DIGITS + 8);
    char* p = put_u64(output->out_buf + output->out_len, j == 0 ? 0 : limb[--j]);
    while (j > 0) {
        /* As many limbs as the buffer holds; only a number longer than the
           buffer is written out in the middle. */
        size_t fit = size_t(output->out_buf + sizeof output->out_buf - p) / BASE_DIGITS;
        if (fit == 0) {
            output->out_len = size_t(p - output->out_buf);
            out_flush();
            p = output->out_buf;
            continue;
        }
        for (size_t stop = j > fit ? j - fit : 0; j > stop; p += BASE_DIGITS)
            put18(p, limb[--j]);
    }
    output->out_len = size_t(p - output->out_buf);
    if (output->out_len == sizeof output->out_buf) /* keep room for the newline */
        out_flush();
}

/* Copy fixed text to p; return the end. */
template <size_t n> static inline char* put_text(char* p, const char (&text)[n])
{
    memcpy(p, text, n - 1);
    return p + n - 1;
}

/* The labelled line, as "i: 77 k: 59   (2 , 120)": the text before each of
   its numbers i, k, d and q, and after the last. */
static constexpr char label_i[] = "i: ", label_k[] = " k: ", label_d[] = "   (", label_q[] = " , ",
                      label_end[] = ")";

/* The lines with k and the pair are the numbers alone, tab-separated
   (--tsv: "77<TAB>59<TAB>2<TAB>120"), where output->tsv_lines says so. */

/* The text of such a line before i, k, d and q, and after q, in this run's
   form. */
static const char* const* line_texts()
{
    static constexpr const char* labelled[] = {label_i, label_k, label_d, label_q, label_end};
    static constexpr const char* tsv[] = {"", "\t", "\t", "\t", ""};
    return output->tsv_lines ? tsv : labelled;
}

/* The bytes of that text in all. */
static size_t line_texts_length()
{
    size_t length = 0;
    for (int j = 0; j < 5; ++j)
        length += strlen(line_texts()[j]);
    return length;
}

/* Put the line of the numbers i, k, d and q at p, in this run's form, each
   number by put(p, number); return the end.  The labelled form's text is
   fixed, so that it is copied in fixed steps.  Always inlined: called,
   temp -j 1 100 took 384.9 M instructions instead of 381.9 M. */
template <class Put, class Number>
__attribute__((always_inline)) static inline char*
put_labelled(char* p, Put put, const Number& i, const Number& k, const Number& d, const Number& q)
{
    if (output->tsv_lines) {
        p = put(p, i);
        *p++ = '\t';
        p = put(p, k);
        *p++ = '\t';
        p = put(p, d);
        *p++ = '\t';
        return put(p, q);
    }
    p = put(put_text(p, label_i), i);
    p = put(put_text(p, label_k), k);
    p = put(put_text(p, label_d), d);
    p = put(put_text(p, label_q), q);
    return put_text(p, label_end);
}
