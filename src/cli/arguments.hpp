// The arguments of the command line, each read or refused: n and the detail
// as "%d" reads them, bounds of any size, thread counts and shards; a refusal
// names the argument, shows it quoted safely, and exits with status 2.  Uses
// nothing of the program but GMP.

#pragma once

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <string>

/* What became of reading an argument as an integer. */
enum class parsed { ok, not_a_number, too_large, too_small };

/* Read text as "%d" reads it: white space, a sign, decimal digits; the rest
   is ignored, and *rest, when asked for, points to it. */
static parsed parse_int(const char* text, int* value, const char** rest = nullptr)
{
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text)
        return parsed::not_a_number;
    if ((errno == ERANGE && v > 0) || v > INT_MAX)
        return parsed::too_large;
    if (errno == ERANGE || v < INT_MIN)
        return parsed::too_small;
    *value = int(v);
    if (rest != nullptr)
        *rest = end;
    return parsed::ok;
}

/* text in single quotes, as it may be shown on a terminal: a byte that is
   not printable, and the backslash and the quote, as a C escape ("\033",
   "\\", "\'"), so that no argument reaches the terminal raw. */
static std::string quoted(const char* text)
{
    std::string q = "'";
    for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '\'') {
            q += '\\';
            q += char(*p);
        } else if (*p < 0x20 || *p >= 0x7f) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\%03o", *p);
            q += escape;
        } else {
            q += char(*p);
        }
    }
    return q + "'";
}

/* Report a usage error and exit with status 2. */
[[noreturn]] static void usage_error(const char* what)
{
    fprintf(stderr, "temp: %s\nTry 'temp --help' for more information.\n", what);
    exit(2);
}

/* Warn that the text rest, after the number shown as number in the argument
   called name, is ignored. */
static void warn_ignored(const char* name, const char* rest, const std::string& number)
{
    fprintf(stderr, "temp: %s: ignoring %s after %s\n", name, quoted(rest).c_str(), number.c_str());
}

/* Read the argument called name as an int no larger than largest, or report
   why it cannot be.  Text after the digits keeps its old meaning, the number
   before it, but is no longer passed over in silence. */
static int int_argument(const char* name, const char* text, int largest = INT_MAX)
{
    int value = 0;
    const char* rest = nullptr;
    std::string what = std::string(name) + ": " + quoted(text);
    switch (parse_int(text, &value, &rest)) {
    case parsed::ok:
        if (value <= largest) {
            if (*rest != '\0')
                warn_ignored(name, rest, std::to_string(value));
            return value;
        }
        [[fallthrough]];
    case parsed::too_large:
        what += " is too large (at most " + std::to_string(largest) + ")";
        break;
    case parsed::too_small:
        what += " is too small (at least " + std::to_string(INT_MIN) + ")";
        break;
    case parsed::not_a_number:
        what += " is not an integer";
        break;
    }
    usage_error(what.c_str());
}

/* Read the second argument, as "%d" reads it but of any size: whether it is
   not zero.  Text after its digits is ignored, with a warning. */
static bool detail_argument(const char* text)
{
    const char* p = text + strspn(text, " \t\n\v\f\r");
    bool negative = *p == '-';
    p += *p == '+' || *p == '-';
    size_t digits = strspn(p, "0123456789");
    if (digits == 0)
        usage_error(("detail: " + quoted(text) + " is not an integer").c_str());
    size_t zeros = std::min(strspn(p, "0"), digits - 1); /* the value's own digits follow */
    bool nonzero = p[zeros] != '0';
    if (p[digits] != '\0')
        warn_ignored("detail", p + digits,
                     (negative && nonzero ? "-" : "") + std::string(p + zeros, digits - zeros));
    return nonzero;
}

/* Read text as a bound: a non-negative decimal integer of any size. */
static void bound_argument(const char* option, const char* text, mpz_t value)
{
    size_t digits = strspn(text, "0123456789");
    if (digits > 0 && text[digits] == '\0') {
        mpz_set_str(value, text, 10);
        return;
    }
    bool negative =
        text[0] == '-' && text[1] != '\0' && text[strspn(text + 1, "0123456789") + 1] == '\0';
    usage_error((std::string(option) + ": " + quoted(text) + " is " +
                 (negative ? "negative" : "not a non-negative decimal integer"))
                    .c_str());
}

/* Read the value of --nth: a positive decimal integer of any size. */
static void nth_argument(const char* text, mpz_t value)
{
    size_t digits = strspn(text, "0123456789");
    bool number = digits > 0 && text[digits] == '\0';
    if (number && text[strspn(text, "0")] != '\0') {
        mpz_set_str(value, text, 10);
        return;
    }
    bool negative =
        text[0] == '-' && text[1] != '\0' && text[strspn(text + 1, "0123456789") + 1] == '\0';
    usage_error((std::string("--nth: ") + quoted(text) + " is " +
                 (negative ? "negative"
                  : number ? "zero (the first value is K = 1)"
                           : "not a positive decimal integer"))
                    .c_str());
}

/* The most threads that -j takes. */
static constexpr int MAX_THREADS = 1024;

/* Read the value of the option name: decimal digits alone, an int in
   [smallest, largest]. */
static int bounded_argument(const char* name, const char* text, int smallest, int largest)
{
    int value = 0;
    std::string what = std::string(name) + ": " + quoted(text);
    size_t digits = strspn(text, "0123456789");
    parsed p = digits > 0 && text[digits] == '\0' ? parse_int(text, &value) : parsed::not_a_number;
    if (p == parsed::ok && value >= smallest && value <= largest)
        return value;
    if (p == parsed::not_a_number)
        what += " is not a non-negative decimal integer";
    else if (p == parsed::ok && value < smallest)
        what += " is too small (at least " + std::to_string(smallest) + ")";
    else
        what += " is too large (at most " + std::to_string(largest) + ")";
    usage_error(what.c_str());
}

/* Read the value of --shard: I/K with 1 <= I <= K, each decimal digits. */
static void shard_argument(const char* text, int& i, int& k)
{
    std::string what = std::string("--shard: ") + quoted(text);
    size_t first = strspn(text, "0123456789");
    size_t second = first > 0 && text[first] == '/' ? strspn(text + first + 1, "0123456789") : 0;
    if (second == 0 || text[first + 1 + second] != '\0')
        usage_error((what + " is not of the form I/K").c_str());
    parsed pi = parse_int(std::string(text, first).c_str(), &i);
    parsed pk = parse_int(text + first + 1, &k);
    if (pi != parsed::ok || pk != parsed::ok)
        usage_error((what + " is too large (at most " + std::to_string(INT_MAX) + ")").c_str());
    const char* wrong = k == 0 ? "K = 0" : i < 1 ? "I < 1" : i > k ? "I > K" : nullptr;
    if (wrong != nullptr)
        usage_error((what + " has " + wrong + " (it needs 1 <= I <= K)").c_str());
}
