// Running the tool: its output captured in this process, and the binary (TEMP_BINARY) run in a
// shell, started without one into a sink, or read through pipes.  Uses output/ of src/ only.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "src/output/chunks.hpp"
#include "src/output/lines.hpp"

namespace
{

/* Run f with the tool's output going to a fresh file, which is returned. */
template <class F> FILE* run_into_file(F f)
{
    FILE* file = tmpfile();
    int saved = output->out_fd;
    output->out_fd = fileno(file);
    f();
    out_flush();
    output->out_fd = saved;
    return file;
}

/* Run f with the tool's output going to a fresh file, and return what it wrote. */
template <class F> std::string capture(F f)
{
    FILE* file = run_into_file(f);
    std::string text;
    rewind(file);
    for (int c; (c = getc(file)) != EOF;)
        text += char(c);
    fclose(file);
    return text;
}

struct outcome {
    int status; /* exit status, or 128 + the signal that ended the shell */
    std::string out, err;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* Run a shell command in which $T names the tool, capturing its output. */
outcome run(const std::string& command)
{
    static const std::string dir = [] {
        char path[] = "/tmp/temp_test.XXXXXX";
        return std::string(mkdtemp(path));
    }();
    setenv("T", TEMP_BINARY, 1);
    std::string full = "{ " + command + " ; } >" + dir + "/out 2>" + dir + "/err";
    int raw = system(full.c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {status, read_file(dir + "/out"), read_file(dir + "/err")};
}

/* Start the tool with args, with no shell between: its standard output on
   out_fd, its standard error into the file err_path, its address space
   limited to limit_mb MB when that is not 0, and SIGPIPE ignored when asked. */
pid_t start_tool(const std::vector<const char*>& args, int out_fd, const std::string& err_path,
                 long limit_mb = 0, bool ignore_sigpipe = false,
                 const std::function<void()>& before_exec = {})
{
    std::vector<char*> argv = {const_cast<char*>(TEMP_BINARY)};
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        closefrom(3); /* the read end of a pipe, above all */
        if (limit_mb != 0) {
            struct rlimit limit = {rlim_t(limit_mb) << 20, rlim_t(limit_mb) << 20};
            setrlimit(RLIMIT_AS, &limit);
        }
        signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (before_exec)
            before_exec();
        execv(TEMP_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

/* The wait status of a child. */
int wait_for(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

/* The file for a started tool's standard error. */
std::string err_path()
{
    return testing::TempDir() + "temp_test_err." + std::to_string(getpid());
}

/* What the last started tool wrote on standard error; the file goes. */
std::string take_err()
{
    std::string err = read_file(err_path());
    unlink(err_path().c_str());
    return err;
}

/* Where a started tool's standard output goes. */
enum class sink { file, null, pipe_copied, pipe_lent, socket };

/* Read n bytes from fd, or as many as come before its end; then close it. */
std::string read_and_close(int fd, size_t n)
{
    std::string got(n, '\0');
    size_t have = 0;
    for (ssize_t r; have < n && (r = read(fd, &got[have], n - have)) > 0;)
        have += size_t(r);
    close(fd);
    got.resize(have);
    return got;
}

/* Run the tool with args into the sink until it has written the first n
   bytes, and return them; a file and /dev/null take no more than that (a
   file refuses the rest, /dev/null ends the run after a second of CPU);
   a pipe and a socket are closed.  status is the tool's wait status. */
std::string first_bytes(const std::vector<const char*>& args, sink to, size_t n, int& status)
{
    std::string got;
    if (to == sink::file || to == sink::null) {
        FILE* file = tmpfile();
        int fd = to == sink::file ? fileno(file) : open("/dev/null", O_WRONLY);
        status = wait_for(start_tool(args, fd, err_path(), 0, false, [&] {
            if (to == sink::file) {
                struct rlimit size = {rlim_t(n), rlim_t(n)};
                setrlimit(RLIMIT_FSIZE, &size);
                signal(SIGXFSZ, SIG_IGN); /* so that a write past it fails with EFBIG */
            } else {
                struct rlimit cpu = {1, 2};
                setrlimit(RLIMIT_CPU, &cpu);
            }
        }));
        if (to == sink::file && lseek(fd, 0, SEEK_SET) == 0)
            got = read_and_close(dup(fd), n + 1);
        else
            close(fd);
        fclose(file);
        return got;
    }
    int ends[2];
    if (to == sink::socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 : pipe(ends) != 0)
        return "no pipe or socket";
    setenv("TEMP_VMSPLICE", to == sink::pipe_lent ? "1" : "0", 1);
    pid_t pid = start_tool(args, ends[1], err_path());
    unsetenv("TEMP_VMSPLICE");
    close(ends[1]);
    got = read_and_close(ends[0], n);
    status = wait_for(pid);
    return got;
}

/* The place of the first byte where got and expected differ, or got's
   length: no diff of strings of megabytes. */
size_t first_difference(const std::string& got, const std::string& expected)
{
    auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return size_t(at.first - got.begin());
}

/* How the tool's pipe is written and read in read_through_pipe. */
struct pipe_reading {
    bool lend;    /* the tool runs with TEMP_VMSPLICE=1, where its decimal
                     output lends pages */
    bool threads; /* on three threads, else on one */
    bool onward;  /* relays splice the tool's pipe on through eight more of 1 MiB,
                     as pv may through one, and this process reads the last:
                     a slow reader then leaves 9 MiB of lent pages in pipes */
};

/* Run the tool for n with its output into a pipe that this process reads
   with read sizes taken in turn from sizes, sleeping pause microseconds after
   each read; return all that it read.  With here, a copy of this process
   runs it instead of the tool, lending as how says; with sorted, the tool
   prints its values in ascending order, with the arguments extra before n. */
std::string read_through_pipe(const char* n, const std::vector<size_t>& sizes, unsigned pause,
                              pipe_reading how, const std::function<void()>& here = {},
                              bool sorted = false, const std::vector<std::string>& extra = {})
{
    int ends[2];
    if (pipe(ends) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (here) {
            lend_pages = how.lend ? lending::always : lending::never;
            here();
            out_flush();
            _exit(0);
        }
        setenv("TEMP_VMSPLICE", how.lend ? "1" : "0", 1);
        const char* j = how.threads ? "3" : "1";
        if (sorted) {
            std::vector<char*> argv = {const_cast<char*>(TEMP_BINARY), const_cast<char*>("-j"),
                                       const_cast<char*>(j), const_cast<char*>("-s")};
            for (const std::string& arg : extra)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(const_cast<char*>(n));
            argv.push_back(nullptr);
            execv(TEMP_BINARY, argv.data());
        } else
            execl(TEMP_BINARY, TEMP_BINARY, "-j", j, n, (char*)nullptr);
        _exit(127);
    }
    close(ends[1]);
    std::vector<pid_t> relays;
    for (int stage = 0; stage < (how.onward ? 8 : 0); ++stage) {
        int next[2];
        if (pipe(next) != 0)
            return "pipe failed";
        pid_t relay = fork();
        if (relay == 0) {
            close(next[0]);
            fcntl(next[1], F_SETPIPE_SZ, 1 << 20);
            while (splice(ends[0], nullptr, next[1], nullptr, 1 << 20, SPLICE_F_MOVE) > 0) {
            }
            _exit(0);
        }
        relays.push_back(relay);
        close(next[1]);
        close(ends[0]);
        ends[0] = next[0];
    }
    std::string out;
    std::vector<char> buffer(*std::max_element(sizes.begin(), sizes.end()));
    for (size_t j = 0;; ++j) {
        ssize_t got = read(ends[0], buffer.data(), sizes[j % sizes.size()]);
        if (got <= 0)
            break;
        out.append(buffer.data(), size_t(got));
        if (pause != 0)
            usleep(pause);
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << n;
    for (pid_t relay : relays)
        waitpid(relay, nullptr, 0);
    return out;
}

} // namespace
