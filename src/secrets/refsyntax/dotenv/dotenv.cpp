#include "secrets/refsyntax/dotenv/dotenv.h"

#include "secrets/refsyntax/cursor.h"

namespace qx::dotenv {
namespace {

using refsyntax::RuneText;
using Value = std::vector<Node>;

constexpr int kMaxNesting = 3;

// The text at the end of a value, to add to.
std::string& lastText(Value& value) {
  if (value.empty() || value.back().IsVariable) value.emplace_back();
  return value.back().Text;
}

// `depth` counts the variables around a value: 0 for that of a record, more for a default.
class Parser {
 public:
  explicit Parser(std::string_view text) : input_(text) {}

  Result<Parsed> File() {
    Parsed parsed;
    while (!input_.AtEnd()) {
      skipBlanks();
      skipExport();
      skipComment();
      if (!input_.Accept("\n") && !input_.AtEnd()) parsed.Records.push_back(QX_TRY(record()));
    }
    return parsed;
  }

 private:
  void skipBlanks() {
    while (!input_.At("\n") && text::IsSpace(input_.Rune())) input_.TakeRune();
  }

  void skipComment() {
    if (input_.At("#")) input_.Take(input_.Rest().find('\n'));
  }

  void skipExport() {
    refsyntax::Cursor ahead = input_;
    if (!ahead.Accept("export") || !text::IsSpace(ahead.Rune())) return;
    input_ = ahead;
    skipBlanks();
  }

  Result<Record> record() {
    const std::string_view key = input_.TakeName();
    skipBlanks();
    input_.Accept(":");
    if (!input_.Accept("=")) return here(ErrMissingCharacter('=', input_.At("\n") ? 0 : input_.Rune()));
    skipBlanks();
    if (key.empty()) return here(Fail("key must be at least 1 character long"));
    Value parsed = QX_TRY(value(0));
    return Record{std::string(key), std::move(parsed)};
  }

  // Stops before the line feed or the closing brace that ends the value.
  Result<Value> value(int depth) {
    skipBlanks();
    if (!input_.AtOneOf("\"'")) return depth == 0 ? unquoted() : unquotedDefault(depth);
    Value value = QX_TRY(input_.At("'") ? singleQuoted() : doubleQuoted(depth));
    skipBlanks();
    if (depth == 0) skipComment();
    const bool ended = depth == 0 ? input_.AtEnd() || input_.At("\n") : input_.At("}");
    if (!ended) return here(ErrUnexpectedCharacter(input_.Rune()));
    return value;
  }

  Result<Value> singleQuoted() {
    Value value;
    input_.Accept("'");
    while (!input_.Accept("'")) {
      if (input_.AtEnd()) return here(ErrMissingCharacter('\''));
      takeCharacter(value, R"('\)");
    }
    return value;
  }

  Result<Value> doubleQuoted(int depth) {
    Value value;
    input_.Accept("\"");
    while (!input_.Accept("\"")) {
      if (input_.AtEnd()) return here(ErrMissingCharacter('"'));
      if (input_.Accept(R"(\n)")) {
        lastText(value) += '\n';
      } else {
        QX_TRY(takePiece(value, R"("$\)", depth));
      }
    }
    return value;
  }

  Result<Value> unquoted() {
    Value value;
    while (!input_.AtEnd() && !input_.AtOneOf("#\n")) QX_TRY(takePiece(value, R"(#$"'\)", 0));
    skipComment();
    std::string& last = lastText(value);
    last.resize(text::TrimRightSpace(last).size());
    return value;
  }

  Result<Value> unquotedDefault(int depth) {
    Value value;
    while (!input_.At("}")) {
      if (input_.AtEnd()) return here(ErrMissingCharacter('}'));
      if (input_.AtOneOf(" \n")) return here(ErrUnexpectedCharacter(input_.Rune()));
      QX_TRY(takePiece(value, R"(}$"' \)", depth));
    }
    return value;
  }

  Status takePiece(Value& value, std::string_view escapable, int depth) {
    if (input_.Accept("$")) return variable(value, depth + 1);
    takeCharacter(value, escapable);
    return {};
  }

  // A backslash before anything else is plain text.
  void takeCharacter(Value& value, std::string_view escapable) {
    const std::string_view taken = input_.Take(1);
    lastText(value) += taken == "\\" && input_.AtOneOf(escapable) ? input_.Take(1) : taken;
  }

  Status variable(Value& into, int depth) {
    if (depth > kMaxNesting) return Fail("too many nested variables to parse");
    const bool braced = input_.Accept("{");
    Node node{.Text = std::string(input_.TakeName()), .IsVariable = true};
    if (!braced && node.Text.empty()) {
      lastText(into) += '$';
      return {};
    }
    if (braced && input_.Accept(":")) {
      if (!input_.Accept("-")) return here(ErrUnexpectedCharacter(':'));
      node.Default = QX_TRY(value(depth));
    }
    if (braced && !input_.Accept("}")) return here(ErrMissingCharacter('}', input_.Rune()));
    into.push_back(std::move(node));
    return {};
  }

  Error here(const Error& problem) const {
    const std::string_view before = input_.Consumed();
    const size_t column = before.size() - (before.rfind('\n') + 1) + 1;
    return Fail("error at line {} column {}: {}", text::Count(before, "\n") + 1, column, problem);
  }

  refsyntax::Cursor input_;
};

std::string evaluate(const Value& value, const Variables& variables) {
  std::string result;
  for (const Node& node : value) {
    if (!node.IsVariable) {
      result += node.Text;
    } else if (const auto found = variables.find(node.Text); found != variables.end()) {
      result += found->second;
    } else {
      result += evaluate(node.Default, variables);
    }
  }
  return result;
}

}  // namespace

std::string ErrUnexpectedCharacter::Message() const {
  return fmt::format("unexpected character '{}'", RuneText(Actual));
}

std::string ErrMissingCharacter::Message() const {
  if (Actual == 0) return fmt::format("missing '{}'", Expected);
  return fmt::format("expected '{}' but found '{}'", Expected, RuneText(Actual));
}

Variables Parsed::Evaluate(const Variables& inputs) const {
  Variables visible = inputs;
  Variables own;
  for (const Record& record : Records) {
    const std::string value = evaluate(record.Value, visible);
    own[record.Key] = visible[record.Key] = value;
  }
  return own;
}

Result<Parsed> Parse(std::string_view text) { return Parser(text).File(); }

}  // namespace qx::dotenv
