"""Tests for the Python module temp, against the bytes of the program.

Run by ctest, with the module on PYTHONPATH and the program in TEMP_BINARY.
"""

import os
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest
import temp

TEMP = os.environ["TEMP_BINARY"]
EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


def program(*args):
    """What the program prints for args, as bytes."""
    return subprocess.run([TEMP, *map(str, args)], capture_output=True, check=True).stdout


def text_of(numbers):
    return "".join(f"{v}\n" for v in numbers).encode()


def tsv_of(lines):
    return "".join("\t".join(map(str, line)) + "\n" for line in lines).encode()


# Every mode and path of the program, each output at most some tens of MB:
# the command line's options, n, and the same as keyword arguments.
CASES = [
    ([], 0, {}),
    ([], 1, {}),
    ([], 21, {}),
    (["-j", "1"], 90, {"threads": 1}),
    (["-j", "3", "--shard", "7/40"], 200, {"threads": 3, "shard": (7, 40)}),
    (["-s"], 21, {"sorted": True}),
    (["-s", "-j", "2"], 70, {"sorted": True, "threads": 2}),
    (["-s", "--shard", "31/40"], 200, {"sorted": True, "shard": (31, 40)}),
    (["--min", "1000", "--max", str(10**29)], 40, {"min": 1000, "max": 10**29}),
    (["-s", "--min", str(10**38)], 30, {"sorted": True, "min": 10**38}),
    (["--shard", "2/50", "-j", "3"], 150, {"shard": (2, 50), "threads": 3}),
    (["--min", "50", "--max", "40"], 1, {"min": 50, "max": 40}),
    ([], -3, {}),
]


@pytest.mark.parametrize("args,n,options", CASES)
def test_values_lines_and_write_are_the_bytes_of_the_program(args, n, options, tmp_path):
    plain = program(*args, n)
    assert text_of(temp.values(n, **options)) == plain
    assert tsv_of(temp.lines(n, **options)) == program("--tsv", *args, n)
    path = tmp_path / "out"
    assert temp.write(path, n, **options) == plain.count(b"\n")
    assert path.read_bytes() == plain


@pytest.mark.parametrize("form,flag", [("labelled", "-l"), ("tsv", "--tsv")])
def test_write_takes_each_form_a_file_object_and_a_descriptor(form, flag, tmp_path):
    expected = program(flag, "-s", 60)
    with open(tmp_path / "object", "wb") as f:
        f.write(b"first\n")  # buffered: written before temp's bytes
        assert temp.write(f, 60, form=form, sorted=True) == expected.count(b"\n")
    assert (tmp_path / "object").read_bytes() == b"first\n" + expected
    fd = os.open(tmp_path / "fd", os.O_WRONLY | os.O_CREAT)
    try:
        temp.write(fd, 60, form=form, sorted=True)
    finally:
        os.close(fd)
    assert (tmp_path / "fd").read_bytes() == expected


def test_lines_are_numbers_that_solve_the_search():
    n = 30
    a, b = 10**n, 6**n
    N = 4 * a * b
    lines = list(temp.lines(n))
    for line in lines:
        assert (line.i - a - b) ** 2 - N == line.k**2
        assert line.d * line.q == N and line.q - line.d == 2 * line.k
    assert len(lines) == temp.count(n)
    assert temp.Line._fields == ("i", "k", "d", "q")


def test_a_value_of_more_than_4300_digits_is_exact():
    first = next(temp.values(3000))
    assert first == 10**3000 + 6**3000 + 1 + 60**3000
    assert first.bit_length() > 4300 * 3
    assert temp.nth(3000, 1, min=first) == first


@pytest.mark.parametrize("n", [0, 1, 21, 22, 100, 1000])
@pytest.mark.parametrize("bounds", [{}, {"min": 10**11, "max": 10**42}])
def test_count_and_nth_are_those_of_the_program(n, bounds):
    args = [a for key, v in bounds.items() for a in (f"--{key}", v)]
    count = int(program("-c", *args, n))
    assert temp.count(n, **bounds) == count
    for k in {1, count // 2 + 1, count}:
        if 1 <= k <= count:
            assert temp.nth(n, k, **bounds) == int(program("--nth", k, *args, n))
    s = "" if count == 1 else "s"
    in_range = " in the range" if bounds else ""
    with pytest.raises(IndexError, match=f"there (is|are) {count} value{s}{in_range}$"):
        temp.nth(n, count + 1, **bounds)


def test_version_is_the_programs():
    assert f"temp {temp.__version__}\n".encode() == program("--version").splitlines(True)[0]


BAD = [
    (lambda: temp.count(1.5), TypeError, "n must be an int"),
    (lambda: temp.values("5"), TypeError, "n must be an int"),
    (lambda: temp.count(2**70), ValueError, "n: an int of 71 bits is too large"),
    (lambda: temp.count(2**40), ValueError, "n: 1099511627776 is too large"),
    (lambda: temp.count(1073741823), ValueError, r"n: 1073741823 is too large \(at most 1073741822\)"),
    (lambda: temp.values(5, shard=(3, 2)), ValueError, r"shard: 3/2 has i > k"),
    (lambda: temp.values(5, shard=(0, 2)), ValueError, r"shard: 0/2 has i < 1"),
    (lambda: temp.values(5, shard=(1,)), ValueError, r"shard: must be a pair"),
    (lambda: temp.lines(5, shard=(1, 2**70)), ValueError, r"shard: k: an int of 71 bits is too large"),
    (lambda: temp.values(5, threads=2**31), ValueError, r"threads: 2147483648 is too large"),
    (lambda: temp.values(5, shard=(1.0, 2)), TypeError, r"shard: i must be an int, not float"),
    (lambda: temp.values(5, threads=-1), ValueError, "threads: -1 is negative"),
    (lambda: temp.count(5, min=-5), ValueError, "min: -5 is negative"),
    (lambda: temp.count(5, max=2.5), TypeError, "max must be an int"),
    (lambda: temp.nth(5, 0), ValueError, r"k: 0 is zero"),
    (lambda: temp.nth(5, -2), ValueError, "k: -2 is negative"),
    (lambda: temp.nth(1, 8), IndexError, "there are 7 values"),
    (lambda: temp.write(os.devnull, 5, form="json"), ValueError, "form: 'json' is none of"),
    (lambda: temp.write("/nonexistent/dir/out", 5), FileNotFoundError, "/nonexistent/dir/out"),
    (lambda: temp.write(10**6, 5), OSError, "Bad file descriptor"),
    (lambda: temp.write(2**40, 5), ValueError, "file: 1099511627776 is too large"),
    (lambda: temp.write(type("F", (), {"fileno": lambda self: "1"})(), 5), TypeError,
     r"file.fileno\(\) must be an int, not str"),
]


@pytest.mark.parametrize("call,error,says", BAD)
def test_bad_input_raises_as_python_does(call, error, says):
    with pytest.raises(error, match=says):
        call()


def test_memory_too_small_for_the_set_up_is_memory_error():
    """Under ulimit -v the set-up of n = 10^9 (some 9 GB) cannot be made: a
    MemoryError, where GMP, which cannot fail softly, would abort Python."""
    script = (
        "import resource, temp\n"
        "resource.setrlimit(resource.RLIMIT_AS, (400 << 20, resource.RLIM_INFINITY))\n"
        "try:\n"
        "    temp.count(10**9)\n"
        "except MemoryError:\n"
        "    print('MemoryError')\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert (run.returncode, run.stdout, run.stderr) == (0, "MemoryError\n", "")


def test_a_bad_argument_leaves_the_file_to_write_as_it_was(tmp_path):
    path = tmp_path / "kept"
    path.write_bytes(b"kept\n")
    with pytest.raises(ValueError, match="threads: 5000 is too large"):
        temp.write(path, 5, threads=5000)
    assert path.read_bytes() == b"kept\n"


@pytest.mark.parametrize("call", ["temp.count(10**7)", "temp.write(os.devnull, 300)",
                                  "next(temp.values(10**7))", "sum(temp.values(300))"])
def test_python_exits_cleanly_with_a_daemon_thread_inside_a_call(call):
    """Python 3.11 ends a daemon thread that takes the GIL back as it exits with
    pthread_exit, an unwinding that a destructor, or a catch that keeps it,
    turns into an abort."""
    script = (
        "import os, sys, threading, time, temp\n"
        f"threading.Thread(target=lambda: {call}, daemon=True).start()\n"
        "time.sleep(0.5)\n"
        "print('exit', flush=True)\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (run.returncode, run.stdout, run.stderr) == (0, "exit\n", "")


def test_negative_n_and_an_empty_range_have_no_values():
    assert temp.count(-1) == 0 and list(temp.values(-7)) == [] and list(temp.lines(-1)) == []
    assert temp.count(21, min=10**30, max=5) == 0
    assert list(temp.values(21, min=10**30, max=5)) == []


def test_two_iterators_at_once_and_calls_on_threads():
    pairs = list(zip(temp.values(40), temp.values(41)))
    forty, forty_one = program(40).split(), program(41).split()
    assert [(str(x).encode(), str(y).encode()) for x, y in pairs] == list(zip(forty, forty_one))
    jobs = [(n, options) for _, n, options in CASES[1:8]]
    alone = [text_of(temp.values(n, **o)) for n, o in jobs]
    counts = [temp.count(n) for n, _ in jobs]
    with ThreadPoolExecutor(len(jobs) * 2) as pool:
        together = pool.map(lambda job: text_of(temp.values(job[0], **job[1])), jobs)
        counted = pool.map(lambda job: temp.count(job[0]), jobs)
        assert list(together) == alone and list(counted) == counts


def threads_now():
    return len(os.listdir("/proc/self/task"))


def threads_settle(expected):
    for _ in range(100):
        if threads_now() == expected:
            break
        time.sleep(0.01)
    return threads_now()


@pytest.mark.parametrize("leave", ["break", "close", "del"])
def test_an_iterator_left_early_leaves_no_thread(leave):
    before = threads_now()
    values = temp.values(300, threads=3)  # 11.7 GB, were it read to the end
    for i, _ in enumerate(values):
        if i == 1000:
            break
    assert threads_now() > before
    if leave == "close":
        values.close()
        assert list(values) == []
    elif leave == "del":
        del values
    else:
        for _ in temp.values(300, threads=3):
            break  # the loop's own iterator, gone with the loop
        values.close()
    assert threads_settle(before) == before


def interrupt_after(seconds, sent):
    """SIGINT to this process after seconds, from a thread, its time put in sent.

    That thread needs the GIL to send it, which a loop in C hands over only
    between chunks of lines, and then often to itself again: the signal may
    leave late (0.02 to 0.16 s here), so a stop is timed from its sending."""
    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(seconds, send)
    timer.start()
    return timer


@pytest.mark.parametrize(
    "call,after",
    [
        (lambda: temp.count(10**7), 1.0),  # 7.7 s whole; its set-up's steps take up to 0.5 s
        (lambda: temp.write(os.devnull, 300), 0.3),  # 11.7 GB
        (lambda: next(temp.values(10**6)), 0.1),  # waiting 0.3 s for the first chunk
        (lambda: sum(1 for _ in temp.values(300)), 0.3),
        (lambda: sum(temp.values(300)), 0.3),  # a loop in C: no Python code between values
    ],
    ids=["count", "write", "first value", "loop", "loop in C"],
)
def test_ctrl_c_stops_a_long_call_within_half_a_second(call, after):
    before = threads_now()
    sent = []
    timer = interrupt_after(after, sent)
    with pytest.raises(KeyboardInterrupt):
        call()
    stopped = time.monotonic()
    timer.join()
    assert stopped - sent[0] < 0.5
    assert threads_settle(before) == before


def test_the_digits_example_counts_every_value(tmp_path):
    n = 30
    run = subprocess.run(
        [sys.executable, os.path.join(EXAMPLES, "digits.py"), str(n), str(tmp_path / "d.png")],
        capture_output=True, text=True, check=True)
    table = dict(map(int, line.split()) for line in run.stdout.splitlines()[1:])
    by_digits = {}
    for v in temp.values(n):
        by_digits[len(str(v))] = by_digits.get(len(str(v)), 0) + 1
    assert {d: c for d, c in table.items() if c} == by_digits
    assert (tmp_path / "d.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_installed_where_its_python_finds_it(tmp_path):
    where, prefix = os.environ["TEMP_PYTHON_INSTALL_DIR"], os.environ["TEMP_INSTALL_PREFIX"]
    subprocess.run([os.environ["TEMP_CMAKE"], "--install", os.environ["TEMP_BUILD_DIR"],
                    "--prefix", str(tmp_path)], check=True, capture_output=True)
    env = dict(os.environ, PYTHONPATH=str(tmp_path / where))
    run = subprocess.run([sys.executable, "-c", "import temp; print(temp.__file__, temp.count(21))"],
                         env=env, capture_output=True, text=True, check=True)
    assert run.stdout.startswith(str(tmp_path / where)) and run.stdout.endswith(" 13142\n")
    # Under the prefix it was configured for, that directory is on the Python's own path.
    env.pop("PYTHONPATH")
    own = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"],
                         env=env, capture_output=True, text=True, check=True).stdout.split("\n")
    assert os.path.join(prefix, where) in own
