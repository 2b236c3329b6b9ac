// Indices from five-character names to the first entry that carries them,
// built once per load by the loader (elements, connections, sources).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "state/array.h"

namespace qx {

using u64 = std::uint64_t;

// A five-character name as an integer key; the order of the keys is the
// order of the texts.
inline u64 key5(const Text<5>& t) {
    u64 k = 0;
    for (char ch : t.c) k = (k << 8) | u64(static_cast<unsigned char>(ch));
    return k;
}

// Index from a name key to the first entry that carries it: the same
// answer as a search from entry 1 upwards, found by bisection.  Built once
// per load.
template <class K>
class FirstIndex {
public:
    void reserve(std::size_t n) { v_.reserve(n); }
    void add(const K& key, i64 entry) { v_.emplace_back(key, entry); }
    // Sorts by key and, for equal keys, by entry; keeps the first entry.
    void seal() {
        std::sort(v_.begin(), v_.end());
        v_.erase(std::unique(v_.begin(), v_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 v_.end());
    }
    // The first entry with this key, 0 when there is none.
    i64 find(const K& key) const {
        auto it = std::lower_bound(v_.begin(), v_.end(), key, [](const auto& e, const K& k) { return e.first < k; });
        return it != v_.end() && it->first == key ? it->second : 0;
    }

private:
    std::vector<std::pair<K, i64>> v_;
};

using ElementIndex = FirstIndex<u64>;

// The element index of a name, 0 when no element has it.
inline i64 element_of(const ElementIndex& ix, const Text<5>& name) { return ix.find(key5(name)); }

}  // namespace qx
