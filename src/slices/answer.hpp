// A run in slices planned: what it is asked for, where its shard begins and
// ends, its count, its progress and the size of a sorted chunk.  The numbers
// of the lines are set up by the caller, which then runs the chunks.  Uses
// slices/run.hpp.

#pragma once

#include "../output/format.hpp"
#include "run.hpp"
#include <algorithm>
#include <cstdint>
#include <gmp.h>

/* What a run in slices is asked for: the values in [min, max] (no upper end
   without max), in which order and form, the shard shard_i of shard_k, and
   whether to count them or show progress. */
struct slice_request {
    const mpz_t* min;
    const mpz_t* max;
    bool count, sorted, detailed, progress;
    int shard_i, shard_k;
    bool decimals;   /* the plain and labelled lines may come from the decimal path */
    int cut_threads; /* on which the shard's cuts are placed */
};

/* The number of lines of the places between two cuts. */
static int128 count_slice(const cut& from, const cut& to)
{
    if (slicing->sorted) {
        owned_interval minus, plus;
        sorted_slice(from, to, minus, plus);
        int x_last = 2 * lattice->lattice_n;
        return count_divisors(minus.lo, minus.hi, 0, x_last) +
               count_divisors(plus.lo, plus.hi, 0, x_last);
    }
    return count_search_slice(from, to, ranges->plus_divisors) +
           count_search_slice(from, to, ranges->minus_divisors);
}

/* The cuts that begin and end the shard shard_i of shard_k: those at the
   estimated bytes total (I - 1) / K and total I / K, the estimate made on
   r.cut_threads threads. */
static void shard_cuts(const slice_request& r, cut& from, cut& to)
{
    if (r.shard_k <= 1)
        return;
    if (r.sorted) {
        sorted_estimate e;
        estimate_sorted(e, r.cut_threads);
        if (r.shard_i > 1)
            from = sorted_cut(e, e.total * (r.shard_i - 1) / r.shard_k);
        if (r.shard_i < r.shard_k)
            to = sorted_cut(e, e.total * r.shard_i / r.shard_k);
    } else {
        int128 total = estimate_search(r.cut_threads);
        if (r.shard_i > 1)
            from = search_cut(total * (r.shard_i - 1) / r.shard_k);
        if (r.shard_i < r.shard_k)
            to = search_cut(total * r.shard_i / r.shard_k);
    }
}

/* Plan the run for n, its values on base 10^18 if wide, on the given
   threads: print the count and return false where one is asked; else set
   slicing to the shard's cuts and return true, for the caller to set up the
   numbers and run the chunks. */
static bool plan_slices(int n, const slice_request& r, bool wide, int threads)
{
    set_up_lattice(n, *r.min, r.max, r.count || r.sorted || r.progress);
    set_up_estimate(r.detailed);
    slicing->sorted = r.sorted;
    slicing->detailed = r.detailed;
    slicing->wide = wide;
    slicing->decimals = r.decimals && wide && !r.sorted && mpz_sgn(*r.min) == 0 && r.max == nullptr;
    slicing->units = r.decimals && wide && r.sorted && units_fit(n, threads);
    cut from, to;
    if (r.sorted)
        to.plus = true;
    else
        to.x = 2 * n + 1;
    shard_cuts(r, from, to);
    if (r.count) {
        char text[48];
        out_bytes(text, size_t(put_int128(text, count_slice(from, to)) - text));
        end_line();
        return false;
    }
    progress->on = r.progress;
    progress->done = 0;
    progress->shown = -1;
    progress->width = 0;
    if (r.progress)
        progress->total = count_slice(from, to);
    slicing->pos = from;
    slicing->sorted_first = std::max(threads, 1);
    slicing->end = to;
    /* A sorted chunk is walked in windows, each of which looks at every
       column (y, z) once: it aims at a window's WINDOW_AIM points, or at
       SORTED_CHUNK_BYTES of lines (a plain line has about a quarter of the
       room of a labelled one) where those are long.  Unit by unit it aims
       at SORTED_CHUNK_BYTES too, and into a pipe at LENT_UNITS_CHUNK_BYTES.
       A small slice aims lower, at SORTED_CHUNKS_A_THREAD chunks a thread,
       so that the threads still share it evenly. */
    int128 line = int128(output->line_room) / (r.detailed ? 1 : 4) + 1;
    slicing->sorted_chunk_bytes = SORTED_CHUNK_BYTES;
    slicing->sorted_run_bytes = SORTED_RUN_BYTES;
    if (r.sorted) {
        slicing->sorted_chunk_bytes =
            int128(std::clamp(sorted_slice_bytes(from, to) / (SORTED_CHUNKS_A_THREAD * threads),
                              double(SORTED_CHUNK_LEAST), double(SORTED_CHUNK_BYTES)));
        /* Where ulimit -v leaves less, the chunks in flight take at most a
           quarter of what it leaves, SORTED_LEAST_BUFFERS a thread at least,
           each with a quarter more room: with 32 MiB in flight, temp -s -j 2
           100 in 16 MB ran out of memory beside a busy machine's load. */
        const uint64_t left = address_space_left(n);
        if (left != UINT64_MAX) {
            slicing->sorted_run_bytes = std::min<int128>(SORTED_RUN_BYTES, left / 4);
            slicing->sorted_chunk_bytes = std::clamp<int128>(
                slicing->sorted_run_bytes * 4 / (5 * SORTED_LEAST_BUFFERS * threads), 1,
                slicing->sorted_chunk_bytes);
        }
    }
    int128 points = std::clamp<int128>(slicing->sorted_chunk_bytes / line, 1, WINDOW_AIM);
    if (slicing->units && lend_to_out()) { /* no window: the chunks lent into a pipe */
        slicing->sorted_chunk_bytes = LENT_UNITS_CHUNK_BYTES;
        points = std::max<int128>(LENT_UNITS_CHUNK_BYTES / line, 1);
    }
    /* A chunk's step is 2^-j of its bound (next_sorted_cut): about most >>
       j points where the lattice is densest.  At least j = 1, one unit of
       log2: where a unit holds fewer points than a chunk's aim, j = 0 took
       a chunk from the bound down to 0, the whole plus interval on one
       thread, and temp -j 2 -s 100 | cat ran out of memory in 60 MB. */
    int128 most = 3 * (int128(n) + 1) * (int128(n) + 1) / 2;
    slicing->sorted_j = 1;
    while (slicing->sorted_j < 60 && (most >> slicing->sorted_j) > points)
        ++slicing->sorted_j;
    return true;
}
