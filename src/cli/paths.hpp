// How the lines of a run are made, as the environment says: TEMP_PATH forces
// the search on base 10^18 or one decimal path, TEMP_VMSPLICE lending or
// copying.  Uses decimal/walk.hpp and cli/arguments.hpp.

#pragma once

#include "../decimal/walk.hpp"
#include "../output/chunks.hpp"
#include "arguments.hpp"
#include <cstdlib>
#include <cstring>
#include <string>

/* How the plain and labelled lines are made. */
enum class lines_by {
    fastest,  /* int128 up to n = 21 (fewer instructions there), decimals past it
                 where there is vector code */
    decimals, /* the decimal search, on the path that TEMP_PATH names */
    limbs,    /* the search on int128 up to n = 21 and on base 10^18 past it */
};

/* The decimal path in use: the fastest that the processor has. */
static void choose_fastest_path()
{
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            decimal_path_in_use = &p;
}

/* Choose, once, how the lines are made, as TEMP_PATH says ("limbs" or the
   name of a decimal path), and whether they are lent to a pipe, as
   TEMP_VMSPLICE says; the decimal path is the fastest that the processor has
   unless TEMP_PATH names one. */
static lines_by choose_path()
{
    choose_fastest_path();
    set_up_lending(getenv("TEMP_VMSPLICE"));
    const char* name = getenv("TEMP_PATH");
    if (name == nullptr || *name == '\0')
        return lines_by::fastest;
    if (strcmp(name, "limbs") == 0)
        return lines_by::limbs;
    for (const decimal_path& p : decimal_paths)
        if (strcmp(name, p.name) == 0 && p.supported()) {
            decimal_path_in_use = &p;
            return lines_by::decimals;
        }
    std::string what = "TEMP_PATH: " + quoted(name) + " is not a path of this machine (limbs";
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            what += std::string(", ") + p.name;
    usage_error((what + ")").c_str());
}
