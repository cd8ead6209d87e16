// Tests of the numbers: the search at both widths, and int128, wide and their text, against
// brute force and GMP.  Uses the oracles, capture, and the search through support/answers.hpp.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "src/numbers/int128.hpp"
#include "src/numbers/mp.hpp"
#include "src/numbers/wide.hpp"
#include "src/output/format.hpp"

#include "support/answers.hpp"
#include "support/oracles.hpp"
#include "support/tool.hpp"

namespace
{

// The exact texts pin the order of the lines as well as their values. For n = 1, a = 10, b = 6 and
// N = 240: the pair (2 , 120) gives i = 10 + 6 + (2 + 120) / 2 = 77 and k = (120 - 2) / 2 = 59.
// The pair (12 , 20) appears twice, since 16 - 16 = 0 is not negative either, while (10 , 24)
// gives 33 but not 16 - 17 = -1.
TEST(Search, KnownLinesForSmallN)
{
    EXPECT_EQ(search_output(0, false), "4\n0\n");
    EXPECT_EQ(search_output(0, true), "i: 4 k: 0   (2 , 2)\ni: 0 k: 0   (2 , 2)\n");
    EXPECT_EQ(search_output(1, false), "77\n33\n39\n48\n32\n0\n35\n");
    EXPECT_EQ(search_output(1, true), "i: 77 k: 59   (2 , 120)\n"
                                      "i: 33 k: 7   (10 , 24)\n"
                                      "i: 39 k: 17   (6 , 40)\n"
                                      "i: 48 k: 28   (4 , 60)\n"
                                      "i: 32 k: 4   (12 , 20)\n"
                                      "i: 0 k: 4   (12 , 20)\n"
                                      "i: 35 k: 11   (8 , 30)\n");
    EXPECT_EQ(split_lines(search_output(2, false)).size(), 29u);
    EXPECT_EQ(split_lines(search_output(3, false)).size(), 69u);
}

// Finds the values from the definition alone, without divisors: i belongs when (i - a - b)^2 - N
// is a perfect square.
TEST(Search, MatchesBruteForceForSmallN)
{
    // At n = 4, N is 51840000, so the loop over i stays short and t * t fits in an int64_t. At n =
    // 5, N is 3110400000, and its square, reached at the last i, would overflow.
    for (int n = 0; n <= 4; ++n) {
        uint64_t a = 1, b = 1;
        for (int j = 0; j < n; ++j)
            a *= 10, b *= 6;
        uint64_t N = 4 * a * b;
        /* The largest candidate is a + b + (1 + N/2) / 2 < a + b + N. */
        std::set<uint64_t> expected;
        for (uint64_t i = 0; i <= a + b + N; ++i) {
            // Signed, because i starts below a + b. The square is never negative, so it turns
            // unsigned without loss.
            int64_t t = int64_t(i) - int64_t(a + b);
            uint64_t t2 = uint64_t(t * t);
            // The subtraction below is unsigned and would wrap round for a smaller t2.
            if (t2 < N)
                continue;
            // A perfect square is one that its integer root gives back: for n = 1 and i = 33, t =
            // 17, 289 - 240 = 49 and r = 7.
            uint64_t r = isqrt(t2 - N);
            if (r * r == t2 - N)
                expected.insert(i);
        }
        // Sets compare the values whatever order the search prints them in.
        std::set<uint64_t> printed;
        for (const std::string& line : split_lines(search_output(n, false)))
            printed.insert(std::stoull(line));
        EXPECT_EQ(printed, expected) << "n = " << n;
    }
}

TEST(Search, EveryLineHasThePropertyAtBothWidths)
{
#ifdef TEMP_SANITIZED
    /* Under the sanitizers every n costs ten times as much: a spread takes
       the same paths, each width at its smallest and around the switch, and
       a labelled wide run. */
    const std::vector<int> ns = {0, 1, 2, 3, 20, 21, 22, 23, 36};
#else
    std::vector<int> ns;
    for (int n = 0; n <= 40; ++n)
        ns.push_back(n);
#endif
    for (int n : ns) {
        // Above MAX_N_INT128 the search has to run on wide; up to it the default width is used.
        bool is_wide = n > MAX_N_INT128;
        std::vector<std::string> plain =
            split_lines(is_wide ? search_output<wide>(n, false) : search_output(n, false));
        check_plain_lines(n, plain);
        // Labelled output is checked for every n of the narrow width, but on wide only where 6
        // divides n, which 36 in the short list does.
        if (!is_wide || n % 6 == 0)
            check_labelled_lines(
                n, plain,
                split_lines(is_wide ? search_output<wide>(n, true) : search_output(n, true)));
        // A fatal failure in a helper returns from that helper alone, so the test has to look for
        // it here to stop.
        if (testing::Test::HasFatalFailure())
            return;
        /* The pairs (2^x, N / 2^x) with 2^x <= sqrt(N) alone give n + 1 lines. */
        EXPECT_GE(plain.size(), size_t(n + 1));
    }
}

TEST(Search, BothWidthsPrintTheSameBytes)
{
    // Runs wide on the small n that it is not otherwise used for, where the narrow search can
    // serve as its reference.
    for (int n = 0; n <= MAX_N_INT128; ++n)
        for (bool detailed : {false, true})
            ASSERT_EQ(search_output<wide>(n, detailed), search_output(n, detailed))
                << "n = " << n << (detailed ? ", labelled" : "");
}

// An exponent of zero or below gives 1 whatever the base, zero included.
TEST(Arithmetic, Power)
{
    // 10^21 is past 64 bits, so it is formed as 10^9 * 10^9 * 10^3, with the first factor already
    // an int128.
    const int128 ten21 = int128(1000000000) * 1000000000 * 1000;
    struct {
        int128 base, exponent, expected;
    } cases[] = {
        {0, 0, 1},
        {7, 0, 1},
        {-5, 0, 1},
        {7, -3, 1},
        {0, -3, 1},
        {2, 1, 2},
        {-3, 3, -27},
        {10, 21, ten21},
        {6, 21, int128(21936950640377856)},
        {2, 126, int128(1) << 126},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(power(c.base, c.exponent) == c.expected)
            << int64_t(c.base) << "^" << int64_t(c.exponent);
}

TEST(Arithmetic, PrintInt128)
{
    // All 128 bits set, shifted right by one, is 2^127 - 1. The smallest value, -max - 1, is in
    // the table because its negation does not fit in an int128.
    const int128 max = int128(~uint128(0) >> 1);
    struct {
        int128 value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-45, "-45"},
        {(int128(1) << 64) - 1, "18446744073709551615"},
        {int128(1) << 64, "18446744073709551616"},
        {-(int128(1) << 64), "-18446744073709551616"},
        /* either side of 10^16 * 2^64, where m / 10^16 stops fitting in 64 bits */
        {int128(10000000000000000) * (int128(1) << 64) - 1, "184467440737095516159999999999999999"},
        {int128(10000000000000000) * (int128(1) << 64), "184467440737095516160000000000000000"},
        {max, "170141183460469231731687303715884105727"},
        {-max - 1, "-170141183460469231731687303715884105728"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capture([&] { print_int128(c.value); }), c.expected);
    /* Values of every bit length against GMP, and the unsigned form that the
       search uses. */
    gmp_randstate_t random;
    gmp_randinit_default(random);
    // Stopping at 127 bits keeps int128(m) from being negative, so its negation fits too.
    for (unsigned bits = 1; bits <= 127; ++bits)
        for (int j = 0; j < 20; ++j) {
            Z r;
            mpz_urandomb(r.v, random, bits);
            uint128 m = 0; /* r, 32 bits at a time */
            mpz_t t;
            mpz_init_set(t, r.v);
            // Four pieces of 32 bits fill the 128, lowest first, and t is a copy because the
            // shifts use it up. For r = 2^32 + 5, k = 0 puts in 5 and k = 1 puts in 1 << 32.
            for (int k = 0; k < 4; ++k) {
                m |= uint128(mpz_get_ui(t) & 0xffffffffu) << (32 * k);
                mpz_tdiv_q_2exp(t, t, 32);
            }
            mpz_clear(t);
            std::string expected = text_of(r);
            EXPECT_EQ(capture([&] { print_int128(int128(m)); }), expected) << bits;
            // The random value may be 0, often so at one bit, and -0 prints without a sign.
            EXPECT_EQ(capture([&] { print_int128(-int128(m)); }), (m == 0 ? "" : "-") + expected)
                << bits;
            // The largest 128-bit value has 39 digits. What put_uint128 returns bounds the string,
            // so no terminating null is needed.
            char text[64];
            EXPECT_EQ(std::string(text, put_uint128(text, m)), expected) << bits;
        }
    gmp_randclear(random);
}

/* x as a wide integer, through GMP. */
wide to_wide(const Z& x)
{
    return mp_to_wide(x.v);
}

// Overloads the text_of for Z, so that both sides of a comparison are decimal text; every check on
// a wide thus goes through print_wide as well.
std::string text_of(const wide& x)
{
    return capture([&] { print_wide(x); });
}

/* Append count random values from the seed, of first, first + step, ...
   bits at most, in decimal. */
void add_random_values(std::vector<std::string>& values, unsigned long seed, int count,
                       unsigned long first, unsigned long step)
{
    gmp_randstate_t random;
    gmp_randinit_default(random);
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    gmp_randseed_ui(random, seed);
    for (int j = 0; j < count; ++j) {
        Z r;
        // With first = 64 and step = 50, twelve values have at most 64, 114, ... 614 bits.
        mpz_urandomb(r.v, random, first + step * j);
        values.push_back(text_of(r));
    }
    gmp_randclear(random);
}

// A limb holds 18 decimal digits, so 999999999999999999 is the largest single limb and adding 1 to
// it carries into a second. Each operation is done on wide and in GMP, and the texts are compared.
TEST(Arithmetic, WideAgreesWithGmp)
{
    /* Values at and around the limb boundaries, and long ones with every
       limb busy. */
    std::vector<std::string> values = {"0",
                                       "1",
                                       "2",
                                       "999999999999999999",
                                       "1000000000000000000",
                                       "1000000000000000001",
                                       "1999999999999999998",
                                       "999999999999999999999999999999999999",
                                       "1000000000000000000000000000000000000",
                                       "1000000000000000000999999999999999999"};
    add_random_values(values, 20261216, 12, 64, 50);

    for (const std::string& xs : values) {
        Z x(xs), t;
        // The conversion and the printing must hold first, since each later check relies on both.
        ASSERT_EQ(text_of(to_wide(x)), xs);
        EXPECT_EQ(is_odd(to_wide(x)), mpz_odd_p(x.v) != 0) << xs;
        for (int p : {2, 3, 5}) {
            wide w = to_wide(x);
            multiply_small(w, p);
            mpz_mul_ui(t.v, x.v, p);
            EXPECT_EQ(text_of(w), text_of(t)) << xs << " * " << p;
            // The product just formed is a multiple of p, as an exact division needs, and dividing
            // must bring x back.
            divide_exact(w, p);
            EXPECT_EQ(text_of(w), xs) << xs << " * " << p << " / " << p;
        }
        wide h = to_wide(x);
        halve(h);
        // Halving rounds down, so 1 becomes 0; 1000000000000000000 loses its upper limb and
        // becomes 500000000000000000.
        mpz_fdiv_q_2exp(t.v, x.v, 1);
        EXPECT_EQ(text_of(h), text_of(t)) << xs << " / 2";
        for (const std::string& ys : values) {
            Z y(ys);
            wide r;
            add(r, to_wide(x), to_wide(y));
            mpz_add(t.v, x.v, y.v);
            EXPECT_EQ(text_of(r), text_of(t)) << xs << " + " << ys;
            EXPECT_EQ(to_wide(x) < to_wide(y), mpz_cmp(x.v, y.v) < 0) << xs << " < " << ys;
            // The 7 shows whether r was touched: for 1 - 2, subtract returns false and must leave
            // r as it was.
            r = wide(7);
            bool fits = subtract(r, to_wide(x), to_wide(y));
            mpz_sub(t.v, x.v, y.v);
            EXPECT_EQ(fits, mpz_sgn(t.v) >= 0) << xs << " - " << ys;
            EXPECT_EQ(text_of(r), fits ? text_of(t) : "7") << xs << " - " << ys;
            r = to_wide(y); /* the result may be the second operand */
            EXPECT_EQ(subtract(r, to_wide(x), r), fits) << xs << " - " << ys;
            EXPECT_EQ(text_of(r), fits ? text_of(t) : ys) << xs << " - " << ys;
            // Picked by position: 0, 10^18, 10^36 and the longest random value.
            for (const std::string& zs : {values[0], values[4], values[8], values.back()}) {
                Z z(zs);
                // The sum may be odd and is then rounded down: (1 + 2 + 0) / 2 is 1.
                half_sum(r, to_wide(x), to_wide(y), to_wide(z));
                mpz_add(t.v, x.v, y.v);
                mpz_add(t.v, t.v, z.v);
                mpz_fdiv_q_2exp(t.v, t.v, 1);
                EXPECT_EQ(text_of(r), text_of(t))
                    << "(" << xs << " + " << ys << " + " << zs << ") / 2";
            }
        }
    }
}

TEST(Arithmetic, WideSumsOfThreeAndProductsAgreeWithGmp)
{
    /* The sums and products that the sorted order forms its values with. */
    std::vector<std::string> values = {"0", "1", "999999999999999999", "1000000000000000000",
                                       "999999999999999999999999999999999999"};
    add_random_values(values, 3, 8, 1, 90);
    for (const std::string& xs : values)
        for (const std::string& ys : values) {
            Z x(xs), y(ys), t;
            for (const std::string& zs : {values[1], values[2], values[4], values.back()}) {
                Z z(zs), sum;
                wide r;
                add(r, to_wide(x), to_wide(y), to_wide(z));
                mpz_add(sum.v, x.v, y.v);
                mpz_add(sum.v, sum.v, z.v);
                EXPECT_EQ(text_of(r), text_of(sum)) << xs << " + " << ys << " + " << zs;
                // Taking y and z from the sum leaves x, so this difference is never negative.
                subtract(r, to_wide(sum), to_wide(y), to_wide(z));
                EXPECT_EQ(text_of(r), xs) << "(" << xs << " + ...) - " << ys << " - " << zs;
            }
            // Powers of ten within a limb (1, 17), of exactly one limb (18), just past it (19),
            // and of two limbs and four digits (40).
            for (int m : {0, 1, 17, 18, 19, 40}) {
                wide r;
                multiply(r, to_wide(x), to_wide(y), m);
                mpz_mul(t.v, x.v, y.v);
                Z ten;
                mpz_ui_pow_ui(ten.v, 10, unsigned(m));
                mpz_mul(t.v, t.v, ten.v);
                EXPECT_EQ(text_of(r), text_of(t)) << xs << " * " << ys << " * 10^" << m;
                // scale is tried on positive x alone; multiply above gets zero too.
                if (mpz_sgn(x.v) > 0) {
                    wide w = to_wide(x);
                    scale(r, w.limb.data(), w.size, m);
                    mpz_mul(t.v, x.v, ten.v);
                    EXPECT_EQ(text_of(r), text_of(t)) << xs << " * 10^" << m;
                }
            }
        }
    /* Products whose columns hold more than 18 products (two divisions a
       column) and more than 340 (a sum past 128 bits): all nines, the
       largest limbs, and numbers at random, of up to 400 limbs. */
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, 20270104);
    // The fullest column holds as many products as the shorter number has limbs. Each product is
    // just under 10^36: 19 of them pass 2^64 * 10^18, about 1.84 * 10^37, and 341 pass 2^128,
    // about 3.403 * 10^38. The pair of 3 and 400 is long but keeps its columns short.
    for (auto [x_limbs, y_limbs] :
         {std::pair{19, 30}, {30, 30}, {3, 400}, {341, 345}, {400, 400}}) {
        Z x, y, t;
        for (bool nines : {true, false}) {
            if (nines) {
                // 10^(18 * limbs) - 1 has 999999999999999999 in every limb.
                mpz_ui_pow_ui(x.v, 10, unsigned(18 * x_limbs));
                mpz_sub_ui(x.v, x.v, 1);
                mpz_ui_pow_ui(y.v, 10, unsigned(18 * y_limbs));
                mpz_sub_ui(y.v, y.v, 1);
            } else {
                // A limb is worth log2(10^18), about 59.795 bits, so 59.79 for each keeps the
                // number within x_limbs limbs.
                mpz_urandomb(x.v, random, mp_bitcnt_t(59.79 * x_limbs));
                mpz_urandomb(y.v, random, mp_bitcnt_t(59.79 * y_limbs));
            }
            wide r;
            // The 7 also shifts the product within a limb; the 10000000 below is the same factor
            // for GMP.
            multiply(r, to_wide(x), to_wide(y), 7);
            mpz_mul(t.v, x.v, y.v);
            mpz_mul_ui(t.v, t.v, 10000000);
            EXPECT_EQ(text_of(r), text_of(t))
                << x_limbs << " by " << y_limbs << " limbs, " << (nines ? "nines" : "at random");
        }
    }
    gmp_randclear(random);
}

} // namespace
