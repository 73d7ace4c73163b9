/*
 * Compares two JSON values recursively: numbers are sorted into a kind and compared within it,
 * containers go member by member, and the library's own comparison settles the rest. Numbers come
 * before the type check because the same integer may be stored as signed or as unsigned.
 */
#include "common/json_equal.h"

namespace tarnel {

namespace {

// Non-negative integers, negative integers and fractions are three kinds.
enum class NumKind { NonNegative, Negative, Fraction };

NumKind num_kind(const nlohmann::json& v) {
  if (v.is_number_float()) return NumKind::Fraction;
  if (v.is_number_unsigned()) return NumKind::NonNegative;
  // A signed value can still hold 5, which has to equal an unsigned 5.
  return v.get<int64_t>() < 0 ? NumKind::Negative : NumKind::NonNegative;
}

}  // namespace

bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  using T = nlohmann::json::value_t;
  if (a.is_number() && b.is_number()) {
    NumKind ka = num_kind(a), kb = num_kind(b);
    if (ka != kb) return false;
    switch (ka) {
      case NumKind::Fraction: return a.get<double>() == b.get<double>();
      case NumKind::NonNegative: return a.get<uint64_t>() == b.get<uint64_t>();
      case NumKind::Negative: return a.get<int64_t>() == b.get<int64_t>();
    }
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case T::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!json_equal(a[i], b[i])) return false;
      return true;
    }
    case T::object: {
      // Keys are unique, so with equal sizes, finding each key of `a` in `b` is enough.
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_equal(it.value(), *other)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

}  // namespace tarnel
