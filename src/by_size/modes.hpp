// The modes by size that print values: those in a range in the order of the
// search, and those in ascending order.  Each value goes to print(i, d, q),
// which prints it as the search would, with its pair; or, on the decimal
// path, each line goes straight into the output unit by unit.  Uses
// by_size/sorted.hpp and by_size/units.hpp.

#pragma once

#include "sorted.hpp"
#include "units.hpp"
#include <algorithm>
#include <compare>
#include <gmp.h>
#include <type_traits>
#include <vector>

/* Print the candidates of the pair (d, q) that lie in the range, in the
   order of the search: (pair_sum + d + q) / 2 first, then what it leaves of
   pair_sum = 2(a + b); i is room for them.  A pair outside the bounds left
   open is one that the walks never reach, or whose a + b - s is negative. */
template <class Int, class Print>
static void print_pair_in_range(const Int& pair_sum, const Int& d, const Int& q, Int& i,
                                Print print)
{
    auto within = [&](const d_bounds<Int>& b) {
        return (b.open_lo || !(d < b.lo)) && (b.open_hi || !(b.hi < d));
    };
    bool plus = within(plus_d<Int>());
    bool minus = within(minus_d<Int>());
    if (!plus && !minus)
        return;
    half_sum(i, pair_sum, d, q);
    if (plus)
        print(i, d, q);
    if (minus && subtract(i, pair_sum, i))
        print(i, d, q);
}

/* The divisors of either interval, as one interval iv: where both hold
   some, X <= a + b < Y, so both end at sqrt(60^n) and their union is
   [lower lo, higher hi]; else the one that does (lo > hi where neither
   does). */
struct range_union {
    interval iv;
    range_union()
    {
        bool plus = mpz_cmp(ranges->plus_divisors.lo, ranges->plus_divisors.hi) <= 0;
        bool minus = mpz_cmp(ranges->minus_divisors.lo, ranges->minus_divisors.hi) <= 0;
        const interval& lo_from =
            !minus || (plus && mpz_cmp(ranges->plus_divisors.lo, ranges->minus_divisors.lo) < 0)
                ? ranges->plus_divisors
                : ranges->minus_divisors;
        const interval& hi_from =
            !minus || (plus && mpz_cmp(ranges->plus_divisors.hi, ranges->minus_divisors.hi) > 0)
                ? ranges->plus_divisors
                : ranges->minus_divisors;
        mpz_init_set(iv.lo, lo_from.lo);
        mpz_init_set(iv.hi, hi_from.hi);
    }
    ~range_union() { mpz_clears(iv.lo, iv.hi, nullptr); }
    range_union(const range_union&) = delete;
    range_union& operator=(const range_union&) = delete;
};

/* The most divisors of a range that are gathered by size and put in the
   order of the search (print_gathered), rather than found column by column.
   Gathered, a value costs a form of its pair (measured: 0.25 us at n = 100,
   0.5 at 300, 2.5 at 1000); column by column, threads look at each of about
   2n^2 columns first (42 ms at n = 1000, 345 ms at 3000, for one value).
   The two meet near (n + 1)^2 / 64 values at n = 1000, and further up at
   small n, where both take a few milliseconds. */
static int128 gathered_most()
{
    return std::max<int128>(int128(1) << 12,
                            (int128(lattice->lattice_n) + 1) * (lattice->lattice_n + 1) / 64);
}

/* The number of divisors of either interval: of the pairs that give a value
   in the range. */
static int128 range_divisors()
{
    range_union u;
    return count_divisors(u.iv.lo, u.iv.hi, 0, 2 * lattice->lattice_n);
}

/* Print the values of the divisors in iv in the order of the search, from
   their places found by size (walk_in_order) and sorted by (x, y, z): the
   cost of the values, not of the columns.  A place right above the one
   before in its column steps its pair by 5; others form theirs. */
template <class Int, class Print>
static void print_gathered(const Int& pair_sum, const interval& iv, Print print)
{
    struct place {
        int x, y, z;
        auto operator<=>(const place&) const = default;
    };
    std::vector<place> places;
    walk_in_order(iv, false, [&](int x, int y, int z) { places.push_back({x, y, z}); });
    std::sort(places.begin(), places.end());
    const int n = lattice->lattice_n;
    Int d{}, q{}, i{};
    place last{-1, -1, -1};
    for (const place& p : places) {
        if (p.x == last.x && p.y == last.y && p.z == last.z + 1) {
            multiply_small(d, 5);
            divide_exact(q, 5);
        } else {
            lattice_number(d, p.x + 1, p.y, p.z);
            lattice_number(q, 2 * n + 1 - p.x, n - p.y, n - p.z);
        }
        print_pair_in_range(pair_sum, d, q, i, print);
        last = p;
    }
}

/* Print the values in the range, in the order of the search.  A range of at
   most gathered_most() divisors is gathered by size (print_gathered); a wider
   one is walked column by column: for each x and y, the z whose
   d' = 2^x 3^y 5^z lies in either interval come one after another, from the
   first, found from the keys; d and q are formed there and stepped along
   by 5. */
template <class Int, class Print>
static void print_range(const Int& pair_sum, const int (&primes)[LATTICE_PRIMES],
                        const int (&exponents)[LATTICE_PRIMES], Print print)
{
    set_up_range_bounds<Int>();
    set_up_powers<Int>(primes, exponents);
    set_up_products(std::is_same_v<Int, wide> && lattice->lattice_n <= MAX_N_PRODUCT_TABLES, primes,
                    exponents);
    range_union u;
    if (mpz_cmp(u.iv.lo, u.iv.hi) > 0)
        return;
    if (range_divisors() <= gathered_most()) {
        print_gathered(pair_sum, u.iv, print);
        return;
    }
    mp_int low, past; /* freed however the walk ends: print may throw */
    mpz_set(low, u.iv.lo);
    mpz_add_ui(past, u.iv.hi, 1);
    int128 log_low = mp_log2(low), log_past = mp_log2(past);
    const int n = lattice->lattice_n;
    Int d{}, q{}, i{};
    for (int x = 0; x <= 2 * n && first_z_at_least(x, 0, past, log_past) > 0; ++x)
        for (int y = 0; y <= n; ++y) {
            int z_last = first_z_at_least(x, y, past, log_past) - 1;
            if (z_last < 0)
                break;
            int z = first_z_at_least(x, y, low, log_low);
            if (z > z_last)
                continue;
            lattice_number(d, x + 1, y, z);
            lattice_number(q, 2 * n + 1 - x, n - y, n - z);
            for (;; ++z) {
                print_pair_in_range(pair_sum, d, q, i, print);
                if (z == z_last)
                    break;
                multiply_small(d, 5);
                divide_exact(q, 5);
            }
        }
}

/* Print the values in the range in ascending order, each as sorted_value
   forms it from a + b, half of pair_sum. */
template <class Int, class Print>
static void print_sorted(const Int& pair_sum, const int (&primes)[LATTICE_PRIMES],
                         const int (&exponents)[LATTICE_PRIMES], bool detailed, Print print)
{
    set_up_powers<Int>(primes, exponents);
    set_up_products(std::is_same_v<Int, wide> && lattice->lattice_n <= MAX_N_PRODUCT_TABLES, primes,
                    exponents);
    Int sum{}, d{}, q{}, i{}; /* a + b, the pair and the value */
    sum = pair_sum;
    halve(sum);
    for (bool plus : {false, true}) {
        walk_in_order(plus ? ranges->plus_divisors : ranges->minus_divisors, plus,
                      [&](int x, int y, int z) {
                          sorted_value(x, y, z, plus, sum, i, d, q, detailed);
                          print(i, d, q);
                      });
    }
}

/* Print the values in the range in ascending order on the decimal path, unit
   by unit, the lines made straight into the pages of the decimal output. */
static void print_sorted_units(bool detailed)
{
    set_up_units();
    unit_work work;
    for (bool plus : {false, true})
        walk_units(plus ? ranges->plus_divisors : ranges->minus_divisors, plus, detailed, work,
                   nullptr);
}
