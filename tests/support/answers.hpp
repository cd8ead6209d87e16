// The tool's answers made in this process: the search at a width or on a decimal path (with the
// DecimalPath fixture over every path), and the modes by size.  Uses temp.cpp, included first.

#pragma once

#include <gmp.h>
#include <gtest/gtest.h>

#include <string>

#include "src/cli/options.hpp"
#include "src/decimal/walk.hpp"

#include "tool.hpp"

namespace
{

/* The whole output of the search for n, at the width Int. */
template <class Int = int128> std::string search_output(int n, bool detailed)
{
    return capture([&] {
        set_up(n);
        search<Int>(detailed);
    });
}

/* The decimal path of this build with the given name, or nullptr when the
   build or this processor lacks it. */
const decimal_path* path_named(const std::string& name)
{
    for (const decimal_path& p : decimal_paths)
        if (name == p.name && p.supported())
            return &p;
    return nullptr;
}

/* The output of the decimal search for n on the path p. */
std::string decimal_output(const decimal_path* p, int n, bool detailed)
{
    const decimal_path* saved = decimal_path_in_use;
    decimal_path_in_use = p;
    std::string out = capture([&] {
        set_up(n);
        decimal_search(detailed);
    });
    decimal_path_in_use = saved;
    return out;
}

/* Tests run on each decimal path that a build may have; one that this build
   or processor lacks is reported as skipped. */
class DecimalPath : public testing::TestWithParam<const char*>
{
  protected:
    const decimal_path* path = nullptr;
    void SetUp() override
    {
        path = path_named(GetParam());
        if (path == nullptr)
            GTEST_SKIP() << "no " << GetParam() << " path in this build or processor";
    }
};
INSTANTIATE_TEST_SUITE_P(Paths, DecimalPath, testing::Values("scalar", "avx2", "avx512"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

/* The stride of the sorted order's tables chosen by n again when it goes
   out of scope, however a test that forces one ends. */
struct stride_reset {
    ~stride_reset() { forced_unit_stride = 0; }
};

/* What the tool prints for n in one of the modes by size, with the range
   [min, max] ("" for no bound), through the dispatch that main uses. */
std::string answer_output(int n, const std::string& min, const std::string& max, bool count,
                          bool sorted, bool detailed, bool decimals = false)
{
    return capture([&] {
        request r;
        mpz_init_set_str(r.min, min.empty() ? "0" : min.c_str(), 10);
        mpz_init_set_str(r.max, max.empty() ? "0" : max.c_str(), 10);
        r.has_max = !max.empty();
        r.count = count;
        r.sorted = sorted;
        r.detailed = detailed;
        set_up(n);
        answer_by_size(n, r, decimals, false);
        mpz_clears(r.min, r.max, nullptr);
    });
}

/* What --nth K prints for n with the range [min, max] ("" for no bound): the
   line, or "" with found false past the last value; count is the number of
   values in the range. */
struct nth_answer {
    bool found;
    std::string out;
    int128 count;
};

nth_answer nth_output(int n, const std::string& min, const std::string& max, const std::string& k,
                      bool detailed)
{
    nth_answer a{false, "", 0};
    a.out = capture([&] {
        mpz_t lo, hi, kth;
        mpz_init_set_str(lo, min.empty() ? "0" : min.c_str(), 10);
        mpz_init_set_str(hi, max.empty() ? "0" : max.c_str(), 10);
        mpz_init_set_str(kth, k.c_str(), 10);
        set_up(n);
        set_up_lattice(n, lo, max.empty() ? nullptr : &hi);
        a.found = n > MAX_N_INT128 ? search_nth<wide>(kth, detailed, a.count)
                                   : search_nth<int128>(kth, detailed, a.count);
        mpz_clears(lo, hi, kth, nullptr);
    });
    return a;
}

} // namespace
