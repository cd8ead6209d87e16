// Tests of the decimal paths in this process: each path's steps against GMP, and its output
// against the search on base 10^18.  Uses the DecimalPath fixture, the oracles and capture.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/decimal/decimal.hpp"
#include "src/decimal/ops_default.hpp"
#include "src/decimal/ops_x86_avx2.hpp"
#include "src/decimal/ops_x86_avx512.hpp"
#include "src/target.hpp"

#include "support/answers.hpp"
#include "support/oracles.hpp"

namespace
{

TEST_P(DecimalPath, PrintsTheBytesOfTheLimbSearch)
{
    for (int n = 0; n <= 40; ++n)
        for (bool detailed : {false, true}) {
            std::string expected =
                n <= MAX_N_INT128 ? search_output(n, detailed) : search_output<wide>(n, detailed);
            ASSERT_EQ(decimal_output(path, n, detailed), expected)
                << "n = " << n << (detailed ? ", labelled" : "");
        }
    /* And the property line by line, on its own output. */
    for (int n : {0, 1, 7, 22, 40})
        check_plain_lines(n, split_lines(decimal_output(path, n, false)));
}

/* x as a decimal of the current room, through GMP. */
decimal to_decimal(const Z& x)
{
    return mp_to_decimal(x.v);
}

/* The decimal digits [0, length) at p, as text. */
template <class Ops> std::string text_of(const uint8_t* p, size_t length)
{
    std::vector<char> out(length + 64);
    char* end = Ops::put(out.data(), p, length);
    return std::string(out.data(), end);
}

/* multiply_small on decimals, x * p for p < 10, against GMP: its digits,
   its length, and the bytes above it left zero, for x of every length to 60
   digits (all nines, where the carry runs the whole way, and powers of 3). */
TEST(Decimal, ProductsBySmallFactorsAgreeWithGmp)
{
    const size_t saved_room = digit_setup->decimal_room;
    digit_setup->decimal_room = 128;
    for (unsigned long p : {1, 2, 3, 5, 8, 9})
        for (int k = 1; k <= 60; ++k)
            for (int form = 0; form < 2; ++form) {
                Z x, product;
                if (form == 0) { /* 10^k - 1 */
                    mpz_ui_pow_ui(x.v, 10, unsigned(k));
                    mpz_sub_ui(x.v, x.v, 1);
                } else { /* 3^(2k), to 58 digits */
                    mpz_ui_pow_ui(x.v, 3, unsigned(2 * k));
                }
                mpz_mul_ui(product.v, x.v, p);
                decimal d = to_decimal(x);
                multiply_small(d, int(p));
                const std::string where = text_of(x) + " * " + std::to_string(p);
                ASSERT_EQ(d.length, text_of(product).size()) << where;
                EXPECT_EQ(text_of<scalar_ops>(d.digit(), d.length), text_of(product)) << where;
                for (size_t i = d.length; i < digit_setup->decimal_room; ++i)
                    ASSERT_EQ(d.digit()[i], 0) << where << ", byte " << i;
            }
    digit_setup->decimal_room = saved_room;
}

/* The sums of the sorted order's tables, s + x 10^i + y 10^j and s - (x 10^i +
   y 10^j), and the placing of x 10^i, against GMP: x and y read as windows
   from among other bytes, which the masks must keep out; the differences
   taken from s = x 10^i + y 10^j + v, for the v given, down to v = 1, the
   borrow passing through every lane. */
template <class Ops>
void check_table_sums(const Z& x, const decimal& xd, const Z& y, const decimal& yd,
                      const std::vector<std::string>& addends)
{
    const size_t end = 768; /* within the windows' reach */
    if (xd.length > 600 || yd.length > 600)
        return;
    std::vector<uint8_t> x_table(4096, 7), y_table(4096, 7);
    memcpy(x_table.data() + 1024, xd.digit(), xd.length);
    memcpy(y_table.data() + 1024, yd.digit(), yd.length);
    decimal r, rooms[3];
    uint8_t* room[3] = {rooms[0].digit(), rooms[1].digit(), rooms[2].digit()};
    for (auto [i, j] : {std::pair{0, 0}, {1, 37}, {64, 3}}) {
        const digit_window xw = window_of(x_table.data() + 1024, size_t(i), xd.length);
        const digit_window yw = window_of(y_table.data() + 1024, size_t(j), yd.length);
        Z xi, yj, both, t;
        mpz_ui_pow_ui(t.v, 10, unsigned(i));
        mpz_mul(xi.v, x.v, t.v);
        mpz_ui_pow_ui(t.v, 10, unsigned(j));
        mpz_mul(yj.v, y.v, t.v);
        mpz_add(both.v, xi.v, yj.v);
        Ops::place(r.digit(), xw, end);
        EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(xi))
            << text_of(x) << " placed at " << i;
        for (const std::string& vs : addends) {
            Z v(vs);
            mpz_add(t.v, both.v, v.v);
            decimal sd = to_decimal(t);
            Ops::template table_sum<true>(r.digit(), sd.digit(), xw, yw, room, end);
            mpz_add(t.v, t.v, both.v);
            EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
                << "s + x 10^" << i << " + y 10^" << j << ", v = " << vs;
            Ops::template table_sum<false>(r.digit(), sd.digit(), xw, yw, room, end);
            EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), vs)
                << "s - (x 10^" << i << " + y 10^" << j << "), v = " << vs;
        }
    }
}

/* The scaled windows of the tables, x times or over 2 or 5 moved up by a
   shift, against GMP: their lengths, their digits placed, and a sum and a
   difference of two of them, each read from among other bytes. */
template <class Ops> void check_scaled_windows(const Z& x, const std::string& v)
{
    const size_t end = 768;
    if (mpz_sgn(x.v) == 0 || mpz_sizeinbase(x.v, 10) > 600)
        return;
    const struct {
        digit_scale scale;
        unsigned times, over; /* the table holds x * over, the window x * times */
    } scales[] = {
        {unscaled, 1, 1}, {times_2, 2, 1}, {times_5, 5, 1}, {over_2, 1, 2}, {over_5, 1, 5}};
    decimal r, rooms[3];
    uint8_t* room[3] = {rooms[0].digit(), rooms[1].digit(), rooms[2].digit()};
    for (const auto& a : scales)
        for (size_t shift : {0, 1, 37, 64}) {
            Z table, expected, power, t;
            mpz_mul_ui(table.v, x.v, a.over);
            mpz_ui_pow_ui(power.v, 10, unsigned(shift));
            mpz_mul_ui(expected.v, x.v, a.times);
            mpz_mul(expected.v, expected.v, power.v);
            const decimal td = to_decimal(table);
            std::vector<uint8_t> bytes(4096, 7);
            memcpy(bytes.data() + 1024, td.digit(), td.length);
            size_t length;
            const scaled_window w =
                scaled_window_of(bytes.data() + 1024, shift, td.length, a.scale, length);
            const std::string where = text_of(table) + " scaled " + std::to_string(a.scale) +
                                      ", shift " + std::to_string(shift);
            EXPECT_EQ(length, text_of(expected).size()) << where;
            Ops::place(r.digit(), w, end);
            EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(expected))
                << where;
            /* the window twice, and s less that */
            mpz_mul_2exp(t.v, expected.v, 1);
            Z sum(v);
            mpz_add(sum.v, sum.v, t.v);
            const decimal sd = to_decimal(sum);
            Ops::template table_sum<false>(r.digit(), sd.digit(), w, w, room, end);
            EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), v) << where;
            mpz_add(t.v, sum.v, t.v);
            Ops::template table_sum<true>(r.digit(), sd.digit(), w, w, room, end);
            EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t)) << where;
        }
}

/* A scaled window reads only the lines of its own digits: a table whose
   neighbours are unreadable pages, read at shifts that reach far below its
   first digit and with sums far above its last, gives the sums and places of
   GMP, and no fault. */
template <class Ops> void check_scaled_windows_within()
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), end = 768;
    uint8_t* pages = static_cast<uint8_t*>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);
    const size_t saved_room = digit_setup->decimal_room;
    digit_setup->decimal_room = 1088;
    Z x, t, expected, power;
    decimal r, rooms[3];
    uint8_t* room[3] = {rooms[0].digit(), rooms[1].digit(), rooms[2].digit()};
    /* the table 3^400 times 2 or 5 where the scale divides by it, else 7:
       its lowest digit not 0, which a path's digit maps would take for any
       byte read from the ramp */
    const struct {
        digit_scale scale;
        unsigned times, over, factor; /* the table holds x = 3^400 factor */
    } scales[] = {{unscaled, 1, 1, 7},
                  {times_2, 2, 1, 7},
                  {times_5, 5, 1, 7},
                  {over_2, 1, 2, 2},
                  {over_5, 1, 5, 5}};
    for (const auto& a : scales) {
        mpz_ui_pow_ui(x.v, 3, 400);
        mpz_mul_ui(x.v, x.v, a.factor);
        const decimal xd = to_decimal(x);
        /* a word of the table's own reaches 63 bytes either side of it: the
           table 64 bytes above the unreadable page below, then 64 below the
           one above */
        for (uint8_t* digits : {pages + page + 64, pages + 2 * page - 64 - xd.length}) {
            memset(pages + page, 7, page);
            memcpy(digits, xd.digit(), xd.length);
            for (size_t shift : {0, 63, 64, 130, 300}) {
                mpz_ui_pow_ui(power.v, 10, unsigned(shift));
                mpz_mul_ui(expected.v, x.v, a.times);
                mpz_mul(expected.v, expected.v, power.v);
                mpz_divexact_ui(expected.v, expected.v, a.over);
                size_t length;
                const scaled_window w = scaled_window_of(digits, shift, xd.length, a.scale, length);
                const std::string where =
                    "3^400 " + std::to_string(a.factor) + " scaled " + std::to_string(a.scale) +
                    ", shift " + std::to_string(shift) + ", at " + std::to_string(digits - pages);
                Ops::place(r.digit(), w, end);
                EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(expected))
                    << where;
                mpz_mul_2exp(t.v, expected.v, 1);
                mpz_add_ui(t.v, t.v, 1);
                const decimal sd = to_decimal(t);
                Ops::template table_sum<false>(r.digit(), sd.digit(), w, w, room, end);
                EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), "1") << where;
                mpz_mul_2exp(expected.v, expected.v, 1);
                mpz_add(t.v, t.v, expected.v);
                Ops::template table_sum<true>(r.digit(), sd.digit(), w, w, room, end);
                EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
                    << where;
            }
        }
    }
    munmap(pages, 3 * page);
    digit_setup->decimal_room = saved_room;
}

/* check(ops) with ops a value of the steps of the path named: scalar_ops,
   avx2_ops or avx512_ops. */
template <class Check> void with_ops_of(const std::string& path, Check check)
{
    if (path == "scalar")
        check(scalar_ops{});
#if TEMP_X86
    if (path == "avx2")
        check(avx2_ops{});
    if (path == "avx512")
        check(avx512_ops{});
#endif
}

TEST_P(DecimalPath, ScaledWindowsReadOnlyTheirOwnLines)
{
    with_ops_of(GetParam(), [](auto ops) { check_scaled_windows_within<decltype(ops)>(); });
}

/* Every step of one path against GMP, in a room of several groups of 16
   registers: numbers at random, and numbers whose sums and differences pass
   a carry through whole lanes (all nines plus one, a power of ten less one),
   or leave whole lanes at zero with a carry out (4...45 + 5...5). */
template <class Ops> void check_decimal_steps()
{
    size_t saved_room = digit_setup->decimal_room;
    digit_setup->decimal_room = 1088;
    std::vector<std::string> values = {"0", "1", "2", "9", "10", "99999999", "100000000"};
    for (int k : {8, 31, 64, 300, 1000}) {
        std::string nines(size_t(k), '9'), power(size_t(k) + 1, '0'), fives(size_t(k), '4');
        power[0] = '1';
        fives.replace(0, size_t(k / 2), size_t(k / 2), '5');
        std::string fours(size_t(k), '4'), all_fives(size_t(k), '5');
        fours.back() = '5';
        values.insert(values.end(), {nines, power, fives, fours, all_fives});
    }
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, 20261216);
    for (int j = 0; j < 10; ++j) {
        Z r;
        mpz_urandomb(r.v, random, 3 + 330 * j);
        values.push_back(text_of(r));
    }
    gmp_randclear(random);

    const size_t end = 1056; /* above every sum below */
    for (const std::string& xs : values) {
        Z x(xs), t;
        decimal d = to_decimal(x);
        ASSERT_EQ(text_of<Ops>(d.digit(), d.length), xs);
        mpz_mul_ui(t.v, x.v, 5);
        Ops::times5(d.digit(), d.length);
        d.length = digits_below(d.digit(), digit_setup->decimal_room);
        EXPECT_EQ(text_of<Ops>(d.digit(), d.length), text_of(t)) << xs << " * 5";
        Ops::over5(d.digit(), d.length);
        d.length = digits_below(d.digit(), digit_setup->decimal_room);
        EXPECT_EQ(text_of<Ops>(d.digit(), d.length), xs) << xs << " * 5 / 5";
        for (const std::string& ys : values) {
            Z y(ys);
            decimal e = to_decimal(y), r;
            unsigned carry = Ops::template add<false>(r.digit(), d.digit(), e.digit(), end);
            mpz_add(t.v, x.v, y.v);
            EXPECT_EQ(carry, 0u);
            EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
                << xs << " + " << ys;
            unsigned borrow = Ops::template add<true>(r.digit(), d.digit(), e.digit(), end);
            mpz_sub(t.v, x.v, y.v);
            EXPECT_EQ(borrow != 0, mpz_sgn(t.v) < 0) << xs << " - " << ys;
            if (mpz_sgn(t.v) >= 0) {
                EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
                    << xs << " - " << ys;
            }
            for (const std::string& ss : {values[1], values[8], values.back()}) {
                Z s(ss);
                mpz_add(t.v, x.v, y.v);
                mpz_add(t.v, t.v, s.v);
                decimal sd = to_decimal(s);
                Ops::sum3(r.digit(), sd.digit(), d.digit(), e.digit(), end);
                EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
                    << ss << " + " << xs << " + " << ys;
            }
            check_table_sums<Ops>(x, d, y, e, {values[1], values[8], values[values.size() - 8]});
        }
        check_scaled_windows<Ops>(x, values[8]);
        /* 2x, and x / 2 for x even */
        decimal r;
        Ops::twice(r.digit(), d.digit(), end);
        mpz_mul_2exp(t.v, x.v, 1);
        EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
            << xs << " * 2";
        decimal in_place = d;
        Ops::twice(in_place.digit(), in_place.digit(), end);
        EXPECT_EQ(text_of<Ops>(in_place.digit(), digits_below(in_place.digit(), end)), text_of(t))
            << xs << " * 2 in place";
        Ops::halve(r.digit(), end);
        EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), xs) << xs << " * 2 / 2";
    }
    digit_setup->decimal_room = saved_room;
}

TEST_P(DecimalPath, StepsAgreeWithGmp)
{
    with_ops_of(GetParam(), [](auto ops) { check_decimal_steps<decltype(ops)>(); });
}

} // namespace
