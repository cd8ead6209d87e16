// The output of whole lines: a buffer written with write(2), every write
// checked (a failed one ends the run with a message, a closed pipe quietly,
// a full non-blocking pipe is waited for), and the buffers in memory that
// threads fill.  Uses nothing of the program.

#pragma once

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

/* The lines of one run: the buffer of whole lines, where they go, the most
   that one line may take, and their form.  After every line at least
   line_room bytes of the buffer are free (set_up_line_room fixes it), so
   that a line is written with no check of room: only a line longer than the
   buffer goes out in pieces.  Bytes go to out_fd with write(2), or, where a
   library call gives one, to its sink, which returns 0 or an error number
   as write_each does. */
struct output_state {
    char out_buf[1 << 16];
    size_t out_len = 0;
    int out_fd = STDOUT_FILENO;
    size_t line_room = sizeof out_buf;
    bool tsv_lines = false; /* lines with k and the pair tab-separated (format.hpp) */
    int (*sink)(void* to, const char* p, size_t n) = nullptr;
    void* sink_to = nullptr;
    bool throws = false; /* a failed write throws write_failure, for a library call */
    const std::atomic<bool>* cancel = nullptr; /* once true, every write fails with ECANCELED */
    const std::atomic<bool>* halt = nullptr;   /* the same, set where an iteration is left */
    bool counts_lines = false; /* lines_out counts the lines written, for a library call */
    uint64_t lines_out = 0;
};

/* Every section keeps the state of a run in a struct of its own, reached
   through a pointer of the thread: the program's points to the one in
   static storage for its one run, a library call's to its own, on each
   thread of the call (slices/thread_starts.hpp carries them over). */
static output_state program_output;
static thread_local output_state* output = &program_output;

/* Lines from now on hold at most four numbers of at most digits digits. */
static void set_up_line_room(size_t digits)
{
    /* Four numbers, each with a sign and the eight bytes that the number
       formats may store past its end, and 16 bytes of text. */
    output->line_room = 4 * (digits + 9) + 16;
}

/* A failed write in a library call: its error number. */
struct write_failure : std::runtime_error {
    int error;
    explicit write_failure(int e) : std::runtime_error(strerror(e)), error(e) {}
};

/* Report a failed write and end the run; a closed pipe or socket ends it
   quietly.  In a library call, throw write_failure instead. */
[[noreturn]] static void write_failed(int error)
{
    if (output->throws)
        throw write_failure(error);
    if (error == EPIPE || error == ECONNRESET) {
        /* The reader has gone: end as a filter killed by SIGPIPE does.  A
           socket whose reader closed it with bytes unread says ECONNRESET. */
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
        _exit(128 + SIGPIPE);
    }
    fprintf(stderr, "temp: write error: %s\n", strerror(error));
    exit(1);
}

/* The write(2) that every output goes through; the tests put in one that
   takes a few bytes at a time and is sometimes interrupted. */
static ssize_t (*out_write)(int fd, const void* data, size_t size) = write;

/* Whether a write that failed with error may go on: interrupted, or into a
   non-blocking pipe that was full, once poll(2) says it has room again (a
   caller may leave O_NONBLOCK on standard output; it still wants every
   byte). */
static bool write_may_go_on(int error)
{
    if (error == EAGAIN || error == EWOULDBLOCK) {
        struct pollfd room = {output->out_fd, POLLOUT, 0};
        int ready;
        while ((ready = poll(&room, 1, -1)) < 0 && errno == EINTR) {
        }
        return ready > 0;
    }
    return error == EINTR;
}

/* Whether a library call is to stop: cancelled by its caller, or its
   iteration left. */
static bool call_stopped()
{
    for (const std::atomic<bool>* flag : {output->cancel, output->halt})
        if (flag != nullptr && flag->load(std::memory_order_relaxed))
            return true;
    return false;
}

/* Stop a library call that is to stop, as its next write would: between
   the steps of a long computation that writes nothing (a count). */
static void poll_cancel()
{
    if (call_stopped())
        write_failed(ECANCELED);
}

/* Count the lines of n bytes at p where the call counts those it writes. */
static void count_lines_out(const char* p, size_t n)
{
    if (output->counts_lines)
        output->lines_out += uint64_t(std::count(p, p + n, '\n'));
}

/* Write n bytes at p to standard output, all of them, however little each
   write takes; the error number of a failed write, or 0. */
static int write_each(const char* p, size_t n)
{
    if (call_stopped())
        return ECANCELED;
    if (output->sink != nullptr)
        return n > 0 ? output->sink(output->sink_to, p, n) : 0;
    count_lines_out(p, n);
    while (n > 0) {
        ssize_t w = out_write(output->out_fd, p, n);
        if (w < 0) {
            if (write_may_go_on(errno))
                continue;
            return errno;
        }
        p += w;
        n -= size_t(w);
    }
    return 0;
}

/* The same, ending the run where a write fails. */
static void write_all(const char* p, size_t n)
{
    if (int error = write_each(p, n); error != 0)
        write_failed(error);
}

/* The capacity asked for a pipe at standard output. */
static constexpr size_t PIPE_SIZE = size_t(1) << 20;

/* Enlarge the pipe at standard output, if it is one, to PIPE_SIZE where the
   kernel allows (a refusal leaves it as it was): the reader then wakes for
   every MiB instead of every 64 KiB.  Measured on an AMD EPYC, this brings
   `temp -j 1 100 | cat` from 113 ms to 72. */
static void enlarge_pipe()
{
#if defined(__linux__) && defined(F_SETPIPE_SZ)
    int size = fcntl(output->out_fd, F_GETPIPE_SZ);
    if (size > 0 && size_t(size) < PIPE_SIZE)
        (void)fcntl(output->out_fd, F_SETPIPE_SZ, int(PIPE_SIZE));
#endif
}

/* Write out everything buffered. */
static void out_flush()
{
    write_all(output->out_buf, output->out_len);
    output->out_len = 0;
}

/* Make room for n more bytes, n at most the size of the buffer. */
static inline void out_room(size_t n)
{
    if (output->out_len + n > sizeof output->out_buf)
        out_flush();
}

/* Append bytes to the current line; a line longer than the buffer goes out
   in pieces.  A buffer that fills is written out at once, so that there is
   always room for the newline that ends a line. */
static void out_bytes(const char* p, size_t n)
{
    while (n >= sizeof output->out_buf - output->out_len) {
        size_t part = sizeof output->out_buf - output->out_len;
        memcpy(output->out_buf + output->out_len, p, part);
        output->out_len += part;
        out_flush();
        p += part;
        n -= part;
    }
    memcpy(output->out_buf + output->out_len, p, n);
    output->out_len += n;
}

/* Append fixed text to the current line. */
static inline void out_text(const char* text)
{
    out_bytes(text, strlen(text));
}

/* End the current line, writing the buffer out once another whole line might
   not fit. */
static inline void end_line()
{
    output->out_buf[output->out_len++] = '\n';
    if (output->out_len + output->line_room > sizeof output->out_buf)
        out_flush();
}

/* Lines in memory: the chunk of one thread.  They are held on the heap, or
   in a slot of pages to be lent to a pipe (lend), until they outgrow it.  The
   heap's room is not cleared, so that only the pages written take memory (at
   n = 10^6 the room of a line is four times the line). */
struct text_buffer {
    std::unique_ptr<char[]> heap;
    size_t heap_size = 0;
    char* slot = nullptr; /* the lent pages in use, or nullptr */
    size_t slot_size = 0;
    size_t size = 0;
    uint64_t lines = 0;

    char* data() { return slot != nullptr ? slot : heap.get(); }
    const char* data() const { return slot != nullptr ? slot : heap.get(); }
    size_t capacity() const { return slot != nullptr ? slot_size : heap_size; }
    /* Start again, in the n bytes at p. */
    void lend(char* p, size_t n)
    {
        slot = p;
        slot_size = n;
        size = 0;
        lines = 0;
    }
    /* Room for n bytes, at once, where it holds none yet. */
    void reserve(size_t n)
    {
        if (size == 0 && slot == nullptr && heap_size < n) {
            heap.reset(new char[n]);
            heap_size = n;
        }
    }
    /* Room for n more bytes. */
    char* room(size_t n)
    {
        if (capacity() < size + n)
            grow(n);
        return data() + size;
    }
    /* Make room for n more bytes.  Out of line: inlined in room, temp -j 2
       100 took 411.9 M instructions instead of 400.2 M to 402.7 M (and
       temp -j 1 -s 100 591.5 M instead of 595.1 M). */
    __attribute__((noinline)) void grow(size_t n)
    {
        size_t want = std::max(size + n, capacity() + capacity() / 2);
        if (heap_size < want) {
            std::unique_ptr<char[]> more(new char[want]);
            if (slot == nullptr && size > 0)
                memcpy(more.get(), heap.get(), size);
            heap = std::move(more);
            heap_size = want;
        }
        if (slot != nullptr && size > 0)
            memcpy(heap.get(), slot, size);
        slot = nullptr;
    }
};

/* Flush and close standard output, so that a late write error is reported too. */
static int close_stdout()
{
    if (fflush(stdout) != 0 || ferror(stdout))
        write_failed(errno);
    if (close(STDOUT_FILENO) != 0 && errno != EINTR)
        write_failed(errno);
    return 0;
}
