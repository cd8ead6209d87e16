// The progress of a run on standard error (--progress): at most four times a
// second, the percent of the values, values per second and the time left, in
// integers, and a last line when done.  Uses numbers/int128.hpp.

#pragma once

#include "../numbers/int128.hpp"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

/* The progress shown on standard error: values out of values_total. */
struct progress_state {
    bool on = false;
    int128 total = 0, done = 0;
    int64_t start = 0, shown = -1; /* times in ns */
    size_t width = 0;              /* of the last update, to clear it */
};
static progress_state program_progress;
static thread_local progress_state* progress = &program_progress;

static int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

/* Show how far the run is, at most four times a second, and always when it
   is done, then with a newline: the percent of the values, values per
   second and the time left, all in integers. */
static void show_progress(bool finished)
{
    if (!progress->on)
        return;
    int64_t now = now_ns();
    if (!finished && progress->shown >= 0 && now - progress->shown < 250000000)
        return;
    if (!finished && progress->shown < 0 && now - progress->start < 250000000)
        return;
    progress->shown = now;
    int64_t elapsed = std::max<int64_t>(now - progress->start, 1);
    int128 rate = progress->done * 1000000000 / elapsed;
    int128 percent = progress->total > 0 ? progress->done * 100 / progress->total : 100;
    char line[200];
    int length = snprintf(line, sizeof line, "\rtemp: %d%%, %llu of %llu values, %llu values/s",
                          int(percent), (unsigned long long)progress->done,
                          (unsigned long long)progress->total, (unsigned long long)rate);
    if (rate > 0 && !finished) {
        int64_t left = int64_t((progress->total - progress->done) / rate);
        length +=
            snprintf(line + length, sizeof line - size_t(length), ", %lld:%02lld:%02lld left",
                     (long long)(left / 3600), (long long)(left / 60 % 60), (long long)(left % 60));
    } else if (finished) {
        length += snprintf(line + length, sizeof line - size_t(length), ", done");
    }
    /* Blanks over what is left of a longer update before it. */
    int width = length;
    while (size_t(length) < progress->width && length < int(sizeof line) - 2)
        line[length++] = ' ';
    if (finished)
        line[length++] = '\n';
    progress->width = size_t(width);
    fwrite(line, 1, size_t(length), stderr);
}
