// Tests for temp: its functions called directly, its output checked against
// independent oracles, and the program run from the command line.

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

#define main temp_main
#include "temp.cpp"
#undef main

namespace
{

/* Run f with the tool's output going to a fresh file, which is returned. */
template <class F> FILE* run_into_file(F f)
{
    FILE* file = tmpfile();
    int saved = out_fd;
    out_fd = fileno(file);
    f();
    out_flush();
    out_fd = saved;
    return file;
}

/* Run f with the tool's output going to a fresh file, and return what it wrote. */
template <class F> std::string capture(F f)
{
    FILE* file = run_into_file(f);
    std::string text;
    rewind(file);
    for (int c; (c = getc(file)) != EOF;)
        text += char(c);
    fclose(file);
    return text;
}

/* The whole output of the search for n, at the width Int. */
template <class Int = int128> std::string search_output(int n, bool detailed)
{
    return capture([&] {
        set_up(n);
        search<Int>(detailed);
    });
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/* An exact integer square root: the floating-point guess is only a start. */
uint64_t isqrt(uint64_t v)
{
    uint64_t r = uint64_t(__builtin_sqrtl((long double)v));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

/* A GMP integer that frees itself. */
struct Z {
    mpz_t v;
    Z() { mpz_init(v); }
    explicit Z(const std::string& s) { mpz_init_set_str(v, s.c_str(), 10); }
    ~Z() { mpz_clear(v); }
    Z(const Z&) = delete;
    Z& operator=(const Z&) = delete;
};

/* x in decimal. */
std::string text_of(const Z& x)
{
    char* text = mpz_get_str(nullptr, 10, x.v);
    std::string s(text);
    free(text);
    return s;
}

/* a = 10^n, b = 6^n and N = 4ab, computed with GMP. */
struct problem {
    Z a, b, N;
    explicit problem(int n)
    {
        mpz_ui_pow_ui(a.v, 10, unsigned(n));
        mpz_ui_pow_ui(b.v, 6, unsigned(n));
        mpz_mul(N.v, a.v, b.v);
        mpz_mul_ui(N.v, N.v, 4);
    }
};

/* Whether (i - a - b)^2 - N is a perfect square, and then whether it is k^2. */
bool has_property(const problem& p, const Z& i, const Z* k = nullptr)
{
    Z t;
    mpz_sub(t.v, i.v, p.a.v);
    mpz_sub(t.v, t.v, p.b.v);
    mpz_mul(t.v, t.v, t.v);
    mpz_sub(t.v, t.v, p.N.v);
    if (mpz_sgn(t.v) < 0 || !mpz_perfect_square_p(t.v))
        return false;
    if (k == nullptr)
        return true;
    Z k2;
    mpz_mul(k2.v, k->v, k->v);
    return mpz_cmp(t.v, k2.v) == 0;
}

/* Check every line of the plain output for n exactly: a non-negative value
   with the property, none twice, 2(a + b) and 0 among them. */
void check_plain_lines(int n, const std::vector<std::string>& lines)
{
    problem p(n);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << line;
        ASSERT_TRUE(line == "0" || line[0] != '0') << line;
        Z i(line);
        ASSERT_TRUE(has_property(p, i)) << "n = " << n << ": " << line;
        ASSERT_TRUE(seen.insert(line).second) << "n = " << n << ": " << line << " twice";
    }
    Z two_sum;
    mpz_add(two_sum.v, p.a.v, p.b.v);
    mpz_mul_ui(two_sum.v, two_sum.v, 2);
    EXPECT_TRUE(seen.count(text_of(two_sum))) << "n = " << n;
    EXPECT_TRUE(seen.count("0")) << "n = " << n;
}

/* Check every labelled line against the plain line in the same place: same
   i, and k, d and q with d * q = N, q - d = 2k and (i - a - b)^2 - N = k^2. */
void check_labelled_lines(int n, const std::vector<std::string>& plain,
                          const std::vector<std::string>& labelled)
{
    problem p(n);
    ASSERT_EQ(plain.size(), labelled.size());
    for (size_t j = 0; j < plain.size(); ++j) {
        char i_s[200], k_s[200], d_s[200], q_s[200], end[2];
        const std::string& line = labelled[j];
        ASSERT_EQ(sscanf(line.c_str(), "i: %199s k: %199s   (%199s , %199[0-9]%1[)]", i_s, k_s, d_s,
                         q_s, end),
                  5)
            << line;
        std::string again =
            std::string("i: ") + i_s + " k: " + k_s + "   (" + d_s + " , " + q_s + ")";
        ASSERT_EQ(line, again);
        ASSERT_EQ(plain[j], i_s);
        Z i(i_s), k(k_s), d(d_s), q(q_s), t;
        ASSERT_TRUE(has_property(p, i, &k)) << line;
        mpz_mul(t.v, d.v, q.v);
        ASSERT_EQ(mpz_cmp(t.v, p.N.v), 0) << line;
        mpz_sub(t.v, q.v, d.v);
        mpz_sub(t.v, t.v, k.v);
        ASSERT_EQ(mpz_cmp(t.v, k.v), 0) << line;
    }
}

// --- The search --------------------------------------------------------------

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

TEST(Search, MatchesBruteForceForSmallN)
{
    for (int n = 0; n <= 4; ++n) {
        uint64_t a = 1, b = 1;
        for (int j = 0; j < n; ++j)
            a *= 10, b *= 6;
        uint64_t N = 4 * a * b;
        /* The largest candidate is a + b + (1 + N/2) / 2 < a + b + N. */
        std::set<uint64_t> expected;
        for (uint64_t i = 0; i <= a + b + N; ++i) {
            int64_t t = int64_t(i) - int64_t(a + b);
            uint64_t t2 = uint64_t(t * t);
            if (t2 < N)
                continue;
            uint64_t r = isqrt(t2 - N);
            if (r * r == t2 - N)
                expected.insert(i);
        }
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
        bool is_wide = n > MAX_N_INT128;
        std::vector<std::string> plain =
            split_lines(is_wide ? search_output<wide>(n, false) : search_output(n, false));
        check_plain_lines(n, plain);
        if (!is_wide || n % 6 == 0)
            check_labelled_lines(
                n, plain,
                split_lines(is_wide ? search_output<wide>(n, true) : search_output(n, true)));
        if (testing::Test::HasFatalFailure())
            return;
        /* The pairs (2^x, N / 2^x) with 2^x <= sqrt(N) alone give n + 1 lines. */
        EXPECT_GE(plain.size(), size_t(n + 1));
    }
}

TEST(Search, BothWidthsPrintTheSameBytes)
{
    for (int n = 0; n <= MAX_N_INT128; ++n)
        for (bool detailed : {false, true})
            ASSERT_EQ(search_output<wide>(n, detailed), search_output(n, detailed))
                << "n = " << n << (detailed ? ", labelled" : "");
}

/* The decimal path of this build with the given name, or nullptr when the
   build or this processor lacks it. */
const decimal_path* path_named(const std::string& name)
{
    for (const decimal_path& p : decimal_paths)
        if (name == p.name && p.supported())
            return &p;
    return nullptr;
}

/* The output of the decimal search for n on the path p. */
std::string decimal_output(const decimal_path* p, int n, bool detailed)
{
    const decimal_path* saved = decimal_path_in_use;
    decimal_path_in_use = p;
    std::string out = capture([&] {
        set_up(n);
        decimal_search(detailed);
    });
    decimal_path_in_use = saved;
    return out;
}

/* Tests run on each decimal path that a build may have; one that this build
   or processor lacks is reported as skipped. */
class DecimalPath : public testing::TestWithParam<const char*>
{
  protected:
    const decimal_path* path = nullptr;
    void SetUp() override
    {
        path = path_named(GetParam());
        if (path == nullptr)
            GTEST_SKIP() << "no " << GetParam() << " path in this build or processor";
    }
};
INSTANTIATE_TEST_SUITE_P(Paths, DecimalPath, testing::Values("scalar", "avx2", "avx512"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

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

// --- The arithmetic ----------------------------------------------------------

TEST(Arithmetic, Power)
{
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
    for (unsigned bits = 1; bits <= 127; ++bits)
        for (int j = 0; j < 20; ++j) {
            Z r;
            mpz_urandomb(r.v, random, bits);
            uint128 m = 0; /* r, 32 bits at a time */
            mpz_t t;
            mpz_init_set(t, r.v);
            for (int k = 0; k < 4; ++k) {
                m |= uint128(mpz_get_ui(t) & 0xffffffffu) << (32 * k);
                mpz_tdiv_q_2exp(t, t, 32);
            }
            mpz_clear(t);
            std::string expected = text_of(r);
            EXPECT_EQ(capture([&] { print_int128(int128(m)); }), expected) << bits;
            EXPECT_EQ(capture([&] { print_int128(-int128(m)); }), (m == 0 ? "" : "-") + expected)
                << bits;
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
    gmp_randseed_ui(random, seed);
    for (int j = 0; j < count; ++j) {
        Z r;
        mpz_urandomb(r.v, random, first + step * j);
        values.push_back(text_of(r));
    }
    gmp_randclear(random);
}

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
        ASSERT_EQ(text_of(to_wide(x)), xs);
        EXPECT_EQ(is_odd(to_wide(x)), mpz_odd_p(x.v) != 0) << xs;
        for (int p : {2, 3, 5}) {
            wide w = to_wide(x);
            multiply_small(w, p);
            mpz_mul_ui(t.v, x.v, p);
            EXPECT_EQ(text_of(w), text_of(t)) << xs << " * " << p;
            divide_exact(w, p);
            EXPECT_EQ(text_of(w), xs) << xs << " * " << p << " / " << p;
        }
        wide h = to_wide(x);
        halve(h);
        mpz_fdiv_q_2exp(t.v, x.v, 1);
        EXPECT_EQ(text_of(h), text_of(t)) << xs << " / 2";
        for (const std::string& ys : values) {
            Z y(ys);
            wide r;
            add(r, to_wide(x), to_wide(y));
            mpz_add(t.v, x.v, y.v);
            EXPECT_EQ(text_of(r), text_of(t)) << xs << " + " << ys;
            EXPECT_EQ(to_wide(x) < to_wide(y), mpz_cmp(x.v, y.v) < 0) << xs << " < " << ys;
            r = wide(7);
            bool fits = subtract(r, to_wide(x), to_wide(y));
            mpz_sub(t.v, x.v, y.v);
            EXPECT_EQ(fits, mpz_sgn(t.v) >= 0) << xs << " - " << ys;
            EXPECT_EQ(text_of(r), fits ? text_of(t) : "7") << xs << " - " << ys;
            r = to_wide(y); /* the result may be the second operand */
            EXPECT_EQ(subtract(r, to_wide(x), r), fits) << xs << " - " << ys;
            EXPECT_EQ(text_of(r), fits ? text_of(t) : ys) << xs << " - " << ys;
            for (const std::string& zs : {values[0], values[4], values[8], values.back()}) {
                Z z(zs);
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
                subtract(r, to_wide(sum), to_wide(y), to_wide(z));
                EXPECT_EQ(text_of(r), xs) << "(" << xs << " + ...) - " << ys << " - " << zs;
            }
            for (int m : {0, 1, 17, 18, 19, 40}) {
                wide r;
                multiply(r, to_wide(x), to_wide(y), m);
                mpz_mul(t.v, x.v, y.v);
                Z ten;
                mpz_ui_pow_ui(ten.v, 10, unsigned(m));
                mpz_mul(t.v, t.v, ten.v);
                EXPECT_EQ(text_of(r), text_of(t)) << xs << " * " << ys << " * 10^" << m;
                if (mpz_sgn(x.v) > 0) {
                    wide w = to_wide(x);
                    scale(r, w.limb.data(), w.size, m);
                    mpz_mul(t.v, x.v, ten.v);
                    EXPECT_EQ(text_of(r), text_of(t)) << xs << " * 10^" << m;
                }
            }
        }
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

/* Every step of one path against GMP, in a room of several groups of 16
   registers: numbers at random, and numbers whose sums and differences pass
   a carry through whole lanes (all nines plus one, a power of ten less one),
   or leave whole lanes at zero with a carry out (4...45 + 5...5). */
template <class Ops> void check_decimal_steps()
{
    size_t saved_room = decimal_room;
    decimal_room = 1088;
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
        d.length = digits_below(d.digit(), decimal_room);
        EXPECT_EQ(text_of<Ops>(d.digit(), d.length), text_of(t)) << xs << " * 5";
        Ops::over5(d.digit(), d.length);
        d.length = digits_below(d.digit(), decimal_room);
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
        }
        /* 2x, and x / 2 for x even */
        decimal r;
        Ops::twice(r.digit(), d.digit(), end);
        mpz_mul_2exp(t.v, x.v, 1);
        EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), text_of(t))
            << xs << " * 2";
        Ops::halve(r.digit(), end);
        EXPECT_EQ(text_of<Ops>(r.digit(), digits_below(r.digit(), end)), xs) << xs << " * 2 / 2";
    }
    decimal_room = saved_room;
}

TEST_P(DecimalPath, StepsAgreeWithGmp)
{
    if (std::string(GetParam()) == "scalar")
        check_decimal_steps<scalar_ops>();
#if TEMP_X86
    if (std::string(GetParam()) == "avx2")
        check_decimal_steps<avx2_ops>();
    if (std::string(GetParam()) == "avx512")
        check_decimal_steps<avx512_ops>();
#endif
}

TEST(Arithmetic, ParseIntReadsAsPercentD)
{
    struct {
        const char* text;
        parsed result;
        int value;
    } cases[] = {
        {"12", parsed::ok, 12},
        {"+1", parsed::ok, 1},
        {" \t7", parsed::ok, 7},
        {"12abc", parsed::ok, 12},
        {"-0", parsed::ok, 0},
        {"2147483647", parsed::ok, INT_MAX},
        {"-2147483648", parsed::ok, INT_MIN},
        {"2147483648", parsed::too_large, 0},
        {"-2147483649", parsed::too_small, 0},
        {"99999999999999999999999", parsed::too_large, 0},
        {"-99999999999999999999999", parsed::too_small, 0},
        {"", parsed::not_a_number, 0},
        {"-", parsed::not_a_number, 0},
        {"abc", parsed::not_a_number, 0},
        {"0x1", parsed::ok, 0},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(parse_int(c.text, &value), c.result) << "'" << c.text << "'";
        if (c.result == parsed::ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
    const char* rest = nullptr;
    int value = 0;
    ASSERT_EQ(parse_int(" -12e2", &value, &rest), parsed::ok);
    EXPECT_STREQ(rest, "e2");
}

TEST(CommandLine, QuotedShowsEveryByteSafely)
{
    struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "''"},
        {"abc 12", "'abc 12'"},
        {"--\033[31m", "'--\\033[31m'"},
        {"a'b", "'a\\'b'"},
        {"a\\b", "'a\\\\b'"},
        {"\t\n\r", "'\\011\\012\\015'"},
        {"\x7f~", "'\\177~'"},
        {"\xc3\xa9", "'\\303\\251'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted(c.text), c.expected) << c.expected;
    /* Every byte but NUL, in one argument: only printable ASCII comes out. */
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += char(c);
    for (char c : quoted(all.c_str()))
        ASSERT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
}

TEST(CommandLine, LargestNIsTheLimit)
{
    EXPECT_EQ(int_argument("n", "1073741822", MAX_N), MAX_N);
    EXPECT_EQ(int_argument("n", "-2147483648", MAX_N), INT_MIN);
    EXPECT_EXIT(int_argument("n", "1073741823", MAX_N), testing::ExitedWithCode(2),
                "temp: n: '1073741823' is too large \\(at most 1073741822\\)");
}

// --- The command line --------------------------------------------------------

struct outcome {
    int status; /* exit status, or 128 + the signal that ended the shell */
    std::string out, err;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* Run a shell command in which $T names the tool, capturing its output. */
outcome run(const std::string& command)
{
    static const std::string dir = [] {
        char path[] = "/tmp/temp_test.XXXXXX";
        return std::string(mkdtemp(path));
    }();
    setenv("T", TEMP_BINARY, 1);
    std::string full = "{ " + command + " ; } >" + dir + "/out 2>" + dir + "/err";
    int raw = system(full.c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {status, read_file(dir + "/out"), read_file(dir + "/err")};
}

const std::string n1 = "77\n33\n39\n48\n32\n0\n35\n";
const std::string n1_labelled_first = "i: 77 k: 59   (2 , 120)\n";

TEST(CommandLine, AcceptedForms)
{
    std::string n0 = "4\n0\n";
    std::string n7 = search_output(7, false);
    std::string n12 = search_output(12, false);
    std::string n1_labelled = search_output(1, true);
    /* Text after the digits keeps its meaning, the number before it, with
       one warning for each argument that has some. */
    auto ignoring = [](const char* name, const char* rest, const char* after) {
        return std::string("temp: ") + name + ": ignoring " + rest + " after " + after + "\n";
    };
    struct {
        std::string command, out, err;
    } cases[] = {
        {"$T 0", n0, ""},
        {"$T -0", n0, ""},
        {"$T -- -0", n0, ""},
        {"$T 1", n1, ""},
        {"$T +1", n1, ""},
        {"$T ' 7'", n7, ""},
        {"$T -- 1", n1, ""},
        {"$T 1 0", n1, ""},
        {"$T 1 -0", n1, ""},
        {"$T 1 000", n1, ""},
        {"$T -l 1", n1_labelled, ""},
        {"$T --labelled 1", n1_labelled, ""},
        {"$T 1 -l", n1_labelled, ""},
        {"$T 1 1", n1_labelled, ""},
        {"$T 1 -3", n1_labelled, ""},
        {"$T -1", "", ""},
        {"$T -- -1", "", ""},
        {"$T -7", "", ""},
        {"$T -2147483648", "", ""},
        {"$T -l -2147483648 1", "", ""},
        {"$T 12abc", n12, ignoring("n", "'abc'", "12")},
        {"$T 1e2", n1, ignoring("n", "'e2'", "1")},
        {"$T 0x10", n0, ignoring("n", "'x10'", "0")},
        {"$T 7abc", n7, ignoring("n", "'abc'", "7")},
        {"$T '7 '", n7, ignoring("n", "' '", "7")},
        {"$T -1.5", "", ignoring("n", "'.5'", "-1")},
        {"$T \"$(printf '1\\033[2J')\"", n1, ignoring("n", "'\\033[2J'", "1")},
        /* The second argument: any decimal integer, however large; not zero
           selects the labelled form. */
        {"$T 1 99999999999", n1_labelled, ""},
        {"$T 1 -99999999999999999999999", n1_labelled, ""},
        {"$T 1 00000000000000000000000", n1, ""},
        {"$T 1 -007y", n1_labelled, ignoring("detail", "'y'", "-7")},
        {"$T 1 7x", n1_labelled, ignoring("detail", "'x'", "7")},
        {"$T 1 0x", n1, ignoring("detail", "'x'", "0")},
        {"$T 1e2 0x", n1, ignoring("n", "'e2'", "1") + ignoring("detail", "'x'", "0")},
        {"TEMP_PATH=limbs $T 1", n1, ""},
        {"TEMP_PATH=scalar $T -l 1", n1_labelled, ""},
        {"TEMP_PATH= $T 1", n1, ""},
        {"$T -c 1", "7\n", ""},
        {"$T --count 21", "13142\n", ""},
        {"$T -c -1", "0\n", ""},
        {"$T -s 1", "0\n32\n33\n35\n39\n48\n77\n", ""},
        {"$T --sorted -- 1", "0\n32\n33\n35\n39\n48\n77\n", ""},
        {"$T --min 33 --max 48 1", "33\n39\n48\n35\n", ""},
        {"$T --min=33 --max=0048 1", "33\n39\n48\n35\n", ""},
        {"$T 1 --max 32", "32\n0\n", ""},
        {"$T -cs --min 33 1", "5\n", ""},
        {"$T -sl --min=40 1", "i: 48 k: 28   (4 , 60)\n" + n1_labelled_first, ""},
        {"$T -s --min 78 1", "", ""},
        {"$T --min 40 --max 39 1", "", ""},
        {"$T -c --min 40 --max 39 1", "0\n", ""},
        {"$T -c --min 99999999999999999999999999999999 1", "0\n", ""},
        {"$T --shard 2/2 1", "32\n0\n35\n", ""},
        {"$T -c --shard 1/2 1", "4\n", ""},
        {"$T --shard=1/1 -j 3 1", n1, ""},
        {"$T -s --shard 1/2 -j2 1", "0\n32\n33\n35\n", ""},
    };
    for (const auto& c : cases) {
        outcome r = run(c.command);
        EXPECT_EQ(r.status, 0) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
    }
}

/* The tool's output for n run through GMP: the pairs (d, q) of N, with
   d = 2^x 3^y 5^z in the order of (x, y, z), z fastest, each tried whole,
   with no pruning.  An oracle for both widths, the int128 one included. */
std::string gmp_search_output(int n, bool labelled)
{
    problem p(n);
    Z sum, d2, d3, d, q, s, i, k;
    mpz_add(sum.v, p.a.v, p.b.v);
    std::string out;
    auto line = [&](const Z& value) {
        out += labelled ? "i: " + text_of(value) + " k: " + text_of(k) + "   (" + text_of(d) +
                              " , " + text_of(q) + ")\n"
                        : text_of(value) + "\n";
    };
    mpz_set_ui(d2.v, 1);
    for (int x = 0; x <= 2 * n + 2; ++x, mpz_mul_ui(d2.v, d2.v, 2)) {
        mpz_set(d3.v, d2.v);
        for (int y = 0; y <= n; ++y, mpz_mul_ui(d3.v, d3.v, 3)) {
            mpz_set(d.v, d3.v);
            for (int z = 0; z <= n; ++z, mpz_mul_ui(d.v, d.v, 5)) {
                mpz_divexact(q.v, p.N.v, d.v);
                mpz_add(s.v, d.v, q.v);
                if (mpz_cmp(q.v, d.v) < 0 || mpz_odd_p(s.v))
                    continue;
                mpz_divexact_ui(s.v, s.v, 2);
                mpz_sub(k.v, q.v, d.v);
                mpz_divexact_ui(k.v, k.v, 2);
                mpz_add(i.v, sum.v, s.v);
                line(i);
                mpz_sub(i.v, sum.v, s.v);
                if (mpz_sgn(i.v) >= 0)
                    line(i);
            }
        }
    }
    return out;
}

TEST(CommandLine, BothWidthsAgreeWithGmp)
{
    /* The smallest n, and the last n on int128 and the first past it, which
       main sends to different searches. */
    for (int n : {0, 1, MAX_N_INT128, MAX_N_INT128 + 1})
        for (bool labelled : {false, true}) {
            std::string command = std::string("$T ") + (labelled ? "-l " : "") + std::to_string(n);
            outcome r = run(command);
            EXPECT_EQ(r.status, 0) << command;
            EXPECT_EQ(r.err, "") << command;
            std::string expected = gmp_search_output(n, labelled);
            EXPECT_GT(expected.size(), 0u);
            EXPECT_TRUE(r.out == expected)
                << command << ": " << r.out.size() << " bytes, " << expected.size() << " expected";
        }
}

TEST(CommandLine, HelpShowsUsageAndAnExample)
{
    for (const char* command : {"$T -h", "$T --help", "$T --help 1"}) {
        outcome r = run(command);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string(usage_line) + "\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("temp 1 "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    /* Every example says what it shows: a command, two spaces or more, and
       the words. */
    std::string help = run("$T --help").out;
    size_t examples = help.find("\nexamples:\n");
    ASSERT_NE(examples, std::string::npos);
    std::vector<std::string> lines = split_lines(help.substr(examples + 11));
    EXPECT_GE(lines.size(), 4u);
    for (const std::string& line : lines) {
        size_t gap = line.find("  ", 2);
        EXPECT_EQ(line.rfind("  temp ", 0), 0u) << line;
        EXPECT_TRUE(gap != std::string::npos &&
                    line.find_first_not_of(' ', gap) != std::string::npos)
            << "an example that does not say what it shows: " << line;
    }
}

TEST(CommandLine, VersionIsTheProjectsEverywhere)
{
    /* TEMP_VERSION is the project's VERSION, from CMakeLists.txt. */
    outcome r = run("$T --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "temp " TEMP_VERSION);
    EXPECT_EQ(lines[1].rfind("Copyright (c) ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("MIT"), std::string::npos) << r.out;
    /* The man page's footer: .TH TEMP 1 "date" "temp VERSION" ... */
    std::string man = read_file(TEMP_SOURCE_DIR "/temp.1");
    std::string th = man.substr(0, man.find('\n'));
    EXPECT_NE(th.find("\"temp " TEMP_VERSION "\""), std::string::npos) << th;
}

TEST(CommandLine, ManPageNamesEveryOptionOfTheHelp)
{
    std::string help = run("$T --help").out;
    std::string man = read_file(TEMP_SOURCE_DIR "/temp.1");
    ASSERT_FALSE(man.empty());
    std::vector<std::string> names;
    for (const option_entry& o : options) {
        if (o.short_name != 0)
            names.push_back(std::string("-") + o.short_name);
        names.push_back(std::string("--") + o.long_name);
    }
    for (const std::string& name : names) {
        const char* option = name.c_str();
        EXPECT_NE(help.find(option), std::string::npos) << option;
        /* troff writes a '-' that must stay a hyphen-minus as "\-". */
        std::string escaped;
        for (const char* p = option; *p; ++p)
            escaped += *p == '-' ? std::string("\\-") : std::string(1, *p);
        EXPECT_NE(man.find(escaped), std::string::npos) << option;
    }
    /* Every option but the help, the version and "--" has an example in the
       help, the man page and the README. */
    std::string readme = read_file(TEMP_SOURCE_DIR "/README.md");
    std::string help_examples = help.substr(help.find("examples:"));
    std::string man_examples = man.substr(man.find(".SH EXAMPLES"));
    for (const option_entry& o : options) {
        if (o.id == option::help || o.id == option::version || o.id == option::end)
            continue;
        std::string long_form = std::string("--") + o.long_name;
        std::string short_form = o.short_name ? std::string("-") + o.short_name : long_form;
        auto shown = [&](const std::string& text, const std::string& dash) {
            auto in = [&](const std::string& form) {
                std::string escaped;
                for (char c : form)
                    escaped += c == '-' ? dash : std::string(1, c);
                return text.find(" " + escaped) != std::string::npos;
            };
            return in(long_form) || in(short_form);
        };
        EXPECT_TRUE(shown(help_examples, "-")) << long_form << " in the help's examples";
        EXPECT_TRUE(shown(man_examples, "\\-")) << long_form << " in the man page's examples";
        EXPECT_TRUE(shown(readme, "-")) << long_form << " in the README";
    }
    EXPECT_NE(man.find(std::to_string(MAX_N)), std::string::npos);
    EXPECT_NE(help.find(std::to_string(MAX_N)), std::string::npos);
    for (const char* section : {".SH EXIT STATUS", ".SH SEE ALSO", ".SH COPYRIGHT"})
        EXPECT_NE(man.find(section), std::string::npos) << section;
}

TEST(CommandLine, UsageErrors)
{
    std::string paths = "limbs";
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            paths += std::string(", ") + p.name;
    struct {
        std::string command, message;
    } cases[] = {
        {"TEMP_PATH=bogus $T 1",
         "TEMP_PATH: 'bogus' is not a path of this machine (" + paths + ")"},
        {"$T", "missing n"},
        {"$T -l", "missing n"},
        {"$T 1 2 3", "too many arguments"},
        {"$T abc", "n: 'abc' is not an integer"},
        {"$T ''", "n: '' is not an integer"},
        {"$T -", "n: '-' is not an integer"},
        {"$T -- -", "n: '-' is not an integer"},
        {"$T -- -l 1", "n: '-l' is not an integer"},
        {"$T 1073741823", "n: '1073741823' is too large (at most 1073741822)"},
        {"$T 2147483647", "n: '2147483647' is too large (at most 1073741822)"},
        {"$T 2147483648", "n: '2147483648' is too large (at most 1073741822)"},
        {"$T 99999999999", "n: '99999999999' is too large (at most 1073741822)"},
        {"$T -99999999999", "n: '-99999999999' is too small (at least -2147483648)"},
        {"$T 1 abc", "detail: 'abc' is not an integer"},
        {"$T 1 -", "detail: '-' is not an integer"},
        {"TEMP_PATH=bogus $T -1",
         "TEMP_PATH: 'bogus' is not a path of this machine (" + paths + ")"},
        {"$T --=1 1", "unknown option '--=1'"},
        {"$T -l- 1", "unknown option '-' in '-l-'"},
        {"$T -x 1", "unknown option '-x'"},
        {"$T --bogus 1", "unknown option '--bogus'"},
        {"$T \"$(printf '%s\\033[31m' --)\" 1", "unknown option '--\\033[31m'"},
        {"$T \"$(printf 'a\\n\\303\\251')\"", "n: 'a\\012\\303\\251' is not an integer"},
        {"$T --min -1 1", "--min: '-1' is negative"},
        {"$T --min abc 1", "--min: 'abc' is not a non-negative decimal integer"},
        {"$T --min= 1", "--min: '' is not a non-negative decimal integer"},
        {"$T --min ' 7' 1", "--min: ' 7' is not a non-negative decimal integer"},
        {"$T 1 --min", "option '--min' needs a value X"},
        {"$T --max -1 1", "--max: '-1' is negative"},
        {"$T --max 1e9 1", "--max: '1e9' is not a non-negative decimal integer"},
        {"$T 1 --max", "option '--max' needs a value Y"},
        {"$T --count=3 1", "option '--count' takes no value"},
        {"$T -lx 1", "unknown option '-x'"},
        {"$T --shard 1 5", "--shard: '1' is not of the form I/K"},
        {"$T --shard a/b 5", "--shard: 'a/b' is not of the form I/K"},
        {"$T --shard 1/2/3 5", "--shard: '1/2/3' is not of the form I/K"},
        {"$T --shard -1/2 5", "--shard: '-1/2' is not of the form I/K"},
        {"$T --shard 0/3 5", "--shard: '0/3' has I < 1 (it needs 1 <= I <= K)"},
        {"$T --shard 4/3 5", "--shard: '4/3' has I > K (it needs 1 <= I <= K)"},
        {"$T --shard 1/0 5", "--shard: '1/0' has K = 0 (it needs 1 <= I <= K)"},
        {"$T --shard 1/99999999999 5",
         "--shard: '1/99999999999' is too large (at most 2147483647)"},
        {"$T 5 --shard", "option '--shard' needs a value I/K"},
        {"$T -j 0 5", "--threads: '0' is too small (at least 1)"},
        {"$T -j -2 5", "--threads: '-2' is not a non-negative decimal integer"},
        {"$T --threads=x 5", "--threads: 'x' is not a non-negative decimal integer"},
        {"$T -j 2x 5", "--threads: '2x' is not a non-negative decimal integer"},
        {"$T -j 1025 5", "--threads: '1025' is too large (at most 1024)"},
        {"$T 5 -j", "option '-j' needs a value N"},
    };
    for (const auto& c : cases) {
        outcome r = run(c.command);
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_EQ(r.out, "") << c.command;
        /* As coreutils: what was wrong, then where to read more. */
        EXPECT_EQ(r.err, "temp: " + c.message + "\nTry 'temp --help' for more information.\n")
            << c.command;
    }
}

TEST(CommandLine, FirstLineOfAVeryLargeNComesAtOnce)
{
    /* The first pair is (2, 2 * 60^n), with k = 60^n - 1: its first line is
       a + b + 1 + 60^n.  For 40000 that number, and for -l 12000 the line,
       is longer than the output buffer. */
    for (const char* path : {"limbs", "scalar", "avx2", "avx512"})
        for (const char* command : {"$T 5000", "$T 40000", "$T -l 12000"}) {
            if (std::string(path) != "limbs" && path_named(path) == nullptr)
                continue; /* a path this processor lacks */
            bool labelled = strstr(command, "-l") != nullptr;
            int n = atoi(strrchr(command, ' ') + 1);
            outcome r =
                run(std::string("TEMP_PATH=") + path + " timeout 60 " + command + " | head -1");
            problem p(n);
            Z power60, i, k, q;
            mpz_ui_pow_ui(power60.v, 60, n);
            mpz_add(i.v, power60.v, p.a.v);
            mpz_add(i.v, i.v, p.b.v);
            mpz_add_ui(i.v, i.v, 1);
            mpz_sub_ui(k.v, power60.v, 1);
            mpz_mul_ui(q.v, power60.v, 2);
            std::string expected = labelled ? "i: " + text_of(i) + " k: " + text_of(k) +
                                                  "   (2 , " + text_of(q) + ")\n"
                                            : text_of(i) + "\n";
            EXPECT_EQ(r.out, expected) << path << ": " << command;
            EXPECT_EQ(r.err, "") << path << ": " << command;
            if (n == 5000) {
                /* The help and the man page tell its length. */
                size_t digits = text_of(i).size();
                std::string grouped = std::to_string(digits / 1000) + "," +
                                      std::to_string(digits % 1000 + 1000).substr(1);
                EXPECT_NE(run("$T --help").out.find(std::to_string(digits) + " digits"),
                          std::string::npos);
                EXPECT_NE(read_file(TEMP_SOURCE_DIR "/temp.1").find(grouped + " digits"),
                          std::string::npos)
                    << grouped;
            }
        }
}

TEST_P(DecimalPath, ToolPrintsTheBytesOfTheLimbSearch)
{
    /* The tool itself on this path, on one thread and on several, against
       its search on base 10^18: whole answers, and the first megabytes of
       answers whose numbers fill dozens of registers. */
    for (const char* command :
         {"$T -j 1 45", "$T -j 2 -l 45", "$T -j 2 1000 | head -c 2000000",
          "$T -j 1 -l 3000 | head -c 1000000", "$T -j 3 7000 | head -c 1000000"}) {
        outcome expected = run(std::string("TEMP_PATH=limbs ") + command);
        outcome r = run(std::string("TEMP_PATH=") + GetParam() + " " + command);
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        EXPECT_GE(expected.out.size(), 1000000u) << command;
        EXPECT_TRUE(r.out == expected.out) << GetParam() << ": " << command;
    }
}

/* Start the tool with args, with no shell between: its standard output on
   out_fd, its standard error into the file err_path, its address space
   limited to limit_mb MB when that is not 0, and SIGPIPE ignored when asked. */
pid_t start_tool(const std::vector<const char*>& args, int out_fd, const std::string& err_path,
                 long limit_mb = 0, bool ignore_sigpipe = false,
                 const std::function<void()>& before_exec = {})
{
    std::vector<char*> argv = {const_cast<char*>(TEMP_BINARY)};
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        closefrom(3); /* the read end of a pipe, above all */
        if (limit_mb != 0) {
            struct rlimit limit = {rlim_t(limit_mb) << 20, rlim_t(limit_mb) << 20};
            setrlimit(RLIMIT_AS, &limit);
        }
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (before_exec)
            before_exec();
        execv(TEMP_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

/* The wait status of a child. */
int wait_for(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

/* The file for a started tool's standard error. */
std::string err_path()
{
    return testing::TempDir() + "temp_test_err." + std::to_string(getpid());
}

/* What the last started tool wrote on standard error; the file goes. */
std::string take_err()
{
    std::string err = read_file(err_path());
    unlink(err_path().c_str());
    return err;
}

/* Where a started tool's standard output goes. */
enum class sink { file, null, pipe_copied, pipe_lent, socket };

/* Read n bytes from fd, or as many as come before its end; then close it. */
std::string read_and_close(int fd, size_t n)
{
    std::string got(n, '\0');
    size_t have = 0;
    for (ssize_t r; have < n && (r = read(fd, &got[have], n - have)) > 0;)
        have += size_t(r);
    close(fd);
    got.resize(have);
    return got;
}

/* Run the tool with args into the sink until it has written the first n
   bytes, and return them; a file and /dev/null take no more than that (a
   file refuses the rest, /dev/null ends the run after a second of CPU);
   a pipe and a socket are closed.  status is the tool's wait status. */
std::string first_bytes(const std::vector<const char*>& args, sink to, size_t n, int& status)
{
    std::string got;
    if (to == sink::file || to == sink::null) {
        FILE* file = tmpfile();
        int fd = to == sink::file ? fileno(file) : open("/dev/null", O_WRONLY);
        status = wait_for(start_tool(args, fd, err_path(), 0, false, [&] {
            if (to == sink::file) {
                struct rlimit size = {rlim_t(n), rlim_t(n)};
                setrlimit(RLIMIT_FSIZE, &size);
                signal(SIGXFSZ, SIG_IGN); /* so that a write past it fails with EFBIG */
            } else {
                struct rlimit cpu = {1, 2};
                setrlimit(RLIMIT_CPU, &cpu);
            }
        }));
        if (to == sink::file && lseek(fd, 0, SEEK_SET) == 0)
            got = read_and_close(dup(fd), n + 1);
        else
            close(fd);
        fclose(file);
        return got;
    }
    int ends[2];
    if (to == sink::socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 : pipe(ends) != 0)
        return "no pipe or socket";
    setenv("TEMP_VMSPLICE", to == sink::pipe_lent ? "1" : "0", 1);
    pid_t pid = start_tool(args, ends[1], err_path());
    unsetenv("TEMP_VMSPLICE");
    close(ends[1]);
    got = read_and_close(ends[0], n);
    status = wait_for(pid);
    return got;
}

TEST_P(DecimalPath, LinesLongerThanAChunkReachEverySink)
{
    /* A line longer than a chunk of output (128 KiB; labelled from n = 24938,
       plain from n = 77031) once overran the chunk's pages where they are
       copied.  The first 12 MB into each kind of standard output, on one
       thread and on several, against the search on base 10^18. */
    const size_t bytes = size_t(12) << 20;
    for (std::vector<const char*> args :
         {std::vector<const char*>{"-l", "25000"}, std::vector<const char*>{"80000"}}) {
        std::string expected =
            run(std::string("TEMP_PATH=limbs $T -j 1 ") + (args.size() == 2 ? "-l " : "") +
                args.back() + " | head -c " + std::to_string(bytes))
                .out;
        ASSERT_EQ(expected.size(), bytes);
        for (sink to : {sink::file, sink::null, sink::pipe_copied, sink::pipe_lent, sink::socket})
            for (const char* threads : {"1", "2", "3"}) {
                std::vector<const char*> all = {"-j", threads};
                all.insert(all.end(), args.begin(), args.end());
                setenv("TEMP_PATH", GetParam(), 1);
                int status = 0;
                std::string got = first_bytes(all, to, bytes, status);
                unsetenv("TEMP_PATH");
                std::string err = take_err();
                std::string what = std::string("sink ") + std::to_string(int(to)) + ", -j " +
                                   threads + " " + args.back() + ": status " +
                                   std::to_string(status) + ", " + err;
                switch (to) {
                case sink::file: /* the file refuses what is past its limit */
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << what;
                    EXPECT_EQ(err, "temp: write error: File too large\n") << what;
                    break;
                case sink::null: /* still running when its CPU time ran out */
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) << what;
                    continue;
                default: /* still writing when the reader went */
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << what;
                    EXPECT_EQ(err, "") << what;
                }
                EXPECT_EQ(got.size(), bytes) << what;
                EXPECT_TRUE(got == expected) << what;
            }
    }
}

TEST(CommandLine, MemoryDoesNotGrowWithTheOutput)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    /* 148 MB of output for n = 100, in an address space of 16 MB: the tool
       alone, whatever the test process holds; on one thread and on two, as
       the default depends on the machine. */
    for (const char* threads : {"1", "2"}) {
        int null = open("/dev/null", O_WRONLY);
        int status = wait_for(start_tool({"-j", threads, "100"}, null, err_path(), 16));
        close(null);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << threads << ": " << status;
        EXPECT_EQ(take_err(), "");
    }
    /* And sorted: the same 148 MB, window by window; and the start of a
       sorted shard at n = 2000, whose cut looks at each of the 4 million
       columns (y, z) of a bucket, but holds only a part of them at once. */
    for (std::vector<const char*> args :
         {std::vector<const char*>{"--sorted", "-j", "2", "100"},
          std::vector<const char*>{"-c", "-s", "--shard", "32/64", "2000"}}) {
        int null = open("/dev/null", O_WRONLY);
        int status = wait_for(start_tool(args, null, err_path(), 16));
        close(null);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args.back() << ": " << status;
        EXPECT_EQ(take_err(), "");
    }
}

TEST(CommandLine, OutOfMemoryEndsWithAMessage)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    /* The largest n is accepted, and runs until its memory runs out. */
    struct {
        const char* n;
        long limit_mb;
    } cases[] = {{"10000000", 40}, {"100000000", 100}, {"1073741822", 64}};
    int null = open("/dev/null", O_WRONLY);
    for (const auto& c : cases) {
        int status = wait_for(start_tool({c.n}, null, err_path(), c.limit_mb));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.n << ": " << status;
        std::string err = take_err();
        long n = 0, needed = 0;
        char end = 0;
        EXPECT_EQ(sscanf(err.c_str(), "temp: out of memory (n = %ld needs about %ld MB)%c", &n,
                         &needed, &end),
                  3)
            << err;
        EXPECT_EQ(std::to_string(n), c.n) << err;
        EXPECT_GT(needed, c.limit_mb) << err; /* it did not fit */
        EXPECT_EQ(end, '\n');
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
    close(null);
}

TEST(CommandLine, ShortAddressSpaceEndsWithTheMessageNeverAnAbort)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    /* Threads in an address space of a few MB: each run finishes, or ends
       with the out-of-memory message; none aborts, as glibc did where a
       thread-local object with a destructor (the room of a long product,
       which the threads' chunks of the decimal search form) could not have
       its destructor registered: 3 of 450 such runs of the tool before. */
    struct {
        std::vector<const char*> args;
        long limit_mb;
    } cases[] = {{{"-j", "4", "--shard", "1/50", "100"}, 4},
                 {{"-j", "4", "--shard", "1/50", "100"}, 5},
                 {{"-j", "4", "--shard", "1/50", "100"}, 6}};
    int null = open("/dev/null", O_WRONLY);
    for (const auto& c : cases)
        for (int run = 0; run < 150; ++run) {
            int status = wait_for(start_tool(c.args, null, err_path(), c.limit_mb));
            std::string err = take_err();
            bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && err.empty();
            bool reported = WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
                            err.rfind("temp: out of memory (n = ", 0) == 0 &&
                            err.find('\n') == err.size() - 1;
            ASSERT_TRUE(finished || reported)
                << c.args.back() << " in " << c.limit_mb << " MB: status " << status << ", " << err;
        }
    close(null);
}

TEST(CommandLine, ThreadsThatDoNotFitAreNotStarted)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    /* What one thread finishes in 20 MB, two threads would not: the run
       starts fewer and prints the same first bytes. */
    std::string expected = run("$T -j 1 1000000 | head -c 100000").out;
    ASSERT_EQ(expected.size(), 100000u);
    for (const char* threads : {"2", "8"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pid_t pid = start_tool({"-j", threads, "1000000"}, ends[1], err_path(), 20);
        close(ends[1]);
        std::string got(expected.size(), '\0');
        size_t have = 0;
        for (ssize_t r;
             have < got.size() && (r = read(ends[0], &got[have], got.size() - have)) > 0;)
            have += size_t(r);
        close(ends[0]);
        int status = wait_for(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
            << threads << ": " << status << ", " << take_err();
        EXPECT_TRUE(got == expected) << threads << ": " << have << " bytes";
    }
}

/* Keep this process's address space to limit_mb MB more than it has now. */
void limit_address_space(long limit_mb)
{
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_TRUE(statm != nullptr);
    ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
    fclose(statm);
    rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(limit_mb) << 20);
    struct rlimit limit = {bytes, bytes};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}

TEST(CommandLine, OutOfMemoryInGmpAndInNew)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator reports running out itself";
#endif
    const char* message = "^temp: out of memory \\(n = 12345 needs about 2 MB\\)\n$";
    /* 2^34 bits of GMP integer, and 2^28 limbs of a wide one: 2 GB each, in
       256 MB. */
    EXPECT_EXIT(
        {
            limit_address_space(256);
            report_out_of_memory(12345);
            mpz_t x;
            mpz_init2(x, mp_bitcnt_t(1) << 34);
        },
        testing::ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            limit_address_space(256);
            report_out_of_memory(12345);
            wide w;
            w.room(size_t(1) << 28);
        },
        testing::ExitedWithCode(1), message);
}

/* A write(2) that takes from 1 to 97 bytes at a time, and fails with EINTR
   on every seventh call, as a slow reader and signals may make it. */
int short_write_calls;
ssize_t short_write(int fd, const void* data, size_t size)
{
    if (++short_write_calls % 7 == 0) {
        errno = EINTR;
        return -1;
    }
    return write(fd, data, std::min(size, size_t(short_write_calls % 97 + 1)));
}

TEST(CommandLine, ShortWritesLoseNothing)
{
    struct {
        int n;
        bool labelled;
    } cases[] = {{1, false}, {1, true}, {21, false}, {12, true}, {25, false}, {25, true}};
    for (const auto& c : cases) {
        int n = c.n;
        bool labelled = c.labelled;
        auto run_search = [&] {
            set_up(n);
            if (n <= MAX_N_INT128)
                search<int128>(labelled);
            else
                search<wide>(labelled);
        };
        std::string whole = capture(run_search);
        short_write_calls = 0;
        out_write = short_write;
        std::string pieces = capture(run_search);
        /* The decimal search's chunks go out through the same write. */
        std::string decimal_pieces = decimal_path_in_use != nullptr
                                         ? decimal_output(decimal_path_in_use, n, labelled)
                                         : whole;
        out_write = write;
        EXPECT_GT(short_write_calls, int(whole.size() / 97)); /* it went in pieces */
        EXPECT_TRUE(pieces == whole)
            << "n = " << n << ": " << pieces.size() << " bytes of " << whole.size();
        EXPECT_TRUE(decimal_pieces == whole)
            << "n = " << n << ", decimals: " << decimal_pieces.size() << " bytes of "
            << whole.size();
    }
}

/* How the tool's pipe is written and read in read_through_pipe. */
struct pipe_reading {
    bool lend;    /* the tool runs with TEMP_VMSPLICE=1, where its decimal
                     output lends pages */
    bool threads; /* on three threads, else on one */
    bool onward;  /* relays splice the tool's pipe on through eight more of 1 MiB,
                     as pv may through one, and this process reads the last:
                     a slow reader then leaves 9 MiB of lent pages in pipes */
};

/* Run the tool for n with its output into a pipe that this process reads
   with read sizes taken in turn from sizes, sleeping pause microseconds after
   each read; return all that it read.  With here, a copy of this process
   runs it instead of the tool, lending as how says. */
std::string read_through_pipe(const char* n, const std::vector<size_t>& sizes, unsigned pause,
                              pipe_reading how, const std::function<void()>& here = {})
{
    int ends[2];
    if (pipe(ends) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (here) {
            lend_pages = how.lend ? lending::always : lending::never;
            here();
            out_flush();
            _exit(0);
        }
        setenv("TEMP_VMSPLICE", how.lend ? "1" : "0", 1);
        execl(TEMP_BINARY, TEMP_BINARY, "-j", how.threads ? "3" : "1", n, (char*)nullptr);
        _exit(127);
    }
    close(ends[1]);
    std::vector<pid_t> relays;
    for (int stage = 0; stage < (how.onward ? 8 : 0); ++stage) {
        int next[2];
        if (pipe(next) != 0)
            return "pipe failed";
        pid_t relay = fork();
        if (relay == 0) {
            close(next[0]);
            fcntl(next[1], F_SETPIPE_SZ, 1 << 20);
            while (splice(ends[0], nullptr, next[1], nullptr, 1 << 20, SPLICE_F_MOVE) > 0) {
            }
            _exit(0);
        }
        relays.push_back(relay);
        close(next[1]);
        close(ends[0]);
        ends[0] = next[0];
    }
    std::string out;
    std::vector<char> buffer(*std::max_element(sizes.begin(), sizes.end()));
    for (size_t j = 0;; ++j) {
        ssize_t got = read(ends[0], buffer.data(), sizes[j % sizes.size()]);
        if (got <= 0)
            break;
        out.append(buffer.data(), size_t(got));
        if (pause != 0)
            usleep(pause);
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << n;
    for (pid_t relay : relays)
        waitpid(relay, nullptr, 0);
    return out;
}

TEST(CommandLine, PipeIsEnlargedForLongOutputsOnly)
{
    /* Past n = 21 a pipe at standard output is asked to hold 1 MiB; up to
       n = 21, whose output is a few pipefuls at most, it is left alone. */
    long most = 0;
    if (FILE* f = fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (fscanf(f, "%ld", &most) != 1)
            most = 0;
        fclose(f);
    }
    if (most < (1 << 20) && geteuid() != 0)
        GTEST_SKIP() << "this kernel lets no one but root have a pipe of 1 MiB";
    for (const char* n : {"21", "22", "100"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        int before = fcntl(ends[0], F_GETPIPE_SZ);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execl(TEMP_BINARY, TEMP_BINARY, n, (char*)nullptr);
            _exit(127);
        }
        close(ends[1]);
        char buffer[1 << 16];
        while (read(ends[0], buffer, sizeof buffer) > 0) {
        }
        int after = fcntl(ends[0], F_GETPIPE_SZ);
        close(ends[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << n;
        EXPECT_EQ(after, strcmp(n, "21") == 0 ? before : 1 << 20) << n;
    }
}

TEST(CommandLine, PipeReadSlowlyOrInOddSizesGetsEveryByte)
{
    /* 19.6 MB, many times the pages lent to the pipe: a page that changed
       before the last reader took it would show here.  The slow reader keeps
       the pipes full, so that every page lent would be written again as soon
       as the pipe let go of it. */
    set_up(60);
    std::string expected = search_output<wide>(60, false);
    /* The first byte that differs, or the length: no diff of 20 MB strings. */
    auto first_difference = [&](const std::string& got) {
        auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        return size_t(at.first - got.begin());
    };
    struct {
        const char* what;
        std::vector<size_t> sizes;
        unsigned pause;
        pipe_reading how;
    } cases[] = {
        {"slow reader, pages lent", {65536}, 300, {true, false, false}},
        {"slow reader, pages lent by threads", {65536}, 300, {true, true, false}},
        {"reader of odd sizes, pages lent",
         {1, 7, 4093, 65537, 333, 1048577, 2},
         0,
         {true, false, false}},
        {"reader of odd sizes, pages lent by threads",
         {1, 7, 4093, 65537, 333, 1048577, 2},
         0,
         {true, true, false}},
        /* A reader that splices the pipe on into a second one, read slowly:
           the pages lent live on there after they have left the first pipe. */
        {"slow reader behind a splice, pages lent", {65536}, 300, {true, false, true}},
        {"slow reader behind a splice, pages lent by threads", {65536}, 300, {true, true, true}},
        {"slow reader behind a splice", {65536}, 300, {false, true, true}},
        {"reader of odd sizes", {1, 7, 4093, 65537, 333, 1048577, 2}, 0, {false, true, false}},
    };
    for (const auto& c : cases) {
        std::string got = read_through_pipe("60", c.sizes, c.pause, c.how);
        EXPECT_EQ(got.size(), expected.size()) << c.what;
        EXPECT_EQ(first_difference(got), expected.size()) << c.what;
    }
}

TEST(CommandLine, NonBlockingPipeGetsEveryByte)
{
    /* A caller may leave O_NONBLOCK on the pipe at standard output: with a
       slow reader every byte still arrives, copied or lent, on one thread or
       on three, and at the int128 width. */
    for (const char* lend : {"0", "1"})
        for (std::vector<const char*> args :
             {std::vector<const char*>{"-j", "1", "60"}, std::vector<const char*>{"-j", "3", "60"},
              std::vector<const char*>{"-l", "21"}}) {
            std::string command = "$T";
            for (const char* a : args)
                command += std::string(" ") + a;
            std::string expected = run(command).out;
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
            setenv("TEMP_VMSPLICE", lend, 1);
            pid_t pid = start_tool(args, ends[1], err_path());
            unsetenv("TEMP_VMSPLICE");
            close(ends[1]);
            std::string got;
            std::vector<char> buffer(65536);
            for (int reads = 1;; ++reads) {
                ssize_t r = read(ends[0], buffer.data(), buffer.size());
                if (r <= 0)
                    break;
                got.append(buffer.data(), size_t(r));
                if (reads % 16 == 0)
                    usleep(2000);
            }
            close(ends[0]);
            int status = wait_for(pid);
            std::string what = command + ", TEMP_VMSPLICE=" + lend;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
            EXPECT_EQ(take_err(), "") << what;
            EXPECT_EQ(got.size(), expected.size()) << what;
            EXPECT_TRUE(got == expected) << what;
        }
}

TEST(CommandLine, NoLendingWhereThisProcessMayHaveNoHugePages)
{
    /* A parent may deny a process huge pages (PR_SET_THP_DISABLE, which its
       children inherit) on a system that gives them: then lent pages would
       be small ones, slower than a copy, so the output is copied. */
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0)
                _exit(3);
            out_fd = ends[1];
            lend_pages = lending::if_huge;
            if (!lend_to_out())
                _exit(0); /* this system gives none: nothing to tell apart */
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
            _exit(lend_to_out() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CommandLine, FailedWriteIsAnError)
{
    for (const char* command :
         {"$T 21 >/dev/full", "$T 1 >/dev/full", "$T -l 21 >/dev/full", "$T 30 >/dev/full",
          "$T 2000 >/dev/full", "$T --help >/dev/full", "$T --version >/dev/full",
          "$T -c 1 >/dev/full", "$T -s 30 >/dev/full", "$T --min 5 1 >/dev/full"}) {
        outcome r = run(command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "temp: write error: No space left on device\n") << command;
    }
}

TEST(CommandLine, ClosedPipeEndsQuietly)
{
    outcome r = run("$T 21 | head -1");
    EXPECT_EQ(r.out, split_lines(search_output(21, false))[0] + "\n");
    EXPECT_EQ(r.err, "");
    /* The tool itself ends as a filter does when its reader has gone: killed
       by SIGPIPE, with nothing said, whether or not SIGPIPE was ignored.  For
       n = 21 on int128 and n = 40 on decimals, whose output (4 MB) is more
       than the pipe holds even enlarged to 1 MiB. */
    for (bool ignored : {false, true})
        for (std::vector<const char*> args :
             {std::vector<const char*>{"21"}, std::vector<const char*>{"-l", "21"},
              std::vector<const char*>{"40"}, std::vector<const char*>{"-l", "40"}}) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            pid_t pid = start_tool(args, fds[1], err_path(), 0, ignored);
            close(fds[1]);
            char first;
            EXPECT_EQ(read(fds[0], &first, 1), 1);
            close(fds[0]); /* with most of the output still to come */
            int status = wait_for(pid);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
                << (ignored ? "SIGPIPE ignored: " : "") << args.size() << " arguments: status "
                << status;
            EXPECT_EQ(take_err(), "");
        }
}

// --- Counts, ranges and sorted order -------------------------------------------

/* What the tool prints for n in one of the modes by size, with the range
   [min, max] ("" for no bound), through the dispatch that main uses. */
std::string answer_output(int n, const std::string& min, const std::string& max, bool count,
                          bool sorted, bool detailed)
{
    return capture([&] {
        request r;
        mpz_init_set_str(r.min, min.empty() ? "0" : min.c_str(), 10);
        mpz_init_set_str(r.max, max.empty() ? "0" : max.c_str(), 10);
        r.has_max = !max.empty();
        r.count = count;
        r.sorted = sorted;
        r.detailed = detailed;
        set_up(n);
        answer_by_size(n, r);
        mpz_clears(r.min, r.max, nullptr);
    });
}

/* Decimal values in ascending order: by length, then as text. */
bool value_less(const std::string& x, const std::string& y)
{
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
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

/* x + delta, for a decimal x. */
std::string plus(const std::string& x, long delta)
{
    Z v(x);
    if (delta >= 0)
        mpz_add_ui(v.v, v.v, (unsigned long)delta);
    else
        mpz_sub_ui(v.v, v.v, (unsigned long)-delta);
    return text_of(v);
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

/* r = 2^(64 + 40) log2(u), u >= 1, to within a unit: log2(u) = k + ln(f) / ln(2)
   with f = u / 2^k in [1, 2), and ln(f) = 2 atanh((f - 1) / (f + 1)) summed
   as a series in 256-bit fixed point. */
void log2_oracle(const Z& u, Z& r)
{
    const unsigned P = 256;
    auto atanh_fixed = [&](const Z& num, const Z& den,
                           Z& out) { /* 2^P atanh(num / den) */
                                     Z w, w2, power, term;
                                     mpz_mul_2exp(w.v, num.v, P);
                                     mpz_fdiv_q(w.v, w.v, den.v);
                                     mpz_mul(w2.v, w.v, w.v);
                                     mpz_fdiv_q_2exp(w2.v, w2.v, P);
                                     mpz_set(power.v, w.v);
                                     mpz_set_ui(out.v, 0);
                                     for (unsigned long j = 0; mpz_sgn(power.v) > 0; ++j) {
                                         mpz_fdiv_q_ui(term.v, power.v, 2 * j + 1);
                                         mpz_add(out.v, out.v, term.v);
                                         mpz_mul(power.v, power.v, w2.v);
                                         mpz_fdiv_q_2exp(power.v, power.v, P);
                                     }
    };
    size_t k = mpz_sizeinbase(u.v, 2) - 1;
    Z low, num, den, ln_f, ln_2, one, three;
    mpz_ui_pow_ui(low.v, 2, k);
    mpz_sub(num.v, u.v, low.v);
    mpz_add(den.v, u.v, low.v);
    atanh_fixed(num, den, ln_f); /* halves of the logarithms: the 2 cancels */
    mpz_set_ui(one.v, 1);
    mpz_set_ui(three.v, 3);
    atanh_fixed(one, three, ln_2);
    mpz_mul_2exp(r.v, ln_f.v, 104);
    mpz_fdiv_q(r.v, r.v, ln_2.v);
    mpz_set_ui(low.v, k);
    mpz_mul_2exp(low.v, low.v, 104);
    mpz_add(r.v, r.v, low.v);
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
                key_slack = ONE >> 12;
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
        }
    }
}

TEST(Answers, NearTiesInAWindowGoInExactOrder)
{
    /* Keys that put 4 = 2^2 just below 3, and 6 = 2 * 3 just below 5, as keys
       far coarser than the real ones might: each run of close keys is put in
       the order of the numbers, and runs stay in key order.  A key fixes x
       for its y and z, and all lie in one window [2, 3). */
    mpz_t zero;
    mpz_init(zero);
    set_up_lattice(4, zero, nullptr);
    mpz_clear(zero);
    key_slack = 100;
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
        mpz_t zero;
        mpz_init(zero);
        set_up_lattice(n, zero, nullptr);
        mpz_clear(zero);
        Z m;
        mpz_ui_pow_ui(m.v, 60, unsigned(n));
        std::vector<std::string> bounds = {"0", "1", "2", "3", text_of(m), plus(text_of(m), -1)};
        gmp_randstate_t random;
        gmp_randinit_default(random);
        gmp_randseed_ui(random, 7 + n);
        for (int j = 0; j < 6; ++j) {
            Z u;
            mpz_urandomm(u.v, random, m.v);
            bounds.push_back(text_of(u));
        }
        gmp_randclear(random);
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
        mpz_t zero;
        mpz_init(zero);
        set_up_lattice(n, zero, nullptr);
        mpz_clear(zero);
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

// --- Shards and threads ----------------------------------------------------------

/* A mode of the answer: its order, form and range ("" for no bound). */
struct mode {
    const char* name;
    bool sorted, detailed;
    bool ranged;
};
const mode modes[] = {
    {"plain", false, false, false}, {"labelled", false, true, false},
    {"sorted", true, false, false}, {"sorted labelled", true, true, false},
    {"range", false, false, true},  {"sorted labelled range", true, true, true},
};

/* The range of the ranged modes for n: from 10^(n - 1) (some a + b - s lie
   above it) to 10^(3n / 2 + 1) (some a + b + s below it). */
std::pair<std::string, std::string> range_for(int n)
{
    Z lo, hi;
    mpz_ui_pow_ui(lo.v, 10, unsigned(std::max(n - 1, 0)));
    if (n == 0)
        mpz_set_ui(lo.v, 0);
    mpz_ui_pow_ui(hi.v, 10, unsigned(3 * n / 2 + 1));
    return {text_of(lo), text_of(hi)};
}

/* The whole answer of a mode for n, or its count, from the paths that run
   without slices. */
std::string whole_answer(int n, const mode& m, bool count)
{
    if (!m.sorted && !m.ranged && !count)
        return n > MAX_N_INT128 ? search_output<wide>(n, m.detailed) : search_output(n, m.detailed);
    auto [min, max] = m.ranged ? range_for(n) : std::pair<std::string, std::string>{"", ""};
    return answer_output(n, min, max, count, m.sorted, m.detailed);
}

/* The shard i of k of a mode for n, or its count, printed in slices on the
   given threads, into a fresh file; the bytes printed. */
template <class F> off_t shard_bytes(F f)
{
    FILE* file = run_into_file(f);
    off_t size = lseek(fileno(file), 0, SEEK_END);
    fclose(file);
    return size;
}

/* A run in slices of the shard i of k of a mode for n, or its count, on the
   given threads, with progress shown if asked (on standard error), and the
   plain and labelled lines from the decimal path in use if asked. */
auto shard_run(int n, const mode& m, int i, int k, int threads, bool count = false,
               bool show = false, bool decimals = false)
{
    return [=] {
        auto [min, max] = m.ranged ? range_for(n) : std::pair<std::string, std::string>{"0", ""};
        mpz_t lo, hi;
        mpz_init_set_str(lo, min.c_str(), 10);
        mpz_init_set_str(hi, max.empty() ? "0" : max.c_str(), 10);
        slice_request r = {
            &lo, max.empty() ? nullptr : &hi, count, m.sorted, m.detailed, show, i, k, decimals};
        set_up(n);
        answer_in_slices(n, r, threads);
        mpz_clears(lo, hi, nullptr);
    };
}

/* What that run prints. */
std::string shard_output(int n, const mode& m, int i, int k, int threads, bool count = false,
                         bool show = false, bool decimals = false)
{
    return capture(shard_run(n, m, i, k, threads, count, show, decimals));
}

TEST_P(DecimalPath, ShardsAndThreadsPrintTheBytesOfTheLimbSearch)
{
    /* The plain and labelled lines in slices on this path: shards cut inside
       columns (K = 64), and threads that take chunks in turn, against the
       whole search on base 10^18. */
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
    const std::vector<int> ns = {22, 27};
#else
    const std::vector<int> ns = {22, 23, 31, 45};
#endif
    const struct {
        int threads, k;
    } runs[] = {{1, 1}, {2, 1}, {3, 1}, {1, 3}, {2, 64}};
    const decimal_path* saved = decimal_path_in_use;
    decimal_path_in_use = path;
    for (int n : ns)
        for (const mode& m : {modes[0], modes[1]}) {
            std::string whole = search_output<wide>(n, m.detailed);
            for (const auto& r : runs) {
                std::string joined;
                for (int i = 1; i <= r.k; ++i)
                    joined += shard_output(n, m, i, r.k, r.threads, false, false, true);
                ASSERT_TRUE(joined == whole) << "n = " << n << ", " << m.name << ", K = " << r.k
                                             << ", " << r.threads << " threads";
            }
        }
    decimal_path_in_use = saved;
}

TEST(Slices, ShardsMakeTheWholeAnswerInEveryMode)
{
#ifdef TEMP_SANITIZED
    const std::vector<int> ns = {0, 1, 5, 22};
#else
    const std::vector<int> ns = {0, 1, 5, 21, 22, 60};
#endif
    for (int n : ns)
        for (const mode& m : modes) {
            std::string whole = whole_answer(n, m, false);
            std::string count = whole_answer(n, m, true);
            ASSERT_EQ(count, std::to_string(split_lines(whole).size()) + "\n");
            for (int k : {1, 2, 3, 7, 64}) {
                std::string joined;
                int128 counted = 0;
                for (int i = 1; i <= k; ++i) {
                    std::string part = shard_output(n, m, i, k, 1);
                    std::string part_count = shard_output(n, m, i, k, 1, true);
                    EXPECT_EQ(part_count, std::to_string(split_lines(part).size()) + "\n")
                        << "n = " << n << ", " << m.name << ", shard " << i << "/" << k;
                    counted += std::stoll(part_count);
                    joined += part;
                }
                ASSERT_TRUE(joined == whole)
                    << "n = " << n << ", " << m.name << ", K = " << k << ": " << joined.size()
                    << " bytes, " << whole.size() << " expected";
                EXPECT_EQ(std::to_string(int64_t(counted)) + "\n", count)
                    << "n = " << n << ", " << m.name << ", K = " << k;
            }
        }
}

TEST(Slices, ChunksThatOutgrowTheirLentRoomAreCopied)
{
    /* A chunk that outgrows the room it was given in its thread's lent pages
       moves to the heap and is written, not lent: here every chunk has only
       20,000 bytes of room, read slowly behind the relays, on each path. */
    std::string expected = search_output<wide>(60, false);
    for (const decimal_path& p : decimal_paths) {
        if (!p.supported())
            continue;
        std::string got = read_through_pipe("60", {65536}, 300, {true, true, true}, [&] {
            decimal_path_in_use = &p;
            lent_room_most = 20000;
            shard_run(60, modes[0], 1, 1, 3, false, false, true)();
        });
        EXPECT_EQ(got.size(), expected.size()) << p.name;
        EXPECT_TRUE(got == expected) << p.name;
    }
}

TEST(Slices, EveryNumberOfThreadsPrintsTheSameBytes)
{
    /* In slices on 1, 2, 3 and 8 threads, whole and in a shard, against the
       paths without slices; n = 5 on int128, the others wide. */
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
    const std::vector<int> ns = {5, 25};
#else
    const std::vector<int> ns = {5, 22, 45};
#endif
    for (int n : ns)
        for (const mode& m : modes) {
            std::string whole = whole_answer(n, m, false);
            std::string part = shard_output(n, m, 2, 3, 1);
            for (int threads : {1, 2, 3, 8}) {
                EXPECT_TRUE(shard_output(n, m, 1, 1, threads) == whole)
                    << "n = " << n << ", " << m.name << ", " << threads << " threads";
                EXPECT_TRUE(shard_output(n, m, 2, 3, threads) == part)
                    << "n = " << n << ", " << m.name << ", shard 2/3, " << threads << " threads";
            }
        }
    /* From the command line, where -j picks the threads. */
    std::string expected = search_output<wide>(30, false);
    for (const char* j : {"-j 1", "-j 2", "--threads=3", "-j8"}) {
        outcome r = run(std::string("$T ") + j + " 30");
        EXPECT_EQ(r.status, 0) << j;
        EXPECT_TRUE(r.out == expected) << j;
        EXPECT_EQ(r.err, "") << j;
    }
}

TEST(Slices, ShardsAreBalancedByBytes)
{
    /* At n = 100 (1302750 lines): no shard more than 5% above total / K,
       the total being that of the whole answer. */
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
    const std::vector<int> ks = {7};
    const int forms = 1; /* plain and sorted */
#else
    const std::vector<int> ks = {2, 64};
    const int forms = 2; /* and labelled */
#endif
    for (const mode& m : modes) {
        if (m.ranged || int(m.detailed) >= forms)
            continue;
        off_t whole = shard_bytes(shard_run(100, m, 1, 1, 2));
        for (int k : ks) {
            off_t largest = 0, total = 0;
            for (int i = 1; i <= k; ++i) {
                off_t bytes = shard_bytes(shard_run(100, m, i, k, 2));
                largest = std::max(largest, bytes);
                total += bytes;
            }
            EXPECT_EQ(total, whole) << m.name << ", K = " << k;
            EXPECT_LE(largest * k, total + total / 20) << m.name << ", K = " << k;
        }
    }
}

TEST(Slices, DefaultThreadsStartWhereTheyGain)
{
    /* Whether a run goes into slices (and so onto threads, by default one
       for each online processor): never up to n = 21 unless a shard or
       progress asks; from n = 30 for the plain search on decimals, whose one
       thread is as fast below; past n = 21 on base 10^18; never for -j 1 or a
       count alone. */
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
        GTEST_SKIP() << "one online processor: no threads by default";
    struct {
        int n;
        bool decimals;
        int threads, shard_k;
        bool progress, count, sorted;
        bool expected;
    } cases[] = {
        {21, true, 0, 1, false, false, false, false},  {21, true, 4, 1, false, false, false, false},
        {21, true, 0, 2, false, false, false, true},   {21, true, 0, 1, true, false, false, true},
        {22, true, 0, 1, false, false, false, false},  {29, true, 0, 1, false, false, false, false},
        {30, true, 0, 1, false, false, false, true},   {29, true, 2, 1, false, false, false, true},
        {22, false, 0, 1, false, false, false, true},  {29, true, 0, 1, false, false, true, true},
        {100, true, 1, 1, false, false, false, false}, {100, true, 0, 1, false, true, false, false},
        {100, true, 0, 3, false, true, false, true},
    };
    for (const auto& c : cases) {
        request r;
        r.threads = c.threads;
        r.shard_k = c.shard_k;
        r.progress = c.progress;
        r.count = c.count;
        r.sorted = c.sorted;
        EXPECT_EQ(in_slices(c.n, r, c.decimals), c.expected)
            << "n = " << c.n << (c.decimals ? ", decimals" : "") << ", -j " << c.threads
            << ", K = " << c.shard_k << (c.progress ? ", progress" : "")
            << (c.count ? ", count" : "") << (c.sorted ? ", sorted" : "");
    }
}

TEST(Slices, ProgressGoesToStandardErrorOnly)
{
    std::string expected = search_output<wide>(40, false);
    for (const char* command : {"$T --progress 40", "$T --progress -j 2 40", "$T --progress 5"}) {
        outcome r = run(command);
        EXPECT_EQ(r.status, 0) << command;
        if (strstr(command, " 40") != nullptr) {
            EXPECT_TRUE(r.out == expected) << command;
        } else {
            EXPECT_EQ(r.out, search_output(5, false)) << command;
        }
        /* Updates that each begin with a carriage return, the last ending
           in a newline, at 100% of the values. */
        ASSERT_FALSE(r.err.empty()) << command;
        EXPECT_EQ(r.err.rfind("\rtemp: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.back(), '\n') << r.err;
        std::string last = r.err.substr(r.err.rfind('\r'));
        std::string count = std::to_string(split_lines(r.out).size());
        EXPECT_NE(last.find("100%, " + count + " of " + count + " values"), std::string::npos)
            << last;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    /* Off unless asked. */
    EXPECT_EQ(run("$T -j 2 40").err, "");
    /* The same in a count: the count alone on standard output. */
    outcome r = run("$T -c --progress 40");
    EXPECT_EQ(r.out, std::to_string(split_lines(expected).size()) + "\n");
}

TEST(Slices, GnuParallelRunsTheShards)
{
    /* The README's recipe: the shards through GNU parallel, in order, make
       the whole answer.  parallel is installed from the distribution where
       it is missing and this runs as root. */
    if (system("command -v parallel >/dev/null 2>&1") != 0 && geteuid() == 0)
        (void)system(
            "apt-get -o DPkg::Lock::Timeout=120 install -y -qq parallel >/dev/null 2>&1 || "
            "{ apt-get -o DPkg::Lock::Timeout=120 update -qq >/dev/null 2>&1 && "
            "apt-get -o DPkg::Lock::Timeout=120 install -y -qq parallel >/dev/null 2>&1; }");
    if (system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed and could not be (apt-get install parallel, "
                        "as root)";
    for (const char* mode : {"", "-s -l "}) {
        outcome r = run(std::string("parallel --will-cite -k -j 3 $T ") + mode +
                        "--shard {}/5 35 ::: 1 2 3 4 5");
        EXPECT_EQ(r.status, 0) << r.err;
        outcome whole = run(std::string("$T ") + mode + "35");
        EXPECT_GT(whole.out.size(), 0u);
        EXPECT_TRUE(r.out == whole.out)
            << mode << r.out.size() << " bytes, " << whole.out.size() << " expected";
    }
}

} // namespace
