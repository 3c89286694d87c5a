#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "secrets/refsyntax/environ/environ.h"
#include "secrets/refsyntax/resolve.h"

// The templates of `inject`: any text in which references stand, bare or in double braces.
//
//   password: {{ qx://${ENV:-dev}/db/password }}
//   token: qx://dev/api/token
//   braces: {{ "{{" }}
//
// Variables count only inside a reference. Blanks belong to a reference, so a bare one takes in the words after it.
namespace qx::tpl {

// Templates are read whole. Real ones are configuration files, far smaller; this stops an endless input.
inline constexpr size_t kMaxSize = 64 << 20;

struct Node {
  enum class Kind { kText, kReference, kVariable };

  Kind Type = Kind::kText;
  std::string Text;         // of a variable, its name
  std::vector<Node> Parts;  // the path of a reference, or the default of a variable
};

// A reference whose value could change the structure of the output.
struct ProblematicReference {
  std::string Reference;  // with its variables filled in
  std::vector<std::string_view> Categories;
};

struct Rendered {
  std::string Text;
  std::vector<ProblematicReference> Problems;  // each reference once, in the order of the template
};

class Template {
 public:
  explicit Template(std::vector<Node> nodes) : nodes_(std::move(nodes)) {}

  // Both ask the client exactly once, even when there is no reference.
  Result<std::string> Evaluate(const environ::Variables& variables, refsyntax::SecretReader& client) const;
  Result<Rendered> EvaluateWithProblems(const environ::Variables& variables, refsyntax::SecretReader& client) const;

  bool ContainsSecrets() const;

 private:
  std::vector<Node> nodes_;
};

// An empty text is an error.
Result<Template> Parse(std::string_view text);

// Descriptions of what in the value is special to YAML, JSON, XML or a shell.
std::vector<std::string_view> ProblematicCategories(std::string_view value);

}  // namespace qx::tpl
