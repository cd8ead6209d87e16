// Where the threads of a run start: each on a processor of its own among
// those the process may use, then free to move, with a small stack; and work
// run on such threads at once, whole or part by part.  Uses nothing of the
// program.

#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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
   fit in a small address space too.  The attributes are each thread's own,
   not the process's defaults, which a library call must leave as they are. */
struct thread_starts {
    pthread_attr_t attributes;
#if defined(__GLIBC__)
    cpu_set_t allowed;
    bool placing;
    int cpu = -1, here;
#endif

    thread_starts()
    {
        pthread_attr_init(&attributes);
#if defined(__GLIBC__)
        placing = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
        here = sched_getcpu();
#endif
    }
    thread_starts(const thread_starts&) = delete;
    thread_starts& operator=(const thread_starts&) = delete;
    ~thread_starts()
    {
        pthread_attr_destroy(&attributes);
    }
    /* The attributes of the thread made next: a small stack, and started on
       the next allowed processor but this thread's, while there is one. */
    const pthread_attr_t* next()
    {
        pthread_attr_destroy(&attributes);
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, THREAD_STACK);
#if defined(__GLIBC__)
        while (placing && ++cpu < CPU_SETSIZE && (!CPU_ISSET(cpu, &allowed) || cpu == here)) {
        }
        if (placing && cpu < CPU_SETSIZE) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
        }
#endif
        return &attributes;
    }
    /* On a new thread: free it to run on any allowed processor. */
    void free_to_move()
    {
#if defined(__GLIBC__)
        if (placing)
            sched_setaffinity(0, sizeof allowed, &allowed);
#endif
    }
};

/* A thread started with the given attributes, running work, joined by
   join(); std::thread takes no attributes. */
class started_thread
{
  public:
    template <class Work> started_thread(const pthread_attr_t* attributes, Work work)
    {
        auto task = std::make_unique<std::function<void()>>(std::move(work));
        int error = pthread_create(&id, attributes, run, task.get());
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "pthread_create");
        task.release(); /* the thread's now */
    }
    started_thread(const started_thread&) = delete;
    started_thread& operator=(const started_thread&) = delete;
    void join() { pthread_join(id, nullptr); }

  private:
    static void* run(void* task)
    {
        std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(task));
        (*work)();
        return nullptr;
    }
    pthread_t id;
};

/* The state of the run that a thread works for: each section's pointers
   (output/lines.hpp), which a library call sets on its own thread through
   enter(of) and on_threads then sets on each thread it starts.  The
   program's threads keep the pointers to its static state, with no enter. */
struct run_state {
    void (*enter)(void* of) = nullptr;
    void* of = nullptr;
};
static thread_local run_state state_in_use;

/* Call work(t) on threads threads at once, t = 0 on this one, and wait for
   them all; on fewer where no more can start (a small address space, say).
   Each thread works on this thread's run. */
template <class Work> static void on_threads(int threads, Work work)
{
    std::vector<std::unique_ptr<started_thread>> others;
    thread_starts starts;
    const run_state run = state_in_use;
    std::mutex lock;
    std::exception_ptr failure;                   /* the first that a thread threw, thrown here */
    others.reserve(size_t(std::max(threads, 1))); /* so that no thread starts and is then lost */
    for (int t = 1; t < threads; ++t) {
        try {
            others.push_back(std::make_unique<started_thread>(
                starts.next(), [&starts, &work, &lock, &failure, t, run] {
                    state_in_use = run;
                    if (run.enter != nullptr)
                        run.enter(run.of);
                    starts.free_to_move();
                    try {
                        work(t);
                    } catch (...) {
                        std::lock_guard<std::mutex> hold(lock);
                        if (!failure)
                            failure = std::current_exception();
                    }
                }));
        } catch (...) { /* no thread, or no memory for one: the run goes on on fewer */
            break;
        }
    }
    try {
        work(0);
    } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        if (!failure)
            failure = std::current_exception();
    }
    for (std::unique_ptr<started_thread>& o : others)
        o->join();
    if (failure)
        std::rethrow_exception(failure);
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
