// The library (include/temp.hpp): the program's engine, each call on a state
// of its own.  A call is a request, as the command line makes one, answered
// by the program's own answer() into the output of the call's engine: into
// a file descriptor (write), or through a sink into the call (count, nth, and
// the lines of an iteration, handed over chunk by chunk).

/* The program without its main: the library compiles the program's one
   unit, its command line included, of which it uses the request alone. */
#define TEMP_LIBRARY
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "../temp.cpp"
#pragma GCC diagnostic pop

#include "../include/temp.hpp"
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

static_assert(temp::max_n == MAX_N);

namespace
{

/* A request of the command line's kind, with its own bounds. */
struct call_request {
    request r;
    call_request() { mpz_inits(r.min, r.max, r.nth_k, nullptr); }
    call_request(const call_request&) = delete;
    call_request& operator=(const call_request&) = delete;
    ~call_request() { mpz_clears(r.min, r.max, r.nth_k, nullptr); }
};

[[noreturn]] void reject(const std::string& what)
{
    throw temp::bad_argument(what);
}

/* The request for n and o, each argument checked as the command line checks
   its own. */
void make_request(request& r, int n, const temp::options& o)
{
    if (n > MAX_N)
        reject("n: " + std::to_string(n) + " is too large (at most " + std::to_string(MAX_N) + ")");
    if (o.threads < 0 || o.threads > MAX_THREADS)
        reject("threads: " + std::to_string(o.threads) + " is " +
               (o.threads < 0 ? "negative"
                              : "too large (at most " + std::to_string(MAX_THREADS) + ")"));
    const char* wrong = o.shard_k < 1           ? "k < 1"
                        : o.shard_i < 1         ? "i < 1"
                        : o.shard_i > o.shard_k ? "i > k"
                                                : nullptr;
    if (wrong != nullptr)
        reject("shard: " + std::to_string(o.shard_i) + "/" + std::to_string(o.shard_k) + " has " +
               wrong + " (it needs 1 <= i <= k)");
    for (auto [name, bound] : {std::pair{"min", &o.min}, std::pair{"max", &o.max}})
        if (*bound && sgn(**bound) < 0)
            reject(std::string(name) + ": " + (*bound)->get_str() + " is negative");
    /* GMP's allocation functions may not throw: where it would run out in
       the set-up (under ulimit -v), it would abort the process. */
    if (n >= 0 && address_space_left(n) == 0)
        throw std::bad_alloc();
    r.sorted = o.sorted;
    r.has_min = o.min.has_value();
    r.has_max = o.max.has_value();
    if (o.min)
        mpz_set(r.min, o.min->get_mpz_t());
    if (o.max)
        mpz_set(r.max, o.max->get_mpz_t());
    r.shard_i = o.shard_i;
    r.shard_k = o.shard_k;
    r.shard_given = o.shard_k > 1;
    r.threads = o.threads;
    r.detailed = o.lines != temp::form::values;
    r.tsv = o.lines == temp::form::tsv;
}

/* The decimal path of every call: the fastest that the processor has (the
   environment that steers the program's is not read). */
void choose_path_once()
{
    static std::once_flag once;
    std::call_once(once, choose_fastest_path);
}

/* One call's engine, in use on this thread while it lives, its output set up
   for a library call: failures thrown, the cancel flag polled, the form of
   the request. */
class call
{
  public:
    call(const request& r, const temp::options& o)
        : state(std::make_unique<engine>()), scope(*state)
    {
        choose_path_once();
        output->throws = true;
        output->cancel = o.cancel;
        output->tsv_lines = r.tsv;
    }
    /* Answer r for n, all of it out; false where nth is past the last. */
    bool answer(int n, const request& r, int128& nth_count)
    {
        try {
            bool found = ::answer(n, r, lines_by::fastest, nth_count);
            out_flush();
            return found;
        } catch (const write_failure& f) {
            if (f.error == ECANCELED)
                throw temp::cancelled();
            throw temp::write_error(f.error);
        } catch (const std::logic_error& e) { /* an internal error, never reached */
            throw temp::error(e.what());
        }
    }

  private:
    std::unique_ptr<engine> state;
    engine_scope scope;
};

/* SIGPIPE held off this thread, and so off the call's threads, which start
   with its mask, while the call writes: a closed pipe is then the write's
   error, EPIPE, and not the end of the calling process.  One that the call
   raised on this thread is taken before the mask is restored; where the
   caller had blocked SIGPIPE itself, its mask and signals stay as they are. */
class sigpipe_held
{
  public:
    sigpipe_held()
    {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
        sigset_t pending;
        sigpending(&pending);
        already_pending = sigismember(&pending, SIGPIPE);
    }
    sigpipe_held(const sigpipe_held&) = delete;
    sigpipe_held& operator=(const sigpipe_held&) = delete;
    ~sigpipe_held()
    {
        if (sigismember(&old, SIGPIPE))
            return;
        sigset_t pending;
        sigpending(&pending);
        if (!already_pending && sigismember(&pending, SIGPIPE)) {
            const timespec now = {0, 0};
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

  private:
    sigset_t pipe, old;
    bool already_pending;
};

/* The text of a small answer (a count, one value), gathered from the sink. */
int gather(void* to, const char* p, size_t n)
{
    static_cast<std::string*>(to)->append(p, n);
    return 0;
}

/* A run's one line, without its newline. */
std::string one_line(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

mpz_class from_int128(int128 v)
{
    char text[48];
    *put_int128(text, v) = '\0';
    return mpz_class(text);
}

} // namespace

namespace temp
{

const char* version()
{
    return TEMP_VERSION;
}

write_error::write_error(int error_number)
    : error(std::string("write error: ") + strerror(error_number)), number(error_number)
{
}

past_the_last::past_the_last(const mpz_class& how_many, bool in_range)
    : error("past the last value: there " + std::string(how_many == 1 ? "is " : "are ") +
            how_many.get_str() + (how_many == 1 ? " value" : " values") +
            (in_range ? " in the range" : "")),
      count(how_many)
{
}

void check(int n, const options& o)
{
    call_request c;
    make_request(c.r, n, o);
}

mpz_class count(int n, const options& o)
{
    call_request c;
    make_request(c.r, n, o);
    c.r.count = true;
    c.r.detailed = false;
    c.r.tsv = false;
    std::string text;
    call run(c.r, o);
    output->sink = gather;
    output->sink_to = &text;
    int128 none;
    run.answer(n, c.r, none);
    return mpz_class(one_line(text));
}

mpz_class nth(int n, const mpz_class& k, const options& o)
{
    call_request c;
    make_request(c.r, n, o);
    if (k < 1)
        reject("k: " + k.get_str() + " is " +
               (k == 0 ? "zero (the first value is k = 1)" : "negative"));
    if (o.shard_k > 1)
        reject("shard: nth is one value, of no shard");
    c.r.nth = true;
    c.r.detailed = false;
    c.r.tsv = false;
    mpz_set(c.r.nth_k, k.get_mpz_t());
    std::string text;
    call run(c.r, o);
    output->sink = gather;
    output->sink_to = &text;
    int128 how_many = 0;
    if (!run.answer(n, c.r, how_many))
        throw past_the_last(from_int128(how_many), o.min || o.max);
    return mpz_class(one_line(text));
}

std::uint64_t write(int fd, int n, const options& o)
{
    call_request c;
    make_request(c.r, n, o);
    sigpipe_held held;
    call run(c.r, o);
    output->out_fd = fd;
    output->counts_lines = true;
    int128 none;
    run.answer(n, c.r, none);
    return output->lines_out;
}

/* A copy of a chunk of output, at the same place in its page as the chunk
   itself: rep movsb, as glibc copies large blocks, took 1.65 GB/s on an AMD
   EPYC where the copy lay 16 bytes past its source modulo 4 KiB, 39 GB/s
   where the two matched (and iterating n = 100 spent 42 % of its time in
   such copies).  Its pages are kept from chunk to chunk. */
struct chunk_copy {
    struct page_free {
        void operator()(char* p) const { free(p); }
    };
    std::unique_ptr<char, page_free> pages;
    size_t capacity = 0;
    const char* data = nullptr;
    size_t size = 0;

    void assign(const char* p, size_t n)
    {
        const size_t offset = reinterpret_cast<uintptr_t>(p) % 4096;
        if (capacity < offset + n) {
            capacity = (offset + n + 4095) / 4096 * 4096;
            pages.reset(static_cast<char*>(aligned_alloc(4096, capacity)));
            if (!pages)
                throw std::bad_alloc();
        }
        memcpy(pages.get() + offset, p, n);
        data = pages.get() + offset;
        size = n;
    }
};

/* The engine of one iteration: the call runs on a thread of its own, and
   hands each chunk of its output to the reader through the sink, a copy in
   one of DEPTH buffers (chunk_copy), so that the engine computes the next chunks while
   the reader reads (handed over in place, the engine waiting for the reader,
   iterating n = 100 took 3.7 times temp -j 1 100).  The reader stopping
   makes the next hand-over fail with ECANCELED, which ends the run. */
class iteration_engine
{
  public:
    iteration_engine(int n, const options& o)
    {
        make_request(c.r, n, o);
        runner = std::thread([this, n, o] { run(n, o); });
    }
    ~iteration_engine()
    {
        halted = true; /* seen between the steps of its set-up, too */
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        runner.join();
    }
    bool next(std::string_view& text)
    {
        for (;;) {
            if (at < end) {
                const char* newline = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
                if (newline != nullptr) {
                    text = line_to(newline);
                    text.remove_suffix(1);
                    return true;
                }
                carry.append(at, end); /* a line that goes on in the next chunk */
                at = end;
            }
            if (!take_chunk({}))
                return false;
        }
    }
    bool next_lines(std::string_view& text, const std::function<void()>& waiting)
    {
        for (;;) {
            if (at < end) {
                const char* last = static_cast<const char*>(memrchr(at, '\n', size_t(end - at)));
                if (last != nullptr) {
                    if (carry.empty()) {
                        text = std::string_view(at, size_t(last + 1 - at));
                        at = last + 1;
                    } else {
                        text =
                            line_to(static_cast<const char*>(memchr(at, '\n', size_t(end - at))));
                    }
                    return true;
                }
                carry.append(at, end);
                at = end;
            }
            if (!take_chunk(waiting))
                return false;
        }
    }

  private:
    static constexpr size_t DEPTH = 4;

    /* The line from the reader's place to the newline at newline, with the
       part of it carried from the chunk before. */
    std::string_view line_to(const char* newline)
    {
        const char* start = at;
        at = newline + 1;
        if (carry.empty())
            return std::string_view(start, size_t(at - start));
        line.assign(carry).append(start, at);
        carry.clear();
        return line;
    }

    /* Wait for the next chunk and read it from its start; false after the
       last, or the run's error thrown. */
    bool take_chunk(const std::function<void()>& waiting)
    {
        std::unique_lock<std::mutex> hold(lock);
        if (reading.size > 0) { /* read: its buffer may be filled again */
            spare.push_back(std::move(reading));
            reading.size = 0;
            changed.notify_all();
        }
        const auto ready = [&] { return !filled.empty() || done; };
        if (!waiting)
            changed.wait(hold, ready);
        else
            while (!changed.wait_for(hold, std::chrono::milliseconds(50), ready)) {
                hold.unlock();
                waiting();
                hold.lock();
            }
        if (!filled.empty()) {
            reading = std::move(filled.front());
            filled.pop_front();
            changed.notify_all();
            at = reading.data;
            end = at + reading.size;
            return true;
        }
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
        return false;
    }

    static int hand_over(void* to, const char* p, size_t n)
    {
        auto& it = *static_cast<iteration_engine*>(to);
        chunk_copy buffer;
        {
            std::unique_lock<std::mutex> hold(it.lock);
            it.changed.wait(hold, [&] { return it.stop || it.filled.size() < DEPTH; });
            if (it.stop)
                return ECANCELED;
            if (!it.spare.empty()) {
                buffer = std::move(it.spare.back());
                it.spare.pop_back();
            }
        }
        buffer.assign(p, n);
        std::lock_guard<std::mutex> hold(it.lock);
        it.filled.push_back(std::move(buffer));
        it.changed.notify_all();
        return 0;
    }
    void run(int n, const options& o)
    {
        std::exception_ptr failed;
        try {
            call engine_call(c.r, o);
            output->sink = hand_over;
            output->sink_to = this;
            output->halt = &halted;
            int128 none;
            engine_call.answer(n, c.r, none);
        } catch (...) {
            failed = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(lock);
        if (!stop) /* a reader that stopped it wants no error */
            failure = failed;
        done = true;
        changed.notify_all();
    }

    call_request c;
    std::thread runner;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<chunk_copy> filled; /* chunks handed over, in order, not yet read */
    std::vector<chunk_copy> spare; /* buffers read, to be filled again */
    bool done = false, stop = false;
    std::atomic<bool> halted = false;
    std::exception_ptr failure;
    /* The chunk being read, the reader's place in it, and a line begun in the
       chunk before. */
    chunk_copy reading;
    const char* at = nullptr;
    const char* end = nullptr;
    std::string carry, line;
};

lines_reader::lines_reader(int n, const options& o) : run(std::make_unique<iteration_engine>(n, o))
{
}
lines_reader::lines_reader(lines_reader&&) noexcept = default;
lines_reader& lines_reader::operator=(lines_reader&&) noexcept = default;
lines_reader::~lines_reader() = default;

bool lines_reader::next(std::string_view& text)
{
    return run->next(text);
}

bool lines_reader::next_lines(std::string_view& text, const std::function<void()>& waiting)
{
    return run->next_lines(text, waiting);
}

mpz_class to_integer(std::string_view text)
{
    mpz_class v;
    if (mpz_set_str(v.get_mpz_t(), std::string(text).c_str(), 10) != 0)
        throw bad_argument("not a value: " + std::string(text.substr(0, 40)));
    return v;
}

line to_line(std::string_view text)
{
    line l;
    mpz_class* parts[4] = {&l.i, &l.k, &l.d, &l.q};
    for (int j = 0; j < 4; ++j) {
        size_t tab = j < 3 ? text.find('\t') : text.size();
        if (tab == std::string_view::npos)
            throw bad_argument("not a line of the form tsv: " + std::string(text.substr(0, 40)));
        *parts[j] = to_integer(text.substr(0, tab));
        text.remove_prefix(j < 3 ? tab + 1 : tab);
    }
    return l;
}

} // namespace temp
