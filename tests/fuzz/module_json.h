#pragma once

#include <string>
#include <string_view>

// The JSON reader of the embedded modules, built for this machine, so that a fuzzer can hold it against the host's. Its
// names live apart from those of src/base, which it shares.
namespace module_json {

struct Reading {
  bool Ok = false;
  std::string Text;   // the value written back, when it was read
  std::string Error;  // why it was not
};

Reading Read(std::string_view text);

// The error for an object that repeats the member name.
std::string RepeatedError(std::string_view key);

}  // namespace module_json
