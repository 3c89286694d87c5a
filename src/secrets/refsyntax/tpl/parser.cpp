#include "secrets/refsyntax/cursor.h"
#include "secrets/refsyntax/reference.h"
#include "secrets/refsyntax/tpl/template.h"

namespace qx::tpl {
namespace {

using refsyntax::kScheme;
using refsyntax::RuneText;
using Nodes = std::vector<Node>;

constexpr int kMaxNesting = 3;

void appendText(Nodes& nodes, std::string_view text) {
  if (nodes.empty() || nodes.back().Type != Node::Kind::kText) nodes.emplace_back();
  nodes.back().Text += text;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : input_(text) {}

  Result<Template> Run() {
    Nodes nodes;
    while (!input_.AtEnd()) {
      if (atBareReference()) {
        nodes.push_back(QX_TRY(reference()));
      } else if (input_.Accept("{{")) {
        nodes.push_back(QX_TRY(enclosed()));
      } else {
        appendText(nodes, input_.Take(input_.Rest().find_first_of("q{", 1)));
      }
    }
    return Template(std::move(nodes));
  }

 private:
  // Not when the scheme is only the end of a longer one.
  bool atBareReference() const {
    const char previous = input_.Consumed().empty() ? '\0' : input_.Consumed().back();
    return input_.At(kScheme) && !text::IsAsciiAlnum(previous) && !text::Contains("+-.", previous);
  }

  bool atLineEnd() const { return input_.AtEnd() || input_.At("\n"); }

  void skipBlanks() {
    while (input_.AtOneOf(" \t")) input_.Take(1);
  }

  Result<Node> enclosed() {
    skipBlanks();
    Node node;
    if (input_.At("\"")) {
      node.Text = QX_TRY(quoted());
    } else if (input_.At(kScheme)) {
      node = QX_TRY(reference());
      const bool mayEnd = input_.AtEnd() || text::IsSpace(input_.Rune()) || input_.At("}}") || input_.At(kScheme);
      if (!mayEnd) return invalidCharacter("secret path");
    } else if (!input_.AtEnd()) {
      return here("only secret references or quoted strings can be enclosed in unescaped {{ }}s");
    }
    skipBlanks();
    if (!input_.Accept("}}")) return here("no corresponding }} found for {{");
    return node;
  }

  Result<Node> reference() {
    input_.Accept(kScheme);
    if (input_.AtEnd()) return Node{.Text = std::string(kScheme)};
    Node node{.Type = Node::Kind::kReference};
    while (!input_.At(kScheme)) {
      if (input_.At("$")) {
        node.Parts.push_back(QX_TRY(variable(1)));
      } else if (refsyntax::IsReferenceCharacter(input_.Rune())) {
        appendText(node.Parts, input_.Take(1));
      } else {
        break;
      }
    }
    return node;
  }

  Result<Node> variable(int depth) {
    if (depth > kMaxNesting) return here(fmt::format("cannot have more than {} nested variables", kMaxNesting));
    input_.Accept("$");
    if (input_.AtEnd()) return Node{.Text = "$"};
    const bool braced = input_.Accept("{");
    Node node{.Type = Node::Kind::kVariable, .Text = std::string(input_.TakeName())};
    if (!braced) {
      if (node.Text.empty()) return invalidCharacter("variable name");
      return node;
    }
    if (input_.At(":") && (input_.Rest().size() == 1 || input_.Rest()[1] == '\n')) {
      input_.Take(1);
      return here("no matching '}' found for '{' ");
    }
    const bool hasDefault = input_.Accept(":-");
    if (hasDefault) node.Parts = QX_TRY(defaultValue(depth));
    if (input_.Accept("}")) return node;
    if (atLineEnd()) return here("no matching '}' found for '{' ");
    if (!hasDefault) return invalidCharacter("template variable");
    return here(fmt::format("Expected '}}' but '{}' was found.", RuneText(input_.Rune())));
  }

  Result<Nodes> defaultValue(int depth) {
    Nodes parts;
    if (input_.At("\"")) {
      appendText(parts, QX_TRY(quoted()));
      return parts;
    }
    while (!atLineEnd() && !input_.At("}")) {
      if (text::IsSpace(input_.Rune()) || input_.At("\"")) return invalidCharacter("template variable default value");
      if (input_.At("$")) {
        parts.push_back(QX_TRY(variable(depth + 1)));
      } else {
        appendText(parts, input_.TakeRune());
      }
    }
    return parts;
  }

  Result<std::string> quoted() {
    std::string content;
    input_.Accept("\"");
    while (!input_.Accept("\"")) {
      const bool escaped = input_.Accept("\\");
      if (atLineEnd()) return here("no corresponding quote \" or ' found");
      if (escaped && !input_.AtOneOf("\\\"")) {
        return here(fmt::format(R"(cannot escape '{}' in this context: only '\' and '"' can be escaped)",
                                RuneText(input_.Rune())));
      }
      content += input_.TakeRune();
    }
    return content;
  }

  Error invalidCharacter(std::string_view context) const {
    return here(fmt::format("invalid character in {}: {}", context, RuneText(input_.Rune())));
  }

  // At the end of the input, the place is that of its last character.
  Error here(std::string_view problem) const {
    std::string_view before = input_.Consumed();
    if (input_.AtEnd()) before.remove_suffix(text::DecodeLastRune(before).Size);
    const size_t column = text::RuneCount(before.substr(before.rfind('\n') + 1)) + 1;
    return Fail("parsing error at {}:{}: {}", text::Count(before, "\n") + 1, column, problem);
  }

  refsyntax::Cursor input_;
};

}  // namespace

Result<Template> Parse(std::string_view text) {
  if (text.empty()) return Fail("the provided input could not be parsed");
  return Parser(text).Run();
}

}  // namespace qx::tpl
