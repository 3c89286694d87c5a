#include "sandbox/http/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <netinet/tcp.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/text/strings.h"
#include "sandbox/http/acceptor.h"

namespace qx::sandbox {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Socket = asio::ip::tcp::socket;
using Incoming = beast::http::request<beast::http::string_body>;

constexpr size_t kMaxKeptBody = 1 << 20;

Request requestOf(Incoming& incoming, int connection) {
  Request request{.Method = std::string(incoming.method_string()),
                  .Target = url::Parse(std::string(incoming.target())).value_or({}),
                  .Body = std::move(incoming.body()),
                  .Connection = connection};
  for (const auto& field : incoming) request.Header.Add(std::string(field.name_string()), std::string(field.value()));
  return request;
}

// Without a length, the reply is framed as `framing` says.
std::string headOf(const Response& response, std::optional<std::string_view> framing = std::nullopt) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n{}\r\n", response.Status, http::StatusText(response.Status),
                                 framing.value_or(fmt::format("Content-Length: {}", response.Body.size())));
  for (const auto& [name, values] : response.Header.All()) {
    for (const std::string& value : values) head += fmt::format("{}: {}\r\n", name, value);
  }
  return head + "\r\n";
}

// Near the end, which in a sealed reply is ciphertext, and so that JSON stays JSON.
void corrupt(std::string& body) {
  if (body.empty()) return;
  char& victim = body[body.size() - std::min<size_t>(body.size(), 8)];
  victim = victim == 'A' ? 'B' : 'A';
}

// Deflate blocks that each unpack to a mebibyte of zeros. A full flush makes each stand alone, so they can be repeated.
struct Bomb {
  static constexpr uLong kBlockSize = 1 << 20;
  static constexpr int kBlocks = 5 << 10;

  Bomb() {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(kBlockSize, '\0');
    Block.resize(deflateBound(&stream, kBlockSize) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = kBlockSize;
    stream.next_out = reinterpret_cast<Bytef*>(Block.data());
    stream.avail_out = static_cast<uInt>(Block.size());
    deflate(&stream, Z_FULL_FLUSH);
    Block.resize(Block.size() - stream.avail_out);
    deflateEnd(&stream);
    const uLong blockCRC = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()), kBlockSize);
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < kBlocks; ++i) crc = crc32_combine(crc, blockCRC, kBlockSize);
    const uint32_t size = static_cast<uint32_t>(uint64_t{kBlockSize} * kBlocks);  // modulo 2^32, as gzip keeps it
    // An empty final block, then the checksum and the size, both little-endian.
    Tail = std::string("\x03\x00", 2);
    for (const uint32_t word : {static_cast<uint32_t>(crc), size}) {
      for (int shift = 0; shift < 32; shift += 8) Tail += static_cast<char>((word >> shift) & 0xff);
    }
  }

  static constexpr std::string_view kHead{"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10};
  std::string Block;
  std::string Tail;
};

// Has the next write ask the client for new keys.
void askForNewKeys(auto& stream, Fault::Kind kind) {
  if constexpr (requires { SSL_key_update(stream.native_handle(), SSL_KEY_UPDATE_REQUESTED); }) {
    SSL* ssl = stream.native_handle();
    if (kind == Fault::kKeyUpdateDrip) SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED);
    // Unanswered, so that nothing is left unread when the connection closes, which would reset it.
    if (kind == Fault::kSixteenKeyUpdates) SSL_key_update(ssl, SSL_KEY_UPDATE_NOT_REQUESTED);
    if (kind == Fault::kRenegotiationDrip) SSL_renegotiate(ssl);
  }
}

// Ends only when writing fails, once the client has left, but for a paced body of Reply's own.
void misbehave(auto& stream, const Fault& fault) {
  const Fault::Kind kind = fault.Does;
  const std::string filler(64 << 10, ' ');
  const auto send = [&](std::string_view bytes) { asio::write(stream, asio::buffer(bytes.data(), bytes.size())); };
  // A KiB each second: 30 KiB in each window of the pace.
  const auto paced = [&](std::string_view each) {
    std::this_thread::sleep_for(1s);
    send(each);
  };
  switch (kind) {
    case Fault::kHugeLength:
      send("HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n");
      while (true) send(filler);
    case Fault::kEndless:
      send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      while (true) send(fmt::format("{:x}\r\n{}\r\n", filler.size(), filler));
    case Fault::kGzipBomb: {
      static const Bomb bomb;
      const size_t size = Bomb::kHead.size() + bomb.Block.size() * Bomb::kBlocks + bomb.Tail.size();
      send(fmt::format("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: {}\r\n\r\n", size));
      send(Bomb::kHead);
      for (int i = 0; i < Bomb::kBlocks; ++i) send(bomb.Block);
      send(bomb.Tail);
      return;
    }
    case Fault::kDrip:
    case Fault::kKeyUpdateDrip:
    case Fault::kRenegotiationDrip:
      send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
      for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(1s);
        askForNewKeys(stream, kind);
        send("{");
      }
      return;
    case Fault::kSixteenKeyUpdates:
      send(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", 16 * filler.size()));
      for (int i = 0; i < 16; ++i) {
        askForNewKeys(stream, kind);
        send(filler);
      }
      return;
    case Fault::kHugeField:
      send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Huge: ");
      while (true) send(std::string(64 << 10, 'a'));
    case Fault::kEndlessChunkLine:
      send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      while (true) send(std::string(64 << 10, '0'));
    case Fault::kLongExtensions:
      send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      while (true) send(fmt::format("1;{}\r\n \r\n", std::string(60000, 'x')));
    case Fault::kEndlessTrailers:
      send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n");
      while (true) send("X-Trailer: a\r\n");
    case Fault::kEndlessInterim:
      while (true) send("HTTP/1.1 100 Continue\r\n\r\n");
    case Fault::kUnaskedUpgrade:
      send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
      while (true) send(filler);
    case Fault::kPacedHead:
      send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n");
      while (true) paced(fmt::format("X-Paced: {}\r\n", std::string(1000, 'a')));
    case Fault::kPacedBody: {
      const std::string& body = fault.Reply.Body;
      send(fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\n\r\n", fault.Reply.Status,
                       http::StatusText(fault.Reply.Status), body.empty() ? 100000000 : body.size()));
      while (body.empty()) paced(std::string(1 << 10, ' '));
      for (size_t at = 0; at < body.size(); at += 1 << 10) paced(std::string_view(body).substr(at, 1 << 10));
      return;
    }
    default: return;
  }
}

// The reply whole, then a body that goes on with zeros without end.
void overlong(auto& stream, const Response& response) {
  const auto send = [&](std::string_view bytes) { asio::write(stream, asio::buffer(bytes.data(), bytes.size())); };
  send(headOf(response, "Transfer-Encoding: chunked"));
  if (!response.Body.empty()) send(fmt::format("{:x}\r\n{}\r\n", response.Body.size(), response.Body));
  const std::string zeros(64 << 10, '\0');
  while (true) send(fmt::format("{:x}\r\n{}\r\n", zeros.size(), zeros));
}

void serveWebSocket(auto& stream, const Incoming& incoming, const Response& response) {
  beast::websocket::stream<decltype(stream), false> socket(stream);
  socket.accept(incoming);
  while (const std::optional<std::string> message = response.NextMessage()) socket.write(asio::buffer(*message));
}

}  // namespace

class Server::Listener {
 public:
  Listener(Handler handler, const std::optional<Certificate>& certificate) : handler_(std::move(handler)) {
    if (certificate) {
      tls_.emplace(asio::ssl::context::tls_server);
      tls_->use_certificate_chain(asio::buffer(certificate->PEM));
      tls_->use_private_key(asio::buffer(certificate->KeyPEM), asio::ssl::context::pem);
    }
    LoopbackListener listener;
    port_ = listener.Port;
    acceptor_.emplace(std::move(listener.Socket),
                      [this](os::File& client, int number) { serve(client.Descriptor(), number); });
  }

 private:
  friend Server;

  void serve(int descriptor, int number) {
    asio::io_context unused;
    Socket socket(unused, asio::ip::tcp::v4(), descriptor);
    try {
      socket.set_option(asio::ip::tcp::no_delay(true));
      if (tls_) {
        beast::ssl_stream<Socket&> stream(socket, *tls_);
        if (pending(Fault::kRenegotiationDrip)) SSL_set_max_proto_version(stream.native_handle(), TLS1_2_VERSION);
        stream.handshake(asio::ssl::stream_base::server);
        converse(stream, number);
      } else {
        converse(socket, number);
      }
    } catch (const boost::system::system_error&) {
      // The client has left, or does not speak HTTP.
    }
    socket.release();
  }

  void converse(auto& stream, int connection) {
    beast::flat_buffer buffer;
    buffer.reserve(64 << 10);
    while (true) {
      beast::http::request_parser<beast::http::string_body> parser;
      parser.body_limit(UINT32_MAX);
      parser.header_limit(1 << 20);
      beast::http::read(stream, buffer, parser);
      const Request request = requestOf(parser.get(), connection);

      const auto recorded = record(request);  // clang cannot capture a structured binding
      const std::optional<Fault>& fault = recorded.first;
      const auto does = [&](Fault::Kind kind) { return fault && fault->Does == kind; };
      if (does(Fault::kStall)) stream.read_some(buffer.prepare(1));
      if (does(Fault::kStall) || does(Fault::kHangUp)) return;
      if (fault && fault->Does >= Fault::kHugeLength) return misbehave(stream, *fault);

      Response response = does(Fault::kAnswer) || does(Fault::kReplay) ? fault->Reply : handler_(request);
      if (response.NextMessage) return serveWebSocket(stream, parser.get(), response);
      if (does(Fault::kCorrupt)) corrupt(response.Body);
      const std::shared_ptr<const Response> sent = keep(recorded.second, std::move(response));

      if (does(Fault::kOverlong)) return overlong(stream, *sent);
      const std::string_view body = sent->Body;
      // A write each, as the body is large where it matters: given two buffers at once, the TLS stream spins on the
      // spent first one when the second is large, and one buffer would be a copy of the body.
      asio::write(stream, asio::buffer(does(Fault::kUnframed) ? headOf(*sent, "Connection: close") : headOf(*sent)));
      asio::write(stream, asio::buffer(body.substr(0, does(Fault::kTruncate) ? body.size() / 2 : body.size())));
      // Closing leaves out TLS's close_notify.
      if (does(Fault::kTruncate) || does(Fault::kUnframed) || !parser.keep_alive()) return;
    }
  }

  bool pending(Fault::Kind kind) {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(faults_, [&](const Fault& fault) { return fault.Does == kind && fault.Times != 0; });
  }

  // Keeps the request, and gives the fault that it triggers and the request's place among those kept.
  std::pair<std::optional<Fault>, size_t> record(const Request& request) {
    const std::lock_guard lock(mutex_);
    requests_.push_back({request.Method, request.Target, request.Header,
                         request.Body.size() <= kMaxKeptBody ? request.Body : "", request.Connection});
    replies_.emplace_back();
    const size_t index = forgotten_ + requests_.size() - 1;
    for (Fault& fault : faults_) {
      if (fault.Times == 0 || !request.Match(fault.Route)) continue;
      if (!fault.Asked.empty() && request.Asked() != fault.Asked) continue;
      if (fault.After-- > 0) continue;
      if (fault.Times > 0) --fault.Times;
      return {fault, index};
    }
    return {std::nullopt, index};
  }

  // Keeps the reply in the request's place, and gives it to be sent: the two share it.
  std::shared_ptr<const Response> keep(size_t index, Response response) {
    auto sent = std::make_shared<const Response>(std::move(response));
    auto kept = sent->Body.size() <= kMaxKeptBody
                    ? sent
                    : std::make_shared<const Response>(Response{.Status = sent->Status, .Header = sent->Header});
    const std::lock_guard lock(mutex_);
    if (index >= forgotten_) replies_[index - forgotten_] = std::move(kept);
    return sent;
  }

  Handler handler_;
  int port_ = 0;
  std::optional<asio::ssl::context> tls_;

  std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<Request> requests_;
  std::vector<std::shared_ptr<const Response>> replies_;  // null until sent
  size_t forgotten_ = 0;                                  // so many came before those kept

  std::optional<Acceptor> acceptor_;
};

Server::Server(Handler handler, const std::optional<Certificate>& certificate)
    : listener_(std::make_unique<Listener>(std::move(handler), certificate)) {}

Server::~Server() = default;

int Server::Port() const { return listener_->port_; }

std::string Server::URL(std::string_view host) const {
  return fmt::format("{}://{}:{}", listener_->tls_ ? "https" : "http", host, Port());
}

void Server::Inject(Fault fault) {
  if (fault.Does == Fault::kReplay) {
    const std::vector<Response> sent = Replies(fault.Replays.empty() ? fault.Route : fault.Replays);
    // With nothing to give again, the client sees an error that it would not take for any reply of the service.
    fault.Reply = sent.empty() ? Response{.Status = 599, .Body = "no reply to replay"} : sent.back();
  }
  const std::lock_guard lock(listener_->mutex_);
  listener_->faults_.push_back(std::move(fault));
}

void Server::ClearFaults() {
  const std::lock_guard lock(listener_->mutex_);
  listener_->faults_.clear();
}

std::vector<Request> Server::Requests(std::string_view route) const {
  const std::lock_guard lock(listener_->mutex_);
  std::vector<Request> fitting;
  for (const Request& request : listener_->requests_) {
    if (request.Match(route)) fitting.push_back(request);
  }
  return fitting;
}

std::vector<Response> Server::Replies(std::string_view route) const {
  const std::lock_guard lock(listener_->mutex_);
  std::vector<Response> fitting;
  for (size_t index = 0; index < listener_->requests_.size(); ++index) {
    const std::shared_ptr<const Response>& reply = listener_->replies_[index];
    if (listener_->requests_[index].Match(route)) fitting.push_back(reply ? *reply : Response());
  }
  return fitting;
}

void Server::ForgetRequests() {
  const std::lock_guard lock(listener_->mutex_);
  listener_->forgotten_ += listener_->requests_.size();
  listener_->requests_.clear();
  listener_->replies_.clear();
}

}  // namespace qx::sandbox
