#include "platform/http/stream.h"

#include "platform/http/curl.h"
#include "platform/http/transport.h"

namespace qx::http {
namespace {

class CurlStream final : public Stream {
 public:
  CurlStream(std::unique_ptr<Handle> handle, task::Context context)
      : handle_(std::move(handle)), context_(std::move(context)) {}

  void SetContext(task::Context context) override { context_ = std::move(context); }

  Result<size_t> Read(std::span<char> buffer) override {
    return handle_->Receive(buffer.data(), buffer.size(), context_);
  }

  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) bytes.remove_prefix(QX_TRY(handle_->Send(bytes, context_)));
    return {};
  }

 private:
  std::unique_ptr<Handle> handle_;
  task::Context context_;
};

}  // namespace

Result<std::unique_ptr<Stream>> Dial(const url::URL& server, const task::Context& context) {
  std::unique_ptr<Handle> handle = QX_TRY(Handle::New());
  QX_TRY(handle->Aim(server));
  QX_TRY(handle->Set(CURLOPT_CONNECT_ONLY, 1L));
  QX_TRY(handle->Set(CURLOPT_HTTPPROXYTUNNEL, 1L));
  QX_TRY(handle->Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}));
  QX_TRY(handle->Perform(context, kSilenceLimit));
  return std::make_unique<CurlStream>(std::move(handle), context);
}

}  // namespace qx::http
