#include "plugins/sdk/url.h"

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/url/url.h"

namespace qx::sdk {

URL::URL(const char* address) : text_(address) {
  if (const auto parsed = url::Parse(text_); !parsed) Panic(parsed.error().Message());
}

Result<URL> URL::Parse(std::string_view address) {
  QX_TRY(url::Parse(address));
  URL link;
  link.text_ = address;
  return link;
}

Status URL::ReadJSON(json::Reader& reader) {
  if (reader.SkipNull()) return {};
  const std::string address = QX_TRY(reader.ReadString());
  *this = QX_TRY(Parse(address));
  return {};
}

void URL::WriteJSON(json::Writer& writer) const { writer.String(text_); }

}  // namespace qx::sdk
