#include "base/io/stream.h"
#include "base/json/reader.h"
#include "base/text/unicode.h"
#include "fuzz/fuzz.h"
#include "fuzz/module_json.h"
#include "terminal/input/input_reader.h"

namespace qx::fuzz {
namespace {

size_t elementsIn(const json::Value& value) {
  size_t count = 0;
  if (value.GetKind() == json::Kind::kArray) {
    for (const json::Value& element : value.Elements()) count += 1 + elementsIn(element);
  } else if (value.GetKind() == json::Kind::kObject) {
    for (const auto& [key, member] : value.Members()) count += elementsIn(member);
  }
  return count;
}

const json::RepeatedKeyError* repeatedIn(const Result<json::Value>& value) {
  return value.ok() ? nullptr : value.error().As<json::RepeatedKeyError>();
}

// The module's reader is laxer about numbers and white space and stricter about surrogates, but takes the same value
// from what both read, and refuses the same repeated member names. The host reads invalid UTF-8 as U+FFFD, so two names
// that differ in it are one name to the host alone.
void requireModuleAgrees(std::string_view input, const Result<json::Value>& value) {
  const module_json::Reading module = module_json::Read(input);
  const json::RepeatedKeyError* repeated = repeatedIn(value);
  const bool moduleRepeated = module.Error.starts_with("invalid JSON: repeated member name");
  if (value.ok() && module.Ok) REQUIRE(Must(json::Parse(module.Text)) == *value);
  if (moduleRepeated) REQUIRE(!value.ok());
  if (moduleRepeated && repeated != nullptr && text::IsValidUTF8(input)) {
    REQUIRE(module.Error == module_json::RepeatedError(repeated->Key));
  }
  if (module.Ok && repeated != nullptr) REQUIRE(repeated->Key.find("\uFFFD") != std::string::npos);
}

}  // namespace

// The readers of JSON agree on what is JSON, and every format writes a value so that it reads back.
void Run(std::string_view input) {
  io::StringReader piped{std::string(input)};
  Ignore(input::InputReader(piped).ForEach([](const input::Element& element) -> Status {
    REQUIRE(!element.IsJSON || json::Validate(element.Text).ok());
    return {};
  }));

  const Result<json::Value> value = json::Parse(input);
  requireModuleAgrees(input, value);
  const Status valid = json::Validate(input);
  REQUIRE(value.ok() == valid.ok());
  REQUIRE((repeatedIn(value) != nullptr) == (!valid && valid.error().As<json::RepeatedKeyError>() != nullptr));
  const Result<json::ElementCount> count = json::CountElements(input);
  REQUIRE(value.ok() == count.ok());
  if (!value) return;
  REQUIRE(count->All == elementsIn(*value));
  REQUIRE(count->Outer == (value->GetKind() == json::Kind::kArray ? value->Elements().size() : 0));

  io::StringReader source{std::string(input)};
  io::BufferedReader buffered(source);
  REQUIRE(Must(json::Parse(Must(json::Stream(buffered).Next()).value())) == *value);

  for (const json::Format format : {json::Format{}, {.Indent = " ", .EscapeHTML = false, .EscapeUnprintable = true}}) {
    for (const std::string& text :
         {json::Encode(*value, format), json::Encode(json::Raw{std::string(input)}, format)}) {
      REQUIRE(text::IsValidUTF8(text));
      REQUIRE(Must(json::Parse(text)) == *value);
    }
  }
}

}  // namespace qx::fuzz
