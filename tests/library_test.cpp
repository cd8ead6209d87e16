// Tests for the library (include/temp.hpp), linked as a user links it: its
// answers against the bytes of the program, bad arguments, an iteration left
// early, cancelling, and calls on several threads and interleaved.

#include <temp.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

/* The 4 KiB-aligned allocations of an iteration's chunk copies, of which
   the one numbered fail_aligned_at fails where that is set, as where memory
   is short; every other allocation is as it was. */
static std::atomic<int> aligned_calls = 0, fail_aligned_at = 0;
extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    if (alignment == 4096 && fail_aligned_at > 0 && ++aligned_calls == fail_aligned_at)
        return nullptr;
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

namespace
{

/* What the program prints for the arguments args. */
std::string program(const std::string& args)
{
    std::string command = std::string(TEMP_BINARY) + " " + args;
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    std::string out;
    char buffer[1 << 16];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, got);
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

/* The bytes that temp::write puts into a file for n and o, checked against
   the number of lines it returns. */
std::string written(int n, const temp::options& o)
{
    FILE* f = tmpfile();
    const std::uint64_t lines = temp::write(fileno(f), n, o);
    std::string out;
    rewind(f);
    char buffer[1 << 16];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.append(buffer, got);
    fclose(f);
    EXPECT_EQ(lines, std::uint64_t(std::count(out.begin(), out.end(), '\n'))) << n;
    return out;
}

/* The lines of an iteration for n and o, each with its newline again. */
std::string iterated(int n, const temp::options& o)
{
    std::string out;
    temp::lines_reader r(n, o);
    for (std::string_view line; r.next(line);)
        out.append(line).push_back('\n');
    return out;
}

/* The same, taken whole lines at a time with next_lines. */
std::string iterated_in_chunks(int n, const temp::options& o)
{
    std::string out;
    temp::lines_reader r(n, o);
    for (std::string_view lines; r.next_lines(lines);) {
        EXPECT_TRUE(!lines.empty() && lines.back() == '\n') << n;
        out.append(lines);
    }
    return out;
}

/* The threads of this process. */
int threads_now()
{
    int count = 0;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d))
        count += e->d_name[0] != '.';
    closedir(d);
    return count;
}

/* The threads of this process before a call: after one call on threads,
   so that a sanitizer's own thread, which starts with the first, is there
   already. */
int threads_before()
{
    temp::options o;
    o.threads = 2;
    int devnull = open("/dev/null", O_WRONLY);
    temp::write(devnull, 100, o);
    close(devnull);
    return threads_now();
}

/* The threads of this process, once those of a call just left have ended. */
int threads_settled(int expected)
{
    for (int i = 0; i < 100 && threads_now() != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return threads_now();
}

struct library_case {
    std::string args; /* the program's options, before n */
    int n;
    temp::options o;
};

temp::options with(void (*set)(temp::options&))
{
    temp::options o;
    set(o);
    return o;
}

/* Every mode and path of the program: int128 and wide, the decimal search
   in order and sorted unit by unit, threads, shards, ranges, the forms; each output
   at most some tens of MB (a whole n = 200 is 2.3 GB). */
const std::vector<library_case> cases = {
    {"", 0, {}},
    {"", 1, {}},
    {"", 21, {}},
    {"-j 1", 90, with([](temp::options& o) { o.threads = 1; })},
    {"-j 3 --shard 7/40", 200,
     with([](temp::options& o) { o.threads = 3, o.shard_i = 7, o.shard_k = 40; })},
    {"-s", 21, with([](temp::options& o) { o.sorted = true; })},
    {"-s -j 2", 70, with([](temp::options& o) { o.sorted = true, o.threads = 2; })},
    {"-s --shard 31/40", 200,
     with([](temp::options& o) { o.sorted = true, o.shard_i = 31, o.shard_k = 40; })},
    {"-l", 40, with([](temp::options& o) { o.lines = temp::form::labelled; })},
    {"--tsv -s", 50, with([](temp::options& o) { o.lines = temp::form::tsv, o.sorted = true; })},
    {"--tsv -j 2", 45, with([](temp::options& o) { o.lines = temp::form::tsv, o.threads = 2; })},
    {"--min 1000 --max 100000000000000000000000000000", 40, with([](temp::options& o) {
         o.min = 1000, o.max = mpz_class("100000000000000000000000000000");
     })},
    {"-s --min 100000000000000000000000000000000000000", 30, with([](temp::options& o) {
         o.sorted = true, o.min = mpz_class("1" + std::string(38, '0'));
     })},
    {"--shard 3/7", 21, with([](temp::options& o) { o.shard_i = 3, o.shard_k = 7; })},
    {"--shard 2/50 -j 3", 150,
     with([](temp::options& o) { o.shard_i = 2, o.shard_k = 50, o.threads = 3; })},
    {"-s --shard 4/4 -l", 60, with([](temp::options& o) {
         o.sorted = true, o.shard_i = 4, o.shard_k = 4, o.lines = temp::form::labelled;
     })},
    {"", -3, {}},
};

TEST(Library, WritesAndIteratesTheBytesOfTheProgram)
{
    for (const library_case& c : cases) {
        std::string expected = program(c.args + " " + std::to_string(c.n));
        EXPECT_EQ(written(c.n, c.o), expected) << c.args << " " << c.n;
        EXPECT_EQ(iterated(c.n, c.o), expected) << c.args << " " << c.n;
        EXPECT_EQ(iterated_in_chunks(c.n, c.o), expected) << c.args << " " << c.n;
    }
}

TEST(Library, AReaderWaitingCallsBackAndCanBeLeftThere)
{
    /* The first chunk of n = 10^6 takes some 0.3 s to come: waiting is
       called meanwhile, and what it throws leaves the reader as it was. */
    struct interrupted {
    };
    temp::lines_reader r(1000000);
    int calls = 0;
    std::string_view lines;
    EXPECT_THROW(r.next_lines(lines,
                              [&] {
                                  if (++calls == 2)
                                      throw interrupted{};
                              }),
                 interrupted);
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(r.next_lines(lines, [] {}));
    EXPECT_EQ(std::string(lines.substr(0, lines.find('\n') + 1)), program("1000000 | head -1"));
}

TEST(Library, ValuesAndLinesAreNumbers)
{
    std::vector<mpz_class> values;
    for (std::string_view v : temp::values(1))
        values.push_back(temp::to_integer(v));
    EXPECT_EQ(values, (std::vector<mpz_class>{77, 33, 39, 48, 32, 0, 35}));
    /* Each line of the tsv form: (i - a - b)^2 - N = k^2, with d q = N. */
    const int n = 30;
    mpz_class a, b, N;
    mpz_ui_pow_ui(a.get_mpz_t(), 10, n);
    mpz_ui_pow_ui(b.get_mpz_t(), 6, n);
    N = 4 * a * b;
    size_t lines = 0;
    for (const temp::line& l : temp::lines(n)) {
        mpz_class s = l.i - a - b;
        ASSERT_EQ(s * s - N, l.k * l.k) << l.i;
        ASSERT_EQ(l.d * l.q, N) << l.i;
        ASSERT_EQ(l.q - l.d, 2 * l.k) << l.i;
        ++lines;
    }
    EXPECT_EQ(mpz_class(lines), temp::count(n));
}

TEST(Library, CountAndNthAreThoseOfTheProgram)
{
    struct range {
        std::string args;
        temp::options o;
    };
    const std::vector<range> ranges = {
        {"", {}},
        {"--min 100000000000 --max 1000000000000000000000000000000000000000000",
         with([](temp::options& o) {
             o.min = mpz_class("100000000000"), o.max = mpz_class("1" + std::string(42, '0'));
         })},
    };
    for (int n : {0, 1, 21, 22, 100, 1000})
        for (const range& r : ranges) {
            std::string at = " ";
            at += std::to_string(n);
            mpz_class count(program("-c " + r.args + at));
            EXPECT_EQ(temp::count(n, r.o), count) << r.args << at;
            for (const mpz_class& k : std::vector<mpz_class>{1, count / 2 + 1, count}) {
                if (k >= 1 && k <= count) {
                    EXPECT_EQ(temp::nth(n, k, r.o),
                              mpz_class(program("--nth " + k.get_str() + " " + r.args + at)))
                        << k << " " << r.args << at;
                }
            }
            try {
                temp::nth(n, count + 1, r.o);
                ADD_FAILURE() << "no past_the_last at " << r.args << at;
            } catch (const temp::past_the_last& e) {
                EXPECT_EQ(e.count, count);
                const std::string says = e.what(), in_range = " in the range";
                EXPECT_EQ(says.ends_with(in_range), !r.args.empty()) << says; /* as the program's */
            }
        }
    EXPECT_EQ(temp::count(-1), 0);
    EXPECT_EQ(std::string(temp::version()), TEMP_VERSION);
    EXPECT_EQ(std::string(TEMP_VERSION_STRING), TEMP_VERSION);
}

TEST(Library, BadArgumentsSayWhichAndWhy)
{
    struct bad {
        std::function<void()> call;
        std::string says;
    };
    const std::vector<bad> table = {
        {[] { temp::count(temp::max_n + 1); }, "n: 1073741823 is too large (at most 1073741822)"},
        {[] { temp::write(1, 5, with([](temp::options& o) { o.threads = -1; })); },
         "threads: -1 is negative"},
        {[] { temp::write(1, 5, with([](temp::options& o) { o.threads = 5000; })); },
         "threads: 5000 is too large (at most 1024)"},
        {[] { temp::check(5, with([](temp::options& o) { o.threads = 5000; })); },
         "threads: 5000 is too large (at most 1024)"},
        {[] { temp::values(5, with([](temp::options& o) { o.shard_i = 3, o.shard_k = 2; })); },
         "shard: 3/2 has i > k (it needs 1 <= i <= k)"},
        {[] { temp::count(5, with([](temp::options& o) { o.shard_k = 0; })); },
         "shard: 1/0 has k < 1"},
        {[] { temp::count(5, with([](temp::options& o) { o.min = -5; })); }, "min: -5 is negative"},
        {[] { temp::nth(5, 0); }, "k: 0 is zero (the first value is k = 1)"},
        {[] { temp::nth(5, -2); }, "k: -2 is negative"},
        {[] { temp::nth(5, 1, with([](temp::options& o) { o.shard_k = 2; })); },
         "shard: nth is one value"},
        {[] { temp::to_integer("12x"); }, "not a value: 12x"},
    };
    for (const bad& b : table) {
        try {
            b.call();
            ADD_FAILURE() << "no error: " << b.says;
        } catch (const temp::bad_argument& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, b.says.size()), b.says);
        }
    }
    try {
        temp::write(-1, 5);
        ADD_FAILURE() << "no write error";
    } catch (const temp::write_error& e) {
        EXPECT_EQ(e.number, EBADF);
        EXPECT_STREQ(e.what(), "write error: Bad file descriptor");
    }
    /* A pipe with no reader: its error, not SIGPIPE, which would end this
       process; on threads too. */
    for (int threads : {1, 3}) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        close(p[0]);
        temp::options o;
        o.threads = threads;
        try {
            temp::write(p[1], 100, o);
            ADD_FAILURE() << "no write error";
        } catch (const temp::write_error& e) {
            EXPECT_EQ(e.number, EPIPE) << threads;
        }
        close(p[1]);
    }
}

TEST(Library, AnIterationLeftEarlyLeavesNoThread)
{
    const int before = threads_before();
    for (int threads : {1, 3}) {
        temp::options o;
        o.threads = threads;
        {
            temp::lines_reader r(300, o); /* 11.7 GB, were it read to the end */
            std::string_view line;
            for (int i = 0; i < 1000; ++i)
                ASSERT_TRUE(r.next(line));
            EXPECT_GT(threads_now(), before);
        }
        EXPECT_EQ(threads_settled(before), before) << threads << " threads";
    }
    /* Left at once, in the estimate of its shard's cuts (seconds, whole). */
    const auto start = std::chrono::steady_clock::now();
    {
        temp::lines_reader r(10000, with([](temp::options& o) { o.shard_k = 2, o.threads = 3; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(threads_settled(before), before);
}

TEST(Library, MemoryThatRunsOutOnThreadsIsBadAllocAndLeavesNoThread)
{
    const int before = threads_before();
    for (int threads : {1, 4}) {
        aligned_calls = 0;
        fail_aligned_at = 1; /* the first buffer of chunk copies: how many more a run takes
                                depends on how fast it is read */
        size_t lines = 0;
        temp::options o;
        o.threads = threads;
        try {
            temp::lines_reader r(100, o);
            for (std::string_view line; r.next(line);)
                ++lines;
            ADD_FAILURE() << "no bad_alloc after " << lines << " lines, " << aligned_calls
                          << " chunk buffers, " << threads << " threads";
        } catch (const std::bad_alloc&) {
        }
        fail_aligned_at = 0;
        EXPECT_EQ(threads_settled(before), before) << threads << " threads";
    }
}

TEST(Library, CancelThrowsCancelledAndLeavesNoThread)
{
    const int before = threads_before();
    for (int threads : {1, 3}) {
        std::atomic<bool> cancel = false;
        temp::options o;
        o.threads = threads;
        o.cancel = &cancel;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancel = true;
        });
        int devnull = open("/dev/null", O_WRONLY);
        EXPECT_THROW(temp::write(devnull, 300, o), temp::cancelled); /* about a minute, whole */
        close(devnull);
        stopper.join();
        EXPECT_THROW(temp::count(100, o), temp::cancelled);
        EXPECT_EQ(threads_settled(before), before) << threads << " threads";
    }
    /* A count writes nothing until its end: it polls the flag as it goes, and
       stops long before the 2.4 s that the whole count takes. */
    std::atomic<bool> cancel = false;
    temp::options o;
    o.cancel = &cancel;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(temp::count(3000000, o), temp::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    stopper.join();
}

TEST(Library, CallsAtOnceAndInterleavedIterationsGiveTheirOwnAnswers)
{
    /* Alone first, then all at once on threads of their own. */
    const std::vector<library_case> some = {cases[2], cases[4], cases[7], cases[10], cases[14]};
    std::vector<std::string> alone;
    for (const library_case& c : some)
        alone.push_back(written(c.n, c.o));
    std::vector<std::string> together(some.size());
    std::vector<mpz_class> counts(some.size());
    std::vector<std::thread> calls;
    for (size_t i = 0; i < some.size(); ++i)
        calls.emplace_back([&, i] {
            together[i] =
                i % 2 == 0 ? written(some[i].n, some[i].o) : iterated(some[i].n, some[i].o);
            counts[i] = temp::count(1000 + int(i));
        });
    for (std::thread& t : calls)
        t.join();
    for (size_t i = 0; i < some.size(); ++i) {
        EXPECT_EQ(together[i], alone[i]) << some[i].args << " " << some[i].n;
        EXPECT_EQ(counts[i], temp::count(1000 + int(i)));
    }
    /* Two iterations, a line of each in turn. */
    temp::lines_reader forty(40), forty_one(41, with([](temp::options&o) { o.sorted = true; }));
    std::string a, b;
    std::string_view line;
    for (bool more_a = true, more_b = true; more_a || more_b;) {
        if (more_a && (more_a = forty.next(line)))
            a.append(line).push_back('\n');
        if (more_b && (more_b = forty_one.next(line)))
            b.append(line).push_back('\n');
    }
    EXPECT_EQ(a, program("40"));
    EXPECT_EQ(b, program("-s 41"));
}

} // namespace
