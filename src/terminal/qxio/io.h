#pragma once

#include <memory>
#include <string_view>

#include "base/io/stream.h"
#include "base/os/file.h"
#include "base/result/result.h"

namespace qx::qxio {

// Drops the characters that could steer a terminal, so that a name chosen by someone else is safe to show. Each Write
// is filtered by itself: do not split a character over two. It refers to its target, and is cheap to copy.
class SafeWriter final : public io::Writer {
 public:
  explicit SafeWriter(io::Writer& target) : target_(&target) {}

  // For a file that the user named, which gets the exact bytes.
  static SafeWriter Unfiltered(io::Writer& target);
  static SafeWriter Discard();

  Status Write(std::string_view bytes) override;

  // What Write would pass on.
  std::string Filter(std::string_view bytes) const;

  // For colour sequences and exact bytes.
  io::Writer& UnsafeRaw() const { return *target_; }

 private:
  io::Writer* target_;
  bool filters_ = true;
};

// The controlling terminal, for the questions of prompts.h. Copies share it.
class Interactive {
 public:
  explicit Interactive(os::File terminal) : terminal_(std::make_shared<os::File>(std::move(terminal))) {}

  os::File& In() const { return *terminal_; }
  SafeWriter Out() const { return SafeWriter(*terminal_); }

 private:
  std::shared_ptr<os::File> terminal_;
};

// The standard streams and the terminal. It refers to its files, and is cheap to copy.
class IO {
 public:
  IO() : IO(os::Stdin(), os::Stdout(), os::Stderr()) {}
  IO(os::File& in, os::File& out, os::File& err) : in_(&in), out_(&out), err_(&err) {}

  os::File& Stdin() const { return *in_; }
  SafeWriter Stdout() const { return SafeWriter(*out_); }
  SafeWriter Stderr() const { return SafeWriter(*err_); }

  // Unfiltered, for a child to inherit.
  os::File& StdoutFile() const { return *out_; }
  os::File& StderrFile() const { return *err_; }

  // Only a pipe counts: a redirected file or a socket does not.
  bool IsInputPiped() const;
  bool IsOutputPiped() const;
  bool IsOutputTTY() const { return out_->IsTerminal(); }

  // Opens the controlling terminal, wherever the standard streams lead.
  Result<Interactive> HasInteractive() const;
  std::shared_ptr<os::File> TTYOrStdin() const;

 private:
  os::File* in_;
  os::File* out_;
  os::File* err_;
};

}  // namespace qx::qxio
