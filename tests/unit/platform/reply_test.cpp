/*
 * Feeds raw HTTP/1.x replies to ReplyReader and checks what it makes of them and where it gives
 * up. Trickle plays the network, handing out a fixed text in reads of a set size or making more
 * text without end. readAll runs the reader over it in order, the head first and then the body
 * until the reader is done, and folds the outcome or the error into one Read value. One test
 * compares that value with a table at several read sizes, and the other checks that endless input
 * is refused within a budget of bytes.
 */
#include "platform/http/reply.h"

#include "base/text/strings.h"
#include "support/testing.h"

namespace qx::http {
namespace {

// Gives its text a few bytes at a time, or from a generator without end.
class Trickle final : public io::Reader {
 public:
  // Without a generator the text simply runs out and Read then gives 0, which stands for the
  // server closing the connection.
  Trickle(std::string text, size_t step, std::function<std::string()> more = nullptr)
      : text_(std::move(text)), step_(step), more_(std::move(more)) {}

  Result<size_t> Read(std::span<char> buffer) override {
    // The generator is asked only once the current text is used up, and position_ must go back to
    // 0 with the new text, or the count below would be wrong. The first text may be empty, and
    // then the generator gives the very first bytes.
    if (position_ == text_.size() && more_) {
      text_ = more_();
      position_ = 0;
    }
    // With a buffer of 1000, a step of 3 and 5 bytes left, three reads give 3, 2 and then 0. A
    // read never runs from one generated text into the next, so short generated texts make short
    // reads, whatever the step.
    const size_t count = std::min({buffer.size(), step_, text_.size() - position_});
    std::memcpy(buffer.data(), text_.data() + position_, count);
    position_ += count;
    // Unlike position_, this is not reset when the text is replaced, so it counts the bytes of the
    // whole connection.
    total_ += count;
    return count;
  }

  uint64_t Total() const { return total_; }

 private:
  std::string text_;
  size_t step_;
  std::function<std::string()> more_;
  size_t position_ = 0;
  uint64_t total_ = 0;
};

// Fields left out of an expected value keep these defaults, so a fault is written as its message
// alone, or with the body that came before it.
struct Read {
  std::string Status;  // "200 OK", or else the error
  std::string Body;
  bool KeepAlive = false;
  size_t Left = 0;  // bytes left in the buffer
};

Read readAll(io::Reader& in, ReplyReader::Options options = {}) {
  boost::beast::flat_buffer buffer(kMaxReadBuffer);
  ReplyReader reader(in, buffer, options);
  Read read;
  const Result<ReplyHead> head = reader.ReadHead();
  if (!head) return {.Status = head.error().Message()};
  read.Status = fmt::format("{} {}", head->StatusCode, head->Reason);
  // Shows just the first value of a repeated name.
  for (const auto& [name, values] : head->Header.All()) read.Status += fmt::format(" {}={}", name, values.front());
  std::array<char, 1000> chunk;
  // Done is asked before each body read, so a reply without a body can end the loop before it
  // starts.
  while (!reader.Done()) {
    const Result<size_t> count = reader.ReadBody(chunk);
    // The body that came before the fault is kept: a Content-Length of 9 followed by "half" gives
    // the error together with "half".
    if (!count) return {.Status = count.error().Message(), .Body = read.Body};
    read.Body.append(chunk.data(), *count);
  }
  // Both are asked only after the whole body has been read, when what the buffer still holds
  // belongs to whatever follows the reply: 4 bytes for "NEXT" after a body of 2.
  read.KeepAlive = reader.KeepAlive();
  read.Left = buffer.size();
  return read;
}

TEST(ReplyReader, ReadsEveryFramingWhateverTheSplit) {
  struct Case {
    std::string Wire;
    Read Want;
    ReplyReader::Options Options = {};
  };
  // Expected values are the status with its header fields, the body, whether the connection can be
  // kept, and the bytes left over. The chunk size of seventeen hex digits needs more than 64 bits,
  // so it must be refused and not wrapped round to a small number.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A:  b \r\n\r\nhello",
       {"200 OK Content-Length=5 X-A=b", "hello", true}},
      {"HTTP/1.1 200 OK\nContent-Length: 2\n\nhiNEXT", {"200 OK Content-Length=2", "hi", true, 4}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;a=b\r\nhello\r\n1 \r\n!\r\n0\r\nX-T: 1\r\n\r\n",
       {"200 OK Transfer-Encoding=chunked", "hello!", true}},
      {"HTTP/1.0 200 OK\r\n\r\nto the end", {"200 OK", "to the end", false}},
      // HTTP/1.0 keeps a connection only when asked.
      {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi", {"200 OK Content-Length=2", "hi", false}},
      {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nhi",
       {"200 OK Connection=Keep-Alive Content-Length=2", "hi", true}},
      // Chunks with a length too, or from HTTP/1.0, end the reply but not the connection.
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
       {"200 OK Content-Length=2 Transfer-Encoding=chunked", "a", false}},
      {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
       {"200 OK Connection=keep-alive Transfer-Encoding=chunked", "a", false}},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       {"200 OK Connection=close Content-Length=0"}},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nA: 1\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
       {"204 No Content", "", true}},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n", {"200 OK Content-Length=9", "", true}, {.Bodiless = true}},
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nother",
       {"101 Switching Protocols Upgrade=x", "", false, 5},
       {.Upgrades = true}},
      // A field far longer than any real one, but within the head's limit.
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Long: " + std::string(100000, 'v') + "\r\n\r\n",
       {"200 OK Content-Length=0 X-Long=" + std::string(100000, 'v'), "", true}},
      // Faults of the server, each named.
      {"", {"the server closed the connection without a reply"}},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhalf",
       {"the server closed the connection before the end of its reply", "half"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
       {"the server closed the connection before the end of its reply", "hel"}},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n",
       {"the server switched protocols (101 Switching Protocols), which the request did not ask for"}},
      {"HTTP/2 200\r\n\r\n", {"the reply is malformed: no HTTP/1.x status line"}},
      {"HTTP/1.1 20x OK\r\n\r\n", {"the reply is malformed: a bad status code"}},
      {"HTTP/1.1 200 OK\r\nA b: c\r\n\r\n", {"the reply is malformed: a bad header field name"}},
      {"HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", {"the reply is malformed: a folded header line"}},
      {"HTTP/1.1 200 OK\r\nA: b\rc\r\n\r\n", {"the reply is malformed: a bad header field value"}},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       {"the reply is malformed: two different Content-Lengths"}},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", {"the reply is malformed: a bad Content-Length"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", {"the reply's transfer coding \"gzip\" is not supported"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
       {"the reply's transfer coding \"gzip, chunked\" is not supported"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       {"the reply is malformed: the chunked transfer coding applied more than once"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, Chunked\r\n\r\n",
       {"the reply is malformed: the chunked transfer coding applied more than once"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nz\r\n", {"the reply is malformed: a bad chunk size"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11111111111111111\r\n",
       {"the reply is malformed: a chunk size too large"}},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n",
       {"the reply is malformed: a chunk longer than its size", "a"}},
  };
  for (const Case& each : cases) {
    // Steps of 1 and 3 cut line ends, chunk sizes and data in the middle, so the reader must carry
    // its state from one read to the next.
    for (const size_t step : {1, 3, 1000, 100000}) {
      SCOPED_TRACE(fmt::format("{:?} in reads of {}", each.Wire, step));
      Trickle in(each.Wire, step);
      const Read read = readAll(in, each.Options);
      EXPECT_EQ(read.Status, each.Want.Status);
      EXPECT_EQ(read.Body, each.Want.Body);
      EXPECT_EQ(read.KeepAlive, each.Want.KeepAlive);
      // With small reads the reader may finish before the bytes after the reply have arrived, so
      // the leftover count is settled only when one read can bring a short reply and what follows
      // it.
      if (step >= 1000) {
        EXPECT_EQ(read.Left, each.Want.Left);
      }
    }
  }
}

// Whatever the server sends without end, the reader stops at the named limit, having read little beyond it.
TEST(ReplyReader, BoundsEveryPartOfTheFraming) {
  const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string Start;
    // Called again each time its last text runs out, so only the reader's own limit can end the
    // loop in readAll.
    std::function<std::string()> More;
    std::string Error;
    uint64_t Most;  // bytes read
  };
  // The limits hold for the sum of many small pieces as well as for one huge piece, hence both an
  // endless field and endless short fields. A valid size of 1 with an endless extension is refused
  // too, because the whole line counts and not just its digits.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nX-Huge: ", [] { return std::string(1 << 16, 'a'); },
       "the reply's header is larger than the limit of 1 MiB", kMaxReadBuffer},
      {"HTTP/1.1 200 OK\r\n", [] { return "X-Many: a\r\n"; }, "the reply's header is larger than the limit of 1 MiB",
       kMaxReadBuffer},
      {"HTTP/1.1 200 OK", [] { return std::string(1 << 16, 'a'); },
       "the reply's header is larger than the limit of 1 MiB", kMaxReadBuffer},
      {"", [] { return "HTTP/1.1 100 Continue\r\n\r\n"; }, "the server sent more interim replies than the limit of 16",
       kReadAhead},
      {kChunked, [] { return std::string(1 << 16, '0'); },
       "a chunk-size line of the reply is larger than the limit of 4 KiB",
       kMaxChunkLine + kReadAhead + kChunked.size()},
      {kChunked + "1", [] { return ";" + std::string(1 << 16, 'x'); },
       "a chunk-size line of the reply is larger than the limit of 4 KiB",
       kMaxChunkLine + kReadAhead + kChunked.size()},
      {kChunked, [] { return "1;" + std::string(4000, 'x') + "\r\na\r\n"; },
       "the reply's chunk lines are larger than the limit of 1 MiB beyond its data",
       kMaxChunkOverhead + 2 * kReadAhead},
      {kChunked + "0\r\n", [] { return "X-Trailer: a\r\n"; },
       "the reply's header with its trailers is larger than the limit of 1 MiB", kMaxReadBuffer},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Error);
    for (const size_t step : {7, 100000}) {
      Trickle in(each.Start, step, each.More);
      const Read read = readAll(in);
      EXPECT_EQ(read.Status, each.Error);
      // The error alone would not show that the reader stopped early; the bytes it took from the
      // source do.
      EXPECT_LE(in.Total(), each.Most);
      // The case of one-byte chunks spends over 4000 bytes of framing on each byte of data, so
      // with an overhead limit of 1 MiB at most 1048576 / 4000 + 1 = 263 bytes of body may come
      // through.
      EXPECT_LE(read.Body.size(), kMaxChunkOverhead / 4000 + 1);
    }
  }
}

}  // namespace
}  // namespace qx::http
