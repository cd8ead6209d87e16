// Running out of memory: the estimate of what a run for n needs, and the
// one-line message and status 1 that end a run where memory runs out, in GMP
// and in operator new alike.  Uses nothing of the program but GMP.

#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gmp.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

/* The n of the run, whether its lines come from the decimal search, and
   the MB of address space that its threads add (0 for one thread that runs
   no slices), for the out-of-memory message. */
static int memory_n;
static bool memory_decimal;
static std::atomic<long> memory_threads_mb;

/* About how many MB of address space a run for n needs at its peak on one
   thread, while GMP turns N into decimal: 9 bytes per unit of n and 2 MB
   besides.  Under ulimit -v, n = 10^7 ran in 90 MB but not in 80, n = 3 *
   10^7 in 300 MB but not in 250; the resident peak is lower (73 MB at 10^7,
   613 MB at 10^8). */
static long memory_needed_mb(int n)
{
    return 9 * long(n) / 1000000 + 2;
}

/* The MB of address space that the message names: enough, under ulimit -v,
   for one thread in every mode (measured, the least that worked: 2.0 MB at
   n = 21, 4.6 at 3 * 10^5 and 6.1 sorted, 10.5 at 10^6 and 13.6 sorted, 18.9
   at 2 * 10^6; on the decimal path, which holds its numbers a digit a byte
   and its output on pages of its own, 6.1 MB at n = 100, 6.4 at 10^4, 9.2
   at 10^5, and 73.2 at 2 * 10^6 where TEMP_PATH asks for it).  Rounded
   up. */
static long memory_enough_mb(int n)
{
    const long n_mb = (memory_decimal ? 36 : 11) * long(n);
    return (memory_decimal ? 7 : 3) + (n_mb + 999999) / 1000000;
}

/* The address space that ulimit -v leaves beside the set-up for n, or
   UINT64_MAX where it sets no limit. */
static uint64_t address_space_left(int n)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    uint64_t setup = uint64_t(memory_needed_mb(n)) << 20;
    return limit.rlim_cur > setup ? limit.rlim_cur - setup : 0;
}

/* Report that memory ran out, and end the run with status 1: with _exit, as
   it may happen on any thread while others run, whose objects exit() would
   destroy under them (nothing is left to flush: standard error writes at
   once, and the output's own buffer is only ever written by write_all).
   Where two threads run out at once, one reports and the other waits for
   the end.  Where no run reports (a library call: report_out_of_memory
   was not called), throw std::bad_alloc instead, as operator new does. */
static std::atomic<bool> reporting_out_of_memory;
[[noreturn]] static void out_of_memory()
{
    if (!reporting_out_of_memory)
        throw std::bad_alloc();
    static std::atomic_flag reported;
    if (reported.test_and_set())
        for (;;)
            pause();
    fprintf(stderr, "temp: out of memory (n = %d needs about %ld MB)\n", memory_n,
            memory_enough_mb(memory_n) + memory_threads_mb);
    _exit(1);
}

/* GMP's allocation functions, which end the run through out_of_memory
   instead of aborting. */
static void* mp_allocate(size_t size)
{
    void* p = malloc(size);
    if (p == nullptr)
        out_of_memory();
    return p;
}

static void* mp_reallocate(void* p, size_t, size_t size)
{
    p = realloc(p, size);
    if (p == nullptr)
        out_of_memory();
    return p;
}

static void mp_free(void* p, size_t)
{
    free(p);
}

/* From here on, memory that runs out, in GMP or in operator new (the wide
   integers' vectors), ends the run for n with a message and status 1. */
static void report_out_of_memory(int n)
{
    memory_n = n;
    reporting_out_of_memory = true;
    mp_set_memory_functions(mp_allocate, mp_reallocate, mp_free);
    std::set_new_handler(out_of_memory);
}
