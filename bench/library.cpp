// The library timed by bench/run, beside the program:
//
//   library values n threads [integers]   every value of n through temp::values
//                                         (as text, or also as GMP integers)
//   library count n                        temp::count(n)
//
// Each prints what it read, so that the work cannot be left out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <temp.hpp>

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "count") == 0) {
        printf("%s\n", temp::count(atoi(argv[2])).get_str().c_str());
        return 0;
    }
    if (argc < 4 || strcmp(argv[1], "values") != 0) {
        fprintf(stderr, "usage: library values n threads [integers] | library count n\n");
        return 2;
    }
    temp::options o;
    o.threads = atoi(argv[3]);
    const bool integers = argc > 4;
    size_t values = 0, bytes = 0, bits = 0;
    for (std::string_view v : temp::values(atoi(argv[2]), o)) {
        ++values;
        bytes += v.size();
        if (integers)
            bits += mpz_sizeinbase(temp::to_integer(v).get_mpz_t(), 2);
    }
    printf("%zu values, %zu bytes, %zu bits\n", values, bytes, bits);
}
