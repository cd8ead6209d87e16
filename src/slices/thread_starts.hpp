// Where the threads of a run start: each on a processor of its own among
// those the process may use, then free to move, with a small stack; and work
// run on such threads at once, whole or part by part.  Uses nothing of the
// program.

#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

/* The stack of a thread: a chunk's walk calls no deeper than the search. */
static constexpr size_t THREAD_STACK = size_t(1) << 20;

/* Where the threads of a run start.  A new thread starts on the processor of
   the thread that makes it, behind it, and there waits milliseconds for the
   kernel to move it, long enough to cost a short run a third of its time:
   each starts instead on a processor of its own among those the process may
   use, while there are enough, and is then free to move anywhere again.  The
   threads have small stacks, which is all that a chunk needs, so that they
   fit in a small address space too. */
struct thread_starts {
#if defined(__GLIBC__)
    cpu_set_t allowed;
    bool placing;
    int cpu = -1, here;

    thread_starts()
    {
        placing = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
        here = sched_getcpu();
    }
    /* Make the attributes of the threads made from now on the usual ones,
       started on the processor cpu alone if it is one. */
    static void set_default(int cpu)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, THREAD_STACK);
        if (cpu >= 0 && cpu < CPU_SETSIZE) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
        }
        pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
    /* The attributes of the thread made next: the next allowed processor
       but this thread's, while there is one. */
    void next()
    {
        while (placing && ++cpu < CPU_SETSIZE && (!CPU_ISSET(cpu, &allowed) || cpu == here)) {
        }
        set_default(placing ? cpu : -1);
    }
    /* On a new thread: free it to run on any allowed processor. */
    void free_to_move()
    {
        if (placing)
            sched_setaffinity(0, sizeof allowed, &allowed);
    }
    /* Back to the usual attributes. */
    void done()
    {
        set_default(-1);
    }
#else
    void next() {}
    void free_to_move() {}
    void done() {}
#endif
};

/* Call work(t) on threads threads at once, t = 0 on this one, and wait for
   them all; on fewer where no more can start (a small address space, say). */
template <class Work> static void on_threads(int threads, Work work)
{
    std::vector<std::thread> others;
    thread_starts starts;
    for (int t = 1; t < threads; ++t) {
        try {
            starts.next();
            others.emplace_back([&starts, &work, t] {
                starts.free_to_move();
                work(t);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    starts.done();
    work(0);
    for (std::thread& o : others)
        o.join();
}

/* Call part(t, i) for each i in [0, parts) on at most threads threads at
   once, each thread t taking the next i in turn until none is left. */
template <class Part> static void parts_on_threads(int threads, int parts, Part part)
{
    std::atomic<int> next = 0;
    on_threads(std::min(threads, parts), [&](int t) {
        for (int i = next++; i < parts; i = next++)
            part(t, i);
    });
}
