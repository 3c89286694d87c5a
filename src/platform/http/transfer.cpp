#include "platform/http/transfer.h"

#include <algorithm>

#include "base/result/cleanup.h"
#include "base/text/strings.h"

namespace qx::http {
namespace {

// Far above any document or release, and low enough that an endless reply ends in an error.
constexpr size_t kMaxBodySize = size_t{4} << 30;
constexpr size_t kMaxHeaderSize = 1 << 20;
constexpr size_t kMaxReservation = 256 << 20;
constexpr long kBufferSize = 128 << 10;

// What libcurl sends unless it is given the name without a value.
constexpr std::string_view kUnaskedHeaders[] = {"Accept", "Content-Type", "Expect", "Proxy-Connection"};

bool isToken(std::string_view word) {
  const auto allowed = [](char c) { return text::IsAsciiAlnum(c) || text::Contains("!#$%&'*+-.^_`|~", c); };
  return !word.empty() && std::all_of(word.begin(), word.end(), allowed);
}

bool isFieldValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < ' ' && c != '\t') || c == 0x7f; });
}

Status setHeaders(Handle& handle, const Headers& headers) {
  for (const auto& [name, values] : headers.All()) {
    if (!isToken(name)) return Fail("invalid header field name {}", Quote(name));
    if (name == "Content-Length") continue;  // it follows from the body
    for (const std::string& value : values) {
      if (!isFieldValue(value)) return Fail("invalid header field value for {}", Quote(name));
      const std::string_view trimmed = text::Trim(value, " \t");
      QX_TRY(handle.AddHeader(trimmed.empty() ? name + ";" : fmt::format("{}: {}", name, trimmed)));
    }
  }
  for (const std::string_view name : kUnaskedHeaders) {
    if (!headers.Has(name)) QX_TRY(handle.AddHeader(fmt::format("{}:", name)));
  }
  return {};
}

Status setMethodAndBody(Handle& handle, const Request& request) {
  const std::string& method = request.Method;
  if (!isToken(method)) return Fail("invalid method {}", Quote(method));
  if (method == "HEAD") return handle.Set(CURLOPT_NOBODY, 1L);
  if (!request.Body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
    QX_TRY(handle.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size())));
    QX_TRY(handle.Set(CURLOPT_POSTFIELDS, request.Body.data()));
  }
  return handle.Set(CURLOPT_CUSTOMREQUEST, method.c_str());
}

// Collects a reply from libcurl's callbacks, which can also stop the transfer.
struct Receiver {
  Response Reply;
  size_t HeaderSize = 0;
  size_t BodyExcerpt = 0;
  bool HeadComplete = false;
  bool TooLarge = false;
  int Attempts = 0;  // counted only for a request that may change something

  // When a reused connection dies without a reply, libcurl sends the request again, though it may have taken effect.
  static int RefuseSecondAttempt(Receiver* self, char*, char*, int, int) {
    return ++self->Attempts == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
  }

  void ReadStatusLine(std::string_view line) {
    const text::Halves status = text::Cut(text::Cut(line, " ").After, " ");
    // This drops the headers of any interim reply.
    Reply = {.StatusCode = static_cast<int>(text::ParseInt(status.Before).value_or(0)),
             .Reason = std::string(status.After)};
  }

  static size_t OnHeader(char* bytes, size_t, size_t size, Receiver* self) {
    self->HeaderSize += size;
    self->TooLarge = self->HeaderSize > kMaxHeaderSize;
    if (self->TooLarge) return 0;
    const std::string_view line = text::TrimRight({bytes, size}, " \t\r\n");
    self->HeadComplete |= line.empty() && self->Reply.StatusCode >= 200;
    if (line.starts_with("HTTP/")) {
      self->ReadStatusLine(line);
    } else if (const text::Halves field = text::Cut(line, ":"); field.Found) {
      self->Reply.Header.Add(field.Before, text::TrimLeft(field.After, " \t"));
    }
    return size;
  }

  static size_t OnBody(char* bytes, size_t, size_t size, Receiver* self) {
    std::string& body = self->Reply.Body;
    if (self->BodyExcerpt > 0) {
      body.append(bytes, std::min(size, self->BodyExcerpt - body.size()));
      return body.size() < self->BodyExcerpt ? size : 0;
    }
    self->TooLarge = body.size() + size > kMaxBodySize;
    if (self->TooLarge) return 0;
    if (body.empty()) {
      const size_t announced = text::ParseUint(self->Reply.Header.Get("Content-Length")).value_or(0);
      body.reserve(std::min(announced, kMaxReservation));
    }
    body.append(bytes, size);
    return size;
  }
};

}  // namespace

Result<Response> Transfer(Handle& handle, const url::URL& target, const Request& request,
                          const TransportOptions& options) {
  Receiver receiver;
  receiver.BodyExcerpt = request.BodyExcerpt;
  const Cleanup reset([&] { handle.Reset(); });
  QX_TRY(handle.Aim(target));
  QX_TRY(setMethodAndBody(handle, request));
  QX_TRY(setHeaders(handle, request.Header));

  const bool unpack = options.Compression && !request.Header.Has("Accept-Encoding");
  if (unpack) QX_TRY(handle.Set(CURLOPT_ACCEPT_ENCODING, "gzip"));
  QX_TRY(handle.Set(CURLOPT_BUFFERSIZE, kBufferSize));
  QX_TRY(handle.Set(CURLOPT_HEADERFUNCTION, Receiver::OnHeader));
  QX_TRY(handle.Set(CURLOPT_HEADERDATA, &receiver));
  QX_TRY(handle.Set(CURLOPT_WRITEFUNCTION, Receiver::OnBody));
  QX_TRY(handle.Set(CURLOPT_WRITEDATA, &receiver));
  if (request.Method != "GET" && request.Method != "HEAD") {
    QX_TRY(handle.Set(CURLOPT_PREREQFUNCTION, Receiver::RefuseSecondAttempt));
    QX_TRY(handle.Set(CURLOPT_PREREQDATA, &receiver));
  }

  const Status performed = handle.Perform(request.Context, options.SilenceLimit);
  if (receiver.TooLarge) return Fail("the reply is too large");
  if (receiver.Attempts > 1) return InDoubt(Fail("the server closed the connection without a reply"));
  if (!performed && (request.BodyExcerpt == 0 || !receiver.HeadComplete)) {
    return receiver.Attempts > 0 ? InDoubt(performed.error()) : performed.error();
  }
  if (unpack && receiver.Reply.Header.Has("Content-Encoding")) {
    receiver.Reply.Header.Remove("Content-Encoding");
    receiver.Reply.Header.Remove("Content-Length");
  }
  return std::move(receiver.Reply);
}

}  // namespace qx::http
