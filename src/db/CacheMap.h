#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include <QHashFunctions>
#include <QString>

// Bucket functions of the station and direction caches.
struct CacheBucket {
    static constexpr unsigned Count = 17;
    // Over the UTF-8 bytes, each widened with its sign: h = (h << 7) | byte.
    static unsigned Of(const QString& key);
    // A number widened with its sign, taken as unsigned, shifted right by 4.
    static unsigned Of(std::int32_t key);
};

// Qt's hashing, for the standard containers.
struct QtHasher {
    template <class T> std::size_t operator()(const T& value) const { return qHash(value); }
};

// A map whose enumeration order is that of a 17-bucket hash table without resizing: buckets 0 to 16,
// each chain newest first. The order is visible (the series dialog lists stations in it). Lookups go
// through an index of their own, so that they stay constant-time however many stations there are.
template <class Key, class Value> class CacheMap {
public:
    CacheMap() = default;
    CacheMap(const CacheMap&) = delete;
    CacheMap& operator=(const CacheMap&) = delete;

    // An existing key keeps its place and takes the new value.
    void SetAt(const Key& key, const Value& value)
    {
        auto [it, inserted] = m_index.try_emplace(key);
        it->second.value = value;
        if (inserted) {
            const unsigned bucket = CacheBucket::Of(key);
            it->second.next = m_heads[bucket];
            m_heads[bucket] = &*it;
        }
    }

    // Only for undoing an insert that did not reach the database.
    void Remove(const Key& key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        Entry** link = &m_heads[CacheBucket::Of(key)];
        while (*link != &*it)
            link = &(*link)->second.next;
        *link = it->second.next;
        m_index.erase(it);
    }

    void RemoveAll()
    {
        m_index.clear();
        m_heads.fill(nullptr);
    }

    const Value* Lookup(const Key& key) const
    {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &it->second.value;
    }

    std::size_t size() const { return m_index.size(); }
    bool empty() const { return m_index.empty(); }

    // f(key, value) for every entry, in enumeration order.
    template <class F> void ForEach(F f) const
    {
        for (const Entry* entry : m_heads) {
            for (; entry; entry = entry->second.next)
                f(entry->first, entry->second.value);
        }
    }

private:
    struct Node;
    using Entry = std::pair<const Key, Node>;
    struct Node {
        Value value {};
        Entry* next = nullptr;
    };

    std::unordered_map<Key, Node, QtHasher> m_index;
    std::array<Entry*, CacheBucket::Count> m_heads {};
};
