// A map that keeps what was used last within a byte budget.
//
// Values are handed out as copies: a caller that needs a large value to outlive an
// eviction stores it behind a std::shared_ptr, so clearing or shrinking the cache never
// frees anything a caller still uses. The bytes of an entry are the caller's estimate of
// its value plus the cache's own bookkeeping; the sum never exceeds the budget, and an
// entry larger than the whole budget is simply not kept.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace corvela {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<>>
class TLruCache {
public:
    explicit TLruCache(std::size_t budget) : budget_(budget) {}
    TLruCache(const TLruCache&) = delete;
    TLruCache& operator=(const TLruCache&) = delete;

    // The value for key (any type the hash and equality accept), marked as used last.
    template <class K> std::optional<Value> Find(const K& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second.use);
        return it->second.value;
    }

    // Keeps value under key, evicting the entries used longest ago to make room. valueBytes
    // is what the value holds beyond its own object (heap buffers, shared data).
    void Put(Key key, Value value, std::size_t valueBytes) {
        const std::size_t bytes = EntryBytes(valueBytes);
        if (bytes > budget_) {
            Erase(key);
            return;
        }
        // One lookup for a new key and for a known one alike; the entry goes to the front,
        // so making room afterwards evicts others first, and it fits on its own.
        Entry entry{std::move(value), bytes, {}};
        auto [it, inserted] =
            map_.try_emplace(std::move(key), std::move(entry)); // leaves entry alone if known
        if (inserted) {
            order_.push_front(&it->first);
            it->second.use = order_.begin();
        } else {
            it->second.value = std::move(entry.value);
            bytes_ -= it->second.bytes;
            it->second.bytes = bytes;
            order_.splice(order_.begin(), order_, it->second.use);
        }
        bytes_ += bytes;
        Shrink(budget_);
    }

    template <class K> void Erase(const K& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        bytes_ -= it->second.bytes;
        order_.erase(it->second.use);
        map_.erase(it);
    }

    void SetBudget(std::size_t budget) {
        budget_ = budget;
        Shrink(budget_);
    }
    void Clear() { Shrink(0); }

    std::size_t Budget() const { return budget_; }
    std::size_t Bytes() const { return bytes_; }
    std::size_t Count() const { return map_.size(); }

private:
    struct Entry {
        Value value;
        std::size_t bytes;
        typename std::list<const Key*>::iterator use;
    };
    using Map = std::unordered_map<Key, Entry, Hash, Equal>;

    // The map node, its bucket slot and the use-order node come with every entry.
    static std::size_t EntryBytes(std::size_t valueBytes) {
        return valueBytes + sizeof(typename Map::value_type) + 2 * sizeof(void*) + sizeof(void*) +
               sizeof(const Key*) + 2 * sizeof(void*);
    }

    void Shrink(std::size_t target) {
        while (bytes_ > target && !order_.empty()) {
            auto it = map_.find(*order_.back());
            bytes_ -= it->second.bytes;
            order_.pop_back();
            map_.erase(it);
        }
    }

    Map map_;
    std::list<const Key*> order_; // used last at the front
    std::size_t bytes_ = 0;
    std::size_t budget_;
};

} // namespace corvela
