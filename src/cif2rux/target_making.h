// The target file of a structure file just written, made by the conversion itself as a whole
// run in the output folder, with its console and error report kept for the block's message.
#pragma once

#include <string>

namespace cif2rux {

// How the conversion of one structure file ended: its exit status, and what it said (its stop
// text or error report on one line; nothing for the plain stop).
struct TargetRun {
  int status = 0;
  std::string said;
};

class TargetMaking {
public:
  // For the structure files of `directory`: makes the two memory files that take a run's console
  // and error report (fault() says when they could not be made) and finds the folder's absolute
  // path, by which a signal during a run finds the structure file.
  explicit TargetMaking(const std::string &directory);
  ~TargetMaking();
  TargetMaking(const TargetMaking &) = delete;
  TargetMaking &operator=(const TargetMaking &) = delete;

  // "" when the memory files are there, else the reason.
  const std::string &fault() const { return fault_; }

  // Registers the structure file `name`.RUX, just put in place, for removal by a signal until
  // settle(name): a signal while its target is made then leaves neither, as the run's report
  // has not said them yet.
  void watch(const std::string &name);
  void settle(const std::string &name);

  // Converts `name`.RUX in the folder into `name`.TOV there, byte for byte as
  // `printf 'NAME\n' | rux2tov` run in that folder; a signal during the run removes the target
  // and the run's scratch files. The target stays as the run left it.
  TargetRun make(const std::string &name);

private:
  std::string directory_, absolute_;
  int console_fd_ = -1;
  int error_fd_ = -1;
  std::string fault_;
};

} // namespace cif2rux
