// Writes the structure file's sections in the column layout its reader expects.
#include "cif2rux/rux_writing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace cif2rux {

namespace {

constexpr int D = gemmi::Op::DEN;

std::string padded(std::string s, size_t width) {
  s.resize(std::max(s.size(), width), ' ');
  return s;
}

// A translation in 1/24ths as the F10.7 field: seven decimals, rounded half up.
std::string translation_field(int t) {
  const int64_t scaled = (static_cast<int64_t>(t) * 20000000 + D) / (2 * D);
  return fixed_field(scaled, 7, 10, true);
}

// Back from the field text: the 1/24ths whose field this is, or -1.
int translation_of(std::string_view field) {
  static const std::array<std::string, D> fields = [] {
    std::array<std::string, D> f;
    for (int t = 0; t < D; ++t) f[t] = translation_field(t);
    return f;
  }();
  for (int t = 0; t < D; ++t)
    if (fields[t] == field) return t;
  return -1;
}

std::string rotation_field(int element) {
  const int e = element / D;
  std::string s = std::to_string(e);
  return s.size() > 2 ? "" : std::string(2 - s.size(), ' ') + s;
}

std::string symmetry_line(const gemmi::Op &op) {
  std::string line(10, ' ');
  for (int i = 0; i < 3; ++i) {
    if (i > 0) line += "    ";
    for (int j = 0; j < 3; ++j) line += rotation_field(op.rot[i][j]);
    line += translation_field(op.tran[i]);
  }
  return line;
}

// Reads a symmetry line back by its columns (11-16, 17-26; 31-36, 37-46; 51-56, 57-66).
bool read_symmetry_line(const std::string &line, gemmi::Op &op) {
  if (line.size() != 66) return false;
  for (int i = 0; i < 3; ++i) {
    const size_t start = 10 + 20 * i;
    for (int j = 0; j < 3; ++j) {
      // Two columns: a blank or a sign, then one digit.
      const char sign = line[start + 2 * j], digit = line[start + 2 * j + 1];
      if ((sign != ' ' && sign != '-') || digit < '0' || digit > '9') return false;
      op.rot[i][j] = (sign == '-' ? -(digit - '0') : digit - '0') * D;
    }
    op.tran[i] = translation_of(std::string_view(line).substr(start + 6, 10));
    if (op.tran[i] < 0) return false;
  }
  return true;
}

} // namespace

RuxText format_rux(const Structure &s, const Reduction &r) {
  RuxText out;
  std::string &b = out.bytes;
  // About 70 bytes per symmetry line and 60 per site: one allocation for the whole text.
  b.reserve(256 + 70 * r.lines.size() + 60 * s.sites.size());
  b.append("TITLE\n ").append(s.title).append("\n");
  b.append("CELL DIMENSIONS\n").append(10, ' ');
  static const char *const cell_names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int k = 0; k < 6; ++k) {
    std::optional<int64_t> v = round_to_decimals(s.cell[k].value, 4);
    std::string f = v ? fixed_field(*v, 4, 10, true) : "";
    if (f.empty()) {
      out.fault =
          std::string("cell ") + cell_names[k] + " does not fit ten columns with four decimals";
      out.fault_line = s.cell_lines[k];
      return out;
    }
    b += f;
  }
  b.append("\nSG NAME\n").append(10, ' ');
  b += r.centric ? 'C' : 'N';
  b += r.letter;
  if (!s.symbol.empty()) b.append(" ").append(s.symbol, 0, 60);
  b += "\nSYMMETRY\n";
  // The section and its check hang only on the letter, the mark, the lines and the CIF's
  // operations in their order: a section made and checked once is kept for the run, for the
  // files that list the same group the same way.
  static std::map<std::vector<uint64_t>, std::string> kept_sections;
  std::vector<uint64_t> section_key{static_cast<uint64_t>(r.letter), r.centric, r.lines.size()};
  bool keyed = true;
  for (const gemmi::Op &op : r.lines) {
    section_key.push_back(key_if_fits(op));
    keyed = keyed && section_key.back() != no_key;
  }
  section_key.insert(section_key.end(), s.operation_keys.begin(), s.operation_keys.end());
  keyed = keyed && std::find(s.operation_keys.begin(), s.operation_keys.end(), no_key) ==
                       s.operation_keys.end();
  const auto kept = keyed ? kept_sections.find(section_key) : kept_sections.end();
  if (kept != kept_sections.end()) {
    b += kept->second;
  } else {
    std::string section;
    std::vector<gemmi::Op> read_back;
    read_back.reserve(r.lines.size());
    for (const gemmi::Op &op : r.lines) {
      const std::string line = symmetry_line(op);
      gemmi::Op back;
      if (!read_symmetry_line(line, back)) {
        out.fault = "operation '" + operation_text(op) + "' does not fit a symmetry line";
        out.fault_line = s.symmetry_line;
        return out;
      }
      read_back.push_back(back);
      section.append(line).append("\n");
    }
    section += "*EOS\n";
    // The reader's view: every line with every centring vector, and its inversion for mark C.
    std::vector<uint64_t> widened, group = s.operation_keys;
    const std::vector<gemmi::Op> widened_ops = widen(r.letter, r.centric, read_back);
    widened.reserve(widened_ops.size());
    for (const gemmi::Op &op : widened_ops) widened.push_back(key_of(op));
    std::sort(widened.begin(), widened.end());
    std::sort(group.begin(), group.end());
    if (read_back.size() > 48 || widened != group) {
      out.fault = "the symmetry lines would not give back the CIF's " +
                  std::to_string(group.size()) + " operations";
      out.fault_line = s.symmetry_line;
      return out;
    }
    b += section;
    if (keyed) {
      if (kept_sections.size() >= 512) kept_sections.clear();
      kept_sections.emplace(std::move(section_key), std::move(section));
    }
  }
  b += "ATOMS\n";
  // The two lines of a site, made apart: the ATCE line follows the whole ATCO line.
  std::string coordinates, deviations;
  for (const Site &site : s.sites) {
    const std::string name = padded(site.label, 8);
    coordinates.assign(" ATCO    ").append(name);
    deviations.assign(" ATCE    ").append(name);
    // An F8.5 field, or the fault that it does not fit.
    auto put = [&](std::string &line, std::optional<int64_t> v, const std::string &what) {
      const std::string f = v ? fixed_field(*v, 5, 8, false) : "";
      if (f.empty()) {
        out.fault =
            "site " + site.label + ": " + what + " does not fit eight columns with five decimals";
        out.fault_line = s.sites_line;
        return false;
      }
      line += f;
      return true;
    };
    for (int k = 0; k < 3; ++k) {
      const Decimal &u = site.xyz[k].uncertainty;
      if (!put(coordinates, round_to_decimals(site.xyz[k].value, 5),
               std::string("coordinate ") + "xyz"[k]) ||
          !put(deviations, u.digits.empty() ? 0 : round_to_decimals(u, 5),
               std::string("the uncertainty of ") + "xyz"[k]))
        return out;
    }
    b.append(coordinates).append("\n").append(deviations).append("\n");
  }
  b += "*EOS\n";
  return out;
}

std::string place_file(const std::string &directory, const std::string &name,
                       const std::string &bytes, bool replace) {
  const std::string final_path = directory == "." ? name : directory + "/" + name;
  // A temporary name of this process's own; made with the mode the umask leaves.
  static unsigned serial = 0;
  static const std::string pid = std::to_string(getpid());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = directory + "/." + name + "." + pid + "-" + std::to_string(++serial);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return "cannot make a file in " + directory + ": " + std::strerror(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(errno);
      close(fd);
      unlink(temp.c_str());
      return "cannot write " + final_path + ": " + reason;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    unlink(temp.c_str());
    return "cannot write " + final_path + ": " + reason;
  }
  if (replace) {
    if (rename(temp.c_str(), final_path.c_str()) == 0) return "";
  } else {
    // Renamed only where no file is; an existing file stays as it was.
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0)
      return "";
    if (errno == EEXIST) {
      unlink(temp.c_str());
      return final_path + " exists and is kept (-f replaces it)";
    }
    // A file system without that kind of rename: a link never replaces either.
    if (link(temp.c_str(), final_path.c_str()) == 0) {
      unlink(temp.c_str());
      return "";
    }
    if (errno == EEXIST) {
      unlink(temp.c_str());
      return final_path + " exists and is kept (-f replaces it)";
    }
    struct stat st;
    if ((errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) &&
        lstat(final_path.c_str(), &st) != 0 && errno == ENOENT &&
        rename(temp.c_str(), final_path.c_str()) == 0)
      return "";
  }
  const std::string reason = std::strerror(errno);
  unlink(temp.c_str());
  return "cannot write " + final_path + ": " + reason;
}

} // namespace cif2rux
