// The Python module rux2tov: the conversion run in memory, the importer's judging of a CIF and
// the target reader, each a value; the interpreter's lock is released while they work.
#include "cif_import/file_reading.h"
#include "cif_writing/cif_writing.h"
#include "cif_writing/messages.h"
#include "conversion/conversion.h"
#include "program_support/message_template.h"
#include "program_support/whole_files.h"
#include "target_reading/target_reader.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// Text from the system as Python keeps it: UTF-8, other bytes kept as surrogates, nothing lost.
// Every text the module hands over (titles, names, lines, messages) goes through it.
py::str text_of(const std::string &bytes) {
  // The length is passed, so a NUL inside the text does not end it. A byte that is no UTF-8, such
  // as 0xFF, becomes the surrogate U+DCFF, which utf8_of turns back into 0xFF. The interpreter's
  // lock must be held.
  PyObject *s =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (s == nullptr) throw py::error_already_set();
  // The decoder returned a new reference; stealing it hands that reference to the py::str without
  // counting it twice.
  return py::reinterpret_steal<py::str>(s);
}

std::string type_name(const py::handle &value) {
  return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// Ends the call with the exception `type` and `message` (the system's text, decoded as text_of).
[[noreturn]] void raise(PyObject *type, const std::string &message) {
  // The exception takes its own reference to the text, so the temporary may die at the end of this
  // statement. If text_of itself fails, it throws its own Python error and this one is not set.
  PyErr_SetObject(type, text_of(message).ptr());
  throw py::error_already_set();
}

// Ends the call with the system's refusal `error` of `path`, as open() gives it: the OSError
// subclass of that error (FileNotFoundError, PermissionError, IsADirectoryError, ...), its
// errno, its text and the file's name.
[[noreturn]] void raise_system_error(int error, const std::string &path) {
  // The path is decoded by the file system's encoding, the reverse of os.fsencode in path_of, so
  // the exception shows the file name as Python itself would write it.
  PyObject *name =
      PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (name == nullptr) throw py::error_already_set();
  // errno is set after the decoding, which could have changed it, and directly before the call
  // that reads it. With ENOENT there, the exception raised is a FileNotFoundError.
  errno = error;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, name);
  Py_DECREF(name);
  throw py::error_already_set();
}

// The UTF-8 bytes of a str, surrogates as the bytes they stand for (text_of's inverse).
std::string utf8_of(const py::handle &text) {
  // Surrogates from U+DC80 to U+DCFF become the bytes 0x80 to 0xFF again. Another lone surrogate,
  // such as U+D800, stands for no byte, so the encoding fails and the caller gets a
  // UnicodeEncodeError.
  PyObject *b = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape");
  if (b == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(b).cast<std::string>();
}

// The bytes of an argument that is a name: a str and nothing else.
std::string name_of(const py::handle &value, const char *what) {
  // Bytes are refused here although bytes_of takes them. The check comes before utf8_of, which
  // hands the object straight to a call meant for a str.
  if (!py::isinstance<py::str>(value))
    throw py::type_error(std::string(what) + " must be str, not " + type_name(value));
  return utf8_of(value);
}

// The bytes of an argument that is text (UTF-8) or bytes-like.
std::string bytes_of(const py::handle &value, const char *what) {
  // Whichever branch is taken, the result is a copy owned by the caller, so it can be read after
  // the interpreter's lock is released even if another thread then changes a bytearray.
  if (py::isinstance<py::str>(value)) return utf8_of(value);
  if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
  if (PyObject_CheckBuffer(value.ptr())) { // bytearray, memoryview and the like
    // PyBytes_FromObject would also accept a list of small integers; the buffer check before it
    // keeps such a value on the way to the TypeError below.
    PyObject *b = PyBytes_FromObject(value.ptr());
    if (b == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b).cast<std::string>();
  }
  throw py::type_error(std::string(what) + " must be str or bytes, not " + type_name(value));
}

// A path-like argument as the file system's bytes; a NUL in it is refused as open() refuses it,
// as the system would end the name there.
std::string path_of(const py::handle &value) {
  // os.fsencode takes str, bytes and path-like objects and raises TypeError for anything else,
  // which passes through to the caller.
  const std::string path = py::module_::import("os").attr("fsencode")(value).cast<std::string>();
  // Without this check, path.c_str() in read_file would open the part before the NUL: "a\0b" would
  // read the file "a".
  if (path.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte");
  return path;
}

// What reading a file gave: its bytes, or what stopped the read.
struct FileRead {
  std::string bytes;
  int system_error = 0;     // the system refused the open or a read
  bool too_large = false;   // more than target_reading::largest_target bytes
  bool interrupted = false; // a signal handler raised: the exception is set
};

// Asked after a signal interrupts the wait: Python's handlers run, and one that raises (Ctrl-C
// in the main thread) ends the read.
bool keep_waiting(void *read) {
  // The thread that called read_file has given up the lock, and PyErr_CheckSignals may run Python
  // code, so the lock is taken for the length of this function. An exception set here stays with
  // the thread until read_target throws it.
  py::gil_scoped_acquire locked;
  static_cast<FileRead *>(read)->interrupted = PyErr_CheckSignals() != 0;
  return !static_cast<FileRead *>(read)->interrupted;
}

// Reads `path` whole, never more than the bound held, with the interpreter's lock released by
// the caller: a wait (a FIFO without a writer, a slow device) stops no other thread.
FileRead read_file(const std::string &path) {
  FileRead r;
  const rux::program_support::WholeRead read = rux::program_support::read_whole_file(
      path.c_str(), r.bytes, target_reading::largest_target, {keep_waiting, &r});
  if (!read.whole) {
    // Whatever was read before the stop is dropped, so a caller never sees part of a file as if it
    // were whole.
    r.bytes.clear();
    r.too_large = read.too_large;
    // After an interruption system_error stays 0: the handler's exception is already set, and an
    // OSError must not take its place.
    if (!r.interrupted) r.system_error = read.system_error;
  }
  return r;
}

// The text starts with a colon because callers put the target's name before it. It states the
// bound in words, so it has to be changed together with target_reading::largest_target.
const char *const too_large_text = ": larger than 256 MiB, the most read of one target file";

// The members are Python objects, so a Conversion may be made, copied and destroyed only while the
// interpreter's lock is held; convert builds it after its unlocked block has ended.
struct Conversion {
  int status;
  py::bytes target;
  py::str console, errors;
};

// An empty Number, the reader's mark for a field it holds no value for, becomes None, so that it
// cannot be mistaken for 0.0.
py::object number(const target_reading::Number &n) {
  return n ? py::object(py::float_(*n)) : py::object(py::none());
}
// A new tuple of N has empty slots, and the loop fills each one before the tuple reaches Python
// code.
template <size_t N> py::tuple numbers(const std::array<target_reading::Number, N> &values) {
  py::tuple t(N);
  for (size_t i = 0; i < N; ++i) t[i] = number(values[i]);
  return t;
}

// A target file read back, with what its CIF is made from.
struct TargetValue {
  // An empty source is the mark of a target read from bytes: display_of then says "target", and
  // to_cif chooses its default block name by the same test.
  target_reading::Target target;
  std::string source; // the file it was read from, or "" for bytes
};

// What a target's lines and messages name it: its file, or "target" for bytes.
std::string display_of(const std::string &source) { return source.empty() ? "target" : source; }

// The work goes in two unlocked steps, reading the file and then parsing its bytes, with the lock
// taken back after each because raising needs it. Bytes given directly skip the first step but
// meet the same size bound and the same parser.
TargetValue read_target(const py::object &data_or_path) {
  std::string bytes, source;
  // This test comes before the one for paths, so bytes are a target's content here, although
  // path_of would accept them as a file name.
  if (py::isinstance<py::bytes>(data_or_path) || py::isinstance<py::bytearray>(data_or_path) ||
      py::isinstance<py::memoryview>(data_or_path)) {
    bytes = bytes_of(data_or_path, "data_or_path");
    // A target of exactly the bound is accepted, as read_whole accepts a file of exactly that
    // size.
    if (bytes.size() > target_reading::largest_target)
      raise(PyExc_ValueError, std::string("target") + too_large_text);
  } else if (py::isinstance<py::str>(data_or_path) || py::hasattr(data_or_path, "__fspath__")) {
    source = path_of(data_or_path);
    FileRead file;
    {
      // The inner block ends the release before the checks below, which set and throw Python
      // exceptions.
      py::gil_scoped_release unlocked;
      file = read_file(source);
    }
    // The interruption is asked about first because its exception is already set, which
    // error_already_set requires; the two checks after it set their own.
    if (file.interrupted) throw py::error_already_set();
    if (file.system_error != 0) raise_system_error(file.system_error, source);
    if (file.too_large) raise(PyExc_ValueError, source + too_large_text);
    bytes = std::move(file.bytes);
  } else {
    throw py::type_error("read_target takes a target's bytes or a path, not " +
                         type_name(data_or_path));
  }
  target_reading::Reading reading;
  {
    // The parser works on a local copy of the bytes and touches no Python object, so other threads
    // can run meanwhile.
    py::gil_scoped_release unlocked;
    reading = target_reading::read_target(bytes);
  }
  // A fault is a value while the lock is released and becomes a ValueError here, where it is held
  // again. The message carries the fault's line and reason under the name from display_of.
  if (const auto *fault = std::get_if<target_reading::ReadError>(&reading)) {
    raise(PyExc_ValueError, tov2cif::said_line(display_of(source), {fault->line, fault->reason}));
  }
  // The target is moved out of the variant, which saves copying its atoms and operations; reading
  // is not used again.
  return TargetValue{std::get<target_reading::Target>(std::move(reading)), source};
}

// The origin choice of a call: None, 1 or 2 (an int, or what stands for one as an index; a bool
// is no choice).
int origin_of(const py::object &origin_choice) {
  // 0 stands for "no choice given" towards the judging functions, which is why a caller's own 0 is
  // refused below instead of being taken as None.
  if (origin_choice.is_none()) return 0;
  // bool is a subclass of int, so True would pass the index test and read as 1; it is refused
  // first. A float such as 1.0 has no __index__ and fails the second test.
  if (PyBool_Check(origin_choice.ptr()) || !PyIndex_Check(origin_choice.ptr()))
    throw py::type_error("origin_choice must be None, 1 or 2, not " + type_name(origin_choice));
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(origin_choice.ptr()));
  if (!index) throw py::error_already_set();
  int overflow = 0;
  // A number too large for a long, such as 2**100, sets overflow without raising, so it ends in
  // the same ValueError as 3 or -1 and not in an OverflowError.
  const long choice = PyLong_AsLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0 || (choice != 1 && choice != 2))
    raise(PyExc_ValueError, "origin_choice takes None, 1 or 2");
  return static_cast<int>(choice);
}

// The blocks of a judged CIF, or the exception of a CIF that cannot be judged: the system's
// refusal as its OSError, OSError for a file that cannot be inflated, ValueError for one larger
// than the bound or bytes that are no CIF.
std::vector<cif2rux::BlockVerdict> blocks_of(cif2rux::CifVerdict verdict, const std::string &path) {
  using Fault = cif2rux::CifVerdict::Fault;
  // The raise helpers do not return, so no case runs into the next one, and only Fault::none gets
  // past the switch.
  switch (verdict.fault) {
  case Fault::none:
    break;
  case Fault::cannot_read:
    // A system number of 0 here means the failure has no errno to report, so the verdict's own
    // line becomes the text of a plain OSError.
    if (verdict.system_error != 0) raise_system_error(verdict.system_error, path);
    raise(PyExc_OSError, verdict.fault_line);
  case Fault::too_large:
  case Fault::not_cif:
    raise(PyExc_ValueError, verdict.fault_line);
  }
  // verdict is this function's own parameter, so its blocks can be moved out; a member is not
  // moved implicitly on return, and without std::move the whole vector would be copied.
  return std::move(verdict.blocks);
}

// Whether there is a text is decided by `given` and not by its being empty: an empty text that was
// given comes out as "", not None.
py::object optional_text(bool given, const std::string &text) {
  return given ? py::object(text_of(text)) : py::object(py::none());
}

} // namespace

PYBIND11_MODULE(rux2tov, m) {
  m.doc() = "The rux2tov conversion, cif2rux's CIF import and the target reader, in process.";
  m.attr("__version__") = RUX_VERSION;
  // Not py::exception: that registers a translation from a C++ type, and a warning is no error.
  const auto cif_warning = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc("rux2tov.CifWarning",
                                "What Target.to_cif warns of: a value the CIF could not keep as "
                                "the target holds it ('?' in its place).",
                                PyExc_UserWarning, nullptr));
  if (!cif_warning) throw py::error_already_set();
  // to_cif looks the category up on the module under this very name, so the two places must be
  // renamed together.
  m.attr("CifWarning") = cif_warning;

  // Like the other classes of the module it has no constructor bound, so Python code gets
  // instances only from the module's functions and properties, and every property is read-only.
  py::class_<Conversion>(m, "Conversion", "What one conversion run gave, as rux2tov gives it.")
      .def_readonly("status", &Conversion::status,
                    "The exit status: 0 complete, 1 run-time error, 2 a failed check or a "
                    "missing section, 3 complete with values written as asterisks.")
      .def_readonly("target", &Conversion::target,
                    "The target file's bytes: complete, or as far as the run got.")
      .def_readonly("console", &Conversion::console,
                    "Standard output: the dialogue, the stop text, CR LF line ends.")
      .def_readonly("errors", &Conversion::errors,
                    "Standard error: the error report or the overflow note, CR LF line ends.")
      .def_property_readonly(
          "ok", [](const Conversion &c) { return c.status == 0; },
          "Whether the target file is complete with every value in its field.")
      .def("__repr__", [](const Conversion &c) {
        return "<rux2tov.Conversion status=" + std::to_string(c.status) + ", " +
               std::to_string(py::len(c.target)) + " target bytes>";
      });

  m.def(
      "convert",
      [](const py::object &structure_text, const py::object &name_argument) {
        // Both arguments become C++ strings while the lock is held, so a wrong type raises its
        // TypeError before any conversion starts.
        const std::string text = bytes_of(structure_text, "structure_text");
        const std::string name = name_of(name_argument, "name");
        rux::TextRun run;
        {
          // convert_text gets C++ strings alone, and its results become Python objects after this
          // block, when the lock is back.
          py::gil_scoped_release unlocked;
          run = rux::convert_text(text, name);
        }
        // The target goes over as raw bytes, undecoded, while the two texts pass through text_of,
        // so an odd byte in them cannot make the call fail.
        return Conversion{run.status, py::bytes(run.target), text_of(run.console),
                          text_of(run.errors)};
      },
      py::arg("structure_text"), py::kw_only(), py::arg("name") = py::str("STRUCT"),
      "Converts a structure file's text (str or bytes) as rux2tov does when NAME is the reply to "
      "its prompt, without files: returns a Conversion with the exit status, the target's "
      "bytes and the console and error texts. A failed run is a value, not an exception.");

  using cif2rux::BlockVerdict;
  // import_cif and import_cif_file return a vector of BlockVerdict, which pybind11/stl.h turns
  // into a list; this registration gives the elements their Python type.
  py::class_<BlockVerdict>(m, "Block", "One data block of a CIF as cif2rux judges it.")
      .def_property_readonly(
          "name", [](const BlockVerdict &b) { return text_of(b.name); }, "The data block's name.")
      .def_property_readonly(
          "kind",
          [](const BlockVerdict &b) {
            switch (b.kind) {
            case BlockVerdict::Kind::structure:
              return "structure";
            case BlockVerdict::Kind::refused:
              return "refused";
            case BlockVerdict::Kind::passed_over:
              // passed_over leaves the switch for the return below it, so the function has a
              // result on every path while the switch still names each kind it knows.
              break;
            }
            return "passed_over";
          },
          "'structure' (a structure file), 'refused', or 'passed_over' (no atom sites).")
      .def_property_readonly(
          "structure_text",
          [](const BlockVerdict &b) {
            // The kind decides which of structure_text, refusal and note is given; the other two
            // are None. The last two share the field `message`, so the kind must be tested before
            // that text is given a meaning.
            return optional_text(b.kind == BlockVerdict::Kind::structure, b.structure_text);
          },
          "The structure file's text (.RUX) that cif2rux writes for the block, or None.")
      .def_property_readonly(
          "refusal",
          [](const BlockVerdict &b) {
            return optional_text(b.kind == BlockVerdict::Kind::refused, b.message);
          },
          "cif2rux's line for a refused block (\"SOURCE:LINE: block NAME: reason\"), or None.")
      .def_property_readonly(
          "note",
          [](const BlockVerdict &b) {
            return optional_text(b.kind == BlockVerdict::Kind::passed_over, b.message);
          },
          "cif2rux's note for a block passed over, or None.")
      .def_property_readonly(
          "warnings",
          [](const BlockVerdict &b) {
            py::list lines;
            // The lines are converted one by one because pybind11's own conversion of a string
            // vector decodes strictly and would raise on a byte that is no UTF-8. Each access
            // builds a new list, so changing it leaves the block as it was.
            for (const std::string &w : b.warnings) lines.append(text_of(w));
            return lines;
          },
          "cif2rux's warning lines for the block, in their order.")
      .def("__repr__", [](const BlockVerdict &b) {
        // The name is an argument of format, not part of its pattern, so braces in a block's name
        // stay plain text. The kind is read through the Python property, which keeps its words in
        // one place.
        return py::str("<rux2tov.Block {}: {}>")
            .format(text_of(rux::program_support::quoted_part(b.name)), py::cast(b).attr("kind"));
      });

  m.def(
      "import_cif",
      [](const py::object &text, const py::object &origin_choice,
         const py::object &source_argument) {
        // The arguments are checked in this order and before the judging, so with several wrong
        // ones the error names the text first, then source, then origin_choice.
        const std::string bytes = bytes_of(text, "text");
        const std::string source = name_of(source_argument, "source");
        const int origin = origin_of(origin_choice);
        cif2rux::CifVerdict verdict;
        {
          // The braces give the lock back before blocks_of runs, since that may raise; the verdict
          // is declared outside them to outlive the block.
          py::gil_scoped_release unlocked;
          verdict = cif2rux::judge_cif(bytes, source, origin);
        }
        return blocks_of(std::move(verdict), source);
      },
      py::arg("text"), py::kw_only(), py::arg("origin_choice") = py::none(),
      py::arg("source") = py::str("-"),
      "Judges each data block of a CIF's text (str or bytes) as cif2rux does: a list of Block, "
      "one per block with a cell or atom sites, each with its structure file's text or its "
      "refusal, and its warnings; the lines name the CIF as SOURCE. origin_choice (1 or 2) "
      "is cif2rux's --origin-choice. ValueError for text that is no CIF or is larger than "
      "256 MiB.");

  m.def(
      "import_cif_file",
      [](const py::object &path, const py::object &origin_choice) {
        // The path is kept as the file system's bytes, and blocks_of gets the same string, so an
        // OSError names the very file that was asked for.
        const std::string name = path_of(path);
        const int origin = origin_of(origin_choice);
        cif2rux::CifVerdict verdict;
        {
          py::gil_scoped_release unlocked;
          // The file is read as well as judged inside this call, so a slow disk holds up no other
          // Python thread.
          verdict = cif2rux::judge_cif_file(name, origin);
        }
        return blocks_of(std::move(verdict), name);
      },
      py::arg("path"), py::kw_only(), py::arg("origin_choice") = py::none(),
      "The same for a CIF file (a name ending in .gz is inflated): OSError when it cannot be "
      "opened, read or inflated (the system's refusal as its subclass, FileNotFoundError and "
      "the like); ValueError when it is no CIF or is larger than 256 MiB, or for a NUL in the "
      "path.");

  using target_reading::Atom;
  using target_reading::Operation;
  // The name goes through text_of instead of being bound directly, because direct binding decodes
  // strictly and would raise for a name with a byte that is no UTF-8.
  py::class_<Atom>(m, "Atom", "An atom record of a target file.")
      .def_property_readonly(
          "name", [](const Atom &a) { return text_of(a.name); },
          "The atom's name as the target holds it (4 characters at most, trailing blanks "
          "removed).")
      .def_property_readonly(
          "coordinates", [](const Atom &a) { return numbers(a.coordinates); },
          "The fractional coordinates x, y, z; None where a field is asterisks.")
      .def_property_readonly(
          "deviations", [](const Atom &a) { return numbers(a.deviations); },
          "The standard deviations of x, y, z; None where a field is asterisks.")
      .def_readonly("line", &Atom::line, "The record's line in the target file, from 1.")
      .def("__repr__", [](const Atom &a) { return text_of("<rux2tov.Atom " + a.name + ">"); });

  py::class_<Operation>(m, "Operation", "A symmetry record: a rotation and a translation.")
      .def_property_readonly(
          "rotation",
          [](const Operation &o) {
            py::tuple rows(3);
            // Each row is a tuple of its own, so rotation[1][2] is the middle row's third number.
            for (int r = 0; r < 3; ++r) rows[r] = numbers(o.rotation[r]);
            return rows;
          },
          "The rotation's rows, each a tuple of three numbers (None where asterisks).")
      .def_property_readonly(
          "translation", [](const Operation &o) { return numbers(o.translation); },
          "The translation (None where asterisks).")
      .def_readonly("line", &Operation::line, "The record's line in the target file, from 1.")
      .def("__repr__", [](const Operation &o) {
        return "<rux2tov.Operation of line " + std::to_string(o.line) + ">";
      });

  // The properties build new Python values at each access; `operations` and `atoms` copy their
  // whole vectors. A loop does better to take the list once, and changing that list does not
  // change what to_cif writes.
  py::class_<TargetValue>(m, "Target", "A target file read back, field by field.")
      .def_property_readonly(
          "title", [](const TargetValue &t) { return text_of(t.target.title); },
          "The title record, trailing blanks removed.")
      .def_property_readonly(
          "atom_count",
          [](const TargetValue &t) -> py::object {
            return t.target.atom_count ? py::object(py::int_(*t.target.atom_count)) : py::none();
          },
          "The header's atom count; None when written as asterisks.")
      .def_property_readonly(
          "cell", [](const TargetValue &t) { return numbers(t.target.cell); },
          "a, b, c, alpha, beta, gamma; None where a field is asterisks.")
      .def_property_readonly(
          "centric", [](const TargetValue &t) { return t.target.centric; },
          "Whether the structure is centric (the inversion widens each operation).")
      .def_property_readonly(
          "centring_vectors",
          [](const TargetValue &t) {
            py::list vectors;
            for (const auto &v : t.target.centring_vectors) vectors.append(numbers(v));
            return vectors;
          },
          "The lattice centring vectors, (0, 0, 0) first.")
      .def_property_readonly(
          "lattice_letter",
          [](const TargetValue &t) -> py::object {
            // The letter is a single char, so a string of length 1 is built from it first: 'C'
            // becomes "C".
            return t.target.lattice_letter
                       ? py::object(py::str(std::string(1, *t.target.lattice_letter)))
                       : py::none();
          },
          "The lattice letter the centring vectors give (P, A, B, C, I, F, R), or None.")
      .def_property_readonly(
          "operations", [](const TargetValue &t) { return t.target.operations; },
          "The symmetry operations as the records give them (not widened).")
      .def_property_readonly(
          "atoms", [](const TargetValue &t) { return t.target.atoms; },
          "The atoms in the target's order.")
      .def(
          "to_cif",
          [](const TargetValue &t, const py::object &block_name) {
            std::string block;
            // None and "" differ here: for a target read from a file, None takes the name from the
            // file's stem, while "" goes through block_name like any other given text and comes
            // out as "target".
            if (block_name.is_none()) {
              block = t.source.empty() ? tov2cif::block_name("") : tov2cif::block_name_of(t.source);
            } else {
              block = tov2cif::block_name(name_of(block_name, "block_name"));
            }
            const std::string display = display_of(t.source);
            tov2cif::Cif cif;
            // If cif_of throws, unwinding destroys `unlocked` and so takes the lock back before
            // the handler runs; the handler needs it to raise. The release therefore has to stay
            // inside the try block. The target can be read unlocked because no bound property
            // changes it.
            try {
              py::gil_scoped_release unlocked;
              cif = tov2cif::cif_of(t.target, block, display);
            } catch (const tov2cif::Refusal &refusal) {
              raise(PyExc_ValueError, refusal.note.text);
            }
            if (!cif.notes.empty()) {
              // Under a warnings filter of "error", warn raises: to_cif then ends at that note
              // with the exception, and the CIF's text is not returned. Notes before it have been
              // passed to warn already.
              const py::object warn = py::module_::import("warnings").attr("warn");
              const py::object category = py::module_::import("rux2tov").attr("CifWarning");
              for (const tov2cif::Note &n : cif.notes)
                warn(text_of(tov2cif::said_line(display, n)), category, 1); // the caller's line
            }
            return text_of(cif.text);
          },
          py::arg("block_name") = py::none(),
          "The target as a CIF, as tov2cif writes it: the cell, the whole operation list, the "
          "atom sites with their uncertainties, the title. The data block is BLOCK_NAME made "
          "safe as tov2cif makes a file's stem (each byte outside printable ASCII, or a blank, "
          "as '_'; 'target' for ''), or by default the file's stem ('target' for bytes). What "
          "tov2cif warns of (characters outside printable ASCII written as '?', asterisks "
          "written as '?') is said as a CifWarning, 'SOURCE:LINE: warning: ...'. ValueError "
          "when the target holds what a CIF cannot take (no lattice letter, a translation off "
          "the 24ths, an atom without a name).")
      .def("__repr__", [](const TargetValue &t) {
        return "<rux2tov.Target " + std::to_string(t.target.atoms.size()) + " atoms, " +
               std::to_string(t.target.operations.size()) + " operations>";
      });

  // The Target returned owns its data, so neither the file nor the bytes object is needed
  // afterwards. Binding it after the class lets the generated signature show the Python name
  // Target.
  m.def("read_target", &read_target, py::arg("data_or_path"),
        "Reads a target file: bytes are its content, a str or path-like names a file. Returns "
        "a Target; ValueError for bytes that are no target (naming the line) or larger than "
        "256 MiB, or for a NUL in the path; the OSError of the system's refusal "
        "(FileNotFoundError, IsADirectoryError, ...) for a file that cannot be read. Other "
        "threads run while it reads, a FIFO's wait for its writer among it.");
}
