#pragma once

#include <functional>
#include <iterator>

// Linear searches in vectors, spans and arrays. A key is a member, or a function of an element:
//   const Group* owners = list::Find(account.Groups, group_type::kOwners, &Group::Type);
namespace qx::list {

// The first element that passes the test, or null. The pointer leads into the list, so a temporary is refused.
template <class List, class Test>
auto FindIf(List& elements, const Test& test) -> decltype(&*std::begin(elements)) {
  for (auto& element : elements) {
    if (std::invoke(test, element)) return &element;
  }
  return nullptr;
}

// FindIf for the element whose key equals the value.
template <class List, class Value, class Key = std::identity>
auto* Find(List& elements, const Value& value, const Key& key = {}) {
  return FindIf(elements, [&](const auto& element) { return std::invoke(key, element) == value; });
}

template <class List, class Value, class Key = std::identity>
bool Contains(const List& elements, const Value& value, const Key& key = {}) {
  return Find(elements, value, key) != nullptr;
}

}  // namespace qx::list
