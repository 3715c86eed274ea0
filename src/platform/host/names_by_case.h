// Names kept by their upper-cased form, for finding one whatever its case,
// as a DOS name matches an entry of any case. Several names may share a
// form (twins of another case); of those the smallest is the answer, so
// that it does not depend on a directory's order. `Names` is a multimap
// from the upper-cased form to the name, of any kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/text.h"

namespace korva {

template <typename Names>
void AddName(Names& names, std::string_view name) {
  std::string upper = UpperCase(name);
  auto [from, to] = names.equal_range(upper);
  for (auto at = from; at != to; ++at) {
    if (std::string_view(at->second) == name) return;
  }
  names.emplace(std::move(upper), std::string(name));
}

template <typename Names>
void RemoveName(Names& names, std::string_view name) {
  auto [from, to] = names.equal_range(UpperCase(name));
  for (auto at = from; at != to; ++at) {
    if (std::string_view(at->second) == name) {
      names.erase(at);
      return;
    }
  }
}

// Of the names equal to `name` ignoring case, the smallest.
template <typename Names>
std::optional<std::string> SmallestName(const Names& names, std::string_view name) {
  auto [from, to] = names.equal_range(UpperCase(name));
  std::optional<std::string> found;
  for (auto at = from; at != to; ++at) {
    const std::string_view candidate = at->second;
    if (!found || candidate < std::string_view(*found)) found = std::string(candidate);
  }
  return found;
}

}  // namespace korva
