// temp as a library: every exact solution of one square-difference search.
//
// For an exponent n let a = 10^n, b = 6^n and N = 4ab.  The values are every
// non-negative integer i for which (i - a - b)^2 - N is a perfect square k^2,
// one for each factor pair d * q = N with d <= q and d + q even (and a second
// where it is not negative), the same values, lines and bytes that the
// program temp prints for the same options.
//
//     #include <temp.hpp>
//     temp::count(1000)                  // 1275891893, as temp -c 1000
//     temp::nth(100, 5)                  // the 5th smallest value, as temp --nth 5 100
//     for (std::string_view v : temp::values(1)) ...   // "77", "33", "39", ...
//     for (const temp::line& l : temp::lines(1)) ...    // l.i 77, l.k 59, l.d 2, l.q 120, ...
//     temp::write(1, 21, ascending)     // with ascending.sorted = true: temp -s 21 into fd 1;
//                                       // returns 13142, the lines written
//
// Every call has a state of its own: calls on several threads at once, and
// iterations interleaved with each other, are correct.  A call's threads end
// when it returns or its iteration is left.  Errors are exceptions derived
// from temp::error: temp::bad_argument (it says which and why, as the
// program's usage errors do), temp::past_the_last, temp::write_error,
// temp::cancelled; and std::bad_alloc.  The library never prints,
// exits or aborts.

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <gmpxx.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#define TEMP_VERSION_MAJOR 1
#define TEMP_VERSION_MINOR 2
#define TEMP_VERSION_STRING "1.2"

namespace temp
{

/* The version, as temp --version prints it. */
const char* version();

/* The largest n: the exponent of 2 in N, 2n + 2, is held in an int. */
inline constexpr int max_n = 1073741822;

/* What a call failed on; a bad argument names the argument and says why. */
struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/* An argument out of its range: what says which and why. */
struct bad_argument : error {
    using error::error;
};

/* A write that failed: number is its error number (errno). */
struct write_error : error {
    int number;
    explicit write_error(int error_number);
};

/* A call stopped by its cancel flag. */
struct cancelled : error {
    cancelled() : error("cancelled") {}
};

/* nth asked for a value past the last: count is how many there are (in the
   range, where one was given, as the message says). */
struct past_the_last : error {
    mpz_class count;
    explicit past_the_last(const mpz_class& how_many, bool in_range = false);
};

/* The form of the lines: the values alone (temp), with k and the pair
   ("i: 77 k: 59   (2 , 120)", temp -l), or those four numbers tab-separated
   ("77\t59\t2\t120", temp --tsv). */
enum class form { values, labelled, tsv };

/* The options of a call, as the program's: -s, --min, --max, --shard I/K,
   -j (0: one thread for each processor the call may use), and the form.
   cancel, where given, is polled between chunks of the output: once it is
   true the call stops and throws temp::cancelled. */
struct options {
    bool sorted = false;
    std::optional<mpz_class> min, max;
    int shard_i = 1, shard_k = 1;
    int threads = 0;
    form lines = form::values;
    const std::atomic<bool>* cancel = nullptr;
};

/* Throw what a call for n and o throws for its arguments (bad_argument, or
   bad_alloc where its set-up cannot fit in memory), and do nothing else: a
   binding checks them so before it opens a file to write. */
void check(int n, const options& o = {});

/* The number of lines that the same options print, as temp -c: the values
   within the range, and of the shard alone where one is given. */
mpz_class count(int n, const options& o = {});

/* The k-th smallest value of n within the range, k from 1 (as temp --nth k);
   past the last, past_the_last. */
mpz_class nth(int n, const mpz_class& k, const options& o = {});

/* Write the bytes that the program prints for n and o to the file
   descriptor fd, and return the number of lines written; a failed write
   throws temp::write_error. */
std::uint64_t write(int fd, int n, const options& o = {});

/* One line of the labelled forms: the value i, k = (q - d) / 2 and the pair. */
struct line {
    mpz_class i, k, d, q;
};

class iteration_engine;

/* The lines of n and o, one at a time as the engine makes them, in chunks,
   on threads of the call's own: next() gives each line's text (no newline),
   valid until the following next(), and false after the last.  Leaving it
   (destroying it) stops the engine and ends its threads.  Errors of the run
   are thrown by next() and next_lines().  A reader moved from may only be
   destroyed or assigned to. */
class lines_reader
{
  public:
    lines_reader(int n, const options& o = {});
    lines_reader(lines_reader&&) noexcept;
    lines_reader& operator=(lines_reader&&) noexcept;
    ~lines_reader();
    bool next(std::string_view& text);
    /* The lines up to the end of the chunk at hand, one or more, each with
       its newline, valid until the following call; false after the last.
       Where the engine has no chunk ready, waiting, where given, is called
       about every 50 ms until it has: an exception it throws comes out of
       next_lines and leaves the reader where it was (a binding checks for
       an interrupt there). */
    bool next_lines(std::string_view& text, const std::function<void()>& waiting = {});

  private:
    std::unique_ptr<iteration_engine> run;
};

/* The value of a line of the form values, as a GMP integer. */
mpz_class to_integer(std::string_view text);

/* The numbers of a line of the form tsv. */
line to_line(std::string_view text);

/* An input range over the lines of n and o in the form lines_form, each
   given as make(text) gives it: values and lines, below. */
template <class Value, Value (*make)(std::string_view), form lines_form> class lines_of
{
  public:
    lines_of(int n, const options& o = {}) : reader(n, in_form(o)) {}
    class iterator
    {
      public:
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(lines_reader* r) : reader(r) { ++*this; }
        const Value& operator*() const { return value; }
        iterator& operator++()
        {
            std::string_view text;
            if (reader->next(text))
                value = make(text);
            else
                reader = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& other) const { return reader == other.reader; }

      private:
        lines_reader* reader = nullptr;
        Value value{};
    };
    iterator begin() { return iterator(&reader); }
    iterator end() { return iterator(); }

  private:
    static options in_form(options o)
    {
        o.lines = lines_form;
        return o;
    }
    lines_reader reader;
};

inline std::string_view as_text(std::string_view text)
{
    return text;
}

/* The text of each value, valid until the next:
   for (std::string_view v : temp::values(100)). */
using values = lines_of<std::string_view, as_text, form::values>;

/* Each line as its numbers: for (const temp::line& l : temp::lines(21)). */
using lines = lines_of<line, to_line, form::tsv>;

} // namespace temp
