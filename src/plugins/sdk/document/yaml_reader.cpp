#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "plugins/sdk/document/document.h"
#include "plugins/sdk/document/yaml_scalar.h"

namespace qx::document {
namespace {

using enum Node::Kind;

// Aliases are copies, so a few lines could otherwise fill the memory.
constexpr size_t kMaxCopiedBytes = 32 << 20;

Error invalid(const YAML::Mark& mark) {
  return Fail("invalid YAML at line {}, column {}", mark.line + 1, mark.column + 1);
}

// Builds the tree from the parser's events. The library's own tree has cycles and applies no merge keys.
class Builder final : public YAML::EventHandler {
 public:
  Result<Node> Take() { return failure_ ? Result<Node>(*failure_) : Result<Node>(std::move(root_)); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    add({Format::kYAML, kNull, "null"}, mark, anchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    const bool asText = tag == "!" || tag == "tag:yaml.org,2002:str";
    add({Format::kYAML, !asText && IsYAMLLiteral(value) ? kLiteral : kText, value}, mark, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    const auto target = anchors_.find(anchor);
    if (target == anchors_.end()) return fail(mark);
    if (mayCopy(target->second, open_.size())) return add(target->second, mark, YAML::NullAnchor);
    fail(mark);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    begin(kList, mark, anchor);
  }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    begin(kMap, mark, anchor);
  }
  void OnSequenceEnd() override { end(); }
  void OnMapEnd() override { end(); }

 private:
  struct Collection {
    Node Content;
    YAML::Mark Mark;
    YAML::anchor_t Anchor;
    std::optional<Node> Key;  // that waits for its value
  };

  void fail(const YAML::Mark& mark) {
    if (!failure_) failure_ = invalid(mark);
  }

  bool mayCopy(const Node& node, size_t depth) {
    copied_ += sizeof(Node) + node.Key().size() + node.Scalar().size();
    if (copied_ > kMaxCopiedBytes || depth > kMaxDepth) return false;
    for (const Node& child : node.Children()) {
      if (!mayCopy(child, depth + 1)) return false;
    }
    return true;
  }

  void begin(Node::Kind kind, const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (open_.size() >= kMaxDepth) fail(mark);
    open_.push_back({{Format::kYAML, kind}, mark, anchor});
  }

  void end() {
    Collection done = std::move(open_.back());
    open_.pop_back();
    add(std::move(done.Content), done.Mark, done.Anchor);
  }

  void add(Node node, const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (failure_) return;
    if (anchor != YAML::NullAnchor) {
      if (!mayCopy(node, 0)) return fail(mark);
      anchors_[anchor] = node;
    }
    if (open_.empty()) {
      root_ = std::move(node);
    } else if (!addTo(open_.back(), std::move(node))) {
      fail(mark);
    }
  }

  static bool addTo(Collection& parent, Node node) {
    if (parent.Content.GetKind() == kList) {
      parent.Content.Append(std::move(node));
      return true;
    }
    if (!parent.Key) {
      parent.Key = std::move(node);
      return parent.Key->GetKind() != kList && parent.Key->GetKind() != kMap;
    }
    const Node key = *std::exchange(parent.Key, std::nullopt);
    if (key.GetKind() == kLiteral && key.Scalar() == "<<") return merge(parent.Content, node);
    parent.Content.Set(key.Scalar(), std::move(node));
    return true;
  }

  // A map's own keys win over merged ones, and earlier sources over later.
  static bool merge(Node& map, const Node& source) {
    if (source.GetKind() != kList && source.GetKind() != kMap) return false;
    for (const Node& child : source.Children()) {
      if (source.GetKind() == kList) {
        if (!merge(map, child)) return false;
      } else if (map.Find(child.Key()) == nullptr) {
        map.Append(child, child.Key());
      }
    }
    return true;
  }

  Node root_;
  std::vector<Collection> open_;
  std::map<YAML::anchor_t, Node> anchors_;
  size_t copied_ = 0;
  std::optional<Error> failure_;
};

}  // namespace

Result<Node> ParseYAML(std::string_view text) {
  std::istringstream input{std::string(text)};
  Builder tree;
  try {
    YAML::Parser(input).HandleNextDocument(tree);
  } catch (const YAML::Exception& exception) {
    return invalid(exception.mark);
  }
  return tree.Take();
}

}  // namespace qx::document
