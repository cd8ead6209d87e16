// Black-box tests that run the binary: its output against GMP and the search, into every sink,
// through pipes and in little memory, and its errors.  Uses support/tool.hpp and the oracles.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/answers.hpp"
#include "support/oracles.hpp"
#include "support/tool.hpp"

namespace
{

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

TEST(CommandLine, RangeInSearchOrderIsThePlainOutputFiltered)
{
    /* A range in the order of the search, narrow or wide, on one thread and
       on three (where a narrow one is gathered by size and a wide one walked
       in chunks), and in chunks whatever its width (--progress), against
       the GMP search's lines filtered here. */
#ifdef TEMP_SANITIZED
    const std::vector<int> ns = {22, 40};
#else
    const std::vector<int> ns = {22, 40, 75};
#endif
    for (int n : ns) {
        const std::vector<std::string> lines = split_lines(gmp_search_output(n, false));
        std::vector<std::string> sorted = lines;
        std::sort(sorted.begin(), sorted.end(), value_less);
        const size_t m = sorted.size();
        Z sum;
        mpz_ui_pow_ui(sum.v, 10, unsigned(n));
        Z six;
        mpz_ui_pow_ui(six.v, 6, unsigned(n));
        mpz_add(sum.v, sum.v, six.v);
        const std::string a_b = text_of(sum);
        size_t gap = 1; /* two neighbours apart by more than one: nothing between */
        while (plus(sorted[gap - 1], 1) == sorted[gap])
            ++gap;
        const struct {
            std::string min, max;
        } ranges[] = {
            {sorted[m / 3], sorted[m / 3]},                    /* one value */
            {sorted[0], sorted[0]},                            /* the smallest alone */
            {sorted[m - 1], ""},                               /* the largest alone */
            {plus(a_b, -1000), plus(a_b, 1000)},               /* both intervals, narrow */
            {plus(sorted[gap - 1], 1), plus(sorted[gap], -1)}, /* empty */
            {sorted[m / 8], sorted[m / 8 + 100]},              /* a hundred and one */
            {sorted[m / 4], sorted[3 * m / 4]},                /* half the values */
            {"", sorted[m / 2]},                               /* the lower half */
        };
        for (const auto& r : ranges) {
            std::vector<std::string> kept;
            for (const std::string& v : lines)
                if ((r.min.empty() || !value_less(v, r.min)) &&
                    (r.max.empty() || !value_less(r.max, v)))
                    kept.push_back(v);
            const std::string expected = join_lines(kept);
            std::string bounds =
                (r.min.empty() ? "" : " --min " + r.min) + (r.max.empty() ? "" : " --max " + r.max);
            for (const char* how : {"-j 1", "-j 3", "-j 3 --progress"}) {
                std::string command =
                    std::string("$T ") + how + bounds + " " + std::to_string(n) + " 2>/dev/null";
                outcome o = run(command);
                EXPECT_EQ(o.status, 0) << command;
                ASSERT_TRUE(o.out == expected)
                    << "n = " << n << ", " << how << ", [" << r.min << ", " << r.max
                    << "]: " << split_lines(o.out).size() << " lines, " << kept.size()
                    << " expected";
            }
        }
    }
}

/* The values within sqrt(60^n) / 2^shift of the gap a + b +- 2 sqrt(60^n),
   where there is none: those of d' near sqrt(60^n), the densest units of
   the sorted order, in both intervals.  Their bounds, as --min and --max. */
std::pair<std::string, std::string> middle_range(int n, int shift)
{
    problem p(n);
    Z root, sum, low, high, d;
    mpz_ui_pow_ui(root.v, 60, unsigned(n));
    mpz_sqrt(root.v, root.v);
    mpz_add(sum.v, p.a.v, p.b.v);
    mpz_tdiv_q_2exp(d.v, root.v, unsigned(shift));
    mpz_submul_ui(low.v, root.v, 2);
    mpz_add(low.v, low.v, sum.v);
    mpz_sub(low.v, low.v, d.v);
    mpz_addmul_ui(high.v, root.v, 2);
    mpz_add(high.v, high.v, sum.v);
    mpz_add(high.v, high.v, d.v);
    return {text_of(low), text_of(high)};
}

TEST(CommandLine, SortedOrderIsTheRangeSortedOnEitherSideOfEverySwitch)
{
    /* The sorted order runs on the decimal path unit by unit from tables of
       digits from the first n past 128-bit numbers up to n = 440 (from
       UNIT_STRIDE_FROM_N, every third power, scaled), and window by window
       past that or where ulimit -v leaves too little room.  On
       both sides of each switch, and at n = 100, 170 and 250, the values of
       middle_range (both intervals and their ends), sorted, on one thread
       and three, and as three shards put together, against the same range
       in the order of the search, sorted here. */
    const struct {
        int n;
        bool labelled;
        const char* limit; /* ulimit -v, in KB, or empty */
    } cases[] = {
#if defined(TEMP_SANITIZED) || defined(TEMP_THREAD_SANITIZED)
        {MAX_N_INT128 + 1, true, ""},
        {100, true, ""},
        {165, false, ""},
        {MAX_N_SORTED_UNITS + 1, false, ""},
#else
        {MAX_N_INT128, false, ""},
        {MAX_N_INT128 + 1, false, ""},
        {MAX_N_INT128 + 1, true, ""},
        {100, false, ""},
        {100, true, ""},
        {170, false, ""},
        {UNIT_STRIDE_FROM_N - 1, false, ""},
        {UNIT_STRIDE_FROM_N, false, ""},
        {250, true, ""},
        {MAX_N_SORTED_UNITS, false, ""},
        {MAX_N_SORTED_UNITS + 1, false, ""},
        {250, false, "30000"},
        {250, false, "64000"},
        {400, false, "100000"}, /* units on one thread, windows on three */
#endif
    };
    for (const auto& c : cases) {
        /* at the smallest n, from half the gap's width away: some 1,000 lines */
        const auto [low, high] = middle_range(c.n, c.n > 30 ? 6 : 0);
        const std::string args = std::string(c.labelled ? " -l" : "") + " --min " + low +
                                 " --max " + high + " " + std::to_string(c.n);
        const std::vector<std::string> lines = split_lines(run("$T -j 1" + args).out);
        ASSERT_GT(lines.size(), 900u) << c.n;
        const std::string expected = sorted_by_value(lines);
        const std::string limit = *c.limit ? std::string("ulimit -v ") + c.limit + "; " : "";
        for (const char* how : {"-j 1", "-j 3"}) {
            outcome o = run("(" + limit + "$T " + how + " -s" + args + ")");
            EXPECT_EQ(o.status, 0) << c.n << " " << how << ": " << o.err;
            EXPECT_TRUE(o.out == expected)
                << "n = " << c.n << " " << how << args.substr(0, 3) << " " << c.limit << ": "
                << split_lines(o.out).size() << " lines, " << lines.size() << " expected";
        }
        std::string shards;
        for (int k = 1; k <= 3; ++k)
            shards +=
                run("(" + limit + "$T -j 2 -s --shard " + std::to_string(k) + "/3" + args + ")")
                    .out;
        EXPECT_TRUE(shards == expected) << "n = " << c.n << ", three shards";
    }
}

TEST(CommandLine, SortedChunksOnThreadsStaySmallWhereAUnitHoldsLessThanAChunk)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    /* At small n a unit of log2 holds fewer lines than a chunk aims at; a
       chunk is still at most about a unit, not the whole interval down to
       0 on one thread, which ran out of memory here.  Into a pipe and into
       a file, in 60 MB of address space, against the same on one thread. */
    for (const char* args : {" -s 100", " -s -l 60"}) {
        const std::string expected = run(std::string("$T -j 1") + args).out;
        for (const char* sink : {" | cat", ""}) {
            outcome o = run(std::string("(ulimit -v 60000; $T -j 3") + args + sink + ")");
            EXPECT_EQ(o.status, 0) << args << sink << ": " << o.err;
            EXPECT_TRUE(o.out == expected) << args << sink;
        }
    }
}

TEST(CommandLine, SortedRangeEndingJustBelowAPowerOfTwoKeepsItsTopUnit)
{
    /* Divisors up to 2^k - 1: the key of the interval's top end lies just
       below a whole unit of log2, and every point of its top unit is still
       within it.  Plain and labelled, both intervals, one thread and three,
       against the range in the order of the search, sorted here. */
    const struct {
        int n, k;
        bool plus, labelled;
    } cases[] = {
        {170, 470, false, false},
#if !defined(TEMP_SANITIZED) && !defined(TEMP_THREAD_SANITIZED)
        {170, 470, true, true},
        {120, 340, true, true},
#endif
    };
    for (const auto& c : cases) {
        problem p(c.n);
        Z sixty, sum, top, bottom, t, low, high;
        mpz_ui_pow_ui(sixty.v, 60, unsigned(c.n));
        mpz_add(sum.v, p.a.v, p.b.v);
        mpz_ui_pow_ui(top.v, 2, unsigned(c.k));
        mpz_sub_ui(top.v, top.v, 1);                   /* d' <= 2^k - 1 */
        mpz_ui_pow_ui(bottom.v, 2, unsigned(c.k - 1)); /* d' >= 2^(k - 1) */
        mpz_fdiv_q(t.v, sixty.v, top.v);
        mpz_add(t.v, t.v, top.v); /* s at most this, or at least, for the top */
        mpz_cdiv_q(low.v, sixty.v, bottom.v);
        mpz_add(low.v, low.v, bottom.v); /* s at the bottom */
        if (c.plus) {                    /* a + b + s falls as d' rises */
            mpz_add(high.v, sum.v, low.v);
            mpz_add(low.v, sum.v, t.v);
        } else { /* a + b - s rises with d' */
            mpz_sub(high.v, sum.v, t.v);
            mpz_sub(low.v, sum.v, low.v);
        }
        const std::string args = std::string(c.labelled ? " -l" : "") + " --min " + text_of(low) +
                                 " --max " + text_of(high) + " " + std::to_string(c.n);
        const std::vector<std::string> lines = split_lines(run("$T -j 1" + args).out);
        ASSERT_GT(lines.size(), 1000u) << c.n;
        const std::string expected = sorted_by_value(lines);
        for (const char* how : {"-j 1", "-j 3"}) {
            outcome o = run(std::string("$T ") + how + " -s" + args);
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_TRUE(o.out == expected)
                << "n = " << c.n << ", up to 2^" << c.k << " - 1, " << how << ": "
                << split_lines(o.out).size() << " lines, " << lines.size() << " expected";
        }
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
          "$T -j 1 -l 3000 | head -c 1000000", "$T -j 3 7000 | head -c 1000000",
          "$T -j 1 -s 160 | head -c 1000000", "$T -j 2 -s -l 100 | head -c 1000000",
          "$T -j 1 -s 200 | head -c 1000000", "$T -j 3 -s -l --shard 7/8 150 | head -c 1000000"}) {
        outcome expected = run(std::string("TEMP_PATH=limbs ") + command);
        outcome r = run(std::string("TEMP_PATH=") + GetParam() + " " + command);
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        EXPECT_GE(expected.out.size(), 1000000u) << command;
        EXPECT_TRUE(r.out == expected.out) << GetParam() << ": " << command;
    }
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
       columns (y, z) of a bucket, but holds only a part of them at once; and
       the estimates of shards on more threads than would fit, where fewer
       start. */
    for (std::vector<const char*> args :
         {std::vector<const char*>{"--sorted", "-j", "2", "100"},
          std::vector<const char*>{"-c", "-s", "--shard", "32/64", "2000"},
          std::vector<const char*>{"-j", "100", "-c", "-s", "--shard", "32/64", "2000"},
          std::vector<const char*>{"-j", "100", "-c", "--shard", "32/64", "2000"}}) {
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

TEST(CommandLine, OutOfMemoryNamesAFigureInWhichTheRunWorks)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    /* Each run out of memory in 3 MB; given the MB that its message names,
       it gets through its set-up and its first megabyte, on every path it
       has: the decimal search, base 10^18, the sorted order, threads.  The
       output is a pipe, read for a megabyte and closed. */
    const std::vector<const char*> cases[] = {
        {"-j", "1", "100000"},  {"-j", "3", "100000"},        {"-s", "100000"},
        {"-j", "1", "300000"},  {"-l", "-j", "1", "1000000"}, {"-s", "1000000"},
        {"-j", "3", "2000000"}, {"-s", "-l", "100"},
    };
    struct outcome {
        size_t bytes;
        int status;
        std::string err;
    };
    auto run = [](const std::vector<const char*>& args, long limit_mb) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        pid_t pid = start_tool(args, ends[1], err_path(), limit_mb);
        close(ends[1]);
        size_t bytes = read_and_close(ends[0], 1 << 20).size();
        int status = wait_for(pid);
        return outcome{bytes, status, take_err()};
    };
    for (const auto& args : cases) {
        std::string command;
        for (const char* arg : args)
            command += std::string(arg) + " ";
        outcome short_of = run(args, 3);
        long n = 0, needed = 0;
        ASSERT_TRUE(WIFEXITED(short_of.status) && WEXITSTATUS(short_of.status) == 1)
            << command << short_of.err;
        ASSERT_EQ(sscanf(short_of.err.c_str(), "temp: out of memory (n = %ld needs about %ld MB)",
                         &n, &needed),
                  2)
            << command << short_of.err;
        outcome given = run(args, needed);
        EXPECT_EQ(given.bytes, size_t(1) << 20)
            << command << "in " << needed << " MB: " << given.err;
        EXPECT_TRUE(WIFSIGNALED(given.status) ||
                    (WIFEXITED(given.status) && WEXITSTATUS(given.status) == 0))
            << command << "in " << needed << " MB: " << given.err;
        EXPECT_EQ(given.err, "") << command << "in " << needed << " MB";
    }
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
    /* In 20 and 40 MB three and four threads start, and run out together
       where they do: one message even then. */
    struct {
        std::vector<const char*> args;
        long limit_mb;
        int runs;
    } cases[] = {{{"-j", "4", "--shard", "1/50", "100"}, 4, 150},
                 {{"-j", "4", "--shard", "1/50", "100"}, 5, 150},
                 {{"-j", "4", "--shard", "1/50", "100"}, 6, 150},
                 {{"-j", "4", "--shard", "1/50", "100"}, 20, 20},
                 {{"-j", "4", "--shard", "1/50", "100"}, 40, 20}};
    int null = open("/dev/null", O_WRONLY);
    for (const auto& c : cases)
        for (int run = 0; run < c.runs; ++run) {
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
       starts fewer and prints the same first bytes.  And behind a reader
       that sleeps first, so that every thread fills all its buffers: eight
       threads asked for at n = 10^5 in 96 MB (about four fit), and in 160
       and 256 MB (all fit), where each once took an arena of glibc's own,
       64 MiB of address space, and ran out. */
    struct {
        const char *n, *threads;
        long limit_mb;
        size_t bytes;
        unsigned sleep_ms;
    } cases[] = {{"1000000", "2", 20, 100000, 0},
                 {"1000000", "8", 20, 100000, 0},
                 {"100000", "8", 96, 20000000, 1000},
                 {"100000", "8", 160, 20000000, 1000},
                 {"100000", "8", 256, 20000000, 1000}};
    for (const auto& c : cases) {
        std::string what = std::string("-j ") + c.threads + " " + c.n + " in " +
                           std::to_string(c.limit_mb) + " MB";
        std::string expected =
            run(std::string("$T -j 1 ") + c.n + " | head -c " + std::to_string(c.bytes)).out;
        ASSERT_EQ(expected.size(), c.bytes);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        pid_t pid = start_tool({"-j", c.threads, c.n}, ends[1], err_path(), c.limit_mb);
        close(ends[1]);
        usleep(c.sleep_ms * 1000);
        std::string got = read_and_close(ends[0], expected.size());
        int status = wait_for(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
            << what << ": " << status << ", " << take_err();
        EXPECT_TRUE(got == expected) << what << ": " << got.size() << " bytes";
    }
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
        EXPECT_EQ(first_difference(got, expected), expected.size()) << c.what;
    }
}

TEST(CommandLine, SortedChunksLentToASlowPipeArriveIntact)
{
    /* The sorted order by units on three threads fills its chunks of up to
       4 MiB on pages of their buffers' own and lends them to the pipe, here
       read slowly behind relays that hold 9 MiB of lent pages: a buffer
       filled again on pages still in a pipe would show here.  The 75 MB at
       n = 80 take more than a hundred chunks, each at most about a unit of
       log2, many more than the six buffers of three threads.  Copied, the
       same bytes arrive. */
    set_up(80);
    std::vector<std::string> lines = split_lines(search_output<wide>(80, false));
    std::sort(lines.begin(), lines.end(), value_less);
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\n";
    for (bool lend : {true, false}) {
        std::string got = read_through_pipe("80", {65536}, 300, {lend, true, true}, {}, true);
        EXPECT_EQ(got.size(), expected.size()) << "lent: " << lend;
        EXPECT_EQ(first_difference(got, expected), expected.size()) << "lent: " << lend;
    }
    /* The same for labelled lines of a range near the middle of n = 170, some
       20 MB, against the same on one thread, whose lines go out through the
       pages of the output. */
    const auto [low, high] = middle_range(170, 2);
    const std::vector<std::string> range = {"-l", "--min", low, "--max", high};
    const std::string units = run("$T -j 1 -s -l --min " + low + " --max " + high + " 170").out;
    EXPECT_GT(units.size(), size_t(16) << 20);
    for (bool lend : {true, false}) {
        std::string got =
            read_through_pipe("170", {65536}, 300, {lend, true, true}, {}, true, range);
        EXPECT_EQ(got.size(), units.size()) << "by units, lent: " << lend;
        EXPECT_EQ(first_difference(got, units), units.size()) << "by units, lent: " << lend;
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

} // namespace
