#pragma once

#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io/stream.h"
#include "base/json/value.h"
#include "base/result/result.h"

namespace qx::json {

inline constexpr int kMaxDepth = 500;

// The text is not JSON. Like every error of this package, it gives a position and never the text, which may be secret.
struct SyntaxError : ErrorDetail {
  SyntaxError(std::string_view problem, size_t offset) : Problem(problem), Offset(offset) {}
  std::string Message() const override;

  std::string_view Problem;
  size_t Offset;
};

// The text is JSON, but a value does not fit its place.
struct TypeError : ErrorDetail {
  TypeError(std::string_view found, std::string_view wanted) : Found(found), Wanted(wanted) {}
  std::string Message() const override;

  std::string_view Found;
  std::string_view Wanted;
  std::string Path;   // the record keys that lead to it, joined by "."
  size_t Offset = 0;  // how far the text had been read
};

// Pulls values out of a text, which must outlive it. Invalid UTF-8 and lone surrogates read as U+FFFD. An object may
// repeat a member name: every reader here takes the last one, as a record does (record.h).
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The kind of the next value, without consuming it.
  Result<Kind> Peek();

  // Consumes the next value if it is null.
  bool SkipNull();

  Result<bool> ReadBool();
  Result<std::string_view> ReadNumber();
  // Consumes the next value if it is an integer of up to 19 digits without sign, fraction or exponent, the form of
  // nearly every number we read; anything else is left for ReadNumber.
  std::optional<uint64_t> TakePlainUint();
  Result<std::string> ReadString();
  // The same into value, whose room it reuses. After a failure value may hold part of the string.
  Status ReadString(std::string& value);
  // The same as a view, which lasts until the next call of the reader: no copy of a string that holds no escapes.
  Result<std::string_view> ReadStringView();
  Result<Value> ReadValue();

  // Checks and skips the next value, and gives its source text.
  Result<std::string_view> ReadRaw();
  // Skips the next value of an array or object by its brackets and quotes alone, and gives its source text, which only
  // a reader of that text checks: quicker than ReadRaw where each value of a large array is read on its own, on another
  // thread.
  Result<std::string_view> SkimRaw();

  // After BeginArray, read one value each time NextElement gives true.
  Status BeginArray();
  Result<bool> NextElement();

  // After BeginObject, read one value each time NextKey gives true.
  Status BeginObject();
  Result<bool> NextKey(std::string& key);
  // The same with a view of the decoded name, which lasts until its object ends.
  Result<bool> NextKey(std::string_view& key);

  // Fails unless only white space is left.
  Status Finish();

  size_t Offset() const { return position_; }

 private:
  void skipSpace();
  bool nextPlainKey(std::string_view& key);
  Status expect(Kind kind);
  Status begin(Kind kind);
  Result<bool> next(char closer);
  Result<std::string_view> scanString(std::string* decoded);
  Status scanEscape(std::string* decoded);
  Status scanWord(std::string_view word);
  Error syntaxError(std::string_view problem) const;

  std::string_view text_;
  size_t position_ = 0;
  int depth_ = 0;
  bool first_ = false;
  // For each open object, how many of decodedKeys_ came before it.
  std::vector<size_t> objects_;
  // The names that escapes or invalid bytes change, newest first. Those of a closed object go, so that a long listing
  // of such names is not held whole.
  std::forward_list<std::string> decodedKeys_;
  size_t decodedCount_ = 0;
  std::string scratch_;
};

Result<Value> Parse(std::string_view text);
Status Validate(std::string_view text);

// Consumes an object, checked but kept nowhere, and tells whether it has the member.
Result<bool> HasMember(Reader& reader, std::string_view name);

// How many elements the arrays of a JSON text hold: the outermost value's, if it is an array, and all of them at any
// depth. It checks the text, and keeps nothing of it.
struct ElementCount {
  size_t Outer = 0;
  size_t All = 0;
};
Result<ElementCount> CountElements(std::string_view text);

// Takes values from a stream one at a time, each as soon as it is complete.
class Stream {
 public:
  explicit Stream(io::BufferedReader& input) : input_(input) {}

  // The next byte that is not white space, or nothing at the end of the input. With Skip, this lets a caller walk the
  // brackets and commas of an outer array.
  Result<std::optional<char>> Peek();
  void Skip() { input_.Consume(1); }

  // The checked source text of the next value, or nothing at the end of the input. A value of more than maxSize bytes
  // is an error, found before much more than that has been read.
  Result<std::optional<std::string>> Next(size_t maxSize = SIZE_MAX);

 private:
  io::BufferedReader& input_;
};

}  // namespace qx::json
