#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "command/out_file.h"
#include "platform/cli/flags.h"
#include "terminal/qxio/io.h"

namespace qx::command {

// Where `read` and `inject` put their result: standard output, or the file that their flags name.
class Delivery {
 public:
  void AddFlags(cli::FlagSet& flags, std::string outFileUsage) { outFile_.AddFlags(flags, std::move(outFileUsage)); }

  // The bytes arrive exactly, except on a terminal, which they must not be able to steer. A file's path is printed, and
  // declining to replace one is no failure. The final line break is for standard output only, and is never doubled.
  Status Write(const qxio::IO& io, std::string bytes, bool endLine);

  // Whether Write got anything out, even if it then failed.
  bool Wrote() const { return printed_ || outFile_.Wrote; }

 private:
  OutFile outFile_;
  bool printed_ = false;
};

// A long help, and after it where to read on.
std::string WithReferenceDocumentation(std::string_view help);

}  // namespace qx::command
