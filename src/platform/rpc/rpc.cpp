/*
 * Carries calls and their replies over one link. A caller registers a slot under its ID, sends its
 * frame and waits; whoever finds nobody reading reads one reply and puts it in the slot it names.
 * The lock on mutex_ guards the slots, reading_ and health_, and is let go while sending and
 * reading. Serve is the other end, and handles one call at a time.
 */
#include "platform/rpc/rpc.h"

#include "base/result/cleanup.h"
#include "platform/rpc/frame.h"

namespace qx::rpc {
namespace {

enum Outcome : uint32_t { kResult = 0, kError = 1 };

constexpr time::Duration kCancelCheckInterval = 20ms;

Status sendReply(io::Writer& out, uint32_t id, const Result<std::string>& result) {
  const std::string head = ReplyHead(id, result.ok());
  return result ? WriteFrame(out, head, *result) : WriteFrame(out, head, result.error().Message());
}

}  // namespace

Result<std::string> Client::Call(std::string_view method, std::string_view argument, const task::Context& context) {
  std::unique_lock lock(mutex_);
  QX_TRY(health_);
  const uint32_t id = ++lastID_;
  // Registered before sending, as another caller may read the reply before send returns.
  const auto call = calls_.try_emplace(id).first;
  // Goes before the lock declared above it, so the slot is erased with mutex_ held.
  const Cleanup forget([&] { calls_.erase(call); });

  lock.unlock();
  const Status sent = send(Packer().Number(id).Field(method).Take(), argument, context);
  lock.lock();
  note(sent);

  while (!call->second && health_) {
    if (reading_) {
      changed_.wait_for(lock, kCancelCheckInterval);
      // A context wakes nobody when it ends, so it is checked after each wait. Its end fails the
      // link for all callers, unless this reply has already come.
      if (!call->second) note(context.Check());
    } else {
      note(receive(lock, context));
    }
  }
  if (!call->second) return health_.error();
  return std::move(*call->second);
}

Status Client::send(std::string_view head, std::string_view argument, const task::Context& context) {
  const std::lock_guard lock(writeMutex_);
  if (link_.BoundWrites) link_.BoundWrites(context);
  return WriteFrame(link_.Out, head, argument);
}

Status Client::receive(std::unique_lock<std::mutex>& lock, const task::Context& context) {
  reading_ = true;
  lock.unlock();
  if (link_.BoundReads) link_.BoundReads(context);
  Result<std::string> frame = ReadFrame(link_.In, link_.MaxReply);
  lock.lock();
  reading_ = false;
  // Wakes all, as one of them may have to read next. They run only once the lock is free, when the
  // reply is already in its slot.
  changed_.notify_all();

  std::string reply = QX_TRY(std::move(frame));
  Unpacker parts(reply);
  const auto call = calls_.find(QX_TRY(parts.Number()));
  const uint32_t outcome = QX_TRY(parts.Number());
  if (call == calls_.end() || call->second || outcome > kError) return Fail("unexpected reply");
  // Drops the two numbers in place: a reply of 13 bytes loses 8 and keeps 5. The views in parts
  // are stale from here on.
  reply.erase(0, reply.size() - parts.Rest().size());
  call->second = outcome == kResult ? Result<std::string>(std::move(reply)) : Error(std::move(reply));
  return {};
}

void Client::note(const Status& status) {
  if (status || !health_) return;
  health_ = status;
  changed_.notify_all();
}

Result<Call> ParseCall(std::string_view frame) {
  Unpacker parts(frame);
  Call call;
  call.ID = QX_TRY(parts.Number());
  call.Method = QX_TRY(parts.Field());
  call.Argument = parts.Rest();
  return call;
}

std::string ReplyHead(uint32_t id, bool succeeded) {
  return Packer().Number(id).Number(succeeded ? kResult : kError).Take();
}

Status Serve(io::Reader& in, io::Writer& out, const Handler& handler) {
  while (true) {
    const Result<std::string> frame = ReadFrame(in);
    if (!frame) return frame.error().Is(io::ErrEOF) ? Status() : frame.error();
    const Call call = QX_TRY(ParseCall(*frame));
    // A handler's error goes to the client as a reply and the loop goes on; a reply that cannot be
    // written ends it.
    QX_TRY(sendReply(out, call.ID, handler(call.Method, call.Argument)));
  }
}

}  // namespace qx::rpc
