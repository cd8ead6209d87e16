// Tests for temp: its functions called directly, its output checked against
// independent oracles, and the program run from the command line.

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

#define main temp_main
#include "temp.cpp"
#undef main

// The program's functions are static, so the tests are this one translation unit with it: the
// support first, then the tests by area, each a header, which register in this order.
#include "support/answers.hpp"
#include "support/oracles.hpp"
#include "support/tool.hpp"

// The search at both widths, int128 and wide.
#include "numbers_test.hpp"
// The decimal paths: their steps and their output.
#include "decimal_test.hpp"
// Arguments, options, the help, the version and the man page.
#include "command_line_test.hpp"
// The binary run: into every sink, through pipes, in little memory.
#include "black_box_test.hpp"
// Writes in pieces, lent pages, running out of memory, in this process.
#include "output_test.hpp"
// Counts, ranges and the sorted order.
#include "by_size_test.hpp"
// Shards and threads.
#include "slices_test.hpp"
