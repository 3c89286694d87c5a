#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/subprocess/masking/sieve.h"

namespace qx::masking {

// Stream positions, from Begin up to but without End.
struct Span {
  uint64_t Begin = 0;
  uint64_t End = 0;
};

// Finds every occurrence of any of the values in a stream, overlapping ones included, in linear time. It is an
// Aho-Corasick automaton that jumps over the text which its sieves rule out. Streams can share one matcher.
class Matcher {
 public:
  // Empty values are left out.
  explicit Matcher(std::span<const std::string> values);

  // How far one stream has come.
  struct State {
    uint64_t Position = 0;
    uint32_t Node = 0;
  };

  // Adds the occurrences that end in these bytes to `found`, joining those that touch or overlap.
  void Feed(State& state, std::string_view bytes, std::deque<Span>& found) const;

  // No occurrence that is yet to be found starts before this position.
  uint64_t Settled(const State& state) const { return state.Position - nodes_[state.Node].Open; }

  // Gives up on the unfinished occurrences that start before the position.
  void Forget(State& state, uint64_t position) const;

 private:
  // The prefix of one or more values. The children of a node stand side by side.
  struct Node {
    uint32_t Depth = 0;
    uint32_t FirstChild = 0;
    uint32_t Children = 0;
    uint32_t Fallback = 0;  // its longest proper suffix that is a node
    uint32_t Longest = 0;   // the length of the longest value that it ends with
    uint32_t Open = 0;      // the length of its longest suffix that a value continues
  };

  void buildAutomaton(std::vector<std::string_view> values);
  void buildSieves(std::vector<std::string_view> values);
  uint32_t step(uint32_t node, unsigned char byte) const;
  Sieve::Window nextWindow(std::span<Sieve::Window> known, std::string_view bytes, size_t from) const;

  std::vector<Node> nodes_;
  std::vector<unsigned char> labels_;  // the last byte of each node
  std::array<uint32_t, 256> fromRoot_{};
  std::vector<Sieve> sieves_;
};

}  // namespace qx::masking
