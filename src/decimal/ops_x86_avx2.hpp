// The AVX2 decimal path (avx2_ops): 32 digits to a register, compiled for
// AVX2 inside its own target attributes, so that the rest of the program
// runs on any x86-64.  Uses decimal/ops_default.hpp for the rare exact sum.

#pragma once

#include "../target.hpp"
#include "ops_default.hpp"
#include <type_traits>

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

    /* The word at of the window x: the bytes that it keeps; the same read
       only where it keeps some (window_digits), as the scaled windows are;
       and those bytes of the word read from digits. */
    TARGET_AVX2 static __m256i window_word(const digit_window& x, size_t at)
    {
        return kept_bytes(x, at, x.digits + at);
    }
    TARGET_AVX2 static __m256i window_word_within(const digit_window& x, size_t at)
    {
        return kept_bytes(x, at, window_digits(x, at, WORD));
    }
    TARGET_AVX2 static __m256i kept_bytes(const digit_window& x, size_t at, const uint8_t* digits)
    {
        return _mm256_andnot_si256(load(x.high + at),
                                   _mm256_and_si256(load(digits), load(x.low + at)));
    }
    /* The word at of a window, or of a scaled window, whose maps a and b
       are in both lanes (maps). */
    struct scale_maps_in {
        __m256i a, b;
    };
    TARGET_AVX2 static scale_maps_in maps(const digit_window&)
    {
        return {_mm256_setzero_si256(), _mm256_setzero_si256()};
    }
    TARGET_AVX2 static scale_maps_in maps(const scaled_window& x)
    {
        return {map(*product_maps[x.product][0]), map(*product_maps[x.product][1])};
    }
    TARGET_AVX2 static __m256i half_word(const digit_window& x, size_t at, const scale_maps_in&)
    {
        return window_word(x, at);
    }
    TARGET_AVX2 static __m256i half_word(const scaled_window& x, size_t at, const scale_maps_in& m)
    {
        return _mm256_add_epi8(_mm256_shuffle_epi8(m.a, window_word_within(x.near, at)),
                               _mm256_shuffle_epi8(m.b, window_word_within(x.next, at)));
    }
    /* The word x moved up a byte, the top byte of below coming in. */
    TARGET_AVX2 static __m256i up_one(__m256i x, __m256i below)
    {
        return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(below, x, 0x21), 15);
    }
    template <class Window> TARGET_AVX2 static void place(uint8_t* r, const Window& x, size_t end)
    {
        const scale_maps_in m = maps(x);
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, half_word(x, at, m));
    }

    /* As scalar_ops::table_sum, the windows read straight into the sums,
       and placed into the rooms only for the rare exact sum. */
    template <bool plus, class Window>
    TARGET_AVX2 static void table_sum(uint8_t* r, const uint8_t* s, const Window& x,
                                      const Window& y, uint8_t* const* room, size_t end)
    {
        const __m256i bias = _mm256_set1_epi8(char(SUM_BIAS));
        const scale_maps_in xm = maps(x), ym = maps(y);
        __m256i below = _mm256_setzero_si256(), below_2 = below, missed = below;
        /* A scaled half's near word, and next's (near's below it moved up a
           byte), the first read from next's window. */
        constexpr bool scaled = std::is_same_v<Window, scaled_window>;
        __m256i xn = _mm256_setzero_si256(), xu = xn, yn = xn, yu = xn;
        if constexpr (scaled) {
            xn = window_word_within(x.near, 0);
            xu = window_word_within(x.next, 0);
            yn = window_word_within(y.near, 0);
            yu = window_word_within(y.next, 0);
        }
        for (size_t at = 0; at < end; at += WORD) {
            __m256i xw, yw;
            if constexpr (scaled) {
                xw = _mm256_add_epi8(_mm256_shuffle_epi8(xm.a, xn), _mm256_shuffle_epi8(xm.b, xu));
                yw = _mm256_add_epi8(_mm256_shuffle_epi8(ym.a, yn), _mm256_shuffle_epi8(ym.b, yu));
                if (at + WORD < end) {
                    const __m256i xa = window_word_within(x.near, at + WORD);
                    const __m256i ya = window_word_within(y.near, at + WORD);
                    xu = up_one(xa, xn);
                    yu = up_one(ya, yn);
                    xn = xa;
                    yn = ya;
                }
            } else {
                xw = window_word(x, at);
                yw = window_word(y, at);
            }
            __m256i t = _mm256_add_epi64(_mm256_add_epi8(xw, yw), bias);
            t = pass_carries<false>(t, below, missed);
            if (plus)
                t = pass_carries<false>(_mm256_add_epi64(_mm256_add_epi8(t, load(s + at)), bias),
                                        below_2, missed);
            else
                t = pass_carries<true>(_mm256_sub_epi64(load(s + at), t), below_2, missed);
            store(r + at, t);
        }
        if (!_mm256_testz_si256(missed, missed)) {
            place(room[0], x, end);
            place(room[1], y, end);
            add_exact<false>(room[2], room[0], room[1], end);
            add_exact<!plus>(r, s, room[2], end);
        }
    }

    /* r = 2x on [0, end), for 2x below 10^end: top word first, so that r
       may be x. */
    TARGET_AVX2 static void twice(uint8_t* r, const uint8_t* x, size_t end)
    {
        const __m256i twice = map(double_mod_10), five = map(at_least_5);
        for (size_t at = words_end(end, WORD); at > 0;) {
            at -= WORD;
            store(r + at, _mm256_add_epi8(_mm256_shuffle_epi8(twice, load(x + at)),
                                          _mm256_shuffle_epi8(five, load(x + at - 1))));
        }
    }

    /* r = x + y, or r = x - y, on [0, end); return the carry (or borrow) out.
       r must be neither x nor y. */
    template <bool minus>
    TARGET_AVX2 static unsigned add(uint8_t* r, const uint8_t* x, const uint8_t* y,
                                    size_t end = digit_setup->decimal_room)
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
