#include "base/io/stream.h"
#include "base/json/reader.h"
#include "base/text/unicode.h"
#include "fuzz/fuzz.h"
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

}  // namespace

// The readers of JSON agree on what is JSON, and every format writes a value so that it reads back.
void Run(std::string_view input) {
  io::StringReader piped{std::string(input)};
  Ignore(input::InputReader(piped).ForEach([](const input::Element& element) -> Status {
    REQUIRE(!element.IsJSON || json::Validate(element.Text).ok());
    return {};
  }));

  const Result<json::Value> value = json::Parse(input);
  REQUIRE(value.ok() == json::Validate(input).ok());
  const Result<json::ElementCount> count = json::CountElements(input);
  REQUIRE(value.ok() == count.ok());
  if (!value) return;
  REQUIRE(count->All >= elementsIn(*value));  // a repeated key keeps only its last value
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
