#include "platform/http/reply.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fuzz/fuzz.h"

namespace qx::fuzz {
namespace {

// Gives the text in reads of the sizes that the steps cycle through.
class Split final : public io::Reader {
 public:
  Split(std::string_view text, std::string_view steps) : text_(text), steps_(steps) {}

  Result<size_t> Read(std::span<char> buffer) override {
    const size_t step =
        steps_.empty() ? buffer.size() : static_cast<unsigned char>(steps_[turn_++ % steps_.size()]) + 1;
    const size_t count = std::min({buffer.size(), step, text_.size()});
    std::memcpy(buffer.data(), text_.data(), count);
    text_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view text_;
  std::string_view steps_;
  size_t turn_ = 0;
};

struct Outcome {
  std::string Head;
  std::string Body;
  std::string Error;
};

Outcome readAll(std::string_view wire, std::string_view steps, http::ReplyReader::Options options) {
  boost::beast::flat_buffer buffer(http::kMaxReadBuffer);
  Split in(wire, steps);
  http::ReplyReader reader(in, buffer, options);
  Outcome outcome;
  const Result<http::ReplyHead> head = reader.ReadHead();
  REQUIRE(buffer.size() <= http::kMaxReadBuffer);
  if (!head) {
    outcome.Error = head.error().Message();
    return outcome;
  }
  outcome.Head = fmt::format("{} {}", head->StatusCode, head->Reason);
  size_t fields = 0;
  for (const auto& [name, values] : head->Header.All()) {
    for (const std::string& value : values) {
      outcome.Head += fmt::format("\n{}: {}", name, value);
      fields += name.size() + value.size();
    }
  }
  REQUIRE(fields <= http::kMaxReplyHead);
  std::array<char, 97> chunk;
  while (!reader.Done()) {
    const Result<size_t> count = reader.ReadBody(chunk);
    REQUIRE(buffer.size() <= http::kMaxReadBuffer);
    if (!count) {
      outcome.Error = count.error().Message();
      break;
    }
    // Only the end of the body gives nothing.
    REQUIRE(*count > 0 || reader.Done());
    outcome.Body.append(chunk.data(), *count);
  }
  REQUIRE(outcome.Body.size() <= wire.size());
  if (reader.Done() && reader.Declared()) REQUIRE(outcome.Body.size() == *reader.Declared());
  REQUIRE(reader.BytesRead() <= wire.size());
  return outcome;
}

}  // namespace

// The input as a reply, read in reads of any sizes: whatever they are, the reader gives the same head, body and error
// as in reads as large as it asks for.
void Run(std::string_view input) {
  const size_t choice = Choose(input, 4);
  const http::ReplyReader::Options options = {.Bodiless = (choice & 1) != 0, .Upgrades = (choice & 2) != 0};
  const size_t stepCount = Choose(input, 8);
  const std::string_view steps = input.substr(0, std::min(stepCount, input.size()));
  input.remove_prefix(steps.size());

  const Outcome whole = readAll(input, "", options);
  const Outcome split = readAll(input, steps.empty() ? std::string_view("\0", 1) : steps, options);
  REQUIRE(split.Head == whole.Head);
  REQUIRE(split.Body == whole.Body);
  REQUIRE(split.Error == whole.Error);
}

}  // namespace qx::fuzz
