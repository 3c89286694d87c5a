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

// The module's reader is laxer about numbers and white space and stricter about surrogates, and refuses an object that
// repeats a member name, of which the host takes the last: so a text that both read is refused or read one way.
void requireModuleAgrees(const Result<json::Value>& value, const module_json::Reading& module) {
  if (value.ok() && module.Ok) REQUIRE(Must(json::Parse(module.Text)) == *value);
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
  requireModuleAgrees(value, module_json::Read(input));
  REQUIRE(value.ok() == json::Validate(input).ok());
  const Result<json::ElementCount> count = json::CountElements(input);
  REQUIRE(value.ok() == count.ok());
  if (!value) return;
  REQUIRE(count->All >= elementsIn(*value));  // a repeated member keeps only its last value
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
