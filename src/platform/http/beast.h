#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>

#include "base/io/stream.h"
#include "base/result/result.h"

// Private to this package, and for the websocket: Beast's synchronous streams over ours.
namespace qx::http {

namespace beast = boost::beast;

// Beast's codes cannot carry our errors, so a failure of the stream is kept aside. It counts the bytes it read, so
// that a caller can tell a reply that never began from one cut short.
class BeastStream {
 public:
  BeastStream(io::Reader& in, io::Writer& out) : in_(in), out_(out) {}

  // The stream's own failure, or else Beast's.
  Error Explain(const beast::error_code& code, std::string_view prefix) const {
    return health_ ? Fail("{}{}", prefix, code.message()) : health_.error();
  }
  bool Broken() const { return !health_; }
  uint64_t BytesRead() const { return read_; }

  size_t read_some(const auto& buffers, beast::error_code& code) {
    code = {};
    boost::asio::mutable_buffer buffer;
    for (const boost::asio::mutable_buffer each : beast::buffers_range_ref(buffers)) {
      if (each.size() > 0) {
        buffer = each;
        break;
      }
    }
    if (buffer.size() == 0) return 0;
    const Result<size_t> count = in_.Read({static_cast<char*>(buffer.data()), buffer.size()});
    if (!count) return fail(count.error(), code);
    if (*count == 0) code = boost::asio::error::eof;
    read_ += *count;
    return *count;
  }

  size_t write_some(const auto& buffers, beast::error_code& code) {
    code = {};
    size_t total = 0;
    for (const boost::asio::const_buffer each : beast::buffers_range_ref(buffers)) {
      const Status written = out_.Write({static_cast<const char*>(each.data()), each.size()});
      if (!written) return fail(written.error(), code);
      total += each.size();
    }
    return total;
  }

  // Beast wants the throwing forms declared, and never calls them.
  size_t read_some(const auto& buffers);
  size_t write_some(const auto& buffers);

 private:
  size_t fail(const Error& error, beast::error_code& code) {
    health_ = error;
    code = boost::asio::error::connection_aborted;
    return 0;
  }

  io::Reader& in_;
  io::Writer& out_;
  Status health_;
  uint64_t read_ = 0;
};

}  // namespace qx::http
