// The target file of a structure file just written, made by the conversion itself as a whole
// run in the output folder, with its console and error report kept for the block's message.
#pragma once

#include <string>

namespace cif2rux {

class TargetMaking {
public:
  // Makes the two memory files that take a run's console and error report; fault() says when
  // they could not be made.
  TargetMaking();
  ~TargetMaking();
  TargetMaking(const TargetMaking &) = delete;
  TargetMaking &operator=(const TargetMaking &) = delete;

  // "" when the memory files are there, else the reason.
  const std::string &fault() const { return fault_; }

  // Converts `directory`/`name`.RUX into `name`.TOV there, byte for byte as
  // `printf 'NAME\n' | rux2tov` run in that folder; a signal during the run removes the target.
  // Returns "" when the run ends with status 0, else the status with the run's stop text or
  // error report on one line. The target stays as the run left it.
  std::string make(const std::string &directory, const std::string &name);

private:
  int console_fd_ = -1;
  int error_fd_ = -1;
  std::string fault_;
};

} // namespace cif2rux
