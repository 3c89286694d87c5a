#include "secrets/subprocess/masking/matcher.h"

#include <algorithm>

namespace qx::masking {
namespace {

// One short value, such as a port number, must not shorten the stride for all the others.
constexpr std::array<size_t, 4> kLengthClasses = {3, 7, 15, SIZE_MAX};

void add(std::deque<Span>& found, Span span) {
  for (; !found.empty() && found.back().End >= span.Begin; found.pop_back()) {
    span.Begin = std::min(span.Begin, found.back().Begin);
  }
  found.push_back(span);
}

}  // namespace

Matcher::Matcher(std::span<const std::string> values) {
  std::vector<std::string_view> distinct(values.begin(), values.end());
  std::erase(distinct, "");
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  buildAutomaton(distinct);
  buildSieves(std::move(distinct));
}

// Breadth first, so that a node's fallback is complete before the node needs it. The values are sorted.
void Matcher::buildAutomaton(std::vector<std::string_view> values) {
  std::deque<std::span<const std::string_view>> sharingPrefix = {values};
  nodes_.emplace_back();
  labels_.push_back(0);
  for (uint32_t index = 0; index < nodes_.size(); ++index, sharingPrefix.pop_front()) {
    Node node = nodes_[index];
    std::span<const std::string_view> rest = sharingPrefix.front();
    const bool isValue = !rest.empty() && rest.front().size() == node.Depth;
    rest = rest.subspan(isValue);
    node.Longest = isValue ? node.Depth : nodes_[node.Fallback].Longest;
    node.Open = rest.empty() ? nodes_[node.Fallback].Open : node.Depth;
    node.FirstChild = nodes_.size();
    for (; !rest.empty(); ++node.Children) {
      const char label = rest.front()[node.Depth];
      size_t count = 1;
      while (count < rest.size() && rest[count][node.Depth] == label) ++count;
      if (index == 0) fromRoot_[static_cast<unsigned char>(label)] = nodes_.size();
      nodes_.push_back({.Depth = node.Depth + 1, .Fallback = index == 0 ? 0 : step(node.Fallback, label)});
      labels_.push_back(label);
      sharingPrefix.push_back(rest.first(count));
      rest = rest.subspan(count);
    }
    nodes_[index] = node;
  }
}

void Matcher::buildSieves(std::vector<std::string_view> values) {
  std::sort(values.begin(), values.end(), [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
  auto first = values.begin();
  for (const size_t longest : kLengthClasses) {
    const auto last = std::find_if(first, values.end(), [&](std::string_view value) { return value.size() > longest; });
    if (first != last) sieves_.emplace_back(std::span(first, last));
    first = last;
  }
}

uint32_t Matcher::step(uint32_t node, unsigned char byte) const {
  for (; node != 0; node = nodes_[node].Fallback) {
    const uint32_t first = nodes_[node].FirstChild;
    for (uint32_t child = first; child < first + nodes_[node].Children; ++child) {
      if (labels_[child] == byte) return child;
    }
  }
  return fromRoot_[byte];
}

// `known` keeps each sieve's last answer, so that none passes over the same bytes twice.
Sieve::Window Matcher::nextWindow(std::span<Sieve::Window> known, std::string_view bytes, size_t from) const {
  Sieve::Window earliest{bytes.size(), bytes.size()};
  for (size_t index = 0; index < sieves_.size(); ++index) {
    if (known[index].End <= from) known[index] = sieves_[index].Next(bytes, from);
    if (known[index].Begin < earliest.Begin) earliest = known[index];
  }
  return earliest;
}

void Matcher::Feed(State& state, std::string_view bytes, std::deque<Span>& found) const {
  std::array<Sieve::Window, kLengthClasses.size()> known;
  Sieve::Window window;
  uint32_t node = state.Node;
  for (size_t at = 0; at < bytes.size();) {
    // Once the longest unfinished occurrence starts past the window, the sieves may rule it out.
    if (const size_t depth = nodes_[node].Depth; at >= window.End + depth) {
      window = nextWindow(known, bytes, at - depth);
      if (window.Begin >= at) {
        at = window.Begin;
        node = 0;
        continue;
      }
    }
    node = step(node, bytes[at++]);
    if (const size_t length = nodes_[node].Longest; length > 0) {
      add(found, {state.Position + at - length, state.Position + at});
    }
  }
  state = {state.Position + bytes.size(), node};
}

void Matcher::Forget(State& state, uint64_t position) const {
  while (state.Position - nodes_[state.Node].Depth < position) state.Node = nodes_[state.Node].Fallback;
}

}  // namespace qx::masking
