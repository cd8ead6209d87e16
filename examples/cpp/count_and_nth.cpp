// The count of the values of n and the K-th smallest of them, through the
// library: count_and_nth 1000 5 prints what temp -c 1000 and temp --nth 5 1000
// print.
#include <cstdlib>
#include <iostream>
#include <temp.hpp>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: count_and_nth n K\n";
        return 2;
    }
    try {
        int n = std::atoi(argv[1]);
        std::cout << temp::count(n) << '\n' << temp::nth(n, mpz_class(argv[2])) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "count_and_nth: " << e.what() << '\n';
        return 1;
    }
}
