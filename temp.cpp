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
// A negative n prints nothing.  n is at most 21: 4 * 60^21 < 2^127, so every
// value of the search fits in a signed 128-bit integer.
//
// Known answer: temp 1 prints 77, 33, 39, 48, 32, 0 and 35, one a line.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

typedef __int128 int128;
typedef unsigned __int128 uint128;

static const char version[] = "1.0";

/* The largest n: every value of its search fits in an int128, as the bound
   on 60^21 below shows. */
static constexpr int MAX_N = 21;

static constexpr uint128 pow60(int e)
{
    return e == 0 ? 1 : 60 * pow60(e - 1);
}
static_assert(pow60(MAX_N) < (uint128(1) << 125), "N = 4 * 60^n must fit in an int128");
static_assert(pow60(MAX_N) > (uint128(1) << 125) / 60, "and MAX_N is the largest such n");

static void print_int128(int128 value);
static void end_line();
static void out_text(const char* text);

// ---------------------------------------------------------------------------
// The problem state: written once by set_up, then only read by the search.

/* The primes of N, in the order in which the search places them. */
static constexpr int primes[] = {2, 3, 5};
static constexpr int NUM_PRIMES = 3;

static int128 a = 1;       /* 10^n */
static int128 b = 1;       /* 6^n */
static int128 N_value = 1; /* N = 4ab */

/* The exponent in N of the prime with the same index: 2n + 2, n and n. */
static int exponents[NUM_PRIMES] = {0, 0, 0};

// ---------------------------------------------------------------------------
// The search.

/* Print one candidate i of the pair (d, q), alone or with k and the pair. */
static void print_candidate(int128 i, int128 k, int128 d, int128 q, bool detailed)
{
    if (detailed) {
        out_text("i: ");
        print_int128(i);
        out_text(" k: ");
        print_int128(k);
        out_text("   (");
        print_int128(d);
        out_text(" , ");
        print_int128(q);
        out_text(")");
    } else {
        print_int128(i);
    }
    end_line();
}

/* Print the candidates of the complete divisor d, if it heads a pair d <= q
   with d + q even. */
static void test_pair(int128 d, bool detailed)
{
    int128 q = N_value / d;
    if (q < d || (d + q) % 2 != 0)
        return;
    int128 s = (d + q) / 2;
    int128 k = (q - d) / 2;
    print_candidate(a + b + s, k, d, q, detailed);
    if (a + b - s >= 0)
        print_candidate(a + b - s, k, d, q, detailed);
}

/* Place every exponent of primes[level] on divisor, then those of the primes
   after it; at the last level the divisor is complete. */
static void generate_factor_pairs(int level, int128 divisor, bool detailed)
{
    if (level == NUM_PRIMES) {
        test_pair(divisor, detailed);
        return;
    }
    int p = primes[level];
    int m = exponents[level];
    int128 f = 1;
    for (int e = 0; e <= m; ++e) {
        generate_factor_pairs(level + 1, divisor * f, detailed);
        if (e < m)
            f *= p;
    }
}

// ---------------------------------------------------------------------------
// The arithmetic.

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

/* Fill the problem state for the exponent n, 0 <= n <= MAX_N. */
static void set_up(int n)
{
    a = power(10, n);
    b = power(6, n);
    N_value = (a * b) << 2;
    exponents[0] = 2 * (n + 1);
    exponents[1] = n;
    exponents[2] = n;
}

// ---------------------------------------------------------------------------
// The output: a buffer of whole lines, written with write(2) and checked.

static char out_buf[1 << 16];
static size_t out_len;
static int out_fd = STDOUT_FILENO;

/* Room kept free for the longest line: a labelled line of four 40-character
   numbers and its text. */
static constexpr size_t LINE_ROOM = 4 * 40 + 32;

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

/* Append bytes to the current line. */
static void out_bytes(const char* p, size_t n)
{
    memcpy(out_buf + out_len, p, n);
    out_len += n;
}

/* Append fixed text to the current line. */
static void out_text(const char* text)
{
    out_bytes(text, strlen(text));
}

/* End the current line, writing the buffer out once it nears full. */
static void end_line()
{
    out_buf[out_len++] = '\n';
    if (out_len > sizeof out_buf - LINE_ROOM)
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
           "negative n prints nothing; n is at most %d.\n"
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
    generate_factor_pairs(0, 1, detailed);
    out_flush();
    return close_stdout();
}
