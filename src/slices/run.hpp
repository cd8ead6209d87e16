// The run of a slice: chunks computed by threads into buffers of their own,
// written out in order by whichever thread finds the next one due, lent to a
// pipe where it pays; and how many threads fit.  Uses slices/slice_lines.hpp.

#pragma once

#include "../memory.hpp"
#include "progress.hpp"
#include "slice_lines.hpp"
#include "thread_starts.hpp"
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <vector>

/* What a run in slices prints, and where it stands. */
struct slicing_state {
    bool sorted, detailed, wide;
    bool decimals; /* the whole answer's lines, on the decimal path */
    bool units;    /* the sorted order, on the decimal path unit by unit */
    cut pos, end;  /* the next chunk starts at pos; the slice ends at end */
    int sorted_j = 0;
    int128 sorted_chunk_bytes = 0; /* the bytes a sorted chunk aims at */
    int128 sorted_run_bytes = 0;   /* the most bytes of the sorted chunks in flight */
    int sorted_first = 0;          /* sorted chunks still to take at the densest unit's step */
};
static slicing_state program_slicing;
static thread_local slicing_state* slicing = &program_slicing;

/* Estimated bytes of a chunk of the search order.  Each chunk takes the
   run's one lock a few times and starts its walk from a product, so many
   small chunks make the lock the run's bound: on 15 threads temp 200 took
   0.224 s with chunks of 64 KiB, most of it in the kernel's futex calls,
   and 0.063 s with these; on two threads 0.124 s against 0.112 (temp -j 1
   200: 0.222 s). */
static constexpr int128 CHUNK_BYTES = 1 << 19;

/* The most buffers of each thread: enough that a thread can run this many
   chunks ahead of a slower one before it has to wait.  The sorted order
   takes up to all of them (below); the search order SEARCH_BUFFERS, as its
   chunks are large: with three of them temp 200 on 15 threads took 0.047 s
   against 0.063 but peaked at 41 MB against 28 (both with buffers grown by
   copies, before they were given their room at once). */
static constexpr int OWN_BUFFERS = 8;
static constexpr int SEARCH_BUFFERS = 2;

/* The most bytes of the chunks taken and not yet written, of all threads
   together, estimated, before one more is taken: those of SEARCH_BUFFERS
   chunks a thread, where lines are short.  Where they are long (a line at
   n = 10^6 has 1.8 MB) a chunk of one place is over it, and one chunk at a
   time is computed and written, so that threads take little more memory
   than one thread. */
static constexpr int128 OWN_BYTES = SEARCH_BUFFERS * CHUNK_BYTES;

/* The room each of those buffers is given when first used, a little over a
   chunk's estimate, so that it is not grown by copies line after line.
   Grown, each left behind blocks of the sizes it passed, and temp 300 on 15
   threads peaked at 39 MB against 28.  Given when the thread starts, at
   n = 30, where most threads take no chunk, temp took 2.2 ms against 1.5. */
static constexpr size_t SEARCH_BUFFER_ROOM = size_t(CHUNK_BYTES + CHUNK_BYTES / 4);

/* The most bytes of a chunk of the sorted order, which costs a look at every
   column (y, z) however few points it holds.  Its step is set by the
   estimated bytes where it starts (sorted_step_j). */
static constexpr int128 SORTED_CHUNK_BYTES = 1 << 20;

/* Where a sorted slice is small, its chunks aim at this many a thread, but
   no fewer bytes than SORTED_CHUNK_LEAST: with chunks of 1 MiB, temp -s 100
   on 15 threads (147 MB, 320 chunks) took 14.8 ms against 10.6 before the
   chunks were set by bytes; with chunks of 306 KB (32 a thread) 9.7 ms
   against 9.6, with 408 KB (24) 18.7: its last chunk, which takes every
   divisor below 2^40, began late. */
static constexpr double SORTED_CHUNKS_A_THREAD = 32;
static constexpr int128 SORTED_CHUNK_LEAST = 1 << 16;

/* The most bytes of the sorted chunks of all threads together, but for
   SORTED_LEAST_BUFFERS a thread: each thread fills OWN_BUFFERS of them ahead
   of the writer up to four threads, and fewer past that.  With eight a
   thread, temp -s 200 on 15 threads peaked at 80 MB (0.139 s); with three,
   51 MB (0.184 s); on 8 threads four a thread took as long as eight (0.115
   s against 0.118).  With the chunks set by bytes, each given its room at
   once, two a thread on 15 threads: temp -s 200 50.6 ms at a peak of 56 MB,
   against 53.2 ms and 69 MB with three. */
static constexpr int128 SORTED_RUN_BYTES = int128(32) << 20;
static constexpr int SORTED_LEAST_BUFFERS = 2;

/* The same unit by unit on the decimal path, lent into a pipe: each chunk
   there takes fresh huge pages, whose cost per chunk the pipe's reader
   waits for.  temp -s 200 | cat on 15 threads took 819 ms with chunks of
   1 MiB, 389 ms with 4 MiB and 350 ms with 8 MiB, at a peak of 87, 87 and
   140 MB, when most chunks held far less than that.  Set by bytes, they
   took 188 ms with 4 MiB at a peak of 141 MB, 206 ms with 2 MiB at 88 MB
   (310 ms and 86 MB before).  A thread fills at most LENT_UNITS_BUFFERS
   such chunks ahead of the writer, each on huge pages of its own. */
static constexpr int128 LENT_UNITS_CHUNK_BYTES = 1 << 21;
static constexpr int LENT_UNITS_BUFFERS = 2;

/* The next chunk [from, to) of the slice, and its estimated bytes (the most
   of a sorted chunk); false when none is left. */
static bool next_chunk(cut& from, cut& to, int128& bytes)
{
    if (slicing->sorted ? !sorted_before(slicing->pos, slicing->end)
                        : !search_before(slicing->pos, slicing->end))
        return false;
    from = slicing->pos;
    if (slicing->sorted) {
        /* The first chunk of each thread at the densest unit's step, so
           that the first lines come soon, and a reader that stops there
           waits for no long chunk: stepped by bytes where the lines of a +
           b - s near 0 are short, they held many points, and temp --sorted
           100000 | head -1 took 64 ms against 43. */
        const bool first = slicing->sorted_first > 0;
        slicing->sorted_first -= first;
        next_sorted_cut(slicing->pos, slicing->end, slicing->sorted_j,
                        first ? 0 : slicing->sorted_chunk_bytes);
        bytes = slicing->sorted_chunk_bytes;
    } else {
        bytes = advance_chunk(slicing->pos, slicing->end, CHUNK_BYTES);
    }
    to = slicing->pos;
    return true;
}

/* Compute the lines of the chunk [from, to) into out, in the thread's own
   work: its decimals on the decimal path, its last pair in base 10^18. */
static void put_chunk(const cut& from, const cut& to, text_buffer& out, slice_rooms& work)
{
    out.size = 0;
    out.lines = 0;
    if (slicing->units)
        put_units_slice(from, to, out, slicing->detailed, work);
    else if (slicing->sorted && slicing->wide)
        put_sorted_slice<wide>(from, to, out, slicing->detailed);
    else if (slicing->sorted)
        put_sorted_slice<int128>(from, to, out, slicing->detailed);
    else if (slicing->decimals)
        put_decimal_slice(from, to, out, slicing->detailed, work);
    else if (slicing->wide)
        put_search_slice(from, to, out, slicing->detailed, work.at);
    else {
        pair_at<int128> at;
        put_search_slice(from, to, out, slicing->detailed, at);
    }
}

/* Write n bytes at p to standard output after what is buffered; the error
   number of a failed write, or 0. */
static int write_chunk(const char* p, size_t n)
{
    int error = write_each(output->out_buf, output->out_len);
    output->out_len = 0;
    return error != 0 ? error : write_each(p, n);
}

/* The same, lending the pipe the pages where it takes them. */
static int lend_chunk(const char* p, size_t n)
{
    int error = write_chunk(p, 0);
    if (error != 0)
        return error;
    size_t lent = lend_bytes(p, n, error);
    return error != 0 ? error : write_chunk(p + lent, n - lent);
}

/* The pages a thread lends to a pipe: two regions of a huge page each, used
   in turn, its chunks one after another in each, each on whole pages of its
   own with room for LEND_SLOT bytes.  Those pages are filled once: before a
   region is filled again, once every chunk in it is out, its pages are
   renewed (renew_pages: dropped, or new ones mapped over them), so that the
   lent ones live on in the pipes until read and the region starts again on
   fresh ones. */
static constexpr size_t LEND_SLOT = size_t(1) << 20;
static_assert(LEND_SLOT >= 2 * CHUNK_BYTES && LENT_CHUNK % LEND_SLOT == 0);
/* The most room a chunk is given in a region: all that is left of it, but
   the tests make it small, so that chunks outgrow it and move to the heap. */
static size_t lent_room_most = LENT_CHUNK;
struct lent_regions {
    char* base = nullptr;     /* two regions of LENT_CHUNK bytes, or nullptr */
    int region = 1;           /* the region being filled */
    size_t used = LENT_CHUNK; /* its bytes taken so far, in whole pages */
    int unsent[2] = {};       /* the chunks of each region not yet out */

    explicit lent_regions(bool lend)
    {
        if (lend)
            base = map_pages(2 * LENT_CHUNK, true);
    }
    ~lent_regions()
    {
        if (base != nullptr)
            munmap(base, 2 * LENT_CHUNK);
    }
    /* Whether the next chunk may be filled: in this region where it has
       room, else in the other once every chunk in it is out, which then
       starts again on fresh pages (or the run ends, out of memory). */
    bool ready()
    {
        if (base == nullptr || used + LEND_SLOT <= LENT_CHUNK)
            return true;
        int other = 1 - region;
        if (unsent[other] != 0)
            return false;
        if (!renew_pages(base + size_t(other) * LENT_CHUNK, LENT_CHUNK))
            out_of_memory();
        region = other;
        used = 0;
        return true;
    }
    /* Give out the room of the next chunk; return its region's count of
       unsent chunks. */
    int* take(text_buffer& out)
    {
        if (base == nullptr)
            return nullptr;
        out.lend(base + size_t(region) * LENT_CHUNK + used,
                 std::min(LENT_CHUNK - used, lent_room_most));
        ++unsent[region];
        return &unsent[region];
    }
    /* The chunk given out last holds n bytes. */
    void filled(size_t n)
    {
        if (base != nullptr)
            used += (n + 4095) / 4096 * 4096;
    }
};

/* The most threads that lend: their regions then take at most 32 MiB. */
static constexpr int MAX_LENDING_THREADS = 8;

/* About how many bytes of address space one thread of a run in slices takes
   at most: its own buffers, each with room for two of the longest lines (a
   slow reader lets every one of them fill; the sorted order takes up to
   OWN_BUFFERS of them), the room of the search order's chunks, the numbers
   of its chunks, its stack and the pages it may lend.  At n = 10^6 that is
   about 141 MB; two threads stalled behind a sleeping reader took 141 MB of
   address space there (64 MB of it the second thread's arena, which
   threads_that_fit shares where memory is short), one thread 10.5.
   Counted for the search order's two buffers alone, temp -j 8 -s 1000000
   in 250 MB behind a sleeping reader started 4 threads and ran out. */
static size_t thread_bytes()
{
    return OWN_BUFFERS * 2 * (output->line_room + 64) + SEARCH_BUFFERS * SEARCH_BUFFER_ROOM +
           3 * output->line_room + THREAD_STACK + 2 * LENT_CHUNK;
}

/* The most threads, at most asked and at least one, that fit with the
   set-up for n in the address space that ulimit -v allows: where memory is
   short a run on fewer threads prints the same bytes, where more would run
   out.  There, too, every thread allocates from one arena: glibc reserves
   64 MiB of address space for each arena of its own, which ulimit -v counts
   (temp -j 8 100000 ran out in 400 MB behind a slow reader with an arena a
   thread, and finished in 160 MB with one). */
static int threads_that_fit(int n, int asked)
{
    if (asked <= 1)
        return asked;
    uint64_t left = address_space_left(n);
    if (left == UINT64_MAX)
        return asked;
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, 1);
#endif
    return int(std::clamp<uint64_t>(left / thread_bytes(), 1, uint64_t(asked)));
}

/* Note what the given number of threads adds to a run's memory, for the
   out-of-memory message. */
static void count_thread_memory(int threads)
{
    memory_threads_mb = long((uint64_t(threads) * thread_bytes()) >> 20);
}

/* Whether the threads lend their chunks of the search order to the pipe at
   standard output. */
static bool lend_in_slices(int threads)
{
    return slicing->decimals && threads <= MAX_LENDING_THREADS &&
           2 * (output->line_room + 64) <= LEND_SLOT - CHUNK_BYTES && lend_to_out();
}

/* Print the slice with the given number of threads, this one among them.
   Each thread computes the chunks it takes into buffers of its own (at most
   OWN_BUFFERS; fewer in the sorted order on many threads), which stay in the
   cache of its core; a computed chunk waits in a ring
   until every chunk before it is out.  Whichever thread finds the next chunk
   due and no one writing becomes the writer and writes out all that are due,
   so no thread waits for another's chunk while it has a buffer free.  At most
   as many chunks per thread as it has buffers are in flight, and a chunk is
   taken only while those in flight are estimated at less than that many
   chunks' bytes a thread (OWN_BYTES in the search order).  Into
   a pipe, the chunks of the search order's decimal path are lent from
   lent_regions, and those of the sorted order by units are filled on huge
   pages of their buffers' own, and lent from there: those pages are dropped
   before their buffer is filled again, once the chunk is out.  A thread waits only
   for its own chunks to be written, or for room in flight, so a written
   chunk wakes its owner alone and those that wait for room where it makes
   some, and a failure every thread. */
static void run_slice(int threads)
{
    progress->start = now_ns();
    const bool lend = lend_in_slices(threads);
    /* The sorted order by units lends its chunks into a pipe from huge
       pages of their own, LENT_UNITS_BUFFERS a thread. */
    const bool lend_units = slicing->units && lend_to_out();
    struct due {
        const text_buffer* text = nullptr;        /* computed, waiting to be written */
        bool* busy = nullptr;                     /* its owner's flag, cleared once written */
        int* unsent = nullptr;                    /* its region's count, where it is lent */
        std::condition_variable* owner = nullptr; /* wakes its owner */
        int128 bytes = 0;                         /* its estimated bytes */
    };
    const size_t slots = OWN_BUFFERS * size_t(std::max(threads, 1));
    std::vector<due> ring(slots);
    std::mutex lock;
    std::vector<std::condition_variable*> sleepers; /* every thread's, woken on a failure */
    size_t taken = 0, turn = 0;                     /* chunks taken so far; the one to write next */
    /* A thread's buffers, and the estimated bytes of its chunks in flight.
       Sorted chunks are estimated at sorted_chunk_bytes, what each aims at
       (a place's lines where those are longer), which holds them to their
       buffers alone; the threads share sorted_run_bytes of them
       (SORTED_RUN_BYTES, or less where ulimit -v leaves less), or lend
       LENT_UNITS_BUFFERS a thread into a pipe. */
    int buffers = SEARCH_BUFFERS;
    int128 own_bytes = OWN_BYTES;
    if (slicing->sorted) {
        const int128 chunk = slicing->sorted_chunk_bytes;
        buffers =
            lend_units
                ? LENT_UNITS_BUFFERS
                : int(std::clamp<int128>(slicing->sorted_run_bytes / (chunk * std::max(threads, 1)),
                                         SORTED_LEAST_BUFFERS, OWN_BUFFERS));
        own_bytes = buffers * chunk;
    }
    const int128 budget = own_bytes * std::max(threads, 1);
    int128 in_flight = 0; /* the estimated bytes of the chunks taken, not yet out */
    std::vector<std::condition_variable*> waiting; /* of threads that wait for in_flight to fall */
    bool writing = false;
    int error = 0;              /* of a failed write, which stops every thread */
    std::exception_ptr failure; /* what a chunk threw, which does too */
    /* Each thread's wake, kept here so that the writer may wake an owner
       after it lets go of the lock, when the owner may already have left. */
    std::vector<std::condition_variable> wakes(size_t(std::max(threads, 1)));
    auto work = [&](int t) {
        text_buffer own[OWN_BUFFERS];
        huge_pages own_pages[OWN_BUFFERS]; /* the room of own, lent by units */
        lent_regions lent(lend);
        slice_rooms rooms;
        bool busy[OWN_BUFFERS] = {};
        bool last = false; /* no chunk is left to take */
        cut from, to;
        std::condition_variable& written = wakes[size_t(t)]; /* one of this thread's chunks
                                                                 is out, or the run failed */
        std::unique_lock<std::mutex> hold(lock);
        bool writer = false; /* this thread is the one writing */
        try {
            sleepers.push_back(&written);
            for (;;) {
                if (error != 0)
                    break; /* nothing is written after a failure, own buffers included */
                if (!writing && ring[turn % slots].text != nullptr) {
                    writing = writer = true;
                    /* The owner of the last chunk out, woken once the lock is let go,
                       so that it does not wake only to wait for the lock: on 15 threads
                       temp 200 took 0.043 s against 0.064, temp -l 150 0.061 against
                       0.100. */
                    std::condition_variable* wake = nullptr;
                    while (error == 0 && ring[turn % slots].text != nullptr) {
                        due d = ring[turn % slots];
                        hold.unlock();
                        if (wake != nullptr)
                            wake->notify_one();
                        wake = nullptr;
                        int e = (d.unsent != nullptr || lend_units) && d.text->slot != nullptr
                                    ? lend_chunk(d.text->data(), d.text->size)
                                    : write_chunk(d.text->data(), d.text->size);
                        hold.lock();
                        if (e != 0)
                            error = e;
                        if (d.unsent != nullptr)
                            --*d.unsent;
                        progress->done += d.text->lines;
                        ring[turn % slots] = due();
                        *d.busy = false;
                        ++turn;
                        in_flight -= d.bytes;
                        wake = d.owner;
                        if (in_flight < budget) {
                            for (std::condition_variable* c : waiting)
                                c->notify_one();
                            waiting.clear();
                        }
                    }
                    writing = writer = false;
                    if (wake != nullptr) {
                        hold.unlock();
                        wake->notify_one();
                        hold.lock();
                    }
                    if (error != 0)
                        for (std::condition_variable* c : sleepers)
                            c->notify_one();
                    if (error == 0)
                        show_progress(false);
                    continue;
                }
                int b = int(std::find(busy, busy + buffers, false) - busy);
                bool room = in_flight < budget;
                if (b < buffers && room && !last && lent.ready()) {
                    int128 bytes;
                    if (!next_chunk(from, to, bytes)) {
                        last = true;
                        continue;
                    }
                    in_flight += bytes;
                    size_t k = taken++;
                    busy[b] = true;
                    if (!slicing->sorted && !lend) /* room for a chunk, once: no copies */
                        own[b].reserve(SEARCH_BUFFER_ROOM);
                    if (slicing->sorted && !lend_units) /* the same, a sorted chunk's */
                        own[b].reserve(size_t(bytes + bytes / 4));
                    int* unsent = lent.take(own[b]);
                    if (lend_units) { /* room at once, not grown to by copies */
                        own_pages[b].drop();
                        own_pages[b].lend_to(own[b], size_t(bytes + bytes / 4));
                    }
                    hold.unlock();
                    put_chunk(from, to, own[b], rooms);
                    hold.lock();
                    lent.filled(own[b].slot != nullptr ? own[b].size : 0);
                    ring[k % slots] = {&own[b], &busy[b], unsent, &written, bytes};
                    continue;
                }
                if (last && std::find(busy, busy + OWN_BUFFERS, true) == busy + OWN_BUFFERS)
                    break;
                if (!room && !last)
                    waiting.push_back(&written);
                written.wait(hold);
                if (auto w = std::find(waiting.begin(), waiting.end(), &written);
                    w != waiting.end())
                    waiting.erase(w);
            }
        } catch (...) { /* out of memory in a library call: every thread stops */
            if (!hold.owns_lock())
                hold.lock();
            if (!failure)
                failure = std::current_exception();
            error = ENOMEM;
            if (writer)
                writing = false;
            for (std::condition_variable* c : sleepers)
                c->notify_one();
        }
        /* After a failure another thread may still be writing one of this
           thread's chunks: its buffers live until that write is over. */
        while (error != 0 && writing)
            written.wait(hold);
        if (auto w = std::find(waiting.begin(), waiting.end(), &written); w != waiting.end())
            waiting.erase(w);
        if (auto s = std::find(sleepers.begin(), sleepers.end(), &written); s != sleepers.end())
            sleepers.erase(s);
    };
    /* As many threads as start, this one among them. */
    on_threads(threads, [&](int t) { work(t); });
    if (failure)
        std::rethrow_exception(failure);
    if (error != 0)
        write_failed(error);
    show_progress(true);
}
