/*
 * Parses JSON text into a tree of Value nodes, looks up and edits members, and writes the tree
 * back as text. Parser makes one pass over a view that shrinks as it is consumed. Literals keep
 * their spelling, so a number is written out just as it was read. An object holds its names in
 * keys_ and its values in elements_ under the same index, and reading, Set and Write all depend on
 * the two staying in step.
 */
#include "runtime/json.h"

#include <bit>
#include <cstring>
#include <optional>

namespace qx::json {
namespace {

// Bounds the recursion of read, and so the stack: the outermost container has depth 0, so 64
// nested containers are read and a 65th is refused.
constexpr int kMaxDepth = 64;
constexpr size_t kListedKeys = 16;
constexpr size_t kShownKeySize = 64;
constexpr std::string_view kHexDigits = "0123456789abcdef";
// The two tables pair up by position: index 5 is a line feed in one and n in the other. The slash
// is there for reading only, since plainRun never stops the writer at one.
constexpr std::string_view kEscaped = "\"\\/\b\f\n\r\t";
constexpr std::string_view kEscapeLetters = "\"\\/bfnrt";

// How many bytes at the start need no escape. Most of what the modules read and write is base64, so this looks at eight
// at a time: subtracting n from a byte below n is what sets its top bit.
size_t plainRun(std::string_view text) {
  constexpr uint64_t kEach = 0x0101010101010101;
  size_t size = 0;
  for (uint64_t word; text.size() - size >= sizeof word; size += sizeof word) {
    std::memcpy(&word, text.data() + size, sizeof word);
    // The XOR turns a quote or backslash into zero, so subtracting 1 borrows; a line feed gives
    // 0x0A - 0x20 = 0xEA, top bit set. Masking with ~word drops bytes of 0x80 and up, which need
    // no escape. A borrow can falsely mark the byte above it, but the lowest mark is real, and in
    // a little-endian word that is the first in the text: a mark at bit 23 gives 23 / 8 = 2.
    const uint64_t borrows = (word - kEach * ' ') | ((word ^ kEach * '"') - kEach) | ((word ^ kEach * '\\') - kEach);
    if (const uint64_t special = borrows & ~word & kEach * 0x80) return size + __builtin_ctzll(special) / 8;
  }
  while (size < text.size() && text[size] != '"' && text[size] != '\\' && static_cast<uint8_t>(text[size]) >= ' ') {
    ++size;
  }
  return size;
}

// The short forms cost the interpreter far less to read back, and keys and certificates are full of line ends.
void writeEscape(std::string& text, char c) {
  if (const size_t index = kEscaped.find(c); index != kEscaped.npos) {
    text.append({'\\', kEscapeLetters[index]});
  } else {
    text.append({'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]});
  }
}

void writeString(std::string& text, std::string_view rest) {
  text += '"';
  for (size_t run; (run = plainRun(rest)) < rest.size(); rest.remove_prefix(run + 1)) {
    text.append(rest.data(), run);
    writeEscape(text, rest[run]);
  }
  text.append(rest) += '"';
}

void appendRune(std::string& text, uint32_t rune) {
  // Counts the continuation bytes, each carrying six bits. For 0x20AC it is 2, giving the lead
  // 0xE0 | 0x2 and then 0x82 and 0xAC.
  const int following = (rune >= 0x80) + (rune >= 0x800) + (rune >= 0x10000);
  constexpr uint8_t kLeads[] = {0x00, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(kLeads[following] | rune >> 6 * following);
  for (int i = following; i-- > 0;) text += static_cast<char>(0x80 | (rune >> 6 * i & 0x3F));
}

// Tells whether the last of an object's member names is new. The first few are compared one by one; past them the names
// go into an open-addressed table of their indices plus one, so that a large object costs no more than a small one per
// member.
class Names {
 public:
  explicit Names(const std::vector<std::string>& keys) : keys_(keys) {}

  bool LastIsNew() {
    const size_t last = keys_.size() - 1;
    if (last < kListedKeys) {
      for (size_t i = 0; i < last; ++i) {
        if (keys_[i] == keys_[last]) return false;
      }
      return true;
    }
    // Keeps the table at most half full, so the probing in insert always meets a free slot. The
    // 17th name makes 128 slots, and the 65th rebuilds them as 512. Between rebuilds only the last
    // name is inserted, so this must be called once after every name added.
    if (2 * keys_.size() > table_.size()) {
      table_.assign(std::bit_ceil(4 * keys_.size()), 0);
      for (size_t i = 0; i < last; ++i) insert(i);
    }
    return insert(last);
  }

 private:
  bool insert(size_t index) {
    const std::string& key = keys_[index];
    uint32_t hash = 2166136261;
    for (const char c : key) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619;
    for (size_t slot = hash & (table_.size() - 1);; slot = (slot + 1) & (table_.size() - 1)) {
      if (table_[slot] == 0) {
        table_[slot] = static_cast<uint32_t>(index + 1);
        return true;
      }
      if (keys_[table_[slot] - 1] == key) return false;
    }
  }

  const std::vector<std::string>& keys_;
  std::vector<uint32_t> table_;  // its size a power of two
};

}  // namespace

// Each step gives false when the text is not JSON.
class Parser {
 public:
  explicit Parser(std::string_view text) : rest_(text) {}

  bool Document(Value& value) {
    if (!read(value, 0)) return false;
    skipSpace();
    return rest_.empty();
  }

  // The member name that an object repeated, if that is why the text was refused.
  const std::optional<std::string>& Repeated() const { return repeated_; }

 private:
  using Kind = Value::Kind;

  void skipSpace() {
    while (!rest_.empty() && static_cast<uint8_t>(rest_.front()) <= ' ') rest_.remove_prefix(1);
  }

  bool take(char c) {
    skipSpace();
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  bool read(Value& value, int depth) {
    if (take('"')) {
      value.kind_ = Kind::kString;
      return readString(value.text_);
    }
    const bool object = take('{');
    if (!object && !take('[')) return readLiteral(value);
    if (depth == kMaxDepth) return false;

    value.kind_ = object ? Kind::kObject : Kind::kArray;
    const char closer = object ? '}' : ']';
    if (take(closer)) return true;
    // Growing a vector costs more than reading a small record does.
    value.elements_.reserve(8);
    if (object) value.keys_.reserve(8);
    // Readers differ on which of two members of one name holds, so no reader may take either.
    Names names(value.keys_);
    // A comma demands another element: in [1,] the next read finds an empty word before the
    // bracket and refuses the text.
    do {
      if (object && !(take('"') && readString(value.keys_.emplace_back()) && take(':'))) return false;
      if (object && !names.LastIsNew()) {
        repeated_ = value.keys_.back();
        return false;
      }
      // The reference to the new element stays valid during the recursion, because this vector
      // grows again only after the inner read returns.
      if (!read(value.elements_.emplace_back(), depth + 1)) return false;
    } while (take(','));
    return take(closer);
  }

  bool readLiteral(Value& value) {
    size_t size = 0;
    while (size < rest_.size() && rest_[size] > ' ' && rest_[size] != ',' && rest_[size] != ']' && rest_[size] != '}') {
      ++size;
    }
    const std::string_view word = rest_.substr(0, size);
    rest_.remove_prefix(size);
    // The kind is left alone, which is right only because read is handed a fresh Value, null from
    // the start.
    if (word == "null") return true;
    value.kind_ = Kind::kLiteral;
    value.text_ = word;
    return word == "true" || word == "false" || (size > 0 && word.find_first_not_of("0123456789+-.eE") == word.npos);
  }

  bool readString(std::string& text) {
    while (true) {
      const size_t run = plainRun(rest_);
      if (run == rest_.size()) return false;
      text.append(rest_.data(), run);
      const char next = rest_[run];
      rest_.remove_prefix(run + 1);
      if (next == '"') return true;
      if (next != '\\' || !readEscape(text)) return false;
    }
  }

  bool readEscape(std::string& text) {
    if (const size_t index = rest_.empty() ? rest_.npos : kEscapeLetters.find(rest_.front()); index != rest_.npos) {
      text += kEscaped[index];
      rest_.remove_prefix(1);
      return true;
    }
    uint32_t rune = 0;
    if (!readCodeUnit("u", rune)) return false;
    // A high surrogate must be followed by a low one, and a lone half is refused. D83D with DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (rune >= 0xD800 && rune < 0xE000) {
      uint32_t low = 0;
      if (rune >= 0xDC00 || !readCodeUnit("\\u", low) || low < 0xDC00 || low >= 0xE000) return false;
      rune = 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00);
    }
    appendRune(text, rune);
    return true;
  }

  bool readCodeUnit(std::string_view prefix, uint32_t& unit) {
    if (!rest_.starts_with(prefix) || rest_.size() < prefix.size() + 4) return false;
    for (const char c : rest_.substr(prefix.size(), 4)) {
      const size_t digit = kHexDigits.find(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
      if (digit == kHexDigits.npos) return false;
      unit = unit << 4 | digit;
    }
    rest_.remove_prefix(prefix.size() + 4);
    return true;
  }

  std::string_view rest_;
  std::optional<std::string> repeated_;
};

Value::Value() = default;
Value::Value(uint64_t number) : kind_(Kind::kLiteral), text_(Decimal(number)) {}
Value::Value(Kind kind, std::string_view text) : kind_(kind), text_(text) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value::~Value() = default;

// The argument is a complete value before anything is swapped, so a value can be assigned one of
// its own members. The old contents go with the argument.
Value& Value::operator=(Value other) noexcept {
  kind_ = other.kind_;
  text_.swap(other.text_);
  keys_.swap(other.keys_);
  elements_.swap(other.elements_);
  return *this;
}

uint64_t Value::Uint() const {
  if (kind_ != Kind::kLiteral) return 0;
  uint64_t number = 0;
  for (const char c : text_) {
    // Tests for overflow before multiplying: 18446744073709551615 is read in full, while one more
    // gives 0. So do signs, fractions and exponents, which callers can't tell from a real zero.
    if (c < '0' || c > '9' || number > (UINT64_MAX - (c - '0')) / 10) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

const Value& Value::operator[](std::string_view key) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return elements_[i];
  }
  // Allocated once and never destroyed, so references to it hold even during exit.
  static const Value& null = *new Value;
  return null;
}

void Value::Set(std::string_view key, Value member) {
  if (kind_ != Kind::kObject) *this = Object();
  size_t index = 0;
  while (index < keys_.size() && keys_[index] != key) ++index;
  if (index == keys_.size()) {
    keys_.emplace_back() = key;
    elements_.emplace_back();
  }
  // An existing name keeps its place and gets the new value. The member was passed by value, so it
  // survives elements_ growing even if it came from this object.
  elements_[index] = std::move(member);
}

void Value::Append(Value element) {
  if (kind_ != Kind::kArray) *this = Array();
  elements_.emplace_back() = std::move(element);
}

Value Array() { return {Value::Kind::kArray, ""}; }

Value Object(std::initializer_list<Member> members) {
  Value object(Value::Kind::kObject, "");
  object.keys_.reserve(members.size());
  object.elements_.reserve(members.size());
  for (const Member& member : members) object.Set(member.Key, member.Value);
  return object;
}

Result<Value> Parse(std::string_view text) {
  Value value;
  Parser parser(text);
  if (parser.Document(value)) return value;
  if (const std::optional<std::string>& key = parser.Repeated()) {
    std::string quoted;
    // The name comes from the input, so it is cut to 64 bytes and escaped, which keeps control
    // characters out of the error.
    writeString(quoted, std::string_view(*key).substr(0, kShownKeySize));
    return Fail("invalid JSON: repeated member name ", quoted);
  }
  return Fail("invalid JSON");
}

void Write(std::string& text, const Value& value) {
  if (value.IsNull()) {
    text += "null";
  } else if (value.kind_ == Value::Kind::kLiteral) {
    text += value.text_;
  } else if (value.IsString()) {
    writeString(text, value.text_);
  } else {
    text += value.IsArray() ? '[' : '{';
    for (size_t i = 0; i < value.elements_.size(); ++i) {
      if (i > 0) text += ',';
      if (!value.IsArray()) {
        writeString(text, value.keys_[i]);
        text += ':';
      }
      Write(text, value.elements_[i]);
    }
    text += value.IsArray() ? ']' : '}';
  }
}

std::string Encode(const Value& value) {
  std::string text;
  Write(text, value);
  return text;
}

// std::to_string would bring the whole of printf along.
std::string Decimal(uint64_t number) {
  // The largest uint64_t has 20 digits. They are filled in from the end, and the loop runs at
  // least once so that 0 gives one digit.
  char digits[20];
  char* first = std::end(digits);
  do {
    *--first = static_cast<char>('0' + number % 10);
  } while ((number /= 10) != 0);
  return {first, std::end(digits)};
}

}  // namespace qx::json
