#include "platform/http/transfer.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/write.hpp>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/http/beast.h"
#include "platform/http/origin.h"
#include "platform/http/reply.h"

namespace qx::http {
namespace {

namespace wire = boost::beast::http;

constexpr size_t kMaxReservation = 64 << 20;
constexpr size_t kChunkSize = 64 << 10;
// Small bodies go out with the head, in one packet or TLS record.
constexpr size_t kMaxJoinedBody = 64 << 10;
// Replies held in memory take turns past this size, so that many large ones at once cost a few times the largest, not
// their number times it.
constexpr uint64_t kSmallReply = 4 << 20;
constexpr ptrdiff_t kLargeRepliesAtOnce = 2;

bool isToken(std::string_view word) {
  const auto allowed = [](char c) { return text::IsAsciiAlnum(c) || text::Contains("!#$%&'*+-.^_`|~", c); };
  return !word.empty() && std::all_of(word.begin(), word.end(), allowed);
}

bool isFieldValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < ' ' && c != '\t') || c == 0x7f; });
}

bool sendsBody(const Request& request) {
  const std::string& method = request.Method;
  return request.BodySource != nullptr || !request.Body.empty() || method == "POST" || method == "PUT" ||
         method == "PATCH";
}

bool compresses(const Request& request, const TransportOptions& options) {
  return options.Compression && !request.Header.Has("Accept-Encoding");
}

// What the Host field names: the port only where it is not the scheme's own.
std::string hostField(const url::URL& target) {
  const std::string host = target.Hostname();
  const std::string bracketed = text::Contains(host, ':') ? "[" + host + "]" : host;
  const std::string port = target.Port();
  return port.empty() || port == PortOf({.Scheme = target.Scheme}) ? bracketed : bracketed + ":" + port;
}

std::string basic(const url::Userinfo& user) {
  return "Basic " + base64::Encode(user.Username + ":" + user.Password.value_or(""));
}

// Host first, then credentials, then the caller's fields in their order, then the body's length.
std::string headOf(const Connection& connection, const url::URL& target, const Request& request,
                   const TransportOptions& options) {
  std::string path = target.RequestURI();
  if (connection.Forwarded()) path = fmt::format("{}://{}{}", target.Scheme, hostField(target), path);
  wire::request<wire::empty_body> head;
  head.method_string(request.Method);
  head.target(path);
  head.version(11);
  // A Host or Authorization of the caller's own takes the place of the one made here.
  const Headers& given = request.Header;
  head.insert(wire::field::host,
              given.Has("Host") ? std::string(text::Trim(given.Get("Host"), " \t")) : hostField(target));
  if (connection.Forwarded() && !connection.ProxyAuthorization().empty()) {
    head.insert(wire::field::proxy_authorization, connection.ProxyAuthorization());
  }
  if (target.User && !given.Has("Authorization")) head.insert(wire::field::authorization, basic(*target.User));
  if (compresses(request, options)) head.insert(wire::field::accept_encoding, "gzip");
  for (const auto& [name, values] : request.Header.All()) {
    if (name == "Content-Length" || name == "Host") continue;  // the body's length is its own
    for (const std::string& value : values) head.insert(name, text::Trim(value, " \t"));
  }
  if (sendsBody(request)) {
    const uint64_t size = request.BodySource != nullptr ? request.BodySize : request.Body.size();
    head.insert(wire::field::content_length, std::to_string(size));
  }
  io::StringReader nothing("");
  io::StringWriter text;
  BeastStream stream(nothing, text);
  beast::error_code ignored;
  wire::request_serializer<wire::empty_body> serializer(head);
  wire::write_header(stream, serializer, ignored);
  return text.Text();
}

Status sendBody(Connection& connection, const Request& request, std::string head, bool& sent) {
  sent = true;
  if (request.BodySource == nullptr) {
    if (request.Body.size() <= kMaxJoinedBody) return connection.Write(head.append(request.Body));
    QX_TRY(connection.Write(head));
    return connection.Write(request.Body);
  }
  // The first bytes are read before anything is sent, so that a source that was spent, as by an earlier attempt of the
  // same request, fails with nothing sent.
  std::vector<char> chunk(kChunkSize);
  bool first = true;
  for (uint64_t left = request.BodySize; left > 0 || first; first = false) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    const size_t count =
        wanted == 0 ? 0 : QX_TRY(request.BodySource->Read({chunk.data(), wanted}), "reading the request's body");
    if (count == 0 && left > 0) {
      if (first) {
        sent = false;
        return Fail("the request's body was already read, and cannot be sent again");
      }
      return Fail("the request's body ended {} bytes short", left);
    }
    if (first) QX_TRY(connection.Write(head.append(chunk.data(), count)));
    if (!first) QX_TRY(connection.Write({chunk.data(), count}));
    left -= count;
  }
  return {};
}

// Where the unpacked body goes, within its cap.
class Receiver {
 public:
  Receiver(Response& reply, io::Writer* sink, uint64_t cap, size_t excerpt)
      : reply_(reply), sink_(sink), cap_(cap), excerpt_(excerpt) {}

  Status Take(std::string_view bytes) {
    if (excerpt_ > 0) {
      reply_.Body.append(bytes.substr(0, excerpt_ - reply_.Body.size()));
      return {};
    }
    if (bytes.size() > cap_ - taken_) {
      return Fail("the reply {} more than the limit of {}", unpacking_ ? "unpacks to" : "is", SizeText(cap_));
    }
    taken_ += bytes.size();
    if (counting_) return {};
    if (sink_ != nullptr) return sink_->Write(bytes);
    std::string& body = reply_.Body;
    // Doubling past the cap would hold twice what is allowed.
    if (bytes.size() > body.capacity() - body.size()) {
      body.reserve(std::min<uint64_t>(cap_, std::max(body.capacity() * 2, body.size() + bytes.size())));
    }
    body.append(bytes);
    return {};
  }

  bool Full() const { return excerpt_ > 0 && reply_.Body.size() >= excerpt_; }
  void Unpacking() { unpacking_ = true; }
  // Only counts what it is given.
  void Counting() { counting_ = true; }
  uint64_t Cap() const { return cap_; }
  uint64_t Taken() const { return taken_; }

 private:
  Response& reply_;
  io::Writer* sink_;
  const uint64_t cap_;
  const size_t excerpt_;
  uint64_t taken_ = 0;
  bool unpacking_ = false;
  bool counting_ = false;
};

// Unpacks gzip as it arrives, so that the cap holds for what it unpacks to.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
  Inflater(const Inflater&) = delete;
  ~Inflater() { inflateEnd(&stream_); }

  Status Feed(std::string_view bytes, Receiver& receiver) {
    if (!ready_) return Fail("cannot unpack the reply: out of memory");
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    while (!ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0)) {
      stream_.next_out = reinterpret_cast<Bytef*>(output_.data());
      stream_.avail_out = static_cast<uInt>(output_.size());
      const int outcome = inflate(&stream_, Z_NO_FLUSH);
      if (outcome != Z_OK && outcome != Z_STREAM_END && outcome != Z_BUF_ERROR) {
        return Fail("the reply's gzip data is corrupt");
      }
      ended_ = outcome == Z_STREAM_END;
      QX_TRY(receiver.Take({output_.data(), output_.size() - stream_.avail_out}));
      if (receiver.Full() || (outcome == Z_BUF_ERROR && stream_.avail_in == 0)) break;
    }
    return {};
  }

  Status Finish() const { return ended_ ? Status() : Fail("the reply's gzip data is cut short"); }

 private:
  z_stream stream_{};
  std::string output_ = std::string(kChunkSize, '\0');  // not on the stack, which a small limit leaves too little of
  bool ready_ = false;
  bool ended_ = false;
};

// Turns for large bodies held in memory. A transfer that waits holds no more than a small body, and gives up waiting
// after a while rather than wait on a holder that itself waits on it, as one whose old reply is still alive may.
class LargeReplyTurns {
 public:
  static Result<std::shared_ptr<const void>> Take(const task::Context& context) {
    LargeReplyTurns& turns = shared();
    std::unique_lock lock(turns.mutex_);
    const auto start = std::chrono::steady_clock::now();
    while (turns.taken_ >= kLargeRepliesAtOnce && std::chrono::steady_clock::now() - start < kLongestWait) {
      QX_TRY(context.Check());
      turns.freed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    ++turns.taken_;
    return std::shared_ptr<const void>(&turns, [](const void*) {
      LargeReplyTurns& turns = shared();
      const std::lock_guard lock(turns.mutex_);
      --turns.taken_;
      turns.freed_.notify_one();
    });
  }

 private:
  static constexpr auto kLongestWait = std::chrono::seconds(30);

  static LargeReplyTurns& shared() {
    static LargeReplyTurns turns;
    return turns;
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  ptrdiff_t taken_ = 0;
};

uint64_t capOf(const Request& request, int status, bool streamed) {
  const uint64_t fallback = streamed ? kMaxStreamedReplySize : kMaxReplySize;
  if (request.MaxReplySize == 0 || status / 100 != 2) return fallback;
  return streamed ? request.MaxReplySize : std::min(request.MaxReplySize, kMaxReplySize);
}

// Whether the request asks to switch protocols, so that 101 is its answer.
bool upgrades(const Request& request) {
  return request.Header.Has("Upgrade") && text::Contains(text::ToLower(request.Header.Get("Connection")), "upgrade");
}

}  // namespace

Status CheckRequest(const Request& request) {
  if (!isToken(request.Method)) return Fail("invalid method {}", Quote(request.Method));
  for (const auto& [name, values] : request.Header.All()) {
    if (!isToken(name)) return Fail("invalid header field name {}", Quote(name));
    for (const std::string& value : values) {
      if (!isFieldValue(value)) return Fail("invalid header field value for {}", Quote(name));
    }
  }
  return {};
}

Exchange Transfer(Connection& connection, const url::URL& target, const Request& request,
                  const TransportOptions& options) {
  Exchange exchange;
  beast::flat_buffer& buffer = connection.Buffer();
  ReplyReader reader(connection, buffer, {.Bodiless = request.Method == "HEAD", .Upgrades = upgrades(request)});
  const auto failed = [&](Error error) {
    exchange.Answered = reader.BytesRead() > 0;
    exchange.Reply = std::move(error);
    return exchange;
  };

  // The time in which a file's bytes move is bounded by their size and the pace, not by the call's budget.
  const bool fileUp = request.BodySource != nullptr || (request.CarriesFile && !request.Body.empty());
  connection.Wire().MovingFile(fileUp);
  const Status sent = sendBody(connection, request, headOf(connection, target, request, options), exchange.Sent);
  connection.Wire().MovingFile(false);
  if (!sent) return failed(sent.error());

  Result<ReplyHead> head = reader.ReadHead();
  if (!head) return failed(head.error());
  Response& reply = *exchange.Reply;
  reply.StatusCode = head->StatusCode;
  reply.Reason = std::move(head->Reason);
  reply.Header = std::move(head->Header);

  const bool streamed = request.ReplySink != nullptr && reply.StatusCode / 100 == 2;
  Receiver receiver(reply, streamed ? request.ReplySink : nullptr, capOf(request, reply.StatusCode, streamed),
                    request.BodyExcerpt);
  const std::optional<uint64_t> declared = reader.Declared();
  if (declared && *declared > receiver.Cap() && request.BodyExcerpt == 0) {
    return failed(Fail("the reply declares {} bytes, more than the limit of {}", *declared, SizeText(receiver.Cap())));
  }

  std::optional<Inflater> inflater;
  const std::string encoding = text::ToLower(text::TrimSpace(reply.Header.Get("Content-Encoding")));
  if (compresses(request, options) && (encoding == "gzip" || encoding == "x-gzip")) {
    inflater.emplace();
    receiver.Unpacking();
  }
  // A body held in memory is unpacked twice: first only counted, so that a bomb fails before it takes any memory, then
  // into a body of its exact size.
  const bool twice = inflater && !streamed && request.BodyExcerpt == 0;
  std::string packedBody;
  if (twice) receiver.Counting();
  if (declared && (!streamed || twice)) {
    std::string& whole = twice ? packedBody : reply.Body;
    whole.reserve(std::min<uint64_t>({*declared, kMaxReservation, receiver.Cap()}));
  }

  connection.Wire().MovingFile(reply.StatusCode / 100 == 2 && (streamed || (request.CarriesFile && !fileUp)));
  // Not on the stack, which a small limit leaves too little of, and not cleared: a small reply then touches only the
  // pages that it fills, where clearing wrote sixteen fresh ones for every request.
  const std::unique_ptr<char[]> chunk(new char[kChunkSize]);
  uint64_t packed = 0;
  const bool held = !streamed && request.BodyExcerpt == 0;
  const auto takeTurnPast = [&](uint64_t size) -> Status {
    if (held && size > kSmallReply && !reply.Turn) reply.Turn = QX_TRY(LargeReplyTurns::Take(request.Context));
    return {};
  };
  while (!reader.Done() && !receiver.Full()) {
    const Result<size_t> count = reader.ReadBody({chunk.get(), kChunkSize});
    if (!count) {
      // An excerpt needs only the head: a failure only cuts it short.
      if (request.BodyExcerpt > 0) return exchange;
      return failed(count.error());
    }
    packed += *count;
    const std::string_view bytes(chunk.get(), *count);
    if (packed > receiver.Cap())
      return failed(Fail("the reply is more than the limit of {}", SizeText(receiver.Cap())));
    if (const Status waited = takeTurnPast(packed); !waited) {
      return failed(waited.error());
    }
    if (twice) packedBody.append(bytes);
    Status taken = inflater ? inflater->Feed(bytes, receiver) : receiver.Take(bytes);
    if (!taken) return failed(taken.error());
  }
  if (reader.Done() && reader.EndsWithClose() && connection.CutShort()) {
    return failed(Fail("the server closed the connection before the end of its reply (it sent no TLS close_notify)"));
  }
  if (inflater && !receiver.Full() && request.Method != "HEAD" && packed > 0) {
    if (const Status finished = inflater->Finish(); !finished) return failed(finished.error());
  }
  if (twice) {
    if (const Status waited = takeTurnPast(receiver.Taken()); !waited) return failed(waited.error());
    reply.Body.reserve(receiver.Taken());
    Receiver keeper(reply, nullptr, receiver.Cap(), 0);
    Inflater again;
    if (const Status kept = again.Feed(packedBody, keeper); !kept) return failed(kept.error());
  }
  if (inflater) {
    reply.Header.Remove("Content-Encoding");
    reply.Header.Remove("Content-Length");
  }
  exchange.Answered = true;
  exchange.Reusable = reader.Done() && reader.KeepAlive() && buffer.size() == 0 && !connection.Holding();
  return exchange;
}

}  // namespace qx::http
