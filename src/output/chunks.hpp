// The decimal output: lines written straight into a chunk of whole pages.
// A full chunk goes out with write_all (output/lines.hpp); or, where standard
// output is a pipe, with vmsplice(2), which lends the pipe the pages
// themselves instead of copying them.
//
// A lent page must not change until the last reader has taken it, and that
// may be long after it has left our pipe: a reader can splice it on unread
// into a second pipe (as pv may).  So a lent page is never written again:
// once lent, the chunk's pages are dropped from this process (MADV_DONTNEED)
// and the chunk is filled again on fresh zero pages, while the lent ones live
// on in the pipes until read.  Fresh small pages cost more than the copy
// they save (measured on an AMD EPYC, `temp -j 1 100 | cat` took 122 ms lent
// against 72 copied); a fresh huge page costs one fault for 2 MiB, and lent
// huge pages cost less than the copy, so chunks are lent only where the
// kernel gives huge pages, unless TEMP_VMSPLICE says otherwise.  Uses
// output/lines.hpp and memory.hpp.

#pragma once

#include "../memory.hpp"
#include "lines.hpp"
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static constexpr size_t CHUNK = size_t(1) << 17; /* 128 KiB, whole pages */
static_assert(CHUNK % 65536 == 0);
/* A chunk that is lent: one huge page, where the kernel gives transparent
   huge pages, since a fresh huge page costs one fault where the same bytes
   in small pages cost 512. */
static constexpr size_t LENT_CHUNK = size_t(1) << 21;
static_assert(LENT_CHUNK % CHUNK == 0);
/* The chunks of one run's decimal output. */
struct pages_state {
    size_t chunk_bytes = CHUNK; /* the chunk in use: CHUNK, or LENT_CHUNK */
    char* single = nullptr;     /* one chunk and the room of a line */
    size_t single_bytes = 0;    /* the size of the mapping at single */
    char* chunk = nullptr;      /* the chunk being filled */
    char* fill = nullptr;       /* where the next byte goes */
    bool splicing = false;      /* full chunks go out with vmsplice */

    pages_state() = default;
    pages_state(const pages_state&) = delete;
    pages_state& operator=(const pages_state&) = delete;
    ~pages_state() /* a library call's, where a failed write left its pages */
    {
        if (single != nullptr)
            munmap(single, single_bytes);
    }
};
static pages_state program_pages;
static thread_local pages_state* paged = &program_pages;

/* n bytes of fresh zero pages, or nullptr; for lent chunks, starting on a
   huge page's boundary, each whole LENT_CHUNK bytes of them asked to be a
   huge page. */
static char* map_pages(size_t n, bool lent = false)
{
    size_t extra = lent ? LENT_CHUNK : 0;
    void* p = mmap(nullptr, n + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(p);
    if (lent) { /* keep only the aligned n bytes */
        char* aligned = start + (-reinterpret_cast<uintptr_t>(start) & (LENT_CHUNK - 1));
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        munmap(aligned + n, size_t(start + n + extra - (aligned + n)));
        start = aligned;
#ifdef MADV_HUGEPAGE
        /* small pages where refused */
        (void)madvise(start, n / LENT_CHUNK * LENT_CHUNK, MADV_HUGEPAGE);
#endif
    }
    return start;
}

/* New zero pages mapped over the n bytes of pages at p, in place; the old
   ones are let go, or live on in a pipe that holds them.  False where none
   can be had. */
static bool map_fresh_over(char* p, size_t n)
{
    return mmap(p, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
           MAP_FAILED;
}

/* Fresh zero pages in place of the n bytes of pages at p, some of which may
   have been lent to a pipe, where they live on until read: dropped, or where
   the kernel will not drop them (locked pages, say), new ones mapped over
   them.  False where neither can be had. */
static bool renew_pages(char* p, size_t n)
{
    return madvise(p, n, MADV_DONTNEED) == 0 || map_fresh_over(p, n);
}

/* One mapping of pages on huge pages' boundaries, each whole huge page of
   it asked to be one, lent as the room of text buffers and freed with this.
   The sorted order by units lends its chunks of some megabytes from such
   pages into a pipe, on fresh pages for every chunk: one fault for each
   huge page, where the same bytes in small pages take 512. */
struct huge_pages {
    char* base = nullptr;
    size_t bytes = 0;

    huge_pages() = default;
    huge_pages(const huge_pages&) = delete;
    huge_pages& operator=(const huge_pages&) = delete;
    ~huge_pages()
    {
        if (base != nullptr)
            munmap(base, bytes);
    }
    /* Drop the pages, so that the next use faults in fresh ones while those
       lent to a pipe live on there until read; where no fresh ones can be
       had in their place, unmap them, and the next use maps new ones or
       takes the heap. */
    void drop()
    {
        if (base != nullptr && !renew_pages(base, bytes)) {
            munmap(base, bytes);
            base = nullptr;
            bytes = 0;
        }
    }
    /* Start out again, empty, with room for n bytes at once: on these
       pages, in whole huge pages, mapped the first time and kept after (each
       caller asks for one size), fresh where drop let the old ones go; where
       they cannot be mapped, on out's own heap. */
    void lend_to(text_buffer& out, size_t n)
    {
        if (base == nullptr) {
            size_t whole = (n + LENT_CHUNK - 1) / LENT_CHUNK * LENT_CHUNK;
            base = map_pages(whole, true);
            bytes = base != nullptr ? whole : 0;
        }
        if (base != nullptr) {
            out.lend(base, bytes);
            return;
        }
        out.size = 0;
        out.lines = 0;
        out.room(n);
    }
};

/* Whether full chunks are lent to a pipe: where TEMP_VMSPLICE=1 asks, never
   where TEMP_VMSPLICE=0 says so, and otherwise where the kernel gives huge
   pages, as fresh small pages for every chunk cost more than a copy. */
enum class lending { never, always, if_huge };
static lending lend_pages = lending::if_huge;

/* Lend as TEMP_VMSPLICE says: "1" always, "0" never, else where it pays. */
static void set_up_lending(const char* setting)
{
    if (setting != nullptr && strcmp(setting, "1") == 0)
        lend_pages = lending::always;
    else if (setting != nullptr && strcmp(setting, "0") == 0)
        lend_pages = lending::never;
}

/* Whether the kernel gives transparent huge pages to a mapping that asks:
   where the system allows them and this process has not been denied them
   (PR_SET_THP_DISABLE, which a parent's setting passes on). */
static bool huge_pages_given()
{
#ifdef PR_GET_THP_DISABLE
    /* 1: none; 3: none but where a mapping asks (PR_THP_DISABLE_EXCEPT_ADVISED,
       Linux 6.18), as the lent chunks do */
    int disabled = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0);
    if (disabled > 0 && (disabled & 2) == 0)
        return false;
#endif
    int fd = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    return strstr(text, "[always]") != nullptr || strstr(text, "[madvise]") != nullptr;
}

/* Whether to lend chunks to standard output: a pipe, where lend_pages says. */
static bool lend_to_out()
{
    struct stat st;
    if (lend_pages == lending::never || output->sink != nullptr ||
        fstat(output->out_fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return false;
    return lend_pages == lending::always || huge_pages_given();
}

/* Start the decimal output: splicing where asked, standard output is a pipe
   and a line fits in a chunk. */
static void fast_out_begin()
{
    paged->splicing = output->line_room + 64 <= LENT_CHUNK && lend_to_out();
    paged->chunk_bytes = paged->splicing ? LENT_CHUNK : CHUNK;
    size_t slack = (output->line_room + 64 + 4095) / 4096 * 4096;
    paged->single_bytes = paged->chunk_bytes + slack;
    paged->single = map_pages(paged->single_bytes, paged->splicing);
    if (paged->single == nullptr)
        out_of_memory();
    paged->chunk = paged->fill = paged->single;
}

/* Lend the n bytes at p to the pipe at standard output, as far as it takes
   them; return how many it took, with error set where the pipe is closed. */
static size_t lend_bytes(const char* p, size_t n, int& error)
{
    size_t lent = 0;
#if defined(__linux__) && defined(F_SETPIPE_SZ)
    while (lent < n) {
        struct iovec v = {const_cast<char*>(p + lent), n - lent};
        ssize_t w = vmsplice(output->out_fd, &v, 1, 0);
        if (w < 0) {
            if (write_may_go_on(errno))
                continue;
            if (errno == EPIPE)
                error = errno;
            break;
        }
        lent += size_t(w);
    }
    count_lines_out(p, lent);
#else
    (void)p;
    (void)n;
    (void)error;
#endif
    return lent;
}

/* Lend n bytes of whole pages at p to the pipe; on any error but a closed
   pipe, write what is left and stop splicing. */
static void splice_pages(const char* p, size_t n)
{
    int error = 0;
    size_t lent = lend_bytes(p, n, error);
    if (error != 0)
        write_failed(error);
    if (lent < n) {
        paged->splicing = false;
        write_all(p + lent, n - lent);
    }
}

/* Send every full chunk, and go on filling the first with the part of a
   line past them: after write(2), on the same pages; after vmsplice, on
   fresh ones (any of the old may still be in a pipe), made at once where the
   kernel can.  Only a line longer than a chunk fills more than one, and only
   where chunks are copied: a lent chunk has room for the longest line.  Out
   of line: inlined where lines are put, temp -j 1 100 took 389.8 M
   instructions instead of 381.9 M. */
__attribute__((noinline)) static void send_chunk()
{
    size_t full = size_t(paged->fill - paged->chunk) / paged->chunk_bytes * paged->chunk_bytes;
    size_t over = size_t(paged->fill - (paged->chunk + full));
    if (!paged->splicing) {
        write_all(paged->chunk, full);
    } else {
        splice_pages(paged->chunk, full);
        if (madvise(paged->chunk, full, MADV_DONTNEED) == 0) {
#ifdef MADV_POPULATE_WRITE
            /* else they come on first touch */
            (void)madvise(paged->chunk, full, MADV_POPULATE_WRITE);
#endif
        } else { /* locked pages, say: small fresh ones over them, copied from here on */
            if (!map_fresh_over(paged->chunk, full))
                out_of_memory();
            paged->splicing = false;
        }
    }
    memmove(paged->chunk, paged->chunk + full, over);
    paged->fill = paged->chunk + over;
}

/* End the line that ends at p. */
static inline void fast_end_line(char* p)
{
    *p++ = '\n';
    paged->fill = p;
    if (size_t(paged->fill - paged->chunk) >= paged->chunk_bytes)
        send_chunk();
}

/* Write out what is left, and give back the pages. */
static void fast_out_finish()
{
    write_all(paged->chunk, size_t(paged->fill - paged->chunk));
    munmap(paged->single, paged->single_bytes);
    paged->single = paged->chunk = paged->fill = nullptr;
}
