/*
 * Checks the streaming masker against a plain one that sees the whole output at once. The stream
 * gets the output in writes of one size and releases what is settled after each, so a value split
 * between two writes must still be hidden.
 */
#include "base/text/strings.h"
#include "fuzz/fuzz.h"
#include "secrets/subprocess/masking/stream.h"

namespace qx::fuzz {
namespace {

std::string maskNaively(std::string_view output, const std::vector<std::string>& values) {
  std::vector<bool> hidden(output.size());
  for (const std::string& value : values) {
    // Steps by one so that overlapping matches count: "aa" in "aaa" is found at 0 and 1, which
    // hides all three characters behind one marker.
    for (size_t at = output.find(value); at != output.npos; at = output.find(value, at + 1)) {
      std::fill_n(hidden.begin() + static_cast<ptrdiff_t>(at), value.size(), true);
    }
  }
  std::string masked;
  for (size_t i = 0; i < output.size(); ++i) {
    if (!hidden[i]) {
      masked += output[i];
    } else if (i == 0 || !hidden[i - 1]) {
      masked += masking::kMarker;
    }
  }
  return masked;
}

}  // namespace

// The size of a write, then the values on one line with commas between them, then a child's output.
void Run(std::string_view input) {
  // At least 1, or the loop below would never advance.
  const size_t writeSize = 1 + Choose(input, 256);
  const text::Halves halves = text::Cut(input, "\n");
  const std::vector<std::string> values = text::Split(halves.Before, ",");

  const masking::Matcher matcher(values);
  io::StringWriter masked;
  masking::Stream stream(matcher, masked);
  for (size_t at = 0; at < halves.After.size(); at += writeSize) {
    stream.Append(halves.After.substr(at, writeSize));
    Must(stream.Release(stream.Settled()));
  }
  Must(stream.Release(stream.Size()));
  REQUIRE(masked.Text() == maskNaively(halves.After, values));
}

}  // namespace qx::fuzz
