/*
 * Converts text between UTF-8 and GBK or Shift JIS through iconv. The two public converters
 * resolve the encoding name and share convert, which does the work; they differ in direction and
 * in the error they add. The validity check is a conversion to UTF-8 whose result is tested once
 * more.
 */
#include "core/char_encoding/char_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "base/os/error.h"
#include "base/result/cleanup.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"

namespace qx::char_encoding {
namespace {

// CP932, because glibc's SHIFT_JIS reads a backslash as a yen sign.
const char* iconvName(Encoding encoding) { return encoding == Encoding::kGBK ? "GBK" : "CP932"; }

Result<std::string> convert(const char* from, const char* to, std::string_view text) {
  // The target comes first here. Failure is the value -1 and not null, and the Cleanup is set up
  // only after that test, so it never closes a bad handle.
  iconv_t converter = iconv_open(to, from);
  if (reinterpret_cast<intptr_t>(converter) == -1) return os::SystemError("iconv_open");
  const Cleanup close = [&] { iconv_close(converter); };

  std::string converted;
  char* input = const_cast<char*>(text.data());
  size_t inputLeft = text.size();
  // Straight into the result, rather than through a buffer on the stack.
  constexpr size_t kStep = 16 << 10;
  // Each round adds 16 KiB and cuts off what iconv left unused. 40,000 ASCII bytes take three
  // rounds of 16,384, 16,384 and 7,232; the first two end in E2BIG, which just means more room is
  // needed. Empty text skips the loop.
  while (inputLeft > 0) {
    const size_t before = converted.size();
    converted.resize(before + kStep);
    char* output = converted.data() + before;
    size_t outputLeft = kStep;
    const bool failed = iconv(converter, &input, &inputLeft, &output, &outputLeft) == static_cast<size_t>(-1);
    // Saved at once, since the resize below may change errno.
    const int error = errno;
    converted.resize(before + kStep - outputLeft);
    if (failed && error != E2BIG) {
      // iconv stops at the character it cannot convert, so a bad last byte after "ab" leaves
      // inputLeft at 1 of 3 and is reported as byte 2, counted from 0.
      return Fail("invalid or unsupported character at input byte {}", text.size() - inputLeft);
    }
  }
  return converted;
}

}  // namespace

Result<Encoding> GetEncoding(std::string_view name) {
  const std::string lower = text::ToLower(name);
  if (lower == "gbk") return Encoding::kGBK;
  for (const char* alias : {"sjis", "s-jis", "s_jis", "shiftjis", "shift-jis", "shift_jis"}) {
    if (lower == alias) return Encoding::kShiftJIS;
  }
  return Fail("{} is not a supported character-encoding", name);
}

Result<std::string> ConvertToUTF8Encoding(std::string_view name, std::string_view text) {
  if (name.empty()) return std::string(text);
  const Encoding encoding = QX_TRY(GetEncoding(name));
  auto converted = convert(iconvName(encoding), "UTF-8", text);
  if (!converted) return errors::Wrapf(converted.error(), "failed to convert {} to UTF-8", name);
  return converted;
}

Result<std::string> ConvertFromUTF8Encoding(std::string_view name, std::string_view text) {
  if (name.empty()) return std::string(text);
  const Encoding encoding = QX_TRY(GetEncoding(name));
  auto converted = convert("UTF-8", iconvName(encoding), text);
  if (!converted) return errors::Wrapf(converted.error(), "failed to convert UTF-8 to {}", name);
  return converted;
}

bool IsValidUnderEncoding(std::string_view bytes, std::string_view name) {
  return DecodeValidText(bytes, name).has_value();
}

std::optional<std::string> DecodeValidText(std::string_view bytes, std::string_view name) {
  Result<std::string> converted = ConvertToUTF8Encoding(name, bytes);
  // The UTF-8 test matters when no conversion was asked for, as the bytes are then copied
  // unchecked. An unsupported name also gives nullopt, just like bad bytes.
  if (!converted || !text::IsValidUTF8(*converted)) return std::nullopt;
  return std::move(*converted);
}

}  // namespace qx::char_encoding
