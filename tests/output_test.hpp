// Tests of the output and of running out of memory, in this process: writes in pieces, no lent
// pages without huge ones, the message from GMP and new.  Uses capture and the searches.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "src/memory.hpp"
#include "src/numbers/wide.hpp"
#include "src/output/chunks.hpp"
#include "src/output/lines.hpp"

#include "support/answers.hpp"
#include "support/tool.hpp"

namespace
{

/* Keep this process's address space to limit_mb MB more than it has now. */
void limit_address_space(long limit_mb)
{
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_TRUE(statm != nullptr);
    ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
    fclose(statm);
    rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(limit_mb) << 20);
    struct rlimit limit = {bytes, bytes};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}

TEST(CommandLine, OutOfMemoryInGmpAndInNew)
{
#ifdef TEMP_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator reports running out itself";
#endif
    const char* message = "^temp: out of memory \\(n = 12345 needs about 4 MB\\)\n$";
    /* 2^34 bits of GMP integer, and 2^28 limbs of a wide one: 2 GB each, in
       256 MB. */
    EXPECT_EXIT(
        {
            limit_address_space(256);
            report_out_of_memory(12345);
            mpz_t x;
            mpz_init2(x, mp_bitcnt_t(1) << 34);
        },
        testing::ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            limit_address_space(256);
            report_out_of_memory(12345);
            wide w;
            w.room(size_t(1) << 28);
        },
        testing::ExitedWithCode(1), message);
}

/* A write(2) that takes from 1 to 97 bytes at a time, and fails with EINTR
   on every seventh call, as a slow reader and signals may make it. */
int short_write_calls;
ssize_t short_write(int fd, const void* data, size_t size)
{
    if (++short_write_calls % 7 == 0) {
        errno = EINTR;
        return -1;
    }
    return write(fd, data, std::min(size, size_t(short_write_calls % 97 + 1)));
}

TEST(CommandLine, ShortWritesLoseNothing)
{
    struct {
        int n;
        bool labelled;
    } cases[] = {{1, false}, {1, true}, {21, false}, {12, true}, {25, false}, {25, true}};
    for (const auto& c : cases) {
        int n = c.n;
        bool labelled = c.labelled;
        auto run_search = [&] {
            set_up(n);
            if (n <= MAX_N_INT128)
                search<int128>(labelled);
            else
                search<wide>(labelled);
        };
        std::string whole = capture(run_search);
        short_write_calls = 0;
        out_write = short_write;
        std::string pieces = capture(run_search);
        /* The decimal search's chunks go out through the same write. */
        std::string decimal_pieces = decimal_path_in_use != nullptr
                                         ? decimal_output(decimal_path_in_use, n, labelled)
                                         : whole;
        out_write = write;
        EXPECT_GT(short_write_calls, int(whole.size() / 97)); /* it went in pieces */
        EXPECT_TRUE(pieces == whole)
            << "n = " << n << ": " << pieces.size() << " bytes of " << whole.size();
        EXPECT_TRUE(decimal_pieces == whole)
            << "n = " << n << ", decimals: " << decimal_pieces.size() << " bytes of "
            << whole.size();
    }
}

TEST(CommandLine, NoLendingWhereThisProcessMayHaveNoHugePages)
{
    /* A parent may deny a process huge pages (PR_SET_THP_DISABLE, which its
       children inherit) on a system that gives them: then lent pages would
       be small ones, slower than a copy, so the output is copied. */
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0)
                _exit(3);
            output->out_fd = ends[1];
            lend_pages = lending::if_huge;
            if (!lend_to_out())
                _exit(0); /* this system gives none: nothing to tell apart */
            prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
            _exit(lend_to_out() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CommandLine, OutputWhosePagesTheKernelWillNotDropGoesOnFreshOnesCopied)
{
    /* Output lent to a pipe on pages that cannot be dropped (locked): the
       next chunk is filled on fresh pages mapped over them, with the part of
       a line past the lent chunk, and copied from then on.  The reader gets
       every byte: it waits while the last of the lent chunk is in the pipe
       (64 KiB), so that pages filled again would show there. */
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int saved_fd = output->out_fd;
    const lending saved_lending = lend_pages;
    const size_t saved_room = output->line_room;
    output->out_fd = ends[1];
    lend_pages = lending::always;
    output->line_room = 64;
    std::string got;
    std::thread reader([&] {
        char buffer[4096];
        bool waited = false;
        for (ssize_t r; (r = read(ends[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, size_t(r));
            if (!waited && got.size() >= LENT_CHUNK - 65536) {
                waited = true;
                usleep(200000);
            }
        }
    });
    fast_out_begin();
    const bool locked = paged->splicing && mlock(paged->single, paged->single_bytes) == 0 &&
                        madvise(paged->single, 4096, MADV_DONTNEED) != 0;
    std::string expected;
    for (int k = 0; expected.size() < 2 * LENT_CHUNK; ++k) {
        std::string line = std::to_string(k) + "\n";
        memcpy(paged->fill, line.data(), line.size() - 1);
        fast_end_line(paged->fill + line.size() - 1);
        expected += line;
    }
    const bool copied_after = !paged->splicing;
    fast_out_finish();
    close(ends[1]);
    reader.join();
    close(ends[0]);
    output->out_fd = saved_fd;
    lend_pages = saved_lending;
    output->line_room = saved_room;
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "first difference at byte " << first_difference(got, expected);
    if (!locked)
        GTEST_SKIP() << "no locked pages that stay (AddressSanitizer's mlock locks none)";
    EXPECT_TRUE(copied_after);
}

TEST(CommandLine, TextOnHugePagesIsLentAgainAndOutgrowsThemIntact)
{
    /* A sorted chunk's text is lent whole huge pages, on a huge page's
       boundary, the same pages for each chunk, empty; text that outgrows
       them moves to the heap with every byte, the first time and once lent
       them again. */
    huge_pages pages;
    text_buffer text;
    for (int lent = 0; lent < 2; ++lent) {
        pages.lend_to(text, 1);
        ASSERT_TRUE(pages.base != nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pages.base) % LENT_CHUNK, 0u);
        EXPECT_TRUE(text.data() == pages.base) << lent;
        EXPECT_EQ(text.size, 0u) << lent;
        EXPECT_EQ(text.capacity(), LENT_CHUNK) << lent;
        std::string expected;
        for (int k = lent; expected.size() <= LENT_CHUNK; ++k) {
            std::string line = std::to_string(k) + "\n";
            memcpy(text.room(line.size()), line.data(), line.size());
            text.size += line.size();
            expected += line;
        }
        EXPECT_TRUE(text.slot == nullptr) << lent;
        EXPECT_TRUE(std::string(text.data(), text.size) == expected) << lent;
    }
#ifndef TEMP_SANITIZED
    /* Where no pages can be mapped, the text is given its room at once on
       its own heap, empty. */
    EXPECT_EXIT(
        {
            limit_address_space(1);
            huge_pages none;
            text_buffer own;
            memcpy(own.room(10), "x", 1);
            own.size = 1;
            none.lend_to(own, 100000);
            bool on_heap = none.base == nullptr && own.slot == nullptr;
            _exit(on_heap && own.size == 0 && own.capacity() >= 100000 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

TEST(Output, TextGivenItsRoomAtOnceKeepsEveryByteAsItOutgrowsIt)
{
    /* The buffer of a chunk is given its room before its first line: the
       room holds lines without moving them, text past it moves with every
       byte, and a buffer that holds text is never given new room over it. */
    text_buffer text;
    text.reserve(1000);
    EXPECT_EQ(text.capacity(), 1000u);
    const char* room = text.data();
    std::string expected;
    for (int k = 0; expected.size() < 5000; ++k) {
        std::string line = std::to_string(k) + "\n";
        memcpy(text.room(line.size()), line.data(), line.size());
        text.size += line.size();
        expected += line;
        if (expected.size() <= 1000) {
            EXPECT_EQ(text.data(), room) << k;
        }
    }
    EXPECT_TRUE(std::string(text.data(), text.size) == expected);
    text.reserve(1 << 20);
    EXPECT_TRUE(std::string(text.data(), text.size) == expected);
    EXPECT_LT(text.capacity(), size_t(1) << 20);
    text.size = 0;
    text.reserve(1 << 20);
    EXPECT_EQ(text.capacity(), size_t(1) << 20);
}

} // namespace
