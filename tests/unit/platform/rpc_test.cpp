/*
 * Checks the byte format of frames and the calls that travel in them over pipes. The frame tests
 * cover writing, reading under a size limit, and the reader that is filled step by step through
 * Space, Commit and Take. The call tests run the serving side in a spawned task at the far ends of
 * two pipes, one for calls and one for replies, and wait for it before the pipes go away.
 */
#include "platform/rpc/rpc.h"

#include "base/os/file.h"
#include "base/task/event.h"
#include "base/task/pool.h"
#include "platform/rpc/frame.h"
#include "support/testing.h"

namespace qx::rpc {
namespace {

using namespace std::string_literals;

TEST(Frame, IsALittleEndianLengthAndThatManyBytes) {
  io::StringWriter written;
  ASSERT_OK(WriteFrame(written, "abc"));
  EXPECT_EQ(written.Text(), "\x03\0\0\0abc"s);

  // The suffix s keeps the zero bytes, which would otherwise end the text. An end before the first
  // byte is a plain EOF, while one inside the length or the data is unexpected. The bytes 0, 1, 0,
  // 0 mean 1 * 256, one over the limit.
  const std::pair<std::string, std::string_view> cases[] = {
      {"\0\0\0\0"s, "(no error)"},
      {"", "reading frame length: EOF"},
      {"\x03\0"s, "reading frame length: unexpected EOF"},
      {"\x03\0\0\0ab"s, "unexpected EOF"},
      {"\0\x01\0\0"s, "a frame of 256 bytes exceeds the limit of 255"},
  };
  for (const auto& [bytes, error] : cases) {
    io::StringReader reader(bytes);
    EXPECT_EQ(ErrorText(ReadFrame(reader, 255)), error);
  }
}

// A length promises nothing: room grows with the bytes that came, at most doubling, and ends with the frame.
TEST(Frame, TakesRoomAsItsBytesArrive) {
  FrameReader reader;
  const auto feed = [&](std::string_view bytes) {
    const std::span<char> space = reader.Space();
    ASSERT_LE(bytes.size(), space.size());
    bytes.copy(space.data(), bytes.size());
    ASSERT_OK(reader.Commit(bytes.size()));
  };
  feed("\0\0"s);
  EXPECT_EQ(reader.Space().size(), 2U);
  // The length is now 0x10000000, or 256 MiB, yet only the first step of room is offered.
  feed("\0\x10"s);
  EXPECT_EQ(reader.Space().size(), FrameReader::kFirstStep);
  feed(std::string(FrameReader::kFirstStep, 'x'));
  EXPECT_EQ(reader.Space().size(), FrameReader::kFirstStep);
  EXPECT_EQ(reader.Take(), std::nullopt);

  FrameReader small;
  // A whole frame and then just the length of another, so one text is taken and the reader ends
  // partway through a frame.
  const std::string frame = "\x05\0\0\0hello\x01\0\0\0"s;
  std::string_view rest = frame;
  std::vector<std::string> taken;
  while (!rest.empty()) {
    const std::span<char> space = small.Space();
    const size_t count = std::min(space.size(), rest.size());
    rest.copy(space.data(), count);
    rest.remove_prefix(count);
    ASSERT_OK(small.Commit(count));
    if (auto whole = small.Take()) taken.push_back(*whole);
  }
  EXPECT_EQ(taken, std::vector<std::string>{"hello"});
  EXPECT_TRUE(small.Partial());
}

TEST(Rpc, MatchesRepliesToCallsInAnyOrder) {
  os::Pipe calls = MUST(os::MakePipe());
  os::Pipe replies = MUST(os::MakePipe());
  constexpr size_t kCalls = 4;
  const task::Event served = task::Spawn([&] {
    // Nothing is answered until all four calls have come, so the client must have them under way
    // together; calls made one after another would never get past the first.
    std::vector<std::string> received;
    while (received.size() < kCalls) received.push_back(*ReadFrame(calls.ReadEnd));
    for (auto call = received.rbegin(); call != received.rend(); ++call) {
      Unpacker parts(*call);
      const uint32_t id = *parts.Number();
      // The result is the method name, which is the caller's own number, so a reply handed to the
      // wrong call would show.
      EXPECT_OK(WriteFrame(replies.WriteEnd, Packer().Number(id).Number(0).Rest(*parts.Field()).Take()));
    }
  });

  Client client({.In = replies.ReadEnd, .Out = calls.WriteEnd});
  EXPECT_OK(task::ForEach(kCalls, kCalls, [&](size_t i) -> Status {
    EXPECT_EQ(client.Call(std::to_string(i), "").value_or("failed"), std::to_string(i));
    return {};
  }));
  served.Wait();
}

TEST(Rpc, AHandlersErrorFailsOnlyItsCall) {
  os::Pipe calls = MUST(os::MakePipe());
  os::Pipe replies = MUST(os::MakePipe());
  const task::Event served = task::Spawn([&] {
    EXPECT_OK(Serve(calls.ReadEnd, replies.WriteEnd, [](auto method, auto argument) -> Result<std::string> {
      if (method != "echo") return Fail("no {}", method);
      return std::string(argument);
    }));
  });

  Client client({.In = replies.ReadEnd, .Out = calls.WriteEnd});
  EXPECT_EQ(ErrorText(client.Call("other", "")), "no other");
  // At 3 MiB this is far more than a pipe normally holds at once, so both sides have to move it in
  // parts.
  const std::string large(3 << 20, 'x');
  EXPECT_TRUE(client.Call("echo", large).value_or("") == large);
  // Ends the input of Serve, on which it returns; waiting before this would never end.
  EXPECT_OK(calls.WriteEnd.Close());
  served.Wait();
}

}  // namespace
}  // namespace qx::rpc
