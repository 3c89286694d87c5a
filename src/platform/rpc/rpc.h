#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "base/task/context.h"
#include "platform/rpc/frame.h"

// Calls by name over a byte stream. Each message is one frame of frame.h:
//
//   call:   number (its ID), field (the method), rest (the argument)
//   reply:  number (the call's ID), number (0 for a result, 1 for an error), rest (the result or the error's text)
//
// What arguments and results mean is up to the two ends.
namespace qx::rpc {

// A client's way to its server. Calls from several threads read and write at the same time; where the streams cannot
// bear that, as with TLS, make one call at a time.
struct Link {
  io::Reader& In;
  io::Writer& Out;
  // Where given, these are told a call's context before it reads or writes, to make the stream give up when it ends.
  std::function<void(const task::Context&)> BoundReads;
  std::function<void(const task::Context&)> BoundWrites;
  // The largest reply that is read; a larger one fails the link.
  size_t MaxReply = kMaxFrameSize;
};

// Safe from any thread, and has none of its own: one of the waiting callers reads for all.
class Client {
 public:
  explicit Client(Link link) : link_(std::move(link)) {}

  // The server's result or error. Once the link has failed, timed out or carried nonsense, every call fails at once.
  Result<std::string> Call(std::string_view method, std::string_view argument, const task::Context& context = {});

 private:
  Status send(std::string_view head, std::string_view argument, const task::Context& context);
  Status receive(std::unique_lock<std::mutex>& lock, const task::Context& context);
  void note(const Status& status);  // the first failure stays

  Link link_;
  std::mutex writeMutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, std::optional<Result<std::string>>> calls_;
  uint32_t lastID_ = 0;
  bool reading_ = false;
  Status health_;
};

using Handler = std::function<Result<std::string>(std::string_view method, std::string_view argument)>;

// A call taken apart; its views point into the frame.
struct Call {
  uint32_t ID = 0;
  std::string_view Method;
  std::string_view Argument;
};
Result<Call> ParseCall(std::string_view frame);

// The head of the reply to call `id`: the result or the error's text follows it.
std::string ReplyHead(uint32_t id, bool succeeded);

// Answers calls one after another. It succeeds when the client hangs up between calls.
Status Serve(io::Reader& in, io::Writer& out, const Handler& handler);

}  // namespace qx::rpc
