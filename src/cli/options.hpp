// The options of the command line, in one table from which both parsing and
// --help come; what a command line asks for (request); and the version.
// Uses cli/arguments.hpp and output/lines.hpp.

#pragma once

#include "../output/format.hpp"
#include "../output/lines.hpp"
#include "arguments.hpp"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <string>

/* The version comes from one place, the project's VERSION in CMakeLists.txt,
   which the build passes in as TEMP_VERSION; the man page's footer says the
   same, and a test holds it to that. */
#ifndef TEMP_VERSION
#error "build with CMake, or define TEMP_VERSION as the version string"
#endif
static const char version[] = TEMP_VERSION;
static const char copyright[] =
    "Copyright (c) 2026 the temp developers.\n"
    "License: MIT.  This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

static const char usage_line[] =
    "usage: temp [-lcs] [--tsv] [--nth K] [-j N] [--shard I/K] [--progress] [--min X] [--max Y] "
    "n [detail]";

/* The options: parsing and the help both come from this table.  An option
   with a value takes it as --name=value or as the next argument. */
enum class option {
    labelled,
    tsv,
    count,
    sorted,
    nth,
    min,
    max,
    threads,
    shard,
    progress,
    help,
    version,
    end
};
struct option_entry {
    option id;
    char short_name;        /* 0: none */
    const char* long_name;  /* "" for "--" itself */
    const char* value_name; /* nullptr: takes no value */
    const char* help;       /* lines after the first indented */
};
static const option_entry options[] = {
    {option::labelled, 'l', "labelled", nullptr,
     "show each value i with k and the pair (d , q) it comes\nfrom, as \"i: 77 k: 59   (2 , "
     "120)\", where d * q = 4ab,\nq - d = 2k and (i - a - b)^2 - 4ab = k^2"},
    {option::tsv, 0, "tsv", nullptr,
     "show each value i with k, d and q, tab-separated:\n\"i<TAB>k<TAB>d<TAB>q\", for data tools"},
    {option::count, 'c', "count", nullptr, "print only the number of values, one line"},
    {option::sorted, 's', "sorted", nullptr, "print the values in ascending order"},
    {option::nth, 0, "nth", "K",
     "print only the K-th value in ascending order (K from\n1); with --min X, the K-th value "
     ">= X"},
    {option::min, 0, "min", "X", "print only the values i >= X"},
    {option::max, 0, "max", "Y", "print only the values i <= Y"},
    {option::threads, 'j', "threads", "N",
     "compute with N threads; the output is the same\n(default: one for each processor the run "
     "may use)"},
    {option::shard, 0, "shard", "I/K",
     "print only the I-th of K consecutive slices of the\nanswer, of about equal bytes: the K "
     "slices, in\norder, make the whole answer"},
    {option::progress, 0, "progress", nullptr,
     "show on standard error how far the run is: percent\nof the values, values per second, time "
     "left"},
    {option::help, 'h', "help", nullptr, "show this help and exit"},
    {option::version, 0, "version", nullptr, "show the version and exit"},
    {option::end, 0, "", nullptr, "end the options"},
};

/* The bounds that the help tells, which the program fixes. */
struct help_numbers {
    int max_n;                 /* the largest n */
    int max_n_int128;          /* the largest n on int128 */
    int min_n_decimal_threads; /* the smallest n whose decimal search gains from threads */
};

/* Print the help text on standard output. */
static void usage(const help_numbers& h)
{
    printf("%s\n"
           "\n"
           "Print every non-negative integer i for which (i - a - b)^2 - 4ab is a\n"
           "perfect square, where a = 10^n and b = 6^n, one value per line.\n"
           "\n"
           "options:\n",
           usage_line);
    for (const option_entry& o : options) {
        char name[32];
        if (o.long_name[0] == '\0')
            snprintf(name, sizeof name, "--");
        else
            snprintf(name, sizeof name, "%c%c%c --%s%s%s", o.short_name ? '-' : ' ',
                     o.short_name ? o.short_name : ' ', o.short_name ? ',' : ' ', o.long_name,
                     o.value_name ? " " : "", o.value_name ? o.value_name : "");
        printf("  %-16s", name);
        for (const char* p = o.help; *p; ++p)
            printf(*p == '\n' ? "\n                  " : "%c", *p);
        printf("\n");
    }
    printf("\n"
           "A non-zero second argument also selects the labelled form.  n is a decimal\n"
           "integer with an optional sign; text after its digits is ignored, with a\n"
           "warning.  A negative n (down to -2147483648) prints nothing; n is at most\n"
           "%d.  X and Y are non-negative decimal integers of any size; --min=X\n"
           "and --max=Y work too.  Short options go together: -cs is -c -s.  Every\n"
           "value is exact at any n: up to n = %d on 128-bit integers, past it on\n"
           "integers of any size.\n"
           "Before its first line temp forms a, b and 4ab, in time and memory that\n"
           "grow with n (4ab has about 1.78n digits).  From then on the output\n"
           "streams, sorted or not, and memory does not grow with it.  A count is a\n"
           "count of divisors: it never walks the values, and takes about n log n\n"
           "steps.  --nth K finds its value from the counts, without the values\n"
           "before it; past the last value it prints nothing, says how many values\n"
           "there are, and exits with status 1.  --nth goes with -s, -l, --tsv and a\n"
           "range, not with -c or --shard.  A sorted run finds the divisors of each\n"
           "stretch of values by the same kind of steps, and a range in the order of\n"
           "the search those of each column.  README.md gives their times.  A shard\n"
           "still looks at each pair of exponents to find its start, in time that\n"
           "grows as n^2, shared among its threads.\n"
           "\n"
           "Threads compute consecutive chunks of the answer and write them out in\n"
           "order: the output is the same for every N, in every mode.  Below n = %d\n"
           "one thread does it all, and so does the plain or labelled search on\n"
           "vector code below n = %d, unless -j asks for threads.  --shard I/K\n"
           "starts at its own slice at once, with or without -c, -s, -l and a range;\n"
           "run on one machine or many, the K slices concatenated in order are the\n"
           "whole answer, byte for byte.  Past n = %d, where standard output is a\n"
           "pipe, temp enlarges it to 1 MiB.\n"
           "\n"
           "examples:\n"
           "  temp 1                prints 77, 33, 39, 48, 32, 0 and 35, one a line\n"
           "  temp -l 1 | head -1   prints the first line labelled: i: 77 k: 59   (2 , 120)\n"
           "  temp 21 | wc -l       counts the 13142 values for n = 21\n"
           "  temp 5000 | head -1   prints the first value for n = 5000, of 8891 digits\n"
           "  temp -c 21            prints 13142 at once\n"
           "  temp -s 1             prints 0, 32, 33, 35, 39, 48 and 77\n"
           "  temp --min=33 --max=48 1  prints 33, 39, 48 and 35, in the search's order\n"
           "  temp -sl --min 40 1   prints the labelled lines of 48 and 77\n"
           "  temp --tsv -s 1 | awk '$2 == 4'  prints the lines of 0 and 32 (k = 4)\n"
           "  temp -c --max 1000 2  prints 25: all the values for n = 2 but four\n"
           "  temp -s --min 1000000 5 | head -1  prints 1008640\n"
           "  temp --nth 3 1        prints 33, the third value in ascending order\n"
           "  temp -j 4 200 > out   computes on four threads the bytes that -j 1 prints\n"
           "  temp --shard 2/2 1    prints 32, 0 and 35, the second of two slices\n"
           "  temp --progress 200 > out  shows on standard error how far it is\n",
           h.max_n, h.max_n_int128, h.max_n_int128 + 1, h.min_n_decimal_threads, h.max_n_int128);
}

/* What the command line asks for. */
struct request {
    const char* args[2];
    int nargs = 0;
    bool detailed = false, count = false, sorted = false, has_min = false, has_max = false;
    bool progress = false, tsv = false, nth = false, shard_given = false;
    int threads = 0; /* 0: one for each processor the run may use */
    int shard_i = 1, shard_k = 1;
    mpz_t min, max, nth_k; /* nth_k: K of --nth */
};

/* Act on one option; value is its value, if it takes one. */
static void take_option(request& r, const option_entry& o, const char* value, const help_numbers& h)
{
    switch (o.id) {
    case option::labelled:
        r.detailed = true;
        break;
    case option::tsv:
        r.tsv = true;
        break;
    case option::count:
        r.count = true;
        break;
    case option::sorted:
        r.sorted = true;
        break;
    case option::nth:
        nth_argument(value, r.nth_k);
        r.nth = true;
        break;
    case option::min:
        bound_argument("--min", value, r.min);
        r.has_min = true;
        break;
    case option::max:
        bound_argument("--max", value, r.max);
        r.has_max = true;
        break;
    case option::threads:
        r.threads = bounded_argument("--threads", value, 1, MAX_THREADS);
        break;
    case option::shard:
        shard_argument(value, r.shard_i, r.shard_k);
        r.shard_given = true;
        break;
    case option::progress:
        r.progress = true;
        break;
    case option::help:
        usage(h);
        exit(close_stdout());
    case option::version:
        printf("temp %s\n%s", version, copyright);
        exit(close_stdout());
    case option::end:
        break;
    }
}

/* Settle the form of the lines once the detail argument is read: --tsv gives
   the lines with k and the pair in columns, and goes with no other form. */
static void settle_form(request& r)
{
    if (!r.tsv)
        return;
    if (r.count)
        usage_error("options '--tsv' and '-c' cannot go together");
    if (r.detailed)
        usage_error("options '--tsv' and '-l' (or a non-zero detail) cannot go together");
    r.detailed = true;
    output->tsv_lines = true;
}

/* --nth is one value in ascending order: -s changes nothing in it, and
   neither a count nor a shard of one value is asked for. */
static void settle_nth(const request& r)
{
    if (!r.nth)
        return;
    if (r.count)
        usage_error("options '--nth' and '-c' cannot go together");
    if (r.shard_given)
        usage_error("options '--nth' and '--shard' cannot go together");
}

/* Read the command line into r; a usage error ends the run. */
static void parse_command_line(request& r, int argc, char** argv, const help_numbers& h)
{
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        /* "-" followed by a digit is a negative number, never an option. */
        bool is_option =
            !options_end && arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9');
        if (!is_option) {
            if (r.nargs == 2)
                usage_error("too many arguments");
            r.args[r.nargs++] = arg;
            continue;
        }
        char what[96];
        if (arg[1] == '-') { /* --name, --name=value, or -- */
            const char* name = arg + 2;
            size_t length = strcspn(name, "=");
            const option_entry* o = nullptr;
            for (const option_entry& e : options)
                if (strlen(e.long_name) == length && strncmp(e.long_name, name, length) == 0)
                    o = &e;
            if (o == nullptr || (o->id == option::end && name[0] != '\0')) {
                /* "--=1" shows whole: its name alone, "--", is the end of the options */
                std::string shown(arg, length > 0 ? length + 2 : strlen(arg));
                usage_error(("unknown option " + quoted(shown.c_str())).c_str());
            }
            const char* value = name[length] == '=' ? name + length + 1 : nullptr;
            if (o->value_name == nullptr && value != nullptr) {
                snprintf(what, sizeof what, "option '--%s' takes no value", o->long_name);
                usage_error(what);
            }
            if (o->value_name != nullptr && value == nullptr) {
                if (i + 1 == argc) {
                    snprintf(what, sizeof what, "option '--%s' needs a value %s", o->long_name,
                             o->value_name);
                    usage_error(what);
                }
                value = argv[++i];
            }
            options_end = o->id == option::end;
            take_option(r, *o, value, h);
            continue;
        }
        /* -x, or several together: -lcs */
        for (const char* p = arg + 1; *p; ++p) {
            const option_entry* o = nullptr;
            for (const option_entry& e : options)
                if (e.short_name == *p)
                    o = &e;
            if (o == nullptr) {
                /* "-l-" names the '-' in it, since "--" is an option of its own */
                std::string shown =
                    *p == '-' ? "'-' in " + quoted(arg) : quoted(std::string{'-', *p}.c_str());
                usage_error(("unknown option " + shown).c_str());
            }
            if (o->value_name == nullptr) {
                take_option(r, *o, nullptr, h);
                continue;
            }
            /* -xVALUE or -x VALUE, for a short option with a value */
            if (p[1] == '\0' && i + 1 == argc) {
                snprintf(what, sizeof what, "option '-%c' needs a value %s", *p, o->value_name);
                usage_error(what);
            }
            take_option(r, *o, p[1] != '\0' ? p + 1 : argv[++i], h);
            break;
        }
    }
}
