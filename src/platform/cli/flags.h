#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "base/time/time.h"
#include "platform/cli/value.h"

namespace qx::cli {

struct FlagOptions {
  char Short = 0;  // the one-letter form
  bool Hidden = false;
  bool Required = false;
  // What the flag stands for when it is given alone. Such a flag takes another value only after "=".
  std::optional<std::string_view> Bare;
  // The kind of object that the value may name, such as "vault", or empty. Tests move every such name.
  std::string_view Names;
};

struct Flag {
  std::string Name;
  std::string Usage;  // a word in back quotes names the value in help
  FlagOptions Options;
  std::string Default;
  bool Given = false;
  std::shared_ptr<Value> Target;
  const void* Storage = nullptr;  // the same for two flags that fill one variable

  bool NeedsValue() const { return !Options.Bare; }
};

// The flags that one command declares. Each fills a variable, which must outlive the set; what the variable holds when
// the flag is added is the default.
//   flags.Add("out-file", path_, "Write to this `file`.", {.Short = 'o'});
class FlagSet {
 public:
  void Add(std::string_view name, Value& value, std::string usage, FlagOptions options = {});
  void Add(std::string_view name, bool& value, std::string usage, FlagOptions options = {});
  void Add(std::string_view name, int& value, std::string usage, FlagOptions options = {});
  void Add(std::string_view name, std::string& value, std::string usage, FlagOptions options = {});
  void Add(std::string_view name, time::Duration& value, std::string usage, FlagOptions options = {});

  // Each use adds its comma-separated elements; double quotes protect commas as in CSV.
  void Add(std::string_view name, std::vector<std::string>& value, std::string usage, FlagOptions options = {});

  // Each use adds its whole text as one element.
  void AddArray(std::string_view name, std::vector<std::string>& value, std::string usage, FlagOptions options = {});

  const std::vector<std::unique_ptr<Flag>>& All() const { return flags_; }

 private:
  void add(std::string_view name, std::shared_ptr<Value> target, const void* storage, std::string usage,
           FlagOptions options);

  std::vector<std::unique_ptr<Flag>> flags_;
};

}  // namespace qx::cli
