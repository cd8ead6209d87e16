// The Python module temp: the library's calls (include/temp.hpp) for Python.
//
//     >>> import temp
//     >>> temp.count(1000)
//     1275891893
//     >>> list(temp.values(1))
//     [77, 33, 39, 48, 32, 0, 35]
//     >>> next(temp.lines(1))
//     Line(i=77, k=59, d=2, q=120)
//
// Integers cross in binary: a value's decimal text, as the engine makes it,
// becomes limbs with GMP's mpn_set_str (subquadratic, and free of Python's
// limit on the digits of int(str)), and the limbs a Python int.  The engine
// computes with the GIL released; a call waits for it in steps of 50 ms, and
// checks for a signal (Ctrl-C) at each, which cancels the call.

#include <pybind11/pybind11.h>

#include <temp.hpp>

#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cxxabi.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace py = pybind11;

namespace
{

/* Python's own exception for each of the library's. */
void set_python_error(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const py::error_already_set& e) {
        py::error_already_set(e).restore();
    } catch (const py::builtin_exception& e) { /* py::value_error and its kind */
        e.set_error();
    } catch (const temp::past_the_last& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const temp::bad_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const temp::write_error& e) {
        errno = e.number;
        PyErr_SetFromErrno(PyExc_OSError);
    } catch (const temp::cancelled& e) {
        PyErr_SetString(PyExc_KeyboardInterrupt, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

/* A signal's Python exception, already set: a call stops for it. */
struct interrupted {
};

/* The GIL released while the engine works, taken back by take_back() in
   plain code, never in a destructor: where Python 3.11 ends a daemon thread
   that takes the GIL back while the interpreter exits, it does so with
   pthread_exit, whose unwinding (abi::__forced_unwind) would end in
   std::terminate in a destructor, and in an abort in a catch that does not
   throw it on. */
class gil_released
{
  public:
    gil_released() : saved(PyEval_SaveThread()) {}
    gil_released(const gil_released&) = delete;
    gil_released& operator=(const gil_released&) = delete;
    /* Check for a signal, the GIL held for that alone: where one came (Ctrl-C),
       its exception is set and interrupted thrown. */
    void check_signals()
    {
        PyEval_RestoreThread(saved);
        const int caught = PyErr_CheckSignals();
        saved = PyEval_SaveThread();
        if (caught != 0)
            throw interrupted{};
    }
    void take_back() { PyEval_RestoreThread(saved); }

  private:
    PyThreadState* saved;
};

constexpr auto POLL = std::chrono::milliseconds(50);

/* The result of call(o), o with a cancel flag of its own, computed on a
   thread of its own while this one waits with the GIL released, checking for
   a signal every POLL: where one comes, the flag is set, the call ends, and
   the signal's exception is raised. */
template <class Call> auto interruptible(temp::options o, Call call)
{
    using result_type = decltype(call(o));
    std::atomic<bool> cancel = false;
    o.cancel = &cancel;
    std::optional<result_type> result;
    std::exception_ptr failure;
    bool interrupted_here = false;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    gil_released unlocked;
    std::optional<std::thread> worker;
    try {
        worker.emplace([&] {
            try {
                result.emplace(call(o));
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(lock);
            done = true;
            finished.notify_one();
        });
    } catch (...) { /* no thread */
        unlocked.take_back();
        throw;
    }
    try {
        std::unique_lock<std::mutex> hold(lock);
        while (!finished.wait_for(hold, POLL, [&] { return done; })) {
            if (interrupted_here)
                continue;
            hold.unlock();
            try {
                unlocked.check_signals();
            } catch (const interrupted&) {
                interrupted_here = true;
                cancel = true;
            }
            hold.lock();
        }
    } catch (const abi::__forced_unwind&) { /* the interpreter exits: stop the call, then end */
        cancel = true;
        worker->join();
        throw;
    }
    worker->join();
    unlocked.take_back();
    if (interrupted_here)
        throw py::error_already_set();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

/* v as a Python int: an int, or an integer of another kind (numpy's, say,
   with __index__); anything else, a float included, TypeError. */
py::int_ integer(py::handle v, const std::string& name)
{
    if (PyLong_Check(v.ptr()))
        return py::reinterpret_borrow<py::int_>(v);
    if (!PyFloat_Check(v.ptr()) && PyIndex_Check(v.ptr())) {
        PyObject* i = PyNumber_Index(v.ptr());
        if (i == nullptr)
            throw py::error_already_set();
        return py::reinterpret_steal<py::int_>(i);
    }
    throw py::type_error(name + " must be an int, not " + Py_TYPE(v.ptr())->tp_name);
}

/* The message of an int argument above its bound: the int itself, or its
   size where its digits are many. */
std::string too_large(const std::string& name, const py::int_& v, long long bound)
{
    const size_t bits = py::cast<size_t>(v.attr("bit_length")());
    return name + ": " +
           (bits <= 64 ? py::str(py::handle(v)).cast<std::string>()
                       : "an int of " + std::to_string(bits) + " bits") +
           " is too large (at most " + std::to_string(bound) + ")";
}

/* v as a C int (a shard's part, the threads): ValueError above INT_MAX, and
   INT_MIN below INT_MIN, which the library then refuses, saying why. */
int small_int(py::handle v, const std::string& name)
{
    py::int_ i = integer(v, name);
    int overflow = 0;
    long long x = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
    if (overflow > 0 || x > INT_MAX)
        throw py::value_error(too_large(name, i, INT_MAX));
    return overflow < 0 || x < INT_MIN ? INT_MIN : int(x);
}

/* A Python int as a GMP integer, through its bytes. */
mpz_class to_mpz(py::handle v, const char* name)
{
    const py::int_ value = integer(v, name);
    const bool negative = PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT) == 1;
    py::int_ magnitude = value;
    if (negative) {
        PyObject* m = PyNumber_Absolute(value.ptr());
        if (m == nullptr)
            throw py::error_already_set();
        magnitude = py::reinterpret_steal<py::int_>(m);
    }
    const size_t bits = py::cast<size_t>(magnitude.attr("bit_length")());
    py::bytes bytes = magnitude.attr("to_bytes")((bits + 7) / 8, "little");
    std::string_view b = bytes;
    mpz_class out;
    mpz_import(out.get_mpz_t(), b.size(), -1, 1, 0, 0, b.data());
    return negative ? mpz_class(-out) : out;
}

/* A GMP integer as a Python int, through its limbs' bytes. */
PyObject* from_limbs(const mp_limb_t* limbs, size_t size)
{
    static_assert(std::endian::native == std::endian::little ||
                  std::endian::native == std::endian::big);
    if constexpr (std::endian::native == std::endian::little) {
#if PY_VERSION_HEX >= 0x030D0000
        return PyLong_FromUnsignedNativeBytes(limbs, size * sizeof *limbs,
                                              Py_ASNATIVEBYTES_LITTLE_ENDIAN);
#else
        return _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(limbs),
                                     size * sizeof *limbs, 1, 0);
#endif
    } else {
        std::vector<unsigned char> bytes(size * sizeof *limbs);
        for (size_t i = 0; i < size; ++i)
            for (size_t j = 0; j < sizeof *limbs; ++j)
                bytes[i * sizeof *limbs + j] = static_cast<unsigned char>(limbs[i] >> (8 * j));
        return _PyLong_FromByteArray(bytes.data(), bytes.size(), 1, 0);
    }
}

py::object from_mpz(const mpz_class& v)
{
    const mpz_srcptr z = v.get_mpz_t();
    py::object magnitude =
        py::reinterpret_steal<py::object>(from_limbs(mpz_limbs_read(z), mpz_size(z)));
    if (!magnitude)
        throw py::error_already_set();
    if (sgn(v) >= 0)
        return magnitude;
    PyObject* negative = PyNumber_Negative(magnitude.ptr());
    if (negative == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(negative);
}

/* Decimal text to Python ints, with its scratch kept from value to value. */
class decimal_to_int
{
  public:
    /* The int of the digits at p (n of them, n > 0), or null with the
       Python error set. */
    PyObject* operator()(const char* p, size_t n)
    {
        if (n <= 19) { /* below 10^19: one unsigned 64-bit word */
            unsigned long long v = 0;
            for (size_t i = 0; i < n; ++i)
                v = v * 10 + static_cast<unsigned char>(p[i] - '0');
            return PyLong_FromUnsignedLongLong(v);
        }
        if (digits.size() < n) {
            digits.resize(n);
            limbs.resize(n / 19 + 2); /* 10^19 < 2^64: a limb for each 19 digits, and one more */
        }
        /* digits.data() held here: read again for each byte, as a store of a char
           may change it, it kept the loop from being vectorised, and iterating
           n = 100 took 0.29 s instead of 0.23 */
        unsigned char* d = digits.data();
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<unsigned char>(p[i] - '0');
        const mp_size_t size = mpn_set_str(limbs.data(), digits.data(), n, 10);
        return from_limbs(limbs.data(), size_t(size));
    }

  private:
    std::vector<unsigned char> digits;
    std::vector<mp_limb_t> limbs;
};

/* The options of a call from its keyword arguments. */
temp::options call_options(py::handle min, py::handle max, bool sorted, py::handle shard,
                           py::handle threads)
{
    temp::options o;
    o.sorted = sorted;
    if (!min.is_none())
        o.min = to_mpz(min, "min");
    if (!max.is_none())
        o.max = to_mpz(max, "max");
    if (!shard.is_none()) {
        if (!PyTuple_Check(shard.ptr()) || PyTuple_GET_SIZE(shard.ptr()) != 2)
            throw py::value_error("shard: must be a pair (i, k), as shard=(2, 5) for --shard 2/5");
        int parts[2];
        for (int j = 0; j < 2; ++j)
            parts[j] =
                small_int(PyTuple_GET_ITEM(shard.ptr(), j), j == 0 ? "shard: i" : "shard: k");
        o.shard_i = parts[0];
        o.shard_k = parts[1];
    }
    if (!threads.is_none())
        o.threads = small_int(threads, "threads");
    return o;
}

/* The exponent n: an int (TypeError otherwise); ValueError above the largest
   n, and any negative n as -1, which has no values. */
int exponent(py::handle n)
{
    py::int_ v = integer(n, "n");
    int overflow = 0;
    long long e = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (overflow > 0 || e > temp::max_n)
        throw py::value_error(too_large("n", v, temp::max_n));
    return overflow < 0 || e < 0 ? -1 : int(e);
}

/* The namedtuple temp.Line. */
PyTypeObject* line_type = nullptr;

/* An iteration over the lines of a call, as Python ints (values) or Lines
   (lines): a Python iterator on the library's lines_reader, taking whole
   chunks of lines with the GIL released and reading them with it held. */
struct reader_object {
    PyObject_HEAD;
    struct state {
        std::optional<temp::lines_reader> reader;
        const char* at = nullptr; /* the lines of the chunk at hand, not yet read */
        const char* end = nullptr;
        bool busy = false; /* a thread is in next(): another may not enter */
        decimal_to_int to_int;
    };
    state* s;
    bool labelled;
};

/* End the engine of an iteration: its threads end, without the GIL held. */
void leave(reader_object::state& s)
{
    if (s.reader) {
        gil_released unlocked;
        s.reader.reset();
        unlocked.take_back();
    }
    s.at = s.end = nullptr;
}

/* Take the next chunk of lines; false at the end or with a Python error set. */
bool take_lines(reader_object::state& s)
{
    if (!s.reader)
        return false;
    /* A loop in C (sum, list) runs no Python code between values, where a
       signal is seen: it is checked here, chunk by chunk. */
    if (PyErr_CheckSignals() != 0)
        return false;
    std::string_view lines;
    bool got = false;
    std::exception_ptr failure;
    gil_released unlocked;
    try {
        got = s.reader->next_lines(lines, [&] { unlocked.check_signals(); });
    } catch (const abi::__forced_unwind&) { /* the interpreter exits, and ends this thread */
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    unlocked.take_back();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const interrupted&) {
            return false; /* KeyboardInterrupt is set; the iteration may go on later */
        } catch (...) {
            set_python_error(std::current_exception());
            leave(s);
            return false;
        }
    }
    if (!got) {
        leave(s);
        return false;
    }
    s.at = lines.data();
    s.end = lines.data() + lines.size();
    return true;
}

/* The next line's numbers (one, or four tab-separated), read from s.at. */
PyObject* read_line(reader_object::state& s, bool labelled)
{
    const char* newline = static_cast<const char*>(memchr(s.at, '\n', size_t(s.end - s.at)));
    if (!labelled) {
        PyObject* v = s.to_int(s.at, size_t(newline - s.at));
        s.at = newline + 1;
        return v;
    }
    PyObject* line = line_type->tp_alloc(line_type, 4);
    if (line == nullptr)
        return nullptr;
    for (Py_ssize_t j = 0; j < 4; ++j) {
        const char* stop =
            j < 3 ? static_cast<const char*>(memchr(s.at, '\t', size_t(newline - s.at))) : newline;
        PyObject* v = s.to_int(s.at, size_t(stop - s.at));
        if (v == nullptr) {
            Py_DECREF(line);
            return nullptr;
        }
        PyTuple_SET_ITEM(line, j, v);
        s.at = stop + 1;
    }
    return line;
}

PyObject* reader_next(PyObject* self)
{
    auto* r = reinterpret_cast<reader_object*>(self);
    reader_object::state& s = *r->s;
    try {
        if (s.at == s.end) {
            if (s.busy) {
                PyErr_SetString(PyExc_ValueError, "iterator already executing");
                return nullptr;
            }
            s.busy = true;
            const bool got = take_lines(s);
            s.busy = false;
            if (!got)
                return nullptr;
        }
        return read_line(s, r->labelled);
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) { /* out of memory for a value's digits */
        s.busy = false;
        set_python_error(std::current_exception());
        return nullptr;
    }
}

PyObject* reader_close(PyObject* self, PyObject*)
{
    reader_object::state& s = *reinterpret_cast<reader_object*>(self)->s;
    if (s.busy) {
        PyErr_SetString(PyExc_ValueError, "iterator already executing");
        return nullptr;
    }
    leave(s);
    Py_RETURN_NONE;
}

void reader_dealloc(PyObject* self)
{
    auto* r = reinterpret_cast<reader_object*>(self);
    PyTypeObject* type = Py_TYPE(self);
    if (r->s != nullptr) {
        leave(*r->s);
        delete r->s;
    }
    type->tp_free(self);
    Py_DECREF(type);
}

PyMethodDef reader_methods[] = {
    {"close", reader_close, METH_NOARGS, "Stop the iteration and its threads at once."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot reader_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(reader_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(reader_next)},
    {Py_tp_methods, reader_methods},
    {Py_tp_doc, const_cast<char*>("An iteration over the values or lines of temp, as the engine "
                                  "makes them; close() stops it.")},
    {0, nullptr},
};

PyType_Spec reader_spec = {
    "temp.Iterator",
    sizeof(reader_object),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    reader_slots,
};

PyTypeObject* reader_type = nullptr;

/* An iteration over the lines of n and o: values as ints, or, labelled,
   the numbers of the tsv form as Lines. */
py::object new_reader(int n, temp::options o, bool labelled)
{
    o.lines = labelled ? temp::form::tsv : temp::form::values;
    auto* s = new reader_object::state;
    try {
        s->reader.emplace(n, o);
    } catch (...) {
        delete s;
        throw;
    }
    auto* r = PyObject_New(reader_object, reader_type);
    if (r == nullptr) {
        delete s;
        throw py::error_already_set();
    }
    r->s = s;
    r->labelled = labelled;
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(r));
}

/* Where write() puts the bytes: a descriptor as given, or one of a file
   object's (flushed first), or a path opened for writing (and closed). */
struct destination {
    int fd = -1;
    bool owned = false;
    explicit destination(py::handle file)
    {
        if (PyLong_Check(file.ptr())) {
            fd = small_int(file, "file");
            return;
        }
        if (py::hasattr(file, "fileno") && !PyUnicode_Check(file.ptr()) &&
            !PyBytes_Check(file.ptr())) {
            if (py::hasattr(file, "flush"))
                file.attr("flush")();
            fd = small_int(file.attr("fileno")(), "file.fileno()");
            return;
        }
        py::bytes path = py::module_::import("os").attr("fsencode")(file);
        std::string name = path;
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, file.ptr());
            throw py::error_already_set();
        }
        owned = true;
    }
    destination(const destination&) = delete;
    destination& operator=(const destination&) = delete;
    /* Close a descriptor of its own, a failed close raised (the last write's
       error may come there). */
    void close_checked()
    {
        if (owned) {
            owned = false;
            if (::close(fd) != 0) {
                PyErr_SetFromErrno(PyExc_OSError);
                throw py::error_already_set();
            }
        }
    }
    ~destination()
    {
        if (owned)
            ::close(fd);
    }
};

} // namespace

PYBIND11_MODULE(temp, m)
{
    m.doc() = "Every exact solution of one square-difference search: for an exponent n, with\n"
              "a = 10**n, b = 6**n and N = 4*a*b, every int i >= 0 for which (i - a - b)**2 - N\n"
              "is a perfect square k**2, as the program temp prints them.";
    m.attr("__version__") = temp::version();

    py::object line = py::module_::import("collections")
                          .attr("namedtuple")("Line", "i k d q", py::arg("module") = "temp");
    line.attr("__doc__") =
        "A line of temp -l: the value i, k = (q - d) / 2 and the pair d * q = N.";
    line_type = reinterpret_cast<PyTypeObject*>(line.ptr());
    m.attr("Line") = line;
    line.inc_ref(); /* held for the module's life, as the type of every Line */

    reader_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&reader_spec));
    if (reader_type == nullptr)
        throw py::error_already_set();
    m.attr("Iterator") =
        py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(reader_type));

    py::register_exception_translator([](std::exception_ptr p) {
        if (p)
            set_python_error(p);
    });

    const auto none = py::none();
    m.def(
        "count",
        [](py::handle n, py::handle min, py::handle max) {
            const int e = exponent(n);
            const temp::options o = call_options(min, max, false, py::none(), py::none());
            return from_mpz(
                interruptible(o, [&](const temp::options& with) { return temp::count(e, with); }));
        },
        py::arg("n"), py::kw_only(), py::arg("min") = none, py::arg("max") = none,
        "The number of values of n within [min, max], as temp -c.");
    m.def(
        "nth",
        [](py::handle n, py::handle k, py::handle min, py::handle max) {
            const int e = exponent(n);
            const mpz_class rank = to_mpz(k, "k");
            const temp::options o = call_options(min, max, false, py::none(), py::none());
            return from_mpz(interruptible(
                o, [&](const temp::options& with) { return temp::nth(e, rank, with); }));
        },
        py::arg("n"), py::arg("k"), py::kw_only(), py::arg("min") = none, py::arg("max") = none,
        "The k-th smallest value of n (k from 1) within [min, max], as temp --nth k;\n"
        "IndexError past the last, saying how many values there are.");
    /* values and lines: the same arguments, one iteration or the other. */
    for (const bool labelled : {false, true})
        m.def(
            labelled ? "lines" : "values",
            [labelled](py::handle n, bool sorted, py::handle min, py::handle max, py::handle shard,
                       py::handle threads) {
                const int e = exponent(n);
                return new_reader(e, call_options(min, max, sorted, shard, threads), labelled);
            },
            py::arg("n"), py::kw_only(), py::arg("sorted") = false, py::arg("min") = none,
            py::arg("max") = none, py::arg("shard") = none, py::arg("threads") = none,
            labelled ? "An iterator of temp.Line(i, k, d, q), the numbers of temp -l, with the "
                       "options\nof values()."
                     : "An iterator of the values of n as ints, in the order of the search or "
                       "ascending\n(sorted=True), as temp prints them; shard=(i, k) as --shard "
                       "i/k; threads as -j\n(None: one for each processor).");
    m.def(
        "write",
        [](py::handle file, py::handle n, const std::string& form, bool sorted, py::handle min,
           py::handle max, py::handle shard, py::handle threads) {
            const int e = exponent(n);
            temp::options o = call_options(min, max, sorted, shard, threads);
            if (form == "values")
                o.lines = temp::form::values;
            else if (form == "labelled")
                o.lines = temp::form::labelled;
            else if (form == "tsv")
                o.lines = temp::form::tsv;
            else
                throw py::value_error("form: '" + form +
                                      "' is none of 'values', 'labelled' and 'tsv'");
            temp::check(e, o); /* before a path is opened, and emptied */
            destination to(file);
            const std::uint64_t lines = interruptible(
                o, [&](const temp::options& with) { return temp::write(to.fd, e, with); });
            to.close_checked();
            return lines;
        },
        py::arg("file"), py::arg("n"), py::kw_only(), py::arg("form") = "values",
        py::arg("sorted") = false, py::arg("min") = none, py::arg("max") = none,
        py::arg("shard") = none, py::arg("threads") = none,
        "Write the bytes that temp prints (form 'values', 'labelled' as -l, or 'tsv')\n"
        "to a path, a file object with fileno() (flushed first) or a file descriptor;\n"
        "return the number of lines.");
}
