// The AVX-512 decimal path (avx512_ops, F and BW): 64 digits to a register,
// the carries between lanes passed exactly in mask registers.  Test builds
// with TEMP_AVX512_EMULATED bind it to SIMDe's portable AVX-512.  Uses
// decimal/ops_x86_avx2.hpp.

#pragma once

#include "ops_x86_avx2.hpp"

#if TEMP_X86
/* The AVX-512 path (F and BW): 64 digits to a register, the same steps as
   AVX2.  A sum or difference is taken in eight 64-bit lanes a register, and
   the carries between lanes pass exactly, in mask registers: a lane carries
   out (generate) or passes a carry on (propagate), and the carries into all
   eight lanes are ((generate << 1 | carry) + propagate) ^ propagate, as
   add_exact has them for 64 lanes.  Test builds with TEMP_AVX512_EMULATED
   run the same code on SIMDe's portable AVX-512, on any x86 machine. */
#if TEMP_AVX512_EMULATED
#define SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES
#define SIMDE_X86_AVX512BW_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#define __m512i simde__m512i
#define TARGET_AVX512
#else
#define TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

struct avx512_ops {
    static constexpr size_t WORD = 64;

    TARGET_AVX512 static __m512i load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    TARGET_AVX512 static void store(uint8_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
    /* The table in each 16-byte lane, by one broadcast from memory: the
       zeroing form with every lane kept, as GCC 12's headers warn of an
       uninitialized value in the plainer _mm512_broadcast_i32x4 (as in
       _mm512_shuffle_i64x2, which text64 does without).  Made of four
       64-bit halves by _mm512_set4_epi64, each table went through the stack
       as 16-byte stores read back by one 64-byte load, which waits for
       them: temp -j 1 -s --shard 5/9 300, whose scaled sums take four tables
       a point, took 0.320 s against 0.283 (medians of 11 side by side). */
    TARGET_AVX512 static __m512i map(const uint8_t (&table)[16])
    {
        return _mm512_maskz_broadcast_i32x4(
            __mmask16(0xffff), _mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
    }
    /* Bytes 246 to 255 back to digits: the smaller of b and b + 10. */
    TARGET_AVX512 static __m512i settle(__m512i t)
    {
        return _mm512_min_epu8(t, _mm512_add_epi8(t, _mm512_set1_epi8(10)));
    }

    /* times5, over5, halve and twice are avx2_ops's with 512 for 256, kept
       twice on purpose.  A template shared by both paths gets one target for
       every instance, so one that holds registers is compiled for neither
       path (GCC warns that passing them to the path's functions changes the
       ABI, -Wpsabi); one that hands the path only pointers and tables
       compiles, but the AVX2 walk inlined around it took 0.56% more
       instructions for temp -j 1 100 (380.7 to 382.9 million), more than
       sharing these loops is worth. */
    TARGET_AVX512 static void times5(uint8_t* x, size_t length)
    {
        const __m512i half = map(half_digit), five = map(five_if_odd);
        for (size_t at = words_end(length + 1, WORD); at > 0;) {
            at -= WORD;
            store(x + at, _mm512_add_epi8(_mm512_shuffle_epi8(half, load(x + at - 1)),
                                          _mm512_shuffle_epi8(five, load(x + at))));
        }
    }
    TARGET_AVX512 static void over5(uint8_t* x, size_t length)
    {
        const __m512i twice = map(double_mod_10), five = map(at_least_5);
        for (size_t at = 0; at < length; at += WORD)
            store(x + at, _mm512_add_epi8(_mm512_shuffle_epi8(twice, load(x + at + 1)),
                                          _mm512_shuffle_epi8(five, load(x + at))));
    }
    TARGET_AVX512 static void halve(uint8_t* x, size_t end)
    {
        const __m512i half = map(half_digit), five = map(five_if_odd);
        for (size_t at = 0; at < end; at += WORD)
            store(x + at, _mm512_add_epi8(_mm512_shuffle_epi8(half, load(x + at)),
                                          _mm512_shuffle_epi8(five, load(x + at + 1))));
    }
    TARGET_AVX512 static void twice(uint8_t* r, const uint8_t* x, size_t end)
    {
        const __m512i twice = map(double_mod_10), five = map(at_least_5);
        for (size_t at = words_end(end, WORD); at > 0;) {
            at -= WORD;
            store(r + at, _mm512_add_epi8(_mm512_shuffle_epi8(twice, load(x + at)),
                                          _mm512_shuffle_epi8(five, load(x + at - 1))));
        }
    }
    /* The word at of the window x: the bytes that it keeps; the same read
       only where it keeps some (window_digits), as the scaled windows are;
       and those bytes of the word read from digits. */
    TARGET_AVX512 static __m512i window_word(const digit_window& x, size_t at)
    {
        return kept_bytes(x, at, x.digits + at);
    }
    TARGET_AVX512 static __m512i window_word_within(const digit_window& x, size_t at)
    {
        return kept_bytes(x, at, window_digits(x, at, WORD));
    }
    TARGET_AVX512 static __m512i kept_bytes(const digit_window& x, size_t at, const uint8_t* digits)
    {
        __mmask64 keep =
            _mm512_movepi8_mask(load(x.low + at)) & ~_mm512_movepi8_mask(load(x.high + at));
        return _mm512_maskz_mov_epi8(keep, load(digits));
    }
    /* The word at of a window, or of a scaled window, whose maps a and b
       are in every lane (maps). */
    struct scale_maps_in {
        __m512i a, b;
    };
    TARGET_AVX512 static scale_maps_in maps(const digit_window&)
    {
        return {_mm512_setzero_si512(), _mm512_setzero_si512()};
    }
    TARGET_AVX512 static scale_maps_in maps(const scaled_window& x)
    {
        return {map(*product_maps[x.product][0]), map(*product_maps[x.product][1])};
    }
    TARGET_AVX512 static __m512i half_word(const digit_window& x, size_t at, const scale_maps_in&)
    {
        return window_word(x, at);
    }
    TARGET_AVX512 static __m512i half_word(const scaled_window& x, size_t at,
                                           const scale_maps_in& m)
    {
        return _mm512_add_epi8(_mm512_shuffle_epi8(m.a, window_word_within(x.near, at)),
                               _mm512_shuffle_epi8(m.b, window_word_within(x.next, at)));
    }
    /* The word x moved up a byte, the top byte of below coming in: each
       16-byte lane moved up, and the top byte of the lane below put in
       (shuffles and a permute: SIMDe emulates no byte alignr of 512 bits,
       and GCC 12's headers warn of an uninitialized value in the shifts by
       a constant). */
    TARGET_AVX512 static __m512i up_one(__m512i x, __m512i below)
    {
        const __m512i up = map(lane_up_one), top = map(lane_top_to_bottom);
        const __m512i lower =
            _mm512_permutex2var_epi64(below, _mm512_set_epi64(13, 12, 11, 10, 9, 8, 7, 6), x);
        return _mm512_or_si512(_mm512_shuffle_epi8(x, up), _mm512_shuffle_epi8(lower, top));
    }
    template <class Window> TARGET_AVX512 static void place(uint8_t* r, const Window& x, size_t end)
    {
        const scale_maps_in m = maps(x);
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, half_word(x, at, m));
    }

    /* The digits of the lanes' own sums t (or differences) once the carries
       between lanes have passed; carry is the carry into lane 0, and takes
       the carry out of lane 7.  In a sum a lane carries out when its top
       byte wrapped (its sign bit is clear), and passes a carry on when every
       byte is 255; in a difference it borrows when it is negative, and
       passes a borrow on when it is zero. */
    template <bool minus> TARGET_AVX512 static __m512i pass_carries(__m512i t, unsigned& carry)
    {
        const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi64(-1);
        unsigned generate =
            minus ? _mm512_cmpgt_epi64_mask(zero, t) : _mm512_cmpge_epi64_mask(t, zero);
        unsigned propagate = _mm512_cmpeq_epi64_mask(t, minus ? zero : ones);
        unsigned sum = ((generate << 1) | carry) + propagate;
        unsigned in = (sum ^ propagate) & 0xff;
        carry = (sum >> 8) & 1;
        t = minus ? _mm512_mask_add_epi64(t, __mmask8(in), t, ones)
                  : _mm512_mask_sub_epi64(t, __mmask8(in), t, ones);
        return settle(t);
    }
    template <bool minus> TARGET_AVX512 static __m512i lane_sum(const uint8_t* x, const uint8_t* y)
    {
        if (minus)
            return _mm512_sub_epi64(load(x), load(y));
        return _mm512_add_epi64(_mm512_add_epi8(load(x), load(y)),
                                _mm512_set1_epi8(char(SUM_BIAS)));
    }

    /* r = s + x + y on [0, end), for a sum below 10^end. */
    TARGET_AVX512 static void sum3(uint8_t* r, const uint8_t* s, const uint8_t* x, const uint8_t* y,
                                   size_t end)
    {
        const __m512i bias = _mm512_set1_epi8(char(SUM_BIAS));
        unsigned carry = 0, carry_2 = 0;
        for (size_t at = 0; at < end; at += WORD) {
            __m512i t = pass_carries<false>(lane_sum<false>(x + at, y + at), carry);
            t = _mm512_add_epi64(_mm512_add_epi8(t, load(s + at)), bias);
            store(r + at, pass_carries<false>(t, carry_2));
        }
    }

    /* As scalar_ops::table_sum, the windows read straight into the sums,
       and a scaled half's words as avx2_ops's: kept twice, as times5 and
       the rest above. */
    template <bool plus, class Window>
    TARGET_AVX512 static void table_sum(uint8_t* r, const uint8_t* s, const Window& x,
                                        const Window& y, uint8_t* const*, size_t end)
    {
        const __m512i bias = _mm512_set1_epi8(char(SUM_BIAS));
        const scale_maps_in xm = maps(x), ym = maps(y);
        unsigned carry = 0, carry_2 = 0;
        /* A scaled half's near word, and next's (near's below it moved up a
           byte), the first read from next's window. */
        constexpr bool scaled = std::is_same_v<Window, scaled_window>;
        __m512i xn = _mm512_setzero_si512(), xu = xn, yn = xn, yu = xn;
        if constexpr (scaled) {
            xn = window_word_within(x.near, 0);
            xu = window_word_within(x.next, 0);
            yn = window_word_within(y.near, 0);
            yu = window_word_within(y.next, 0);
        }
        for (size_t at = 0; at < end; at += WORD) {
            __m512i xw, yw;
            if constexpr (scaled) {
                xw = _mm512_add_epi8(_mm512_shuffle_epi8(xm.a, xn), _mm512_shuffle_epi8(xm.b, xu));
                yw = _mm512_add_epi8(_mm512_shuffle_epi8(ym.a, yn), _mm512_shuffle_epi8(ym.b, yu));
                if (at + WORD < end) {
                    const __m512i xa = window_word_within(x.near, at + WORD);
                    const __m512i ya = window_word_within(y.near, at + WORD);
                    xu = up_one(xa, xn);
                    yu = up_one(ya, yn);
                    xn = xa;
                    yn = ya;
                }
            } else {
                xw = window_word(x, at);
                yw = window_word(y, at);
            }
            __m512i t = _mm512_add_epi64(_mm512_add_epi8(xw, yw), bias);
            t = pass_carries<false>(t, carry);
            if (plus)
                t = pass_carries<false>(_mm512_add_epi64(_mm512_add_epi8(t, load(s + at)), bias),
                                        carry_2);
            else
                t = pass_carries<true>(_mm512_sub_epi64(load(s + at), t), carry_2);
            store(r + at, t);
        }
    }

    /* r = x + y, or r = x - y, on [0, end); return the carry (or borrow) out. */
    template <bool minus>
    TARGET_AVX512 static unsigned add(uint8_t* r, const uint8_t* x, const uint8_t* y,
                                      size_t end = digit_setup->decimal_room)
    {
        unsigned carry = 0;
        for (size_t at = 0; at < end; at += WORD)
            store(r + at, pass_carries<minus>(lane_sum<minus>(x + at, y + at), carry));
        return carry;
    }

    /* The 64 digits that end at from, as text in the order of writing: the
       bytes of each 16-byte lane reversed, then the order of the lanes. */
    TARGET_AVX512 static __m512i text64(const uint8_t* from)
    {
        const __m512i lanes = _mm512_set_epi64(1, 0, 3, 2, 5, 4, 7, 6);
        __m512i v = _mm512_shuffle_epi8(load(from - 64), map(reversed_lane));
        return _mm512_or_si512(_mm512_permutex2var_epi64(v, lanes, v), _mm512_set1_epi8('0'));
    }

    /* As scalar_ops::put, 64 digits at a time.  It stores up to 63 bytes past
       the end. */
    TARGET_AVX512 static char* put(char* p, const uint8_t* x, size_t length)
    {
        length += length == 0;
        for (size_t at = 0; at < length; at += WORD)
            _mm512_storeu_si512(p + at, text64(x + length - at));
        return p + length;
    }
};
static_assert(DECIMAL_GUARD >= 64);
#endif
