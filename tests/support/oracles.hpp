// Oracles: GMP integers, the property checked line by line, the search by the pairs of divisors
// and log2 on GMP, and lines of text.  Uses GMP and GoogleTest only, nothing of temp.cpp.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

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

/* The value of a plain or labelled line ("i: value k: ..."). */
std::string line_value(const std::string& line)
{
    size_t start = line.compare(0, 3, "i: ") == 0 ? 3 : 0;
    return line.substr(start, line.find(' ', start) - start);
}

/* The lines, plain or labelled, in ascending order of their values, as
   text. */
std::string sorted_by_value(std::vector<std::string> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& l, const std::string& r) {
        return value_less(line_value(l), line_value(r));
    });
    return join_lines(lines);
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

/* r = 2^bits log2(u), u >= 1, to within a unit, for bits up to 128:
   log2(u) = k + ln(f) / ln(2) with f = u / 2^k in [1, 2), and
   ln(f) = 2 atanh((f - 1) / (f + 1)) summed as a series in 256-bit fixed
   point. */
void log2_oracle(const Z& u, Z& r, unsigned bits = 64 + 40)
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
    mpz_mul_2exp(r.v, ln_f.v, bits);
    mpz_fdiv_q(r.v, r.v, ln_2.v);
    mpz_set_ui(low.v, k);
    mpz_mul_2exp(low.v, low.v, bits);
    mpz_add(r.v, r.v, low.v);
}

} // namespace
