#include <vector>

#include "fuzz/fuzz.h"
#include "platform/rpc/frame.h"
#include "platform/rpc/rpc.h"
#include "state/daemon/memory_cache.h"

namespace qx::fuzz {
namespace {

constexpr size_t kMaxSize = 1 << 16;

// How a stream ends: between frames, inside one, or at a length over the limit.
enum class End { kClean, kPartial, kTooLarge };

struct Frames {
  std::vector<std::string> Whole;
  End Ending = End::kClean;
  bool operator==(const Frames&) const = default;
};

// The oracle: the whole stream at once.
Frames naively(std::string_view stream) {
  Frames frames;
  while (!stream.empty()) {
    if (stream.size() < 4) return frames.Ending = End::kPartial, frames;
    size_t size = 0;
    for (size_t i = 0; i < 4; ++i) size |= size_t{static_cast<uint8_t>(stream[i])} << 8 * i;
    if (size > kMaxSize) return frames.Ending = End::kTooLarge, frames;
    if (stream.size() - 4 < size) return frames.Ending = End::kPartial, frames;
    frames.Whole.emplace_back(stream.substr(4, size));
    stream.remove_prefix(4 + size);
  }
  return frames;
}

// The daemon's way: each read takes what the split allows, up to what the reader has room for.
Frames asTheyCome(std::string_view stream, std::string_view splits) {
  Frames frames;
  rpc::FrameReader reader(kMaxSize);
  for (size_t turn = 0; !stream.empty(); ++turn) {
    const std::span<char> space = reader.Space();
    REQUIRE(!space.empty());
    const size_t wanted = splits.empty() ? stream.size() : 1 + static_cast<uint8_t>(splits[turn % splits.size()]);
    const size_t count = std::min({wanted, space.size(), stream.size()});
    stream.copy(space.data(), count);
    stream.remove_prefix(count);
    if (!reader.Commit(count)) return frames.Ending = End::kTooLarge, frames;
    if (std::optional<std::string> frame = reader.Take()) frames.Whole.push_back(*std::move(frame));
  }
  if (reader.Partial()) frames.Ending = End::kPartial;
  return frames;
}

}  // namespace

// The input is a count of split bytes, those bytes, and a stream: what a client sends to the daemon, which answers in
// whole frames, and what a client gets back.
void Run(std::string_view input) {
  const size_t splitCount = Choose(input, 8);
  const std::string_view splits = input.substr(0, splitCount);
  input.remove_prefix(splits.size());
  REQUIRE(asTheyCome(input, splits) == naively(input));

  daemon::MemoryCache cache([](std::string_view) {});
  io::StringReader calls{std::string(input)};
  io::StringWriter answers;
  Ignore(rpc::Serve(calls, answers, [&](auto method, auto argument) -> Result<std::string> {
    return *QX_TRY(cache.Answer(method, argument));
  }));

  io::StringReader sent(answers.Text());
  Result<std::string> frame = rpc::ReadFrame(sent);
  while (frame) frame = rpc::ReadFrame(sent);
  REQUIRE(frame.error().Is(io::ErrEOF));

  io::StringReader replies{std::string(input)};
  io::StringWriter discarded;
  rpc::Client client({.In = replies, .Out = discarded});
  for (int call = 0; call < 3; ++call) Ignore(client.Call(daemon::kGetMethod, "key"));
}

}  // namespace qx::fuzz
