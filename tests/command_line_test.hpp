// Tests of the command line: arguments read or refused, the forms accepted, the help, the
// version and the man page.  Calls src/cli/ directly, and runs the binary with run() for the rest.

#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "src/cli/arguments.hpp"
#include "src/cli/options.hpp"
#include "src/decimal/walk.hpp"

#include "support/answers.hpp"
#include "support/oracles.hpp"
#include "support/tool.hpp"

namespace
{

// Pins down how the program reads its command line: which words it takes, what it prints and which
// status it ends with. Three tests call the parsing and quoting functions in this process; the
// others hand shell command lines, with $T in the place of the program, to run() and look at what
// comes back. Accepted forms end with status 0, an --nth past the last value with 1, and refused
// arguments with 2. The help, the version and the man page are held against the option table and
// the project's version, so the documents cannot drift from the code unnoticed. The tests share
// only constant text and can run in any order.
TEST(Arithmetic, ParseIntReadsAsPercentD)
{
    // A row's value counts only when its result is parsed::ok; the 0 in the refused rows is a
    // filler. Reading stops at the first character that cannot continue the decimal number, so
    // "12abc" is 12 and "0x1" is 0, both ok. The rows at 2147483647 and 2147483648 sit on either
    // side of INT_MAX, those at -2147483648 and -2147483649 on either side of INT_MIN.
    struct {
        const char* text;
        parsed result;
        int value;
    } cases[] = {
        {"12", parsed::ok, 12},
        {"+1", parsed::ok, 1},
        {" \t7", parsed::ok, 7},
        {"12abc", parsed::ok, 12},
        {"-0", parsed::ok, 0},
        {"2147483647", parsed::ok, INT_MAX},
        {"-2147483648", parsed::ok, INT_MIN},
        {"2147483648", parsed::too_large, 0},
        {"-2147483649", parsed::too_small, 0},
        {"99999999999999999999999", parsed::too_large, 0},
        {"-99999999999999999999999", parsed::too_small, 0},
        {"", parsed::not_a_number, 0},
        {"-", parsed::not_a_number, 0},
        {"abc", parsed::not_a_number, 0},
        {"0x1", parsed::ok, 0},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(parse_int(c.text, &value), c.result) << "'" << c.text << "'";
        // What a refused text leaves in value is not laid down here, so it is not compared.
        if (c.result == parsed::ok) {
            EXPECT_EQ(value, c.value) << "'" << c.text << "'";
        }
    }
    // The optional third argument receives the place where reading stopped. For " -12e2" the
    // blank, the sign and the digits are used up, and rest points at "e2".
    const char* rest = nullptr;
    int value = 0;
    // A failed parse ends the test here, because rest is worth reading only after parsed::ok.
    ASSERT_EQ(parse_int(" -12e2", &value, &rest), parsed::ok);
    EXPECT_STREQ(rest, "e2");
}

TEST(CommandLine, QuotedShowsEveryByteSafely)
{
    // A byte outside printable ASCII comes out as a backslash and three octal digits: 0x7f is 127,
    // written \177, and the two bytes of 0xc3 0xa9 become \303\251. The quote and the backslash
    // get a backslash in front, so neither can be mistaken for the closing quote or the start of
    // an escape.
    struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "''"},
        {"abc 12", "'abc 12'"},
        {"--\033[31m", "'--\\033[31m'"},
        {"a'b", "'a\\'b'"},
        {"a\\b", "'a\\\\b'"},
        {"\t\n\r", "'\\011\\012\\015'"},
        {"\x7f~", "'\\177~'"},
        {"\xc3\xa9", "'\\303\\251'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted(c.text), c.expected) << c.expected;
    /* Every byte but NUL, in one argument: only printable ASCII comes out. */
    std::string all;
    // The counter is an int because a char could never reach 256, and it starts at 1 because a NUL
    // would end the C string early.
    for (int c = 1; c < 256; ++c)
        all += char(c);
    for (char c : quoted(all.c_str()))
        ASSERT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
}

TEST(CommandLine, LargestNIsTheLimit)
{
    // The limit itself is still accepted. There is no bound of its own on the negative side:
    // anything an int can hold passes, down to INT_MIN.
    EXPECT_EQ(int_argument("n", "1073741822", MAX_N), MAX_N);
    EXPECT_EQ(int_argument("n", "-2147483648", MAX_N), INT_MIN);
    // A refusal ends the process, so the call has to run in a child process for the test to
    // survive it. The text is a regular expression matched against standard error, hence the
    // escaped parentheses.
    EXPECT_EXIT(int_argument("n", "1073741823", MAX_N), testing::ExitedWithCode(2),
                "temp: n: '1073741823' is too large \\(at most 1073741822\\)");
}

// The seven values for n = 1 in the order of the plain output, which is not ascending. The rows
// with --min, --max, --shard, --sorted and --nth can be worked out by hand from this list.
const std::string n1 = "77\n33\n39\n48\n32\n0\n35\n";
// The labelled line of the value 77, which is the larger of the two values that --min 40 leaves
// for n = 1.
const std::string n1_labelled_first = "i: 77 k: 59   (2 , 120)\n";

TEST(CommandLine, AcceptedForms)
{
    std::string n0 = "4\n0\n";
    // These expected texts are computed in this process by the search itself; true as the second
    // argument asks for the labelled form.
    std::string n7 = search_output(7, false);
    std::string n12 = search_output(12, false);
    std::string n1_labelled = search_output(1, true);
    /* Text after the digits keeps its meaning, the number before it, with
       one warning for each argument that has some. */
    auto ignoring = [](const char* name, const char* rest, const char* after) {
        // The number appears as it was read, not as it was typed: "-007y" for detail gives "temp:
        // detail: ignoring 'y' after -7".
        return std::string("temp: ") + name + ": ignoring " + rest + " after " + after + "\n";
    };
    // For n = 1, --min 33 --max 48 drops 77, 32 and 0 and keeps the rest in plain order: 33, 39,
    // 48, 35. Shard 1/2 holds the first four of the seven values and 2/2 the last three. --nth
    // counts in ascending order even without -s: sorted, the values are 0, 32, 33, 35, 39, 48, 77,
    // so --nth 3 is 33 and --nth 7 is 77. Within 33 to 48 the second is 35. A negative n is
    // accepted and has no values, so it prints nothing, or 0 with -c.
    struct {
        std::string command, out, err;
    } cases[] = {
        {"$T 0", n0, ""},
        {"$T -0", n0, ""},
        {"$T -- -0", n0, ""},
        {"$T 1", n1, ""},
        {"$T +1", n1, ""},
        {"$T ' 7'", n7, ""},
        {"$T -- 1", n1, ""},
        {"$T 1 0", n1, ""},
        {"$T 1 -0", n1, ""},
        {"$T 1 000", n1, ""},
        {"$T -l 1", n1_labelled, ""},
        {"$T --labelled 1", n1_labelled, ""},
        {"$T 1 -l", n1_labelled, ""},
        {"$T 1 1", n1_labelled, ""},
        {"$T 1 -3", n1_labelled, ""},
        {"$T -1", "", ""},
        {"$T -- -1", "", ""},
        {"$T -7", "", ""},
        {"$T -2147483648", "", ""},
        {"$T -l -2147483648 1", "", ""},
        {"$T 12abc", n12, ignoring("n", "'abc'", "12")},
        {"$T 1e2", n1, ignoring("n", "'e2'", "1")},
        {"$T 0x10", n0, ignoring("n", "'x10'", "0")},
        {"$T 7abc", n7, ignoring("n", "'abc'", "7")},
        {"$T '7 '", n7, ignoring("n", "' '", "7")},
        {"$T -1.5", "", ignoring("n", "'.5'", "-1")},
        {"$T \"$(printf '1\\033[2J')\"", n1, ignoring("n", "'\\033[2J'", "1")},
        /* The second argument: any decimal integer, however large; not zero
           selects the labelled form. */
        {"$T 1 99999999999", n1_labelled, ""},
        {"$T 1 -99999999999999999999999", n1_labelled, ""},
        {"$T 1 00000000000000000000000", n1, ""},
        {"$T 1 -007y", n1_labelled, ignoring("detail", "'y'", "-7")},
        {"$T 1 7x", n1_labelled, ignoring("detail", "'x'", "7")},
        {"$T 1 0x", n1, ignoring("detail", "'x'", "0")},
        {"$T 1e2 0x", n1, ignoring("n", "'e2'", "1") + ignoring("detail", "'x'", "0")},
        {"TEMP_PATH=limbs $T 1", n1, ""},
        {"TEMP_PATH=scalar $T -l 1", n1_labelled, ""},
        {"TEMP_PATH= $T 1", n1, ""},
        {"$T -c 1", "7\n", ""},
        {"$T --count 21", "13142\n", ""},
        {"$T -c -1", "0\n", ""},
        {"$T -s 1", "0\n32\n33\n35\n39\n48\n77\n", ""},
        {"$T --sorted -- 1", "0\n32\n33\n35\n39\n48\n77\n", ""},
        {"$T --min 33 --max 48 1", "33\n39\n48\n35\n", ""},
        {"$T --min=33 --max=0048 1", "33\n39\n48\n35\n", ""},
        {"$T 1 --max 32", "32\n0\n", ""},
        {"$T -cs --min 33 1", "5\n", ""},
        {"$T -sl --min=40 1", "i: 48 k: 28   (4 , 60)\n" + n1_labelled_first, ""},
        {"$T -s --min 78 1", "", ""},
        {"$T --min 40 --max 39 1", "", ""},
        {"$T -c --min 40 --max 39 1", "0\n", ""},
        {"$T -c --min 99999999999999999999999999999999 1", "0\n", ""},
        {"$T --shard 2/2 1", "32\n0\n35\n", ""},
        {"$T -c --shard 1/2 1", "4\n", ""},
        {"$T --shard=1/1 -j 3 1", n1, ""},
        {"$T -s --shard 1/2 -j2 1", "0\n32\n33\n35\n", ""},
        {"$T --nth 3 1", "33\n", ""},
        {"$T -s --nth=1 1", "0\n", ""},
        {"$T --nth 7 -j 3 1", "77\n", ""},
        {"$T --nth 0002 --min 40 -l 1", n1_labelled_first, ""},
        {"$T --nth 2 --min 33 --max 48 --tsv 1", "35\t11\t8\t30\n", ""},
    };
    for (const auto& c : cases) {
        outcome r = run(c.command);
        EXPECT_EQ(r.status, 0) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        // Standard error is compared whole, so a row with an empty err also proves that no warning
        // was printed.
        EXPECT_EQ(r.err, c.err) << c.command;
    }
}

TEST(CommandLine, NthPastTheLastValueSaysHowManyThereAre)
{
    // The count in the message is taken after --min and --max: with --max 0 only the value 0 is
    // left, hence "there is 1 value in the range". The words "in the range" appear only when a
    // bound was given. For n = 21 the number asked for is one more than the 13142 that --count
    // prints.
    struct {
        std::string command, message;
    } cases[] = {
        {"$T --nth 8 1", "--nth 8: past the last value: there are 7 values"},
        {"$T -l --nth 3 --min 40 1",
         "--nth 3: past the last value: there are 2 values in the range"},
        {"$T --nth 2 --max 0 1", "--nth 2: past the last value: there is 1 value in the range"},
        {"$T --nth 1 --min 78 1", "--nth 1: past the last value: there are 0 values in the range"},
        {"$T --nth 13143 21", "--nth 13143: past the last value: there are 13142 values"},
        {"$T --tsv --nth 99999999999999999999999999 30",
         "--nth 99999999999999999999999999: past the last value: there are " +
             split_lines(run("$T -c 30").out).at(0) + " values"},
        {"$T --nth 1 -1", "--nth 1: past the last value: there are 0 values"},
    };
    for (const auto& c : cases) {
        outcome r = run(c.command);
        // Status 1 keeps this apart from a usage error, which gives 2: the arguments were well
        // formed, but there is no such value.
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(r.out, "") << c.command;
        EXPECT_EQ(r.err, "temp: " + c.message + "\n") << c.command;
    }
}

TEST(CommandLine, HelpShowsUsageAndAnExample)
{
    // Help is given even without n, and an n beside it is not acted on.
    for (const char* command : {"$T -h", "$T --help", "$T --help 1"}) {
        outcome r = run(command);
        EXPECT_EQ(r.status, 0) << command;
        // Searching backwards from position 0 can match only at position 0, so this tests that the
        // output starts with the usage line.
        EXPECT_EQ(r.out.rfind(std::string(usage_line) + "\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("temp 1 "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    /* Every example says what it shows: a command, two spaces or more, and
       the words. */
    std::string help = run("$T --help").out;
    size_t examples = help.find("\nexamples:\n");
    ASSERT_NE(examples, std::string::npos);
    // 11 is the length of "\nexamples:\n": nine characters and two newlines. Everything from there
    // to the end of the help is taken as examples, so a section added after them would fail the
    // checks below.
    std::vector<std::string> lines = split_lines(help.substr(examples + 11));
    EXPECT_GE(lines.size(), 4u);
    for (const std::string& line : lines) {
        // The search starts at 2 to step over the indent, which is itself two spaces; the next
        // pair of spaces is the gap between the command and its words.
        size_t gap = line.find("  ", 2);
        EXPECT_EQ(line.rfind("  temp ", 0), 0u) << line;
        EXPECT_TRUE(gap != std::string::npos &&
                    line.find_first_not_of(' ', gap) != std::string::npos)
            << "an example that does not say what it shows: " << line;
    }
}

TEST(CommandLine, VersionIsTheProjectsEverywhere)
{
    /* TEMP_VERSION is the project's VERSION, from CMakeLists.txt. */
    outcome r = run("$T --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split_lines(r.out);
    // Without two lines the indexing below would run past the end of the vector, so the test stops
    // here.
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "temp " TEMP_VERSION);
    EXPECT_EQ(lines[1].rfind("Copyright (c) ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("MIT"), std::string::npos) << r.out;
    /* The man page's footer: .TH TEMP 1 "date" "temp VERSION" ... */
    std::string man = read_file(TEMP_SOURCE_DIR "/temp.1");
    std::string th = man.substr(0, man.find('\n'));
    // The quotes are part of the text looked for, so a longer version that merely begins with this
    // one does not match.
    EXPECT_NE(th.find("\"temp " TEMP_VERSION "\""), std::string::npos) << th;
}

TEST(CommandLine, ManPageNamesEveryOptionOfTheHelp)
{
    std::string help = run("$T --help").out;
    std::string man = read_file(TEMP_SOURCE_DIR "/temp.1");
    ASSERT_FALSE(man.empty());
    std::vector<std::string> names;
    // The names come from the program's own option table, so a new option is checked here without
    // any change to this test.
    for (const option_entry& o : options) {
        // A short_name of 0 marks an option that has only its long form.
        if (o.short_name != 0)
            names.push_back(std::string("-") + o.short_name);
        names.push_back(std::string("--") + o.long_name);
    }
    for (const std::string& name : names) {
        const char* option = name.c_str();
        EXPECT_NE(help.find(option), std::string::npos) << option;
        /* troff writes a '-' that must stay a hyphen-minus as "\-". */
        std::string escaped;
        // "--min" becomes "\-\-min", the form the man page has to contain.
        for (const char* p = option; *p; ++p)
            escaped += *p == '-' ? std::string("\\-") : std::string(1, *p);
        EXPECT_NE(man.find(escaped), std::string::npos) << option;
    }
    /* Every option but the help, the version and "--" has an example in the
       help, the man page and the README. */
    std::string readme = read_file(TEMP_SOURCE_DIR "/README.md");
    // If a heading is absent, find gives npos and substr throws std::out_of_range, which fails the
    // test rather than searching the wrong text.
    std::string help_examples = help.substr(help.find("examples:"));
    std::string man_examples = man.substr(man.find(".SH EXAMPLES"));
    for (const option_entry& o : options) {
        if (o.id == option::help || o.id == option::version || o.id == option::end)
            continue;
        std::string long_form = std::string("--") + o.long_name;
        // An option with no short form repeats its long one, so the search below needs no special
        // case.
        std::string short_form = o.short_name ? std::string("-") + o.short_name : long_form;
        // dash is how the given text writes a hyphen: "-" in the help and the README, "\-" in the
        // man page.
        auto shown = [&](const std::string& text, const std::string& dash) {
            auto in = [&](const std::string& form) {
                std::string escaped;
                for (char c : form)
                    escaped += c == '-' ? dash : std::string(1, c);
                // The space in front makes the form start a word, so "-s" is not found inside
                // "--sorted".
                return text.find(" " + escaped) != std::string::npos;
            };
            // One of the two forms is enough; an example need not show both.
            return in(long_form) || in(short_form);
        };
        EXPECT_TRUE(shown(help_examples, "-")) << long_form << " in the help's examples";
        EXPECT_TRUE(shown(man_examples, "\\-")) << long_form << " in the man page's examples";
        EXPECT_TRUE(shown(readme, "-")) << long_form << " in the README";
    }
    // The limit is written out as a number in both documents, so changing MAX_N means changing
    // them too.
    EXPECT_NE(man.find(std::to_string(MAX_N)), std::string::npos);
    EXPECT_NE(help.find(std::to_string(MAX_N)), std::string::npos);
    for (const char* section : {".SH EXIT STATUS", ".SH SEE ALSO", ".SH COPYRIGHT"})
        EXPECT_NE(man.find(section), std::string::npos) << section;
}

TEST(CommandLine, UsageErrors)
{
    // The message lists the paths this machine can run, so the expected text is built at run time:
    // "limbs" first, then the supported ones in table order. Where only scalar is supported it
    // reads "limbs, scalar".
    std::string paths = "limbs";
    for (const decimal_path& p : decimal_paths)
        if (p.supported())
            paths += std::string(", ") + p.name;
    // The word after --min, --max, --shard, --nth or -j is taken as its value even if it starts
    // with '-', so --min -1 is refused as negative and not as an unknown option. These values must
    // be wholly digits: --max 1e9 is an error, while 1e2 for n is only a warning. In a group of
    // short options the refused letter is named, so -lx complains of '-x'. A bad TEMP_PATH or a
    // clash of options is refused even for n = -1, which would print nothing.
    struct {
        std::string command, message;
    } cases[] = {
        {"TEMP_PATH=bogus $T 1",
         "TEMP_PATH: 'bogus' is not a path of this machine (" + paths + ")"},
        {"$T", "missing n"},
        {"$T -l", "missing n"},
        {"$T 1 2 3", "too many arguments"},
        {"$T abc", "n: 'abc' is not an integer"},
        {"$T ''", "n: '' is not an integer"},
        {"$T -", "n: '-' is not an integer"},
        {"$T -- -", "n: '-' is not an integer"},
        {"$T -- -l 1", "n: '-l' is not an integer"},
        {"$T 1073741823", "n: '1073741823' is too large (at most 1073741822)"},
        {"$T 2147483647", "n: '2147483647' is too large (at most 1073741822)"},
        {"$T 2147483648", "n: '2147483648' is too large (at most 1073741822)"},
        {"$T 99999999999", "n: '99999999999' is too large (at most 1073741822)"},
        {"$T -99999999999", "n: '-99999999999' is too small (at least -2147483648)"},
        {"$T 1 abc", "detail: 'abc' is not an integer"},
        {"$T 1 -", "detail: '-' is not an integer"},
        {"TEMP_PATH=bogus $T -1",
         "TEMP_PATH: 'bogus' is not a path of this machine (" + paths + ")"},
        {"$T --=1 1", "unknown option '--=1'"},
        {"$T -l- 1", "unknown option '-' in '-l-'"},
        {"$T -x 1", "unknown option '-x'"},
        {"$T --bogus 1", "unknown option '--bogus'"},
        {"$T \"$(printf '%s\\033[31m' --)\" 1", "unknown option '--\\033[31m'"},
        {"$T \"$(printf 'a\\n\\303\\251')\"", "n: 'a\\012\\303\\251' is not an integer"},
        {"$T --min -1 1", "--min: '-1' is negative"},
        {"$T --min abc 1", "--min: 'abc' is not a non-negative decimal integer"},
        {"$T --min= 1", "--min: '' is not a non-negative decimal integer"},
        {"$T --min ' 7' 1", "--min: ' 7' is not a non-negative decimal integer"},
        {"$T 1 --min", "option '--min' needs a value X"},
        {"$T --max -1 1", "--max: '-1' is negative"},
        {"$T --max 1e9 1", "--max: '1e9' is not a non-negative decimal integer"},
        {"$T 1 --max", "option '--max' needs a value Y"},
        {"$T --count=3 1", "option '--count' takes no value"},
        {"$T -lx 1", "unknown option '-x'"},
        {"$T --shard 1 5", "--shard: '1' is not of the form I/K"},
        {"$T --shard a/b 5", "--shard: 'a/b' is not of the form I/K"},
        {"$T --shard 1/2/3 5", "--shard: '1/2/3' is not of the form I/K"},
        {"$T --shard -1/2 5", "--shard: '-1/2' is not of the form I/K"},
        {"$T --shard 0/3 5", "--shard: '0/3' has I < 1 (it needs 1 <= I <= K)"},
        {"$T --shard 4/3 5", "--shard: '4/3' has I > K (it needs 1 <= I <= K)"},
        {"$T --shard 1/0 5", "--shard: '1/0' has K = 0 (it needs 1 <= I <= K)"},
        {"$T --shard 1/99999999999 5",
         "--shard: '1/99999999999' is too large (at most 2147483647)"},
        {"$T 5 --shard", "option '--shard' needs a value I/K"},
        {"$T -j 0 5", "--threads: '0' is too small (at least 1)"},
        {"$T -j -2 5", "--threads: '-2' is not a non-negative decimal integer"},
        {"$T --threads=x 5", "--threads: 'x' is not a non-negative decimal integer"},
        {"$T -j 2x 5", "--threads: '2x' is not a non-negative decimal integer"},
        {"$T -j 1025 5", "--threads: '1025' is too large (at most 1024)"},
        {"$T 5 -j", "option '-j' needs a value N"},
        {"$T --tsv -l 5", "options '--tsv' and '-l' (or a non-zero detail) cannot go together"},
        {"$T -l --tsv -s 5", "options '--tsv' and '-l' (or a non-zero detail) cannot go together"},
        {"$T --tsv 5 1", "options '--tsv' and '-l' (or a non-zero detail) cannot go together"},
        {"$T --tsv -c 5", "options '--tsv' and '-c' cannot go together"},
        {"$T --tsv=1 5", "option '--tsv' takes no value"},
        {"$T --nth 0 5", "--nth: '0' is zero (the first value is K = 1)"},
        {"$T --nth 000 5", "--nth: '000' is zero (the first value is K = 1)"},
        {"$T --nth -3 5", "--nth: '-3' is negative"},
        {"$T --nth abc 5", "--nth: 'abc' is not a positive decimal integer"},
        {"$T --nth= 5", "--nth: '' is not a positive decimal integer"},
        {"$T --nth 1e3 5", "--nth: '1e3' is not a positive decimal integer"},
        {"$T --nth ' 2' 5", "--nth: ' 2' is not a positive decimal integer"},
        {"$T 5 --nth", "option '--nth' needs a value K"},
        {"$T --nth 1 -c 5", "options '--nth' and '-c' cannot go together"},
        {"$T -cs --nth 1 -1", "options '--nth' and '-c' cannot go together"},
        {"$T --nth 1 --shard 1/2 5", "options '--nth' and '--shard' cannot go together"},
        {"$T --shard 1/1 --nth 1 5", "options '--nth' and '--shard' cannot go together"},
    };
    for (const auto& c : cases) {
        outcome r = run(c.command);
        EXPECT_EQ(r.status, 2) << c.command;
        // Nothing may reach standard output before the refusal, so a script reading it never sees
        // part of an answer.
        EXPECT_EQ(r.out, "") << c.command;
        /* As coreutils: what was wrong, then where to read more. */
        EXPECT_EQ(r.err, "temp: " + c.message + "\nTry 'temp --help' for more information.\n")
            << c.command;
    }
}

} // namespace
