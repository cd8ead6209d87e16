// The lattice of the divisors d' = 2^x 3^y 5^z of 60^n: their keys, fixed-
// point logarithms that order them but for near ties, which GMP decides
// exactly; and d' itself, from tables of powers, at each width.  Uses
// numbers/mp.hpp.

#pragma once

#include "../numbers/mp.hpp"
#include <algorithm>
#include <array>
#include <cstdint>
#include <gmp.h>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

/* Logarithms to base 2 in fixed point, in units of 2^-64. */
static constexpr int128 ONE = int128(1) << 64;

/* log2(3) and log2(5) in those units, rounded down: each is below the true
   value by less than one unit. */
static constexpr int128 LOG2_3 = (int128(1) << 64) + int128(0x95c01a39fbd6879fu);
static constexpr int128 LOG2_5 = (int128(2) << 64) + int128(0x5269e12f346e2bf9u);

/* The key of the point (x, y, z): x ONE + y LOG2_3 + z LOG2_5.  It is below
   2^64 log2(2^x 3^y 5^z) by less than y + z units, and mp_log2 is below the
   true logarithm of its argument by less than LOG_ERROR units.  So two keys,
   or a key and mp_log2 of a bound, that differ by at least key_slack = 2n +
   LOG_ERROR units are in the order of the numbers; closer ones are compared
   exactly. */
static constexpr int LOG_ERROR = 16;

/* The key of the point (x, y, z), as above. */
static int128 key_of(int x, int y, int z)
{
    return x * ONE + y * LOG2_3 + z * LOG2_5;
}

static constexpr int LATTICE_PRIMES = 3;

/* The lattice of one run: its n (0 <= x <= 2n, 0 <= y, z <= n), key_slack
   for that n, 60^n and its integer square root (see set_up_lattice), and the
   tables of powers and products of lattice_number (below). */
/* A column (y, z) of the lattice in the sorted order on the decimal path
   (by_size/units.hpp): I = floor(log2(3^y 5^z)), and half the fraction of
   its key, y log2 3 + z log2 5 - I, in units of 2^-64. */
struct ordered_column {
    int64_t half_fraction;
    int32_t whole;
    uint16_t y, z;
};

/* The same column as the walk by units reads it: the entries of its halves
   in the tables of digits (by_size/units.hpp) follow from k = x - z, which
   is u - a at the unit u. */
struct unit_column {
    int32_t a;               /* I + z */
    uint32_t d_base, q_base; /* the entries of 3^y and of 3^(n - y) */
    uint32_t z;
};

struct lattice_state {
    int128 key_slack = LOG_ERROR;
    int lattice_n = 0;
    mp_int sixty_n, root;
    std::tuple<std::array<std::vector<int128>, LATTICE_PRIMES>,
               std::array<std::vector<wide>, LATTICE_PRIMES>>
        prime_powers;
    std::vector<uint64_t> product_pool;
    std::vector<size_t> product_start;
    /* For the sorted order on the decimal path: the columns in the order of
       r, and, made for units_n, the tables of digits of the walk unit by
       unit (by_size/units.hpp). */
    int units_n = -1, unit_stride = 1; /* the tables' stride (units.hpp) */
    std::vector<ordered_column> by_r;
    /* the ranks in by_r of the columns of each whole part I, from
       rank_of_whole[whole_start[I]] to before rank_of_whole[whole_start[I + 1]] */
    std::vector<uint32_t> rank_of_whole, whole_start;
    std::vector<unit_column> unit_columns; /* by rank, as by_r */
    std::shared_ptr<uint8_t> digit_memory; /* the digits, on huge pages where there are some */
    const uint8_t* digit_pool = nullptr;
    const uint64_t* digit_entry = nullptr; /* each entry's power and scale (units.hpp) */
};
static lattice_state program_lattice;
static thread_local lattice_state* lattice = &program_lattice;

static_assert(GMP_NUMB_BITS == 64, "mp_log2 reads 64-bit limbs");
static_assert(-(int128(3) << 62) >> 64 == -1, "a right shift of an int128 rounds down");

/* 2^64 log2(u) for u >= 1, rounded down, less than the truth by less than
   LOG_ERROR units.  With m the top 64 bits of u, log2(u) is bits - 1 +
   log2(m / 2^63) + e, 0 <= e < log2(1 + 2^-63).  The fraction log2(m / 2^63)
   is taken a bit at a time by squaring: t in [1, 2), as t 2^63, is squared,
   the bit is 1 when the square reaches 2, and t becomes the square halved if
   so.  Each square is cut down to 63 bits, by a factor 1 - h with
   h < 2^-63; the cut at step j moves the result by -log2(1 - h) 2^-j, so all
   of them together by less than 1.5 * 2^-63, and the 64 bits kept leave out
   less than 2^-64: in all less than 4 units, and with e less than 7. */
static int128 mp_log2(const mpz_t u)
{
    size_t bits = mpz_sizeinbase(u, 2);
    uint64_t t;
    if (bits > 64) {
        mpz_t top;
        mpz_init(top);
        mpz_tdiv_q_2exp(top, u, bits - 64);
        t = mpz_getlimbn(top, 0);
        mpz_clear(top);
    } else {
        t = mpz_getlimbn(u, 0) << (64 - bits);
    }
    uint64_t fraction = 0;
    for (int j = 0; j < 64; ++j) {
        uint128 square = uint128(t) * t; /* in [2^126, 2^128) */
        bool bit = square >> 127;
        t = uint64_t(square >> (63 + bit));
        fraction = fraction << 1 | bit;
    }
    return int128(bits - 1) * ONE + int128(fraction);
}

/* r = 2^x 3^y 5^z, with GMP. */
static void mp_point(mpz_t r, int x, int y, int z)
{
    mpz_t t;
    mpz_init(t);
    mpz_ui_pow_ui(r, 3, unsigned(y));
    mpz_ui_pow_ui(t, 5, unsigned(z));
    mpz_mul(r, r, t);
    mpz_mul_2exp(r, r, unsigned(x));
    mpz_clear(t);
}

/* The sign of 2^x 3^y 5^z - u, exactly. */
static int mp_compare_point(int x, int y, int z, const mpz_t u)
{
    mpz_t t;
    mpz_init(t);
    mp_point(t, x, y, z);
    int c = mpz_cmp(t, u);
    mpz_clear(t);
    return c;
}

/* Whether 2^x 3^y 5^z < 2^x' 3^y' 5^z', exactly: each side keeps the primes
   whose exponent is the larger there. */
static bool mp_point_less(int x, int y, int z, int x2, int y2, int z2)
{
    mpz_t l, r;
    mpz_inits(l, r, nullptr);
    mp_point(l, std::max(x - x2, 0), std::max(y - y2, 0), std::max(z - z2, 0));
    mp_point(r, std::max(x2 - x, 0), std::max(y2 - y, 0), std::max(z2 - z, 0));
    bool less = mpz_cmp(l, r) < 0;
    mpz_clears(l, r, nullptr);
    return less;
}

/* The next 64 bits of log2(3) and log2(5) below those of LOG2_3 and
   LOG2_5, rounded down: with them the logarithms are known to 2^-128. */
static constexpr uint64_t LOG2_3_BELOW = 0xa00b120a068badd1u;
static constexpr uint64_t LOG2_5_BELOW = 0x24afdbfd36bf6d33u;

/* Whether 2^x 3^y 5^z < 2^x' 3^y' 5^z': by the difference of their
   logarithms, t = (x' - x) + (y' - y) log2(3) + (z' - z) log2(5), to 2^-128
   where it is small, exactly through GMP only where even that cannot tell.
   With dy = y' - y and dz = z' - z, the difference of the keys, in units of
   2^-64, is below 2^64 t by less than |dy| + |dz| units; and with the next
   64 bits of both logarithms, 2^128 t is key 2^64 + dy LOG2_3_BELOW +
   dz LOG2_5_BELOW plus less than |dy| + |dz|.  At n = 7 * 10^5, GMP's
   powers for the near ties of a window of --nth took 15 of its 16 s. */
static bool point_less(int x, int y, int z, int x2, int y2, int z2)
{
    const int64_t dy = int64_t(y2) - y, dz = int64_t(z2) - z;
    const int128 error = (dy < 0 ? -dy : dy) + (dz < 0 ? -dz : dz);
    const int128 key = (int64_t(x2) - x) * ONE + dy * LOG2_3 + dz * LOG2_5;
    constexpr int128 FAR = int128(1) << 40; /* far beyond error: n < 2^31 */
    if (key >= FAR || key <= -FAR)
        return key > 0;
    const int128 fine = key * ONE + dy * int128(LOG2_3_BELOW) + dz * int128(LOG2_5_BELOW);
    if (fine > error || fine < -error)
        return fine > 0;
    return mp_point_less(x, y, z, x2, y2, z2);
}

/* 2^128 log2(u), as whole 2^64 + below: whole in the units of the keys,
   below the next 64 bits. */
struct fine_log {
    int128 whole = 0;
    uint64_t below = 0;
};

/* mp_log2_fine is within this many units of 2^-128 of 2^128 log2(u). */
static constexpr int FINE_ERROR = 16;

/* 2^128 log2(u) for u >= 1, within FINE_ERROR units, as mp_log2 takes it
   to 2^-64: from the top 128 bits m of u, log2(u) is bits - 1 +
   log2(m / 2^127) + e, 0 <= e < 3 units; the fraction a bit at a time by
   squaring t in [1, 2), as t 2^127, each square cut down to 128 bits, which
   moves the result by less than 3 units in all, and the bits kept leave out
   less than one more. */
static fine_log mp_log2_fine(const mpz_t u)
{
    size_t bits = mpz_sizeinbase(u, 2);
    mpz_t top;
    mpz_init(top);
    if (bits >= 128)
        mpz_tdiv_q_2exp(top, u, bits - 128);
    else
        mpz_mul_2exp(top, u, 128 - bits);
    mp_limb_t t[2] = {mpz_getlimbn(top, 0), mpz_getlimbn(top, 1)};
    mpz_clear(top);
    uint128 fraction = 0;
    for (int j = 0; j < 128; ++j) {
        mp_limb_t square[4]; /* in [2^254, 2^256) */
        mpn_sqr(square, t, 2);
        bool bit = square[3] >> 63;
        if (bit) {
            t[0] = square[2];
            t[1] = square[3];
        } else {
            t[0] = square[2] << 1 | square[1] >> 63;
            t[1] = square[3] << 1 | square[2] >> 63;
        }
        fraction = fraction << 1 | uint128(bit);
    }
    return {int128(bits - 1) * ONE + int128(fraction >> 64), uint64_t(fraction)};
}

/* The sign of 2^x 3^y 5^z - u, log_u being mp_log2_fine(u): by the
   logarithms to 2^-128 where they tell, else exactly through GMP.  The
   point's 2^128 log2 is P = key 2^64 + y LOG2_3_BELOW + z LOG2_5_BELOW or
   up to y + z above it; u's within FINE_ERROR of log_u.  At n = 10^7 a count
   took 40 s, most of it in GMP's powers for the near ties of its bound. */
static int compare_point(int x, int y, int z, const mpz_t u, const fine_log& log_u)
{
    const int128 key = key_of(x, y, z);
    const int128 apart = key - log_u.whole;
    constexpr int128 FAR = int128(1) << 40; /* far beyond every error: y + z < 2^32 */
    if (apart >= FAR || apart <= -FAR)
        return apart > 0 ? 1 : -1;
    const int128 fine =
        apart * ONE + y * int128(LOG2_3_BELOW) + z * int128(LOG2_5_BELOW) - int128(log_u.below);
    if (fine > FINE_ERROR)
        return 1;
    if (fine + y + z <= -FINE_ERROR)
        return -1;
    return mp_compare_point(x, y, z, u);
}

/* Tables of the powers of 2, 3 and 5 up to their exponents in N, at each
   width, for lattice_number; the wide ones only while they are small. */
template <class Int> static std::array<std::vector<Int>, LATTICE_PRIMES>& prime_powers()
{
    return std::get<std::array<std::vector<Int>, LATTICE_PRIMES>>(lattice->prime_powers);
}
static constexpr int MAX_N_POWER_TABLES = 4000;

/* Fill the tables of powers of primes = {2, 3, 5} up to their exponents in N. */
template <class Int>
static void set_up_powers(const int (&primes)[LATTICE_PRIMES],
                          const int (&exponents)[LATTICE_PRIMES])
{
    for (int k = 0; k < LATTICE_PRIMES; ++k) {
        std::vector<Int>& t = prime_powers<Int>()[k];
        t.clear();
        if (std::is_same_v<Int, wide> && lattice->lattice_n > MAX_N_POWER_TABLES)
            continue;
        t.assign(size_t(exponents[k]) + 1, Int(1));
        for (size_t e = 1; e < t.size(); ++e) {
            t[e] = t[e - 1];
            multiply_small(t[e], primes[k]);
        }
    }
}

/* For small n, the products 3^e3 2^j (j <= 2n + 2) and 3^e3 5^j (j <= n),
   their limbs in one pool: lattice_number is then a copy with a decimal
   shift.  Entry (e3, j) of the powers of 2 is product_start[e3 (2n + 3) + j]
   up to the next start; those of 5 follow all of them. */
static constexpr int MAX_N_PRODUCT_TABLES = 200;

static void set_up_products(bool wanted, const int (&primes)[LATTICE_PRIMES],
                            const int (&exponents)[LATTICE_PRIMES])
{
    const int n = lattice->lattice_n;
    lattice->product_start.clear();
    lattice->product_pool.clear();
    if (!wanted)
        return;
    for (int k : {0, 2})
        for (int e3 = 0; e3 <= n; ++e3) {
            wide x = prime_powers<wide>()[1][e3];
            for (int j = 0; j <= exponents[k]; ++j) {
                lattice->product_start.push_back(lattice->product_pool.size());
                lattice->product_pool.insert(lattice->product_pool.end(), x.limb.data(),
                                             x.limb.data() + x.size);
                multiply_small(x, primes[k]);
            }
        }
    lattice->product_start.push_back(lattice->product_pool.size());
}

/* r = 2^e2 3^e3 5^e5, a divisor of N. */
static void lattice_number(int128& r, int e2, int e3, int e5)
{
    r = prime_powers<int128>()[0][e2] * prime_powers<int128>()[1][e3] *
        prime_powers<int128>()[2][e5];
}

/* The same in base 10^18: 2^e2 5^e5 = 10^m 2^(e2 - m) 5^(e5 - m) with
   m = min(e2, e5), so one product and a decimal shift; without tables,
   through GMP. */
static void lattice_number(wide& r, int e2, int e3, int e5)
{
    if (prime_powers<wide>()[0].empty()) {
        mpz_t t;
        mpz_init(t);
        mp_point(t, e2, e3, e5);
        r = mp_to_wide(t);
        mpz_clear(t);
        return;
    }
    int m = std::min(e2, e5);
    if (!lattice->product_start.empty()) {
        const int n = lattice->lattice_n;
        size_t j = e2 > m ? size_t(e3) * (2 * n + 3) + (e2 - m)
                          : size_t(n + 1) * (2 * n + 3) + size_t(e3) * (n + 1) + (e5 - m);
        scale(r, lattice->product_pool.data() + lattice->product_start[j],
              lattice->product_start[j + 1] - lattice->product_start[j], m);
        return;
    }
    multiply(r, prime_powers<wide>()[1][e3],
             e2 > m ? prime_powers<wide>()[0][e2 - m] : prime_powers<wide>()[2][e5 - m], m);
}
