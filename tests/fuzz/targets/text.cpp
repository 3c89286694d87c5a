/*
 * Puts the input through the text and encoding helpers one after another. Where a helper has an
 * inverse, the round trip must give the same value back; elsewhere the call only has to return.
 */
#include "base/encoding/encoding.h"
#include "base/text/csv.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/time/time.h"
#include "core/char_encoding/char_encoding.h"
#include "fuzz/fuzz.h"

namespace qx::fuzz {

// The small readers behind flags and fields: encodings, Unicode, numbers, times and durations.
void Run(std::string_view input) {
  REQUIRE(Must(base64::Decode(base64::Encode(input))) == input);
  REQUIRE(Must(base32::RawDecode(base32::RawEncode(input))) == input);
  Ignore(base64::Decode(input));
  Ignore(base64::RelaxedBase64URLDecodeString(input));
  Ignore(base32::Decode(input));
  Ignore(base32::RelaxedBase32DecodeString(input));
  // Hex digits may come in either case but are written in lower case, so the input is lowered
  // first: "AB" must give "ab".
  if (const auto bytes = hex::Decode(input)) REQUIRE(hex::Encode(*bytes) == text::ToLower(input));

  // The two sides must agree: a lone 0xff byte is not valid UTF-8, so its runes must not write
  // that byte back.
  REQUIRE(text::IsValidUTF8(input) == (text::FromRunes(text::ToRunes(input)) == input));
  REQUIRE(text::IsValidUTF8(Quote(input)));
  REQUIRE(!text::Contains(text::StripUnprintable(input), '\x1b'));
  // Normalizing what is already normalized must change nothing.
  REQUIRE(text::NFKD(text::NFKD(input)) == text::NFKD(input));
  Ignore(text::DisplayWidth(text::TrimSpace(input)));
  for (const char* encoding : {"gbk", "shift-jis"}) {
    Ignore(char_encoding::ConvertToUTF8Encoding(encoding, input));
    Ignore(char_encoding::ConvertFromUTF8Encoding(encoding, input));
  }

  Ignore(text::SplitCSV(input));
  Ignore(text::ParseFloat(input));
  // Any integer that parses is tried as a Unix time, however far from the present.
  if (const auto number = text::ParseInt(input)) Ignore(time::Time::FromUnix(*number).UTC().RFC3339());
  if (const auto span = time::ParseDuration(input))
    REQUIRE(Must(time::ParseDuration(time::FormatDuration(*span))) == *span);
  if (const auto when = time::Time::ParseRFC3339(input))
    REQUIRE(Must(time::Time::ParseRFC3339(when->RFC3339Nano())) == *when);
}

}  // namespace qx::fuzz
