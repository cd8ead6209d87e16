// temp: every exact solution of one square-difference search.
//
// usage: temp [-l] n [detail]
//
// For an exponent n let a = 10^n, b = 6^n and N = 4ab = 4 * 60^n.  temp prints
// every non-negative integer i for which (i - a - b)^2 - N is a perfect square,
// each exactly once, one plain decimal value per line.
//
// Such an i has |i - a - b| = s and s^2 - k^2 = N for some k >= 0, so
// d = s - k and q = s + k are a factor pair d * q = N with d <= q and d + q
// even.  temp walks those pairs and prints a + b + s and, when it is not
// negative, a + b - s.  The pairs come in the order of the exponents of
// d = 2^x 3^y 5^z, lexicographically in (x, y, z) with z changing fastest;
// within a pair a + b + s comes first.  The output is not sorted.
//
// With -l (or a non-zero second argument) each line also shows k and the pair:
// "i: 77 k: 59   (2 , 120)".
//
// A negative n prints nothing.  Up to n = 21 the search runs on signed 128-bit
// integers, past it on GMP's; n is at most 1073741822, the largest n whose
// exponent of 2 in N, 2n + 2, fits in an int.
//
// Known answer: temp 1 prints 77, 33, 39, 48, 32, 0 and 35, one a line.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmpxx.h>
#include <unistd.h>

typedef __int128 int128;
typedef unsigned __int128 uint128;

static const char version[] = "1.1";

/* The largest n whose search runs on int128: every value of a search is at
   most N + 1 (d + q with d = 1), and N = 4 * 60^n < 2^127 up to n = 21. */
static constexpr int MAX_N_INT128 = 21;

static constexpr uint128 pow60(int e)
{
    return e == 0 ? 1 : 60 * pow60(e - 1);
}
static_assert(pow60(MAX_N_INT128) < (uint128(1) << 125) - 1, "N + 1 must fit in an int128");
static_assert(pow60(MAX_N_INT128) > (uint128(1) << 125) / 60, "and no larger n has that");

/* The largest n at all: the exponent of 2 in N, 2n + 2, is held in an int. */
static constexpr int MAX_N = INT_MAX / 2 - 1;
static_assert(2 * (int64_t(MAX_N) + 1) <= INT_MAX && 2 * (int64_t(MAX_N) + 2) > INT_MAX);

static void print_int128(int128 value);
static void mp_print(const mpz_class& value);
static void end_line();
static void out_text(const char* text);

// ---------------------------------------------------------------------------
// The problem state: written once by set_up, then only read by the search.
// The search is written once for both widths; a, b and N_value are held at
// each width Int, as a<int128> and a<mpz_class>.

/* The primes of N, in the order in which the search places them. */
static constexpr int primes[] = {2, 3, 5};
static constexpr int NUM_PRIMES = 3;

template <class Int> static Int a = 1;       /* 10^n */
template <class Int> static Int b = 1;       /* 6^n */
template <class Int> static Int N_value = 1; /* N = 4ab */

/* The exponent in N of the prime with the same index: 2n + 2, n and n. */
static int exponents[NUM_PRIMES] = {0, 0, 0};

// ---------------------------------------------------------------------------
// The search.

static bool is_odd(int128 x);
static bool is_odd(const mpz_class& x);
static void divide_exact(int128& x, int p);
static void divide_exact(mpz_class& x, int p);

static void print_number(int128 x)
{
    print_int128(x);
}

static void print_number(const mpz_class& x)
{
    mp_print(x);
}

/* Print one candidate i of the pair (d, q), alone or with k and the pair. */
template <class Int>
static void print_candidate(const Int& i, const Int& k, const Int& d, const Int& q, bool detailed)
{
    if (detailed) {
        out_text("i: ");
        print_number(i);
        out_text(" k: ");
        print_number(k);
        out_text("   (");
        print_number(d);
        out_text(" , ");
        print_number(q);
        out_text(")");
    } else {
        print_number(i);
    }
    end_line();
}

/* Print the candidates of the factor pair d * q = N, if d <= q and d + q is
   even. */
template <class Int> static void test_pair(const Int& d, const Int& q, bool detailed)
{
    if (q < d || is_odd(d) != is_odd(q))
        return;
    Int s = (d + q) / 2;
    Int k = (q - d) / 2;
    Int i = a<Int> + b<Int> + s;
    print_candidate(i, k, d, q, detailed);
    i = a<Int> + b<Int> - s;
    if (i >= 0)
        print_candidate(i, k, d, q, detailed);
}

/* Place every exponent of primes[level] on the pair divisor * cofactor = N,
   then those of the primes after it; at the last level the pair is complete.
   Once d > q no later exponent, and no prime after, brings d back below q;
   and once the factors 2 are placed, the odd primes after them keep the
   parity of d + q, so an odd sum pairs nowhere below. */
template <class Int>
static void generate_factor_pairs(int level, const Int& divisor, const Int& cofactor, bool detailed)
{
    if (level == NUM_PRIMES) {
        test_pair(divisor, cofactor, detailed);
        return;
    }
    int p = primes[level];
    int m = exponents[level];
    Int d = divisor;
    Int q = cofactor;
    for (int e = 0; e <= m && d <= q; ++e) {
        if (p != 2 || is_odd(d) == is_odd(q))
            generate_factor_pairs(level + 1, d, q, detailed);
        if (e < m) {
            d *= p;
            divide_exact(q, p);
        }
    }
}

/* Run the whole search at the width Int. */
template <class Int> static void search(bool detailed)
{
    generate_factor_pairs(0, Int(1), N_value<Int>, detailed);
}

// ---------------------------------------------------------------------------
// The arithmetic, in pairs: int128 and GMP's integers.

/* base^exponent by repeated squaring; 1 for every exponent <= 0. */
static int128 power(int128 base, int128 exponent)
{
    int128 r = 1;
    while (exponent > 0) {
        if (exponent % 2 != 0)
            r *= base;
        exponent /= 2;
        if (exponent > 0) /* the last square would be unused, and may overflow */
            base *= base;
    }
    return r;
}

/* base^exponent at any width; 1 for every exponent <= 0. */
static mpz_class mp_power(unsigned long base, long exponent)
{
    mpz_class r = 1;
    if (exponent > 0)
        mpz_ui_pow_ui(r.get_mpz_t(), base, (unsigned long)exponent);
    return r;
}

static bool is_odd(int128 x)
{
    return (x & 1) != 0;
}

static bool is_odd(const mpz_class& x)
{
    return mpz_odd_p(x.get_mpz_t());
}

/* x / p, for x a multiple of p. */
static void divide_exact(int128& x, int p)
{
    x /= p;
}

static void divide_exact(mpz_class& x, int p)
{
    mpz_divexact_ui(x.get_mpz_t(), x.get_mpz_t(), (unsigned long)p);
}

static size_t line_room;

/* Fill the problem state for the exponent n, 0 <= n <= MAX_N: GMP's values
   always, the int128 ones where they fit. */
static void set_up(int n)
{
    a<mpz_class> = mp_power(10, n);
    b<mpz_class> = mp_power(6, n);
    N_value<mpz_class> = a<mpz_class> * b<mpz_class> * 4;
    if (n <= MAX_N_INT128) {
        a<int128> = power(10, n);
        b<int128> = power(6, n);
        N_value<int128> = (a<int128> * b<int128>) << 2;
    }
    exponents[0] = 2 * (n + 1);
    exponents[1] = n;
    exponents[2] = n;
    /* A labelled line holds four numbers of at most the digits of N. */
    line_room = 4 * mpz_sizeinbase(N_value<mpz_class>.get_mpz_t(), 10) + 32;
}

// ---------------------------------------------------------------------------
// The output: a buffer of whole lines, written with write(2) and checked.

static char out_buf[1 << 16];
static size_t out_len;
static int out_fd = STDOUT_FILENO;

/* Report a failed write and end the run; a closed pipe ends it quietly. */
[[noreturn]] static void write_failed(int error)
{
    if (error == EPIPE) {
        /* The reader has gone: end as a filter killed by SIGPIPE does. */
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
        _exit(128 + SIGPIPE);
    }
    fprintf(stderr, "temp: write error: %s\n", strerror(error));
    exit(1);
}

/* Write out everything buffered. */
static void out_flush()
{
    size_t done = 0;
    while (done < out_len) {
        ssize_t w = write(out_fd, out_buf + done, out_len - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            write_failed(errno);
        }
        done += size_t(w);
    }
    out_len = 0;
}

/* Make room for n more bytes, n at most the size of the buffer. */
static void out_room(size_t n)
{
    if (out_len + n > sizeof out_buf)
        out_flush();
}

/* Append bytes to the current line; a line longer than the buffer goes out
   in pieces. */
static void out_bytes(const char* p, size_t n)
{
    while (out_len + n > sizeof out_buf) {
        size_t part = sizeof out_buf - out_len;
        memcpy(out_buf + out_len, p, part);
        out_len += part;
        out_flush();
        p += part;
        n -= part;
    }
    memcpy(out_buf + out_len, p, n);
    out_len += n;
}

/* Append fixed text to the current line. */
static void out_text(const char* text)
{
    out_bytes(text, strlen(text));
}

/* End the current line, writing the buffer out once another whole line might
   not fit. */
static void end_line()
{
    out_bytes("\n", 1);
    if (out_len + line_room > sizeof out_buf)
        out_flush();
}

/* Flush and close standard output, so that a late write error is reported too. */
static int close_stdout()
{
    if (fflush(stdout) != 0 || ferror(stdout))
        write_failed(errno);
    if (close(STDOUT_FILENO) != 0 && errno != EINTR)
        write_failed(errno);
    return 0;
}

/* Write value in decimal, with a leading '-' when negative. */
static void print_int128(int128 value)
{
    char digits[40]; /* 2^127 has 39 digits */
    char* p = digits + sizeof digits;
    uint128 m = value < 0 ? -uint128(value) : uint128(value);
    do {
        *--p = char('0' + int(m % 10));
        m /= 10;
    } while (m != 0);
    if (value < 0)
        out_bytes("-", 1);
    out_bytes(p, size_t(digits + sizeof digits - p));
}

/* Write value in decimal, as print_int128 does, at any width. */
static void mp_print(const mpz_class& value)
{
    size_t size = mpz_sizeinbase(value.get_mpz_t(), 10) + 2; /* sign and NUL */
    if (size <= sizeof out_buf) {
        out_room(size);
        mpz_get_str(out_buf + out_len, 10, value.get_mpz_t());
        out_len += strlen(out_buf + out_len);
        return;
    }
    std::string text = value.get_str();
    out_bytes(text.data(), text.size());
}

// ---------------------------------------------------------------------------
// The command line.

static const char usage_line[] = "usage: temp [-l] n [detail]";

/* What became of reading an argument as an integer. */
enum class parsed { ok, not_a_number, out_of_range };

/* Read text as "%d" reads it: white space, a sign, decimal digits; the rest
   is ignored. */
static parsed parse_int(const char* text, int* value)
{
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text)
        return parsed::not_a_number;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return parsed::out_of_range;
    *value = int(v);
    return parsed::ok;
}

/* Report a usage error and exit with status 2. */
[[noreturn]] static void usage_error(const char* what)
{
    fprintf(stderr, "temp: %s (%s; try 'temp --help')\n", what, usage_line);
    exit(2);
}

/* Read the argument called name into value, or report why it cannot be read. */
static int int_argument(const char* name, const char* text)
{
    int value = 0;
    switch (parse_int(text, &value)) {
    case parsed::ok:
        return value;
    case parsed::not_a_number:
        fprintf(stderr, "temp: %s: '%s' is not an integer\n", name, text);
        break;
    case parsed::out_of_range:
        fprintf(stderr, "temp: %s: '%s' is out of range (%d to %d)\n", name, text, INT_MIN,
                INT_MAX);
        break;
    }
    exit(2);
}

/* Print the help text on standard output. */
static void usage()
{
    printf("%s\n"
           "\n"
           "Print every non-negative integer i for which (i - a - b)^2 - 4ab is a\n"
           "perfect square, where a = 10^n and b = 6^n, one value per line.\n"
           "\n"
           "options:\n"
           "  -l, --labelled  show each value as \"i: I k: K   (D , Q)\", where\n"
           "                  (i - a - b)^2 - 4ab = K^2 and D * Q = 4ab\n"
           "  -h, --help      show this help and exit\n"
           "      --version   show the version and exit\n"
           "  --              end the options\n"
           "\n"
           "A non-zero second argument also selects the labelled form.  n is a decimal\n"
           "integer with an optional sign; anything after its digits is ignored.  A\n"
           "negative n prints nothing; n is at most %d.  Every value is exact.\n"
           "\n"
           "examples:\n"
           "  temp 1        prints 77, 33, 39, 48, 32, 0 and 35, one a line\n"
           "  temp -l 1     first line: i: 77 k: 59   (2 , 120)\n"
           "  temp 21 | wc -l\n",
           usage_line, MAX_N);
}

int main(int argc, char** argv)
{
    const char* args[2];
    int nargs = 0;
    bool detailed = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        /* "-" followed by a digit is a negative number, never an option. */
        bool option =
            options && arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!option) {
            if (nargs == 2)
                usage_error("too many arguments");
            args[nargs++] = arg;
        } else if (strcmp(arg, "--") == 0) {
            options = false;
        } else if (strcmp(arg, "-l") == 0 || strcmp(arg, "--labelled") == 0) {
            detailed = true;
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            usage();
            return close_stdout();
        } else if (strcmp(arg, "--version") == 0) {
            printf("temp %s\n", version);
            return close_stdout();
        } else {
            char what[96];
            snprintf(what, sizeof what, "unknown option '%.64s'", arg);
            usage_error(what);
        }
    }
    if (nargs == 0)
        usage_error("missing n");
    int n = int_argument("n", args[0]);
    if (nargs == 2 && int_argument("detail", args[1]) != 0)
        detailed = true;
    if (n > MAX_N) {
        fprintf(stderr, "temp: n: %d is too large (at most %d)\n", n, MAX_N);
        return 2;
    }
    /* A negative n leaves 3 and 5 negative exponents: no divisor, no output. */
    if (n < 0)
        return 0;
    set_up(n);
    if (n <= MAX_N_INT128)
        search<int128>(detailed);
    else
        search<mpz_class>(detailed);
    out_flush();
    return close_stdout();
}
