// Tests of the values by size: counts, ranges and the sorted order against the plain output, and
// the lattice's logarithms, keys and counts.  Uses the GMP oracles and answer_output.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "src/by_size/count.hpp"
#include "src/by_size/lattice.hpp"
#include "src/by_size/nth.hpp"
#include "src/by_size/range.hpp"
#include "src/by_size/sorted.hpp"

#include "support/answers.hpp"
#include "support/oracles.hpp"
#include "support/tool.hpp"

namespace
{

/* Set up the lattice for n with no range: every value. */
void set_up_whole_lattice(int n)
{
    mpz_t zero;
    mpz_init(zero);
    set_up_lattice(n, zero, nullptr);
    mpz_clear(zero);
}

/* count integers below m, as text, drawn at random from the seed. */
std::vector<std::string> random_below(const Z& m, unsigned long seed, int count)
{
    std::vector<std::string> values;
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, seed);
    for (int j = 0; j < count; ++j) {
        Z u;
        mpz_urandomm(u.v, random, m.v);
        values.push_back(text_of(u));
    }
    gmp_randclear(random);
    return values;
}

/* Check the count, the range in search order and the sorted range for n
   against the plain output (and, if given, the labelled output) filtered and
   sorted here. */
void check_answers(int n, const std::vector<std::string>& plain,
                   const std::vector<std::string>& labelled, const std::string& min,
                   const std::string& max)
{
    Z lo(min.empty() ? "0" : min), hi(max.empty() ? "0" : max);
    std::vector<size_t> kept; /* the lines in range, in search order */
    for (size_t j = 0; j < plain.size(); ++j) {
        Z v(plain[j]);
        if (mpz_cmp(v.v, lo.v) >= 0 && (max.empty() || mpz_cmp(v.v, hi.v) <= 0))
            kept.push_back(j);
    }
    std::vector<size_t> by_value = kept;
    std::sort(by_value.begin(), by_value.end(),
              [&](size_t l, size_t r) { return value_less(plain[l], plain[r]); });
    auto lines = [](const std::vector<std::string>& all, const std::vector<size_t>& which) {
        std::vector<std::string> chosen;
        for (size_t j : which)
            chosen.push_back(all[j]);
        return join_lines(chosen);
    };
    std::string where = "n = " + std::to_string(n) + ", [" + min + ", " + max + "]";
    EXPECT_EQ(answer_output(n, min, max, true, false, false), std::to_string(kept.size()) + "\n")
        << where;
    EXPECT_EQ(answer_output(n, min, max, true, true, true), std::to_string(kept.size()) + "\n")
        << where;
    EXPECT_EQ(answer_output(n, min, max, false, true, false), lines(plain, by_value)) << where;
    if (!min.empty() || !max.empty()) {
        EXPECT_EQ(answer_output(n, min, max, false, false, false), lines(plain, kept)) << where;
    }
    if (!labelled.empty()) {
        EXPECT_EQ(answer_output(n, min, max, false, true, true), lines(labelled, by_value))
            << where << ", labelled";
        if (!min.empty() || !max.empty()) {
            EXPECT_EQ(answer_output(n, min, max, false, false, true), lines(labelled, kept))
                << where << ", labelled";
        }
    }
}

TEST(Answers, EveryModeMatchesThePlainOutputFilteredAndSorted)
{
#ifdef TEMP_SANITIZED
    const int step = 3; /* the sanitized run keeps to a spread */
#else
    const int step = 1;
#endif
    for (int n = 0; n <= 40; n += (n < 3 ? 1 : step)) {
        bool is_wide = n > MAX_N_INT128;
        std::vector<std::string> plain =
            split_lines(is_wide ? search_output<wide>(n, false) : search_output(n, false));
        std::vector<std::string> labelled;
        if (n <= 30)
            labelled = split_lines(is_wide ? search_output<wide>(n, true) : search_output(n, true));
        std::vector<std::string> sorted = plain;
        std::sort(sorted.begin(), sorted.end(), value_less);
        size_t m = sorted.size();
        const std::string& low = sorted[m / 4];
        const std::string& mid = sorted[m / 2];
        const std::string& high = sorted[3 * m / 4];
        struct {
            std::string min, max;
        } ranges[] = {
            {"", ""},                             /* everything */
            {mid, ""},                            /* from a value */
            {"", mid},                            /* up to a value */
            {low, high},                          /* between two */
            {plus(low, 1), plus(high, -1)},       /* just inside */
            {plus(low, -1), plus(high, 1)},       /* just outside */
            {"0", "0"},                           /* 0 alone: a value at every n */
            {plus(sorted.back(), 1), ""},         /* past the largest */
            {"", plus(sorted.back(), 1) + "000"}, /* to far past it */
            {high, low},                          /* X > Y: nothing */
        };
        for (const auto& r : ranges) {
            check_answers(n, plain, labelled, r.min, r.max);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

/* x as a GMP integer. */
void set_int128(Z& z, int128 x)
{
    mpz_set_si(z.v, int64_t(x >> 64));
    mpz_mul_2exp(z.v, z.v, 64);
    mpz_add_ui(z.v, z.v, uint64_t(x));
}

TEST(Answers, LogarithmsAreBelowTheTruthWithinTheirBound)
{
    /* The constants are the true logarithms rounded down to 2^-64. */
    for (auto [p, constant] : {std::pair{3, LOG2_3}, std::pair{5, LOG2_5}}) {
        Z u, t, c;
        mpz_set_ui(u.v, p);
        log2_oracle(u, t);
        set_int128(c, constant);
        mpz_mul_2exp(c.v, c.v, 40);
        EXPECT_GE(mpz_cmp(t.v, c.v), 0) << p;
        mpz_add_ui(c.v, c.v, 1ul << 40);
        EXPECT_LT(mpz_cmp(t.v, c.v), 0) << p;
    }
    /* mp_log2 is below the truth by less than LOG_ERROR units. */
    std::vector<std::string> values = {
        "1", "2", "3", "5", "18446744073709551615", "18446744073709551616", "18446744073709551617"};
    Z big;
    mpz_ui_pow_ui(big.v, 3, 1000);
    values.push_back(text_of(big));
    mpz_ui_pow_ui(big.v, 60, 501);
    mpz_sqrt(big.v, big.v);
    values.push_back(text_of(big));
    gmp_randstate_t random;
    gmp_randinit_default(random);
    gmp_randseed_ui(random, 64);
    for (int j = 0; j < 40; ++j) {
        mpz_urandomb(big.v, random, 1 + 37 * j);
        mpz_add_ui(big.v, big.v, 1);
        values.push_back(text_of(big));
    }
    gmp_randclear(random);
    for (const std::string& value : values) {
        Z u(value), t, low, high;
        log2_oracle(u, t);
        set_int128(low, mp_log2(u.v));
        mpz_mul_2exp(low.v, low.v, 40);
        mpz_add_ui(high.v, low.v, uint64_t(LOG_ERROR) << 40);
        mpz_sub_ui(low.v, low.v, 1); /* the oracle's own unit */
        EXPECT_GE(mpz_cmp(t.v, low.v), 0) << value;
        EXPECT_LT(mpz_cmp(t.v, high.v), 0) << value;
    }
}

TEST(Answers, ExactComparisonsDecideWhereTheKeysCannot)
{
    /* With a slack of 2^-12 instead of about 2^-58, near ties are common:
       the counts, the ends of the windows and the order within them then
       rest on the exact comparisons, and must still give every value, in
       order. */
    for (int n : {3, 13, 22, 30}) {
        bool is_wide = n > MAX_N_INT128;
        std::vector<std::string> plain =
            split_lines(is_wide ? search_output<wide>(n, false) : search_output(n, false));
        std::vector<std::string> sorted = plain;
        std::sort(sorted.begin(), sorted.end(), value_less);
        auto coarse = [&](const std::string& min, auto mode) {
            return capture([&] {
                Z lo(min);
                set_up(n);
                set_up_lattice(n, lo.v, nullptr);
                lattice->key_slack = ONE >> 12;
                mode();
            });
        };
        auto sorted_search = [&] {
            if (is_wide)
                search_sorted<wide>(false);
            else
                search_sorted<int128>(false);
        };
        auto range_search = [&] {
            if (is_wide)
                search_range<wide>(false);
            else
                search_range<int128>(false);
        };
        EXPECT_EQ(coarse("0", [] { print_count(); }), std::to_string(plain.size()) + "\n")
            << "n = " << n;
        EXPECT_EQ(coarse("0", sorted_search), join_lines(sorted)) << "n = " << n;
        if (is_wide) { /* the sorted order on the decimal path, unit by unit */
            EXPECT_EQ(coarse("0", [] { decimal_sorted(false); }), join_lines(sorted))
                << "n = " << n << ", by units";
        }
        /* From values of both kinds, each the bound of an interval of d'. */
        for (size_t part : {10, 5, 3, 2}) {
            const std::string& low = sorted[sorted.size() / part];
            std::vector<std::string> from_low;
            for (const std::string& v : plain)
                if (!value_less(v, low))
                    from_low.push_back(v);
            EXPECT_EQ(coarse(low, [] { print_count(); }), std::to_string(from_low.size()) + "\n")
                << "n = " << n << " from " << low;
            EXPECT_EQ(coarse(low, range_search), join_lines(from_low))
                << "n = " << n << " from " << low;
            if (is_wide) { /* the ends of the units' intervals, checked exactly */
                std::vector<std::string> sorted_low(sorted.begin() + long(sorted.size() / part),
                                                    sorted.end());
                EXPECT_EQ(coarse(low, [] { decimal_sorted(false); }), join_lines(sorted_low))
                    << "n = " << n << " from " << low << ", by units";
            }
        }
    }
}

TEST(Answers, UnitColumnsComeInTheOrderOfTheirRatios)
{
    /* Each column's whole part I is floor(log2(3^y 5^z)), every column comes
       once, and the columns come in the strict order of 3^y 5^z / 2^I, each
       pair of neighbours compared with GMP: the order of every unit of the
       sorted order by units. */
    for (int n : {1, 22, 100, MAX_N_SORTED_UNITS}) {
        set_up_whole_lattice(n);
        lattice->by_r.clear();
        set_up_order_by_r();
        const std::vector<ordered_column>& by_r = lattice->by_r;
        ASSERT_EQ(by_r.size(), size_t(n + 1) * size_t(n + 1));
        std::vector<bool> seen(by_r.size());
        Z t, low, high;
        for (const ordered_column& c : by_r) {
            const size_t at = size_t(c.y) * size_t(n + 1) + c.z;
            ASSERT_TRUE(c.y <= n && c.z <= n && !seen[at]) << "n = " << n;
            seen[at] = true;
            mp_point(t.v, 0, c.y, c.z);
            mp_point(low.v, c.whole, 0, 0);
            mp_point(high.v, c.whole + 1, 0, 0);
            ASSERT_TRUE(mpz_cmp(low.v, t.v) <= 0 && mpz_cmp(t.v, high.v) < 0)
                << "n = " << n << ", y = " << c.y << ", z = " << c.z;
        }
        for (size_t k = 1; k < by_r.size(); ++k) {
            const ordered_column &a = by_r[k - 1], &b = by_r[k];
            /* 3^ay 5^az / 2^I(a) < 3^by 5^bz / 2^I(b) */
            ASSERT_TRUE(mp_point_less(b.whole, a.y, a.z, a.whole, b.y, b.z))
                << "n = " << n << ", ranks " << k - 1 << " and " << k;
        }
    }
}

TEST(Answers, UnitTablesFitTheirBoundUpToTheLargestN)
{
    /* The sorted order runs unit by unit up to MAX_N_SORTED_UNITS, the
       largest n whose tables at its stride fit UNIT_TABLE_BYTES; their bytes
       are the digits of the 3^y 2^k and 3^y 5^k kept, counted here with GMP
       at n = 30 and n = 31, at each stride. */
    const int top = MAX_N_SORTED_UNITS;
    EXPECT_LE(unit_table_bytes(top, unit_stride_for(top)), UNIT_TABLE_BYTES);
    EXPECT_GT(unit_table_bytes(top + 1, unit_stride_for(top + 1)), UNIT_TABLE_BYTES);
    for (int n : {30, 31})
        for (int s : {1, 3}) {
            double digits = 0;
            Z t;
            for (int y = 0; y <= n; ++y) {
                /* 2^k for k up to 2n, and the power past it that 2n may be read from */
                for (int k = 0; k <= 2 * n + s / 2; k += s) {
                    mp_point(t.v, k, y, 0);
                    digits += double(text_of(t).size());
                }
                for (int k = s; k <= n + s / 2; k += s) {
                    mp_point(t.v, 0, y, k);
                    digits += double(text_of(t).size());
                }
            }
            EXPECT_EQ(unit_table_bytes(n, {s}), digits) << "n = " << n << ", stride " << s;
        }
}

TEST_P(DecimalPath, UnitTablesHoldEveryPowerExactly)
{
    /* Each entry of the sorted order's tables, made on this path at each
       stride, read back from its digits and scaled by its scale, is 3^y 2^k
       (k up to 2n) or 3^y 5^k (k from 1 to n), against GMP: at n whose
       rows take several words of every path. */
#ifdef TEMP_SANITIZED
    const std::vector<int> ns = {70};
#else
    const std::vector<int> ns = {70, 150};
#endif
    const decimal_path* saved = decimal_path_in_use;
    const size_t saved_room = digit_setup->decimal_room;
    decimal_path_in_use = path;
    stride_reset reset;
    for (int n : ns)
        for (int stride : {1, 3}) {
            forced_unit_stride = stride;
            set_up_decimal_room(size_t(2 * n) + 64);
            set_up_whole_lattice(n);
            lattice->units_n = -1; /* made anew */
            set_up_units();
            const size_t per_y = size_t(3 * n + 1);
            Z expected, read;
            for (int y = 0; y <= n; ++y)
                for (int k = 0; k <= 3 * n; ++k) {
                    const bool five = k > 2 * n;
                    const int power = five ? k - 2 * n : k; /* of 5, or of 2 */
                    const uint64_t at = lattice->digit_entry[size_t(y) * per_y + size_t(k)];
                    const uint8_t* digits = lattice->digit_pool + uint32_t(at);
                    const size_t length = (at >> 32) & 0xffff;
                    const std::string where =
                        "n = " + std::to_string(n) + ", stride " + std::to_string(stride) +
                        ", y = " + std::to_string(y) + ", k = " + std::to_string(k);
                    ASSERT_TRUE(length > 0 && digits[length - 1] != 0) << where;
                    mpz_set_str(read.v, text_of<scalar_ops>(digits, length).c_str(), 10);
                    const digit_scale scale = digit_scale(at >> 48);
                    if (scale == times_2 || scale == times_5)
                        mpz_mul_ui(read.v, read.v, scale == times_2 ? 2 : 5);
                    five ? mp_point(expected.v, 0, y, power) : mp_point(expected.v, power, y, 0);
                    if (scale == over_2 || scale == over_5)
                        mpz_mul_ui(expected.v, expected.v, scale == over_2 ? 2 : 5);
                    ASSERT_EQ(text_of(read), text_of(expected)) << where << ", scale " << scale;
                    ASSERT_EQ(scale != unscaled, power % stride != 0) << where;
                }
        }
    lattice->units_n = -1;
    digit_setup->decimal_room = saved_room;
    decimal_path_in_use = saved;
}

TEST(Answers, NearTiesInAWindowGoInExactOrder)
{
    /* Keys that put 4 = 2^2 just below 3, and 6 = 2 * 3 just below 5, as keys
       far coarser than the real ones might: each run of close keys is put in
       the order of the numbers, and runs stay in key order.  A key fixes x
       for its y and z, and all lie in one window [2, 3). */
    set_up_whole_lattice(4);
    lattice->key_slack = 100;
    const int128 from_key = 2 * ONE;
    auto at = [&](int128 key, uint32_t y, uint32_t z) {
        return lattice_point{uint64_t(key - from_key), y, z};
    };
    int128 low = 2 * ONE + ONE / 4, high = 2 * ONE + 9 * ONE / 10;
    std::vector<lattice_point> points = {
        at(high, 0, 1),      /* 5 = 2^0 5 */
        at(low - 7, 0, 0),   /* 4 = 2^2 */
        at(high - 30, 1, 0), /* 6 = 2^1 3 */
        at(low, 1, 0),       /* 3 = 2^0 3 */
    };
    sort_points(points, from_key);
    std::vector<std::string> order;
    for (const lattice_point& p : points) {
        Z v;
        mp_point(v.v, point_x(p, from_key), int(p.y), int(p.z));
        order.push_back(text_of(v));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"3", "4", "5", "6"}));
}

/* Whether u divides 60^n, that is, is a divisor d' of the lattice. */
bool divides_60n(const Z& u, int n)
{
    Z m;
    mpz_ui_pow_ui(m.v, 60, unsigned(n));
    return mpz_sgn(u.v) > 0 && mpz_divisible_p(m.v, u.v);
}

TEST(Answers, LatticeCountIsExactAtItsBoundary)
{
    /* The count below u against the exact one, x by x from a GMP quotient,
       for small n and bounds of every kind. */
    for (int n : {0, 1, 2, 5, 13, 40}) {
        set_up_whole_lattice(n);
        Z m;
        mpz_ui_pow_ui(m.v, 60, unsigned(n));
        std::vector<std::string> bounds = {"0", "1", "2", "3", text_of(m), plus(text_of(m), -1)};
        for (const std::string& u : random_below(m, 7 + n, 6))
            bounds.push_back(u);
        for (const std::string& bound : bounds) {
            Z u(bound), t, q;
            int128 exact = 0;
            for (int y = 0; y <= n; ++y)
                for (int z = 0; z <= n; ++z) {
                    mp_point(t.v, 0, y, z);
                    mpz_fdiv_q(q.v, u.v, t.v);
                    if (mpz_sgn(q.v) > 0)
                        exact += std::min<int>(int(mpz_sizeinbase(q.v, 2)), 2 * n + 1);
                }
            EXPECT_TRUE(count_up_to(u.v, 0, 2 * n) == exact) << "n = " << n << ", u = " << bound;
        }
    }

    /* Bounds on and beside divisors, for n up to a few thousand: the count
       rises by one exactly at a divisor, as GMP decides, and a split of x
       adds up. */
#ifdef TEMP_SANITIZED
    const std::vector<int> spread = {1, 2, 3, 4, 9, 64, 101, 500};
#else
    const std::vector<int> spread = {1, 2, 3, 4, 9, 64, 101, 500, 1000, 2001, 3000};
#endif
    for (int n : spread) {
        set_up_whole_lattice(n);
        /* sqrt(60^n) itself when n is even, 6^n, 2^2n, 15^n / 2^k, and a
           spread of others. */
        std::vector<std::array<int, 3>> points = {{n, n / 2, n / 2}, {0, n, 0}, {n, n, 0},
                                                  {2 * n, 0, 0},     {0, n, n}, {n / 3, n, n / 2},
                                                  {2 * n, n, n},     {1, 0, 0}, {0, 0, 0}};
        for (int j = 1; j <= 5; ++j)
            points.push_back({(7 * j * n) / 11 % (2 * n + 1), (3 * j * n) / 7 % (n + 1),
                              (5 * j * n) / 13 % (n + 1)});
        for (const auto& p : points) {
            Z u, below, above;
            mp_point(u.v, p[0], p[1], p[2]);
            mpz_sub_ui(below.v, u.v, 1);
            mpz_add_ui(above.v, u.v, 1);
            int128 at = count_up_to(u.v, 0, 2 * n);
            EXPECT_TRUE(at - count_up_to(below.v, 0, 2 * n) == 1)
                << "n = " << n << " at 2^" << p[0] << " 3^" << p[1] << " 5^" << p[2];
            EXPECT_TRUE(count_up_to(above.v, 0, 2 * n) - at == int128(divides_60n(above, n)))
                << "n = " << n << " past 2^" << p[0] << " 3^" << p[1] << " 5^" << p[2];
            int split = p[0];
            EXPECT_TRUE(count_up_to(u.v, 0, split) + count_up_to(u.v, split + 1, 2 * n) == at)
                << "n = " << n << " split at x = " << split;
        }
    }
}

/* The count of count_up_to taken column by column, as the tool once did: for
   each y and z the largest x from r = mp_log2(u) - key(0, y, z) alone, a
   shift, unless r is within key_slack of a multiple of ONE, where the one x
   that the keys cannot settle is compared with GMP.  O(n^2), for the tests. */
int128 column_count(const mpz_t u, int x_first, int x_last)
{
    x_first = std::max(x_first, 0);
    x_last = std::min(x_last, 2 * lattice->lattice_n);
    if (mpz_sgn(u) <= 0 || x_first > x_last)
        return 0;
    const int n = lattice->lattice_n;
    const uint64_t slack = uint64_t(lattice->key_slack);
    int128 top = mp_log2(u);
    int128 total = 0;
    for (int z = 0; z <= n; ++z) {
        int128 r = top - z * LOG2_5;
        for (int y = 0; y <= n && r >= -ONE; ++y, r -= LOG2_3) {
            int64_t x = int64_t(r >> 64);
            uint64_t fraction = uint64_t(r);
            if (fraction + slack < 2 * slack) {
                /* the multiple of ONE nearest r, if in range, exactly */
                x = fraction < slack ? x : x + 1;
                if (x >= x_first && x <= x_last && mp_compare_point(int(x), y, z, u) > 0)
                    --x;
            }
            total += std::clamp<int64_t>(x, x_first - 1, x_last) - (x_first - 1);
        }
    }
    return total;
}

TEST(Answers, LatticeCountAgreesWithTheColumnCount)
{
    /* The floor sums against the column count, for bounds on lattice points
       and beside them, where the keys tie, and between; for ranges of x
       whole, split, partial, single, empty and past the lattice; with the
       real key_slack and a coarse one that leaves one column in 2^11 to GMP,
       where both counts rest on exact comparisons. */
#ifdef TEMP_SANITIZED
    const std::vector<int> spread = {0, 1, 2, 3, 4, 9, 30, 64, 101, 300};
#else
    const std::vector<int> spread = {0, 1, 2, 3, 4, 9, 30, 64, 101, 500, 1000, 2001};
#endif
    for (int n : spread) {
        set_up_whole_lattice(n);
        const int128 real_slack = lattice->key_slack;
        Z m, root, six, ten;
        mpz_ui_pow_ui(m.v, 60, unsigned(n));
        mpz_sqrt(root.v, m.v);
        mpz_ui_pow_ui(six.v, 6, unsigned(n));
        mpz_ui_pow_ui(ten.v, 10, unsigned(n));
        std::vector<std::string> bounds = {"0",
                                           "1",
                                           "2",
                                           text_of(m),
                                           plus(text_of(root), 1),
                                           text_of(six),
                                           text_of(ten),
                                           plus(text_of(m), 1)};
        /* sqrt(60^n) itself when n is even, 2^2n, 15^n / 2^k, and others */
        for (const auto& p : std::vector<std::array<int, 3>>{
                 {n, n / 2, n / 2}, {2 * n, 0, 0}, {n / 3, n, n / 2}, {(7 * n) / 11, n / 5, n}})
            for (long delta : {-1, 0, 1}) {
                Z u;
                mp_point(u.v, p[0], p[1], p[2]);
                bounds.push_back(plus(text_of(u), delta));
            }
        for (const std::string& u : random_below(m, 11 + n, 3))
            bounds.push_back(u);
        const std::vector<std::pair<int, int>> ranges = {
            {0, 2 * n},         {0, n},          {n + 1, 2 * n},        {n / 3, n / 3},
            {n / 2, n / 2 - 1}, {-5, 2 * n + 5}, {2 * n + 1, 2 * n + 3}};
        for (int128 slack : {real_slack, ONE >> 12}) {
            lattice->key_slack = slack;
            for (const std::string& bound : bounds) {
                Z u(bound);
                for (const auto& [x_first, x_last] : ranges)
                    EXPECT_TRUE(count_up_to(u.v, x_first, x_last) ==
                                column_count(u.v, x_first, x_last))
                        << "n = " << n << ", u = " << (bound.size() < 40 ? bound : "(long)")
                        << ", x in [" << x_first << ", " << x_last << "]"
                        << (slack == real_slack ? "" : ", coarse");
            }
        }
    }
}

TEST(Answers, FirstBelowIsTheFirstHitOfTheRotation)
{
    /* Against every y in turn, for small moduli and random ones up to 2^64
       with a short count. */
    uint64_t state = 88172645463325252u;
    auto next = [&] { /* xorshift64 */
                      state ^= state << 13;
                      state ^= state >> 7;
                      state ^= state << 17;
                      return state;
    };
    for (int trial = 0; trial < 20000; ++trial) {
        bool small = trial % 2 == 0;
        uint128 m = small ? next() % 1000 + 1 : (trial % 4 == 1 ? ONE : next() | 1);
        uint64_t a = uint64_t(next() % m), b = uint64_t(next() % m);
        uint128 w = small ? next() % m + 1 : (next() >> (next() % 64)) % m + 1;
        uint64_t count = next() % (small ? 3000 : 200);
        uint64_t expected = count;
        for (uint64_t y = 0; y < count; ++y)
            if ((uint128(a) * y + b) % m < w) {
                expected = y;
                break;
            }
        ASSERT_EQ(first_below(m, a, b, w, count), expected)
            << "m = " << uint64_t(m) << " a = " << a << " b = " << b << " w = " << uint64_t(w)
            << " count = " << count;
    }
}

/* The points of a window as collect_window once found them, a step for every
   column (y, z): the oracle of the search by first_below. */
std::vector<lattice_point> window_by_columns(int128 from_key, int128 to_key)
{
    std::vector<lattice_point> points;
    const int n = lattice->lattice_n;
    const int128 x_top = 2 * int128(n) * ONE;
    for (int z = 0; z <= n; ++z) {
        int128 cz = z * LOG2_5;
        if (cz >= to_key)
            break;
        int128 low = from_key - x_top - cz;
        int128 y_first = low <= 0 ? 0 : (low + LOG2_3 - 1) / LOG2_3;
        int128 y_last = std::min<int128>(n, (to_key - cz - 1) / LOG2_3);
        int128 c = cz + y_first * LOG2_3;
        for (int y = int(y_first); y <= y_last; ++y, c += LOG2_3) {
            int128 u = from_key - c;
            int128 k = u <= 0 ? c : c + (((u - 1) >> 64) + 1) * ONE;
            if (k < to_key)
                points.push_back({uint64_t(k - from_key), uint32_t(y), uint32_t(z)});
        }
    }
    return points;
}

TEST(Answers, WindowPointsAreThoseOfEveryColumn)
{
    /* Windows of every width from ONE down to a few units, anywhere in the
       lattice, at its ends and on a key: the same points in the same order. */
#ifdef TEMP_SANITIZED
    const std::vector<int> spread = {0, 1, 7, 40, 300};
#else
    const std::vector<int> spread = {0, 1, 7, 40, 300, 2000};
#endif
    for (int n : spread) {
        set_up_whole_lattice(n);
        const int128 top = 2 * n * ONE + n * (LOG2_3 + LOG2_5);
        std::vector<int128> starts = {0, -ONE / 3, top - ONE / 2, top, n * LOG2_3 + n / 2 * LOG2_5};
        Z m, u;
        mpz_set_ui(m.v, 1);
        mpz_mul_2exp(m.v, m.v, 64);
        for (const std::string& r : random_below(m, 5 + n, 12)) {
            mpz_set_str(u.v, r.c_str(), 10);
            starts.push_back(int128(mpz_get_ui(u.v) % uint64_t(top / ONE + 1)) * ONE +
                             int128(mpz_get_ui(u.v) >> 7));
        }
        for (int128 from : starts)
            for (int shift = n > 300 ? 6 : 0; shift <= 62; shift += 2) {
                int128 to = from + (ONE >> shift) - (shift % 4 == 2 ? 1 : 0);
                std::vector<lattice_point> points;
                std::vector<lattice_point> expected = window_by_columns(from, to);
                ASSERT_EQ(collect_window(points, from, to), expected.size() <= WINDOW_LIMIT);
                if (expected.size() > WINDOW_LIMIT)
                    continue;
                ASSERT_EQ(points.size(), expected.size()) << "n = " << n << ", width 2^-" << shift;
                for (size_t j = 0; j < points.size(); ++j) {
                    ASSERT_EQ(points[j].offset, expected[j].offset) << "n = " << n;
                    ASSERT_EQ(points[j].y, expected[j].y) << "n = " << n;
                    ASSERT_EQ(points[j].z, expected[j].z) << "n = " << n;
                }
            }
    }
}

TEST(Answers, SortedStartsExactlyAtTheBoundForLargeN)
{
    /* X on a value of each kind and just past it: the first sorted line is X,
       or the next value, with none between by the count, and the range up to
       the second line holds the same two in the order of the search. */
#ifdef TEMP_SANITIZED
    const std::vector<int> spread = {60, 400};
#else
    const std::vector<int> spread = {60, 400, 1500};
#endif
    for (int n : spread) {
        problem p(n);
        Z sum, m, d, q, x;
        mpz_add(sum.v, p.a.v, p.b.v);
        mpz_ui_pow_ui(m.v, 60, unsigned(n));
        for (bool plus_branch : {true, false}) {
            /* a divisor below sqrt(60^n), and for a + b - s at least 6^n:
               5^(n/8) < (sqrt(60) / 6)^n */
            if (plus_branch)
                mp_point(d.v, n / 2 + 1, n / 5, n / 7);
            else
                mp_point(d.v, n, n, n / 8);
            mpz_divexact(q.v, m.v, d.v);
            mpz_add(x.v, d.v, q.v);
            if (plus_branch)
                mpz_add(x.v, sum.v, x.v);
            else
                mpz_sub(x.v, sum.v, x.v);
            ASSERT_GE(mpz_sgn(x.v), 0);
            std::string value = text_of(x);
            for (const std::string& min : {value, plus(value, 1)}) {
                outcome r = run("$T -s --min " + min + " " + std::to_string(n) + " | head -2");
                std::vector<std::string> first = split_lines(r.out);
                ASSERT_EQ(first.size(), 2u) << r.err;
                if (min == value) {
                    EXPECT_EQ(first[0], value) << "n = " << n;
                }
                EXPECT_TRUE(value_less(value, first[1])) << "n = " << n;
                std::string between = answer_output(n, min, plus(first[0], -1), true, false, false);
                EXPECT_EQ(between, "0\n") << "n = " << n << " from " << min;
                std::string both = answer_output(n, min, first[1], true, false, false);
                EXPECT_EQ(both, "2\n") << "n = " << n << " from " << min;
                /* The same two in the order of the search. */
                std::vector<std::string> in_order =
                    split_lines(answer_output(n, min, first[1], false, false, false));
                std::sort(in_order.begin(), in_order.end(), value_less);
                EXPECT_EQ(in_order, first) << "n = " << n << " from " << min;
                for (const std::string& line : first) {
                    Z i(line);
                    EXPECT_TRUE(has_property(p, i)) << line;
                }
            }
        }
    }
}

TEST(Answers, PointOrderByFineLogarithmsIsTheExactOrder)
{
    /* The 64 bits of log2(3) and log2(5) below the keys' against a 256-bit
       series; then, at an n where neighbours come closer than the keys can
       tell, point_less against GMP on the pairs of neighbours of a window
       within key_slack, both ways round. */
    for (auto [prime, key, below] :
         {std::tuple{3, LOG2_3, LOG2_3_BELOW}, std::tuple{5, LOG2_5, LOG2_5_BELOW}}) {
        Z u, r, fine;
        mpz_set_ui(u.v, unsigned(prime));
        log2_oracle(u, r, 128);
        set_int128(fine, key);
        mpz_mul_2exp(fine.v, fine.v, 64);
        mpz_add_ui(fine.v, fine.v, below);
        mpz_sub(r.v, r.v, fine.v);
        EXPECT_TRUE(mpz_cmp_si(r.v, -1) >= 0 && mpz_cmp_si(r.v, 2) <= 0)
            << "log2(" << prime << ") is off by " << text_of(r) << " units of 2^-128";
    }
    const int n = 700000;
    set_up_whole_lattice(n);
    std::vector<lattice_point> points;
    const int128 from = 3 * int128(n) * ONE; /* the middle of the lattice */
    int128 width = ONE >> 16;
    while (!collect_window(points, from, from + width) || points.size() > 5000)
        width /= 2;
    std::sort(points.begin(), points.end(),
              [](const lattice_point& l, const lattice_point& r) { return l.offset < r.offset; });
    int close = 0;
    for (size_t j = 1; j < points.size(); ++j) {
        const lattice_point &a = points[j - 1], &b = points[j];
        if (int128(b.offset - a.offset) >= lattice->key_slack)
            continue; /* the keys tell, and GMP's powers take milliseconds here */
        ++close;
        int ax = point_x(a, from), bx = point_x(b, from);
        ASSERT_EQ(point_less(ax, int(a.y), int(a.z), bx, int(b.y), int(b.z)),
                  mp_point_less(ax, int(a.y), int(a.z), bx, int(b.y), int(b.z)))
            << ax << " " << a.y << " " << a.z << " against " << bx << " " << b.y << " " << b.z;
        ASSERT_EQ(point_less(bx, int(b.y), int(b.z), ax, int(a.y), int(a.z)),
                  mp_point_less(bx, int(b.y), int(b.z), ax, int(a.y), int(a.z)));
    }
    EXPECT_GT(close, 0) << "no neighbours within key_slack among " << points.size();
}

TEST(Answers, NthIsTheKthLineOfTheSortedOutput)
{
    /* Every K, and the one past the last, against the plain (and labelled)
       output of the search sorted here, whole and in ranges; every K up to
       n = 23 and a few n past int128, then a stride. */
#ifdef TEMP_SANITIZED
    const std::vector<int> spread = {0, 1, 2, 5, 13, 21, 22, 30};
#else
    const std::vector<int> spread = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                     14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 30, 37, 45};
#endif
    for (int n : spread) {
        bool is_wide = n > MAX_N_INT128;
        std::vector<std::string> plain =
            split_lines(is_wide ? search_output<wide>(n, false) : search_output(n, false));
        std::vector<std::string> labelled =
            split_lines(is_wide ? search_output<wide>(n, true) : search_output(n, true));
        std::vector<size_t> order(plain.size());
        for (size_t j = 0; j < order.size(); ++j)
            order[j] = j;
        std::sort(order.begin(), order.end(),
                  [&](size_t l, size_t r) { return value_less(plain[l], plain[r]); });
        size_t m = order.size();
        const std::string& low = plain[order[m / 3]];
        const std::string& high = plain[order[2 * m / 3]];
        struct {
            std::string min, max;
        } ranges[] = {{"", ""}, {low, ""}, {"", high}, {plus(low, 1), high}};
        for (const auto& r : ranges) {
            Z lo(r.min.empty() ? "0" : r.min), hi(r.max.empty() ? "0" : r.max);
            std::vector<size_t> kept; /* the lines in range, ascending */
            for (size_t j : order) {
                Z v(plain[j]);
                if (mpz_cmp(v.v, lo.v) >= 0 && (r.max.empty() || mpz_cmp(v.v, hi.v) <= 0))
                    kept.push_back(j);
            }
            std::string where = "n = " + std::to_string(n) + ", [" + r.min + ", " + r.max + "]";
            size_t stride = n <= 23 ? 1 : kept.size() / 97 + 1;
            for (size_t k = 1; k <= kept.size(); k += (k < 3 ? 1 : stride)) {
                std::string kth = std::to_string(k);
                nth_answer a = nth_output(n, r.min, r.max, kth, false);
                ASSERT_TRUE(a.found) << where << ", K = " << k;
                ASSERT_EQ(a.out, plain[kept[k - 1]] + "\n") << where << ", K = " << k;
                if (k % 7 == 1 || k + 1 >= kept.size()) {
                    nth_answer l = nth_output(n, r.min, r.max, kth, true);
                    ASSERT_EQ(l.out, labelled[kept[k - 1]] + "\n") << where << ", K = " << k;
                }
            }
            if (!kept.empty()) {
                nth_answer last = nth_output(n, r.min, r.max, std::to_string(kept.size()), false);
                EXPECT_EQ(last.out, plain[kept.back()] + "\n") << where;
            }
            for (const std::string& past :
                 {std::to_string(kept.size() + 1),
                  std::string("99999999999999999999999999999999999999999")}) {
                nth_answer a = nth_output(n, r.min, r.max, past, false);
                EXPECT_FALSE(a.found) << where << ", K = " << past;
                EXPECT_EQ(a.out, "") << where << ", K = " << past;
                EXPECT_TRUE(a.count == int128(kept.size())) << where << ", K = " << past;
            }
        }
    }
}

TEST(Answers, PointAgainstABoundByFineLogarithmsIsTheExactSign)
{
    /* mp_log2_fine against a 256-bit series, on bounds of every size; then
       compare_point at an n where GMP's powers are slow. */
    std::vector<std::string> bounds = {"1",
                                       "2",
                                       "3",
                                       "5",
                                       "7",
                                       "1023",
                                       "1024",
                                       "1025",
                                       "18446744073709551615",
                                       "18446744073709551616",
                                       "340282366920938463463374607431768211455",
                                       "340282366920938463463374607431768211457"};
    Z big;
    mpz_ui_pow_ui(big.v, 10, 3000);
    for (const std::string& text : random_below(big, 29, 20))
        bounds.push_back(plus(text, 1));
    for (const std::string& text : bounds) {
        Z u(text);
        Z r, fine;
        log2_oracle(u, r, 128);
        fine_log f = mp_log2_fine(u.v);
        set_int128(fine, f.whole);
        mpz_mul_2exp(fine.v, fine.v, 64);
        mpz_add_ui(fine.v, fine.v, f.below);
        mpz_sub(r.v, r.v, fine.v);
        mpz_abs(r.v, r.v);
        EXPECT_LE(mpz_cmp_ui(r.v, FINE_ERROR), 0) << text_of(u) << ": off by " << text_of(r);
    }
    /* Bounds a little above and below points: by a part in 2^30, 2^60 and
       2^100, which the fine logarithms tell (the keys only the first); in
       2^140, and the point itself, which only GMP tells. */
    const int n = 700000;
    set_up_whole_lattice(n);
    const int places[][3] = {{0, n, n}, {2 * n, 0, 0}, {n, n / 2, n / 3}, {3, n - 1, 17}};
    for (const auto& p : places) {
        Z point, part, u;
        mp_point(point.v, p[0], p[1], p[2]);
        for (int shift : {30, 60, 100, 140}) {
            mpz_tdiv_q_2exp(part.v, point.v, unsigned(shift));
            for (int sign : {-1, 0, 1}) {
                if (sign < 0)
                    mpz_sub(u.v, point.v, part.v);
                else
                    mpz_add(u.v, point.v, part.v);
                if (sign == 0)
                    mpz_set(u.v, point.v);
                EXPECT_EQ(compare_point(p[0], p[1], p[2], u.v, mp_log2_fine(u.v)), -sign)
                    << p[0] << " " << p[1] << " " << p[2] << ", a part in 2^" << shift;
            }
        }
    }
}

TEST(Answers, NthAtLargeNIsTheFirstTheLastAndTheCountedValue)
{
    /* Past n = 6.5 * 10^5 neighbours in a window of --nth come closer than
       the keys can tell.  K = 1 is the first line of the sorted run, the last
       K the largest value, the first line of the search (the pair (2, N / 2));
       and the middle K's value has K values up to it and K - 1 below it. */
#ifdef TEMP_SANITIZED
    const int n = 100000;
#else
    const int n = 700000;
#endif
    const std::string at = " " + std::to_string(n);
    const std::string count = split_lines(run("$T -c" + at).out).at(0);
    Z middle_k(count);
    mpz_fdiv_q_2exp(middle_k.v, middle_k.v, 1);
    struct {
        std::string k, expected;
    } cases[] = {
        {"1", run("$T -s" + at + " | head -n 1").out},
        {count, run("$T" + at + " | head -n 1").out},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.expected, "");
        outcome o = run("$T --nth " + c.k + at);
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.out == c.expected) << "K = " << c.k << ": " << o.out.substr(0, 40) << "...";
    }
    const std::string k = text_of(middle_k);
    outcome o = run("$T --nth " + k + at);
    ASSERT_EQ(o.status, 0);
    const std::string value = split_lines(o.out).at(0);
    /* In this process: a bound of 727,211 digits is past what a command
       line holds. */
    EXPECT_EQ(answer_output(n, "", value, true, false, false), k + "\n");
    EXPECT_EQ(answer_output(n, "", plus(value, -1), true, false, false), plus(k, -1) + "\n");
}

TEST(Answers, NthAtRandomKIsTheLineOfTheSortedRunForN100)
{
    /* The binary's --nth K against line K of its sorted output, read once
       through awk for all K (which stops at the largest), whole and from a
       bound, plain and labelled. */
    const int n = 100;
    Z total(split_lines(run("$T -c 100").out).at(0)), bound;
    std::vector<std::string> ks = random_below(total, 1000, 12);
    for (std::string& k : ks)
        k = plus(k, 1);
    ks.push_back("1");
    ks.push_back("2");
    std::string largest = *std::max_element(ks.begin(), ks.end(), value_less);
    std::string wanted = "NR > " + largest + " { exit }";
    for (const std::string& k : ks)
        wanted += " NR == " + k + " { print NR \" \" $0 }";
    mpz_ui_pow_ui(bound.v, 10, 100);
    mpz_fdiv_q_ui(bound.v, bound.v, 7);
    std::string within = text_of(bound); /* most values are larger */
    mpz_ui_pow_ui(bound.v, 10, 150);
    std::string high = text_of(bound); /* few are */
    for (const std::string& form :
         {std::string(""), "--min " + within + " ", "-l --min " + high + " "}) {
        outcome sorted = run("$T -s " + form + std::to_string(n) + " | awk '" + wanted + "'");
        ASSERT_EQ(sorted.status, 0) << sorted.err;
        std::vector<std::string> lines = split_lines(sorted.out);
        size_t found = 0;
        for (const std::string& k : ks) {
            outcome r = run("$T --nth " + k + " " + form + std::to_string(n));
            std::string prefix = k + " ";
            auto line = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
            if (line == lines.end()) { /* past the last value from the bound */
                EXPECT_EQ(r.status, 1) << form << k;
                EXPECT_EQ(r.out, "") << form << k;
                EXPECT_NE(r.err.find("past the last value"), std::string::npos) << r.err;
                continue;
            }
            ++found;
            EXPECT_EQ(r.status, 0) << form << k << r.err;
            EXPECT_EQ(r.out, line->substr(prefix.size()) + "\n") << form << "K = " << k;
        }
        EXPECT_GE(found, 2u) << form;
    }
}

} // namespace
