// Tests of slices: shards and threads against the answers made without slices, their balance,
// the default threads, progress, GNU parallel.  Uses answer_output, the oracles and the tool run.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "src/decimal/walk.hpp"
#include "src/slices/processors.hpp"
#include "src/slices/run.hpp"

#include "support/answers.hpp"
#include "support/oracles.hpp"
#include "support/tool.hpp"

namespace
{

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
            &lo,    max.empty() ? nullptr : &hi, count, m.sorted, m.detailed, show, i, k, decimals,
            threads};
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

/* The n of the tests of slices on each decimal path: a spread, and fewer
   under the sanitizers. */
std::vector<int> decimal_slice_ns()
{
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
    return {22, 27};
#else
    return {22, 23, 31, 45};
#endif
}

TEST_P(DecimalPath, ShardsAndThreadsPrintTheBytesOfTheLimbSearch)
{
    /* The plain and labelled lines in slices on this path: shards cut inside
       columns (K = 64), and threads that take chunks in turn, against the
       whole search on base 10^18. */
    const std::vector<int> ns = decimal_slice_ns();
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

TEST_P(DecimalPath, SortedOrderIsThePlainOutputSorted)
{
    /* The sorted order on this path, in one run, in shards and on threads,
       plain and labelled, whole and in a range, from tables of every power
       and of every third power scaled, against the lines of the search on
       base 10^18 sorted here by their values. */
    const std::vector<int> ns = decimal_slice_ns();
    const struct {
        int threads, k;
    } runs[] = {{3, 1}, {2, 3}, {1, 4}};
    const decimal_path* saved = decimal_path_in_use;
    decimal_path_in_use = path;
    stride_reset reset;
    for (int stride : {1, 3})
        for (int n : ns)
            for (const mode& m : {modes[2], modes[3], modes[5]}) {
                forced_unit_stride = stride;
                auto [min, max] =
                    m.ranged ? range_for(n) : std::pair<std::string, std::string>{"", ""};
                std::vector<std::string> lines;
                for (const std::string& line : split_lines(search_output<wide>(n, m.detailed))) {
                    Z v(line_value(line));
                    if (!m.ranged || (mpz_cmp(v.v, Z(min).v) >= 0 && mpz_cmp(v.v, Z(max).v) <= 0))
                        lines.push_back(line);
                }
                std::string sorted = sorted_by_value(lines);
                std::string where = "n = " + std::to_string(n) + ", " + m.name + ", stride " +
                                    std::to_string(stride);
                ASSERT_TRUE(answer_output(n, min, max, false, true, m.detailed, true) == sorted)
                    << where;
                for (const auto& r : runs) {
                    std::string joined;
                    for (int i = 1; i <= r.k; ++i)
                        joined += shard_output(n, m, i, r.k, r.threads, false, false, true);
                    ASSERT_TRUE(joined == sorted)
                        << where << ", K = " << r.k << ", " << r.threads << " threads";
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

/* The estimated bytes of the column (x, y) straight from point_bytes: the
   column cut at each break among its keys, found by division, and each piece
   the trapezoid of point_bytes at its ends. */
int128 direct_column_bytes(int x, int y)
{
    int128 c = key_of(x, y, 0);
    if (c > model->key_top)
        return 0;
    int last = int(std::min<int128>(lattice->lattice_n, (model->key_top - c) / LOG2_5));
    std::vector<int> starts = {0};
    for (int128 b : {model->plus_key_lo, model->plus_key_hi + 1, model->minus_key_lo,
                     model->minus_key_hi + 1, model->log_60n - model->log_ab, model->log_6n + ONE})
        if (b > c && b <= c + last * LOG2_5)
            starts.push_back(int((b - c + LOG2_5 - 1) / LOG2_5));
    std::sort(starts.begin(), starts.end());
    starts.push_back(last + 1);
    int128 sum = 0;
    for (size_t j = 0; j + 1 < starts.size(); ++j) {
        int first = starts[j], end = starts[j + 1] - 1;
        if (first <= end)
            sum += (end - first + 1) *
                   (point_bytes(c + first * LOG2_5) + point_bytes(c + end * LOG2_5)) / 2;
    }
    return sum;
}

/* The sorted estimate of a branch straight from line_bytes: each column
   (y, z) cut at the branch's breaks, and each piece's line from the bytes at
   its ends added to every bucket it crosses. */
std::vector<int128> direct_sorted_estimate(bool plus)
{
    const int n = lattice->lattice_n;
    int128 lo = plus ? model->plus_key_lo : model->minus_key_lo,
           hi = plus ? model->plus_key_hi : model->minus_key_hi;
    auto bytes = [&](int128 k) { return lo <= k && k <= hi ? line_bytes(k, plus) << 32 : 0; };
    std::vector<int128> sums(size_t(model->key_top >> 64) + 2);
    for (int z = 0; z <= n; ++z)
        for (int y = 0; y <= n && key_of(0, y, z) <= model->key_top; ++y) {
            int128 c = key_of(0, y, z);
            int last = int(std::min<int128>(2 * n, (model->key_top - c) >> 64));
            std::vector<int> starts = {0};
            for (int128 b : {lo, hi + 1, model->log_60n - model->log_ab, model->log_6n + ONE})
                if (b > c && b <= c + last * ONE)
                    starts.push_back(int((b - c + ONE - 1) / ONE));
            std::sort(starts.begin(), starts.end());
            starts.push_back(last + 1);
            for (size_t j = 0; j + 1 < starts.size(); ++j) {
                int from = starts[j], to = starts[j + 1] - 1;
                int128 w0 = bytes(c + from * ONE), w1 = bytes(c + to * ONE);
                int128 step = to > from ? (w1 - w0) / (to - from) : 0;
                for (int x = from; x <= to; ++x)
                    sums[size_t((c >> 64) + x)] += w0 + step * (x - from);
            }
        }
    for (int128& s : sums)
        s = std::max<int128>(s >> 32, 0);
    return sums;
}

TEST(Slices, EstimatesAreTheirDirectSums)
{
    /* The estimates that place the cuts, in search and sorted order, against
       the same sums taken point by point, for each form and range. */
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
    const std::vector<int> ns = {0, 1, 5, 22, 40};
#else
    const std::vector<int> ns = {0, 1, 2, 5, 10, 21, 22, 40, 77, 100};
#endif
    for (int n : ns)
        for (const mode& m : modes) {
            if (m.sorted)
                continue; /* the modes differ here only in form and range */
            auto [min, max] =
                m.ranged ? range_for(n) : std::pair<std::string, std::string>{"0", ""};
            Z lo(min), hi(max.empty() ? "0" : max);
            set_up_lattice(n, lo.v, max.empty() ? nullptr : &hi.v);
            set_up_estimate(m.detailed);
            std::vector<int128> direct_x(size_t(2 * n + 1));
            int128 direct_total = 0;
            for (int x = 0; x <= 2 * n; ++x) {
                for (int y = 0; y <= n; ++y)
                    direct_x[size_t(x)] += direct_column_bytes(x, y);
                direct_total += direct_x[size_t(x)];
            }
            const std::vector<int128> sorted_minus = direct_sorted_estimate(false);
            const std::vector<int128> sorted_plus = direct_sorted_estimate(true);
            /* On one thread, and on three that take parts in turn. */
            for (int threads : {1, 3}) {
                std::string where = "n = " + std::to_string(n) + ", " + m.name + ", " +
                                    std::to_string(threads) + " threads";
                int128 total = estimate_search(threads);
                for (int x = 0; x <= 2 * n; ++x)
                    ASSERT_TRUE(model->x_bytes[size_t(x)] == direct_x[size_t(x)])
                        << where << ", x = " << x;
                EXPECT_TRUE(total == direct_total) << where;
                EXPECT_GT(int64_t(total), 0) << where;
                sorted_estimate e;
                estimate_sorted(e, threads);
                EXPECT_TRUE(e.minus == sorted_minus) << where;
                EXPECT_TRUE(e.plus == sorted_plus) << where;
            }
        }
}

/* About the bytes of the sorted chunk [from, to): the lines of each branch,
   counted, times the longer estimated line at its ends. */
double sorted_chunk_bytes_of(const cut& from, const cut& to)
{
    return sum_over_branches(from, to, [](const interval& iv, bool plus) {
        const int128 lines = count_divisors(iv.lo, iv.hi, 0, 2 * lattice->lattice_n);
        const int128 line =
            std::max(line_bytes(mp_log2(iv.lo), plus), line_bytes(mp_log2(iv.hi), plus));
        return double(lines) * double(line);
    });
}

/* The chunks of the sorted run planned, up to the given number of them:
   how many, those over twice the target (but the one of the divisors below
   2^40, taken in one step), those under a quarter of it where a step of
   half its bound (j = 1) holds more and the branch goes on (but the first
   of each thread, kept small), and the first of either. */
struct chunk_bounds {
    int chunks = 0, over = 0, short_within = 0;
    std::string first;
};
chunk_bounds sorted_chunk_bounds(int most_chunks, int threads)
{
    chunk_bounds c;
    const double target = double(slicing->sorted_chunk_bytes);
    cut from, to;
    int128 bytes;
    while (c.chunks < most_chunks && next_chunk(from, to, bytes)) {
        ++c.chunks;
        const double held = sorted_chunk_bytes_of(from, to);
        const bool lowest = to.plus && mpz_sgn(to.u.v) == 0 && mpz_sizeinbase(from.u.v, 2) <= 41;
        const bool branch_end = from.plus != to.plus || mpz_sgn(to.u.v) == 0 ||
                                mpz_sgn(from.u.v) == 0 || !sorted_before(to, slicing->end);
        /* a step of j = 1: up by half the bound, log2(3 / 2), or down by half */
        const bool half = std::abs(log2_of(to.u.v) - log2_of(from.u.v)) >= 0.55;
        const bool is_over = held > 2 * target && !lowest;
        const bool is_short = held < target / 4 && !half && !branch_end && c.chunks > threads;
        c.over += is_over;
        c.short_within += is_short;
        if ((is_over || is_short) && c.first.empty())
            c.first = "chunk " + std::to_string(c.chunks) + ": " + std::to_string(held) +
                      " bytes, target " + std::to_string(target);
    }
    return c;
}

TEST(Slices, SortedChunksHoldAboutTheirTargetBytes)
{
    /* The chunks of a sorted run on 15 threads, each stepped from its bound
       by the estimated bytes there: none over twice its target, none under a
       quarter of it but where a step of half its bound holds fewer or its
       branch ends (sorted_chunk_bounds); and the slice's estimated bytes,
       from which the target comes, near the sum of the estimates of the
       units.  At n = 5 10^5 the first chunks alone, on one thread, where a
       chunk's width in log2 is finer than the doubles of its bound's
       logarithm. */
    struct {
        int n, most_chunks, threads;
    } runs[] = {{60, 1 << 30, 15},
                {100, 1 << 30, 15},
                {150, 1 << 30, 15},
                {200, 1 << 30, 15},
                {500000, 4, 1}};
    mpz_t zero;
    mpz_init(zero);
    for (const auto& run : runs)
        for (bool detailed : {false, true}) {
            const int n = run.n;
            const bool whole = run.most_chunks == 1 << 30;
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
            if (n > 100)
                continue;
#endif
            if (!whole && detailed)
                continue; /* a labelled line there is over the target by itself */
            std::string where = "n = " + std::to_string(n) + (detailed ? ", labelled" : "");
            set_up(n);
            slice_request r = {&zero, nullptr, false, true, detailed,
                               false, 1,       1,     true, run.threads};
            ASSERT_TRUE(plan_slices(n, r, true, run.threads)) << where;
            if (whole) {
                sorted_estimate e;
                estimate_sorted(e, 1);
                const double total = sorted_slice_bytes(slicing->pos, slicing->end);
                EXPECT_NEAR(total, double(e.total), 0.05 * double(e.total)) << where;
            }
            const chunk_bounds c = sorted_chunk_bounds(run.most_chunks, run.threads);
            EXPECT_GT(c.chunks, 0) << where;
            EXPECT_EQ(c.over, 0) << where << ", " << c.first;
            EXPECT_EQ(c.short_within, 0) << where << " of " << c.chunks << " chunks, " << c.first;
        }
    mpz_clear(zero);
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

TEST(Slices, PagesThatHeldAChunkAreNeverFilledAgainWhereTheKernelWillNotDropThem)
{
    /* Locked pages cannot be dropped (MADV_DONTNEED fails), so a buffer of
       the sorted order's lent chunks, and a thread's regions of lent chunks, must start again
       on pages of their own all the same: every chunk here is filled on zero
       pages, never on those of a chunk before it that a pipe may still hold. */
    auto zeros = [](const char* p, size_t n) {
        return std::all_of(p, p + n, [](char c) { return c == 0; });
    };
    huge_pages pages;
    text_buffer text;
    pages.lend_to(text, LENT_CHUNK);
    ASSERT_TRUE(pages.base != nullptr);
    if (mlock(pages.base, pages.bytes) != 0)
        GTEST_SKIP() << "pages cannot be locked here";
    if (madvise(pages.base, pages.bytes, MADV_DONTNEED) == 0)
        GTEST_SKIP() << "locked pages are dropped here (AddressSanitizer's mlock locks none)";
    for (int chunk = 0; chunk < 3; ++chunk) {
        EXPECT_TRUE(zeros(text.data(), LENT_CHUNK)) << "sorted buffer, chunk " << chunk;
        memset(text.room(LENT_CHUNK), 'x', LENT_CHUNK);
        pages.drop();
        pages.lend_to(text, LENT_CHUNK);
        ASSERT_TRUE(pages.base == nullptr || mlock(pages.base, pages.bytes) == 0);
    }

    /* Both regions twice over, each chunk filled whole and out at once. */
    lent_regions regions(true);
    ASSERT_TRUE(regions.base != nullptr);
    ASSERT_EQ(mlock(regions.base, 2 * LENT_CHUNK), 0);
    for (size_t chunk = 0; chunk < 4 * LENT_CHUNK / LEND_SLOT; ++chunk) {
        ASSERT_TRUE(regions.ready());
        int* unsent = regions.take(text);
        EXPECT_TRUE(zeros(text.data(), LEND_SLOT)) << "lent region, chunk " << chunk;
        memset(text.data(), 'x', LEND_SLOT);
        regions.filled(LEND_SLOT);
        --*unsent;
        if (chunk % (LENT_CHUNK / LEND_SLOT) == 0) { /* a region started again: lock it */
            ASSERT_EQ(mlock(regions.base, 2 * LENT_CHUNK), 0);
        }
    }
}

TEST(Slices, EveryNumberOfThreadsPrintsTheSameBytes)
{
    /* In slices on 1, 2, 3, 8 and 16 threads (which share the sorted order's
       buffers, two a thread at least), whole and in a shard, against the paths
       without slices; n = 5 on int128, the others wide. */
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
    const std::vector<int> ns = {5, 25};
#else
    const std::vector<int> ns = {5, 22, 45};
#endif
    for (int n : ns)
        for (const mode& m : modes) {
            std::string whole = whole_answer(n, m, false);
            std::string part = shard_output(n, m, 2, 3, 1);
            for (int threads : {1, 2, 3, 8, 16}) {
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
        EXPECT_EQ(in_slices(c.n, r, c.decimals, thread_count(c.n, r)), c.expected)
            << "n = " << c.n << (c.decimals ? ", decimals" : "") << ", -j " << c.threads
            << ", K = " << c.shard_k << (c.progress ? ", progress" : "")
            << (c.count ? ", count" : "") << (c.sorted ? ", sorted" : "");
    }
}

TEST(Slices, DefaultThreadsFitTheProcessorsOfTheRun)
{
    /* One thread for each processor of the affinity mask (the online ones
       where it cannot be read), within a cgroup's CPU quota, from 1 to the
       most; -j overrides, in thread_count. */
    struct {
        int affinity;
        long online;
        int quota, most;
        int expected;
    } cases[] = {
        {2, 2, 0, 1024, 2},          {1, 2, 0, 1024, 1}, {3, 64, 0, 1024, 3}, {0, 8, 0, 1024, 8},
        {0, -1, 0, 1024, 1},         {8, 8, 2, 1024, 2}, {2, 8, 4, 1024, 2},  {0, 8, 3, 1024, 3},
        {4000, 4000, 0, 1024, 1024}, {4, 4, 1, 1024, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(default_threads(c.affinity, c.online, c.quota, c.most), c.expected)
            << "mask " << c.affinity << ", online " << c.online << ", quota " << c.quota;
    /* A quota gives its whole processors, at least one; -1 or "max" none. */
    EXPECT_EQ(quota_processors(150000, 100000), 1);
    EXPECT_EQ(quota_processors(400000, 100000), 4);
    EXPECT_EQ(quota_processors(50000, 100000), 1);
    EXPECT_EQ(quota_processors(-1, 100000), 0);

    /* Under a mask of one processor the default is one thread; -j still
       asks for more. */
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &saved))
        ++cpu;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    int mask = affinity_processors();
    request r;
    int by_default = thread_count(100, r);
    r.threads = 3;
    int asked = thread_count(100, r);
    sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(by_default, 1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(affinity_processors(), CPU_COUNT(&saved));
}

TEST(Slices, CgroupQuotaIsReadAlongItsPath)
{
    /* A cgroup tree in a folder: the tightest quota on the path holds, in
       cgroup v2's cpu.max and in v1's cpu.cfs_quota_us, as /proc/self/cgroup
       names the path. */
    char base[] = "/tmp/temp_cgroup.XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string root = base;
    auto write = [&](const std::string& file, const std::string& text) {
        std::string folder = file.substr(0, file.find_last_of('/'));
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    };
    write(root + "/v2/cpu.max", "max 100000\n");
    write(root + "/v2/jobs/cpu.max", "300000 100000\n");
    write(root + "/v2/jobs/one/cpu.max", "max 100000\n");
    write(root + "/v1/cpu,cpuacct/slurm/cpu.cfs_quota_us", "200000\n");
    write(root + "/v1/cpu,cpuacct/slurm/cpu.cfs_period_us", "100000\n");
    write(root + "/v1/cpu,cpuacct/slurm/task/cpu.cfs_quota_us", "-1\n");
    write(root + "/v1/cpu,cpuacct/slurm/task/cpu.cfs_period_us", "100000\n");
    struct {
        const char* cgroups;
        const char* mounts;
        int expected;
    } cases[] = {
        {"0::/jobs/one\n", "/v2", 3},
        {"0::/jobs\n", "/v2", 3},
        {"0::/\n", "/v2", 0},
        {"0::/elsewhere\n", "/v2", 0},
        {"4:memory:/x\n3:cpu,cpuacct:/slurm/task\n0::/\n", "/v1", 2},
        {"3:cpuacct:/slurm/task\n", "/v1", 0},
        {"no cgroups here\n", "/v2", 0},
    };
    for (const auto& c : cases) {
        write(root + "/cgroup", c.cgroups);
        EXPECT_EQ(cgroup_processors((root + "/cgroup").c_str(), root + c.mounts), c.expected)
            << c.cgroups;
    }
    EXPECT_EQ(cgroup_processors((root + "/none").c_str(), root + "/v2"), 0);
    ASSERT_EQ(system(("rm -r '" + root + "'").c_str()), 0);
}

/* The labelled lines, "i: 77 k: 59   (2 , 120)", as their four numbers
   tab-separated, "77\t59\t2\t120"; a line without four numbers stays as it
   is, so that it cannot match. */
std::string as_columns(const std::string& labelled)
{
    std::string out;
    out.reserve(labelled.size());
    for (size_t at = 0; at < labelled.size();) {
        size_t end = labelled.find('\n', at);
        std::string line = labelled.substr(at, end - at);
        std::string numbers;
        int count = 0;
        for (size_t j = 0; j < line.size();) {
            size_t digits = line.find_first_of("0123456789", j);
            if (digits == std::string::npos)
                break;
            size_t past = line.find_first_not_of("0123456789", digits);
            if (count++ > 0)
                numbers += '\t';
            numbers.append(line, digits, past - digits);
            j = past;
        }
        out += count == 4 ? numbers : line;
        out += '\n';
        at = end + 1;
    }
    return out;
}

TEST(Slices, TsvIsTheLabelledLineInColumns)
{
    /* --tsv prints the numbers of -l's line, i, k, d and q, tab-separated, in
       every mode and on every path; its shards and threads join to the same
       bytes as the whole. */
    std::vector<std::string> ways = {"limbs"};
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            ways.push_back(p.name);
    for (int n = 0; n <= 30; ++n)
        for (const char* mode : {"", "-s ", "--min 1000 --max 1000000000000000000000000000000 "}) {
            std::string args = std::string(mode) + std::to_string(n);
            outcome tsv = run("$T --tsv " + args);
            EXPECT_EQ(tsv.status, 0) << args;
            EXPECT_TRUE(tsv.out == as_columns(run("$T -l " + args).out)) << args;
            EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\t'),
                      3 * std::count(tsv.out.begin(), tsv.out.end(), '\n'))
                << args;
        }
    /* each form: the runs whose outputs, joined, make the answer */
    const std::vector<std::vector<std::string>> forms = {
        {"-j 1"},
        {"-j 3"},
        {"-j 2 --shard 1/3", "-j 2 --shard 2/3", "-j 2 --shard 3/3"},
        {"--shard 1/2", "--shard 2/2"},
    };
    /* n = 45 on every path, against the labelled lines; n = 100 on the path
       of the machine, by md5, against its own whole answer */
    for (const std::string& way : ways)
        for (const char* mode : {"", "-s "}) {
            std::string tool = "TEMP_PATH=" + way + " $T --tsv " + mode;
            std::string whole =
                as_columns(run("TEMP_PATH=" + way + " $T -j 1 -l " + mode + "45").out);
            for (const auto& runs : forms) {
                std::string joined;
                for (const std::string& options : runs)
                    joined += run(tool + options + " 45").out;
                EXPECT_TRUE(joined == whole) << way << ", " << mode << runs[0];
            }
            if (way != ways.back())
                continue;
            std::string md5 = run(tool + "-j 1 100 | md5sum").out;
            for (const auto& runs : forms) {
                std::string command = "{ ";
                for (const std::string& options : runs)
                    command += tool + options + " 100 ; ";
                EXPECT_EQ(run(command + "} | md5sum").out, md5) << way << ", " << mode << runs[0];
            }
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
