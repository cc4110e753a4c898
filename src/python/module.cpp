// The Python module rux2tov: the conversion run in memory, the importer's judging of a CIF and
// the target reader, each a value; the interpreter's lock is released while they work.
#include "cif_import/file_reading.h"
#include "cif_writing/cif_writing.h"
#include "conversion/conversion.h"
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
py::str text_of(const std::string &bytes) {
  PyObject *s =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// The bytes of an argument that is text (UTF-8) or bytes-like.
std::string bytes_of(const py::handle &value, const char *what) {
  if (py::isinstance<py::str>(value)) {
    PyObject *b = PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape");
    if (b == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b).cast<std::string>();
  }
  if (py::isinstance<py::bytes>(value)) return value.cast<std::string>();
  if (PyObject_CheckBuffer(value.ptr())) { // bytearray, memoryview and the like
    PyObject *b = PyBytes_FromObject(value.ptr());
    if (b == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(b).cast<std::string>();
  }
  throw py::type_error(std::string(what) + " must be str or bytes, not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// A path-like argument as the file system's bytes.
std::string path_of(const py::handle &value) {
  py::object path = py::module_::import("os").attr("fsencode")(value);
  return path.cast<std::string>();
}

// The whole of a file, or OSError with the system's reason (a folder among them).
std::string read_file(const std::string &path) {
  std::string bytes;
  const rux::program_support::WholeRead read =
      rux::program_support::read_whole_file(path.c_str(), bytes);
  if (!read.whole) {
    errno = read.system_error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
  }
  return bytes;
}

struct Conversion {
  int status;
  py::bytes target;
  py::str console, errors;
};

py::object number(const target_reading::Number &n) {
  return n ? py::object(py::float_(*n)) : py::object(py::none());
}
template <size_t N> py::tuple numbers(const std::array<target_reading::Number, N> &values) {
  py::tuple t(N);
  for (size_t i = 0; i < N; ++i) t[i] = number(values[i]);
  return t;
}

// A target file read back, with what its CIF is made from.
struct TargetValue {
  target_reading::Target target;
  std::string source; // the file it was read from, or "" for bytes
};

py::object read_target(const py::object &data_or_path) {
  std::string bytes, source;
  if (py::isinstance<py::bytes>(data_or_path) || py::isinstance<py::bytearray>(data_or_path) ||
      py::isinstance<py::memoryview>(data_or_path)) {
    bytes = bytes_of(data_or_path, "data_or_path");
  } else if (py::isinstance<py::str>(data_or_path) || py::hasattr(data_or_path, "__fspath__")) {
    source = path_of(data_or_path);
    bytes = read_file(source);
  } else {
    throw py::type_error(
        "read_target takes a target's bytes or a path, not " +
        py::str(py::type::handle_of(data_or_path).attr("__name__")).cast<std::string>());
  }
  target_reading::Reading reading;
  {
    py::gil_scoped_release unlocked;
    reading = target_reading::read_target(bytes);
  }
  if (const auto *fault = std::get_if<target_reading::ReadError>(&reading)) {
    std::string where = source.empty() ? "target" : source;
    if (fault->line > 0) where += ":" + std::to_string(fault->line);
    throw py::value_error(where + ": " + fault->reason);
  }
  return py::cast(TargetValue{std::get<target_reading::Target>(std::move(reading)), source});
}

// The origin choice of a call: None, 1 or 2.
int origin_of(const py::object &origin_choice) {
  if (origin_choice.is_none()) return 0;
  const int choice = origin_choice.cast<int>();
  if (choice != 1 && choice != 2) throw py::value_error("origin_choice takes None, 1 or 2");
  return choice;
}

// The blocks of a judged CIF, or the exception of a CIF that cannot be judged: OSError for a file
// that cannot be read, ValueError for bytes that are no CIF.
std::vector<cif2rux::BlockVerdict> blocks_of(cif2rux::CifVerdict verdict) {
  using Fault = cif2rux::CifVerdict::Fault;
  if (verdict.fault == Fault::not_cif) throw py::value_error(verdict.fault_line);
  return std::move(verdict.blocks);
}

py::object optional_text(bool given, const std::string &text) {
  return given ? py::object(text_of(text)) : py::object(py::none());
}

} // namespace

PYBIND11_MODULE(rux2tov, m) {
  m.doc() = "The rux2tov conversion, cif2rux's CIF import and the target reader, in process.";
  m.attr("__version__") = RUX_VERSION;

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
      [](const py::object &structure_text, const std::string &name) {
        const std::string text = bytes_of(structure_text, "structure_text");
        rux::TextRun run;
        {
          py::gil_scoped_release unlocked;
          run = rux::convert_text(text, name);
        }
        return Conversion{run.status, py::bytes(run.target), text_of(run.console),
                          text_of(run.errors)};
      },
      py::arg("structure_text"), py::kw_only(), py::arg("name") = "STRUCT",
      "Converts a structure file's text (str or bytes) as rux2tov does when NAME is the reply to "
      "its prompt, without files: returns a Conversion with the exit status, the target's "
      "bytes and the console and error texts. A failed run is a value, not an exception.");

  using cif2rux::BlockVerdict;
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
              break;
            }
            return "passed_over";
          },
          "'structure' (a structure file), 'refused', or 'passed_over' (no atom sites).")
      .def_property_readonly(
          "structure_text",
          [](const BlockVerdict &b) {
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
            for (const std::string &w : b.warnings) lines.append(text_of(w));
            return lines;
          },
          "cif2rux's warning lines for the block, in their order.")
      .def("__repr__", [](const BlockVerdict &b) {
        return "<rux2tov.Block " + b.name + ": " +
               py::str(py::cast(b).attr("kind")).cast<std::string>() + ">";
      });

  m.def(
      "import_cif",
      [](const py::object &text, const py::object &origin_choice, const std::string &source) {
        const std::string bytes = bytes_of(text, "text");
        const int origin = origin_of(origin_choice);
        cif2rux::CifVerdict verdict;
        {
          py::gil_scoped_release unlocked;
          verdict = cif2rux::judge_cif(bytes, source, origin);
        }
        if (verdict.fault == cif2rux::CifVerdict::Fault::cannot_read)
          throw py::value_error(verdict.fault_line);
        return blocks_of(std::move(verdict));
      },
      py::arg("text"), py::kw_only(), py::arg("origin_choice") = py::none(),
      py::arg("source") = "-",
      "Judges each data block of a CIF's text (str or bytes) as cif2rux does: a list of Block, "
      "one per block with a cell or atom sites, each with its structure file's text or its "
      "refusal, and its warnings; the lines name the CIF as SOURCE. origin_choice (1 or 2) "
      "is cif2rux's --origin-choice. ValueError for text that is no CIF or is larger than "
      "256 MiB.");

  m.def(
      "import_cif_file",
      [](const py::object &path, const py::object &origin_choice) {
        const std::string name = path_of(path);
        const int origin = origin_of(origin_choice);
        cif2rux::CifVerdict verdict;
        {
          py::gil_scoped_release unlocked;
          verdict = cif2rux::judge_cif_file(name, origin);
        }
        if (verdict.fault == cif2rux::CifVerdict::Fault::cannot_read) {
          PyErr_SetString(PyExc_OSError, verdict.fault_line.c_str());
          throw py::error_already_set();
        }
        return blocks_of(std::move(verdict));
      },
      py::arg("path"), py::kw_only(), py::arg("origin_choice") = py::none(),
      "The same for a CIF file (a name ending in .gz is inflated): OSError when it cannot be "
      "opened, read or inflated, or is larger than 256 MiB; ValueError when it is no CIF.");

  using target_reading::Atom;
  using target_reading::Operation;
  py::class_<Atom>(m, "Atom", "An atom record of a target file.")
      .def_readonly("name", &Atom::name,
                    "The atom's name as the target holds it (4 characters "
                    "at most, trailing blanks removed).")
      .def_property_readonly(
          "coordinates", [](const Atom &a) { return numbers(a.coordinates); },
          "The fractional coordinates x, y, z; None where a field is asterisks.")
      .def_property_readonly(
          "deviations", [](const Atom &a) { return numbers(a.deviations); },
          "The standard deviations of x, y, z; None where a field is asterisks.")
      .def_readonly("line", &Atom::line, "The record's line in the target file, from 1.")
      .def("__repr__", [](const Atom &a) { return "<rux2tov.Atom " + a.name + ">"; });

  py::class_<Operation>(m, "Operation", "A symmetry record: a rotation and a translation.")
      .def_property_readonly(
          "rotation",
          [](const Operation &o) {
            py::tuple rows(3);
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
            return t.target.lattice_letter
                       ? py::object(py::str(std::string(1, *t.target.lattice_letter)))
                       : py::none();
          },
          "The lattice letter the centring vectors give (P, A, B, C, I, F, R), or None.")
      .def_property_readonly(
          "operations", [](const TargetValue &t) { return py::cast(t.target.operations); },
          "The symmetry operations as the records give them (not widened).")
      .def_property_readonly(
          "atoms", [](const TargetValue &t) { return py::cast(t.target.atoms); },
          "The atoms in the target's order.")
      .def(
          "to_cif",
          [](const TargetValue &t, const std::optional<std::string> &block_name) {
            const std::string block =
                block_name
                    ? *block_name
                    : (t.source.empty() ? std::string("target") : tov2cif::block_name_of(t.source));
            tov2cif::Cif cif;
            try {
              py::gil_scoped_release unlocked;
              cif = tov2cif::cif_of(t.target, block, t.source.empty() ? "target" : t.source);
            } catch (const tov2cif::Refusal &refusal) { throw py::value_error(refusal.note.text); }
            return text_of(cif.text);
          },
          py::arg("block_name") = py::none(),
          "The target as a CIF, as tov2cif writes it: the cell, the whole operation list, the "
          "atom sites with their uncertainties. ValueError when the target holds what a CIF "
          "cannot take (no lattice letter, a translation off the 24ths).")
      .def("__repr__", [](const TargetValue &t) {
        return "<rux2tov.Target " + std::to_string(t.target.atoms.size()) + " atoms, " +
               std::to_string(t.target.operations.size()) + " operations>";
      });

  m.def("read_target", &read_target, py::arg("data_or_path"),
        "Reads a target file: bytes are its content, a str or path-like names a file. Returns "
        "a Target; ValueError for bytes that are no target (naming the line), OSError for a "
        "file that cannot be read.");
}
