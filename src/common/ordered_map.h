#pragma once

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rv {

// A map that iterates in insertion order. The program's maps whose order is data (the parameter
// set, the runtime record, request element maps, the response registry) use it instead of a
// sorted map, which would silently reorder them by key.
//
// Inserting a key that is already present replaces its value in place: the key keeps its first
// position and takes the later value. Lookups are linear; the maps it holds are small (tens to
// about a hundred entries), where a vector beats any node-based structure.
template <typename K, typename V>
class OrderedMap
{
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    iterator find(const K &key)
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const value_type &e) { return e.first == key; });
    }
    const_iterator find(const K &key) const
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const value_type &e) { return e.first == key; });
    }
    bool contains(const K &key) const { return find(key) != end(); }

    // The value for `key`, or null.
    V *get(const K &key)
    {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }
    const V *get(const K &key) const
    {
        auto it = find(key);
        return it == end() ? nullptr : &it->second;
    }

    // Throws std::out_of_range when the key is absent.
    const V &at(const K &key) const
    {
        if (const V *v = get(key))
            return *v;
        throw std::out_of_range("OrderedMap::at: key not present");
    }
    V &at(const K &key)
    {
        if (V *v = get(key))
            return *v;
        throw std::out_of_range("OrderedMap::at: key not present");
    }

    // Appends a new key at the end, or replaces the value of a present key where it stands.
    // Returns true when the key was new.
    bool insert(const K &key, V value)
    {
        if (V *v = get(key)) {
            *v = std::move(value);
            return false;
        }
        m_entries.emplace_back(key, std::move(value));
        return true;
    }

    // The value for `key`, appending a default-constructed one at the end when absent.
    V &operator[](const K &key)
    {
        if (V *v = get(key))
            return *v;
        m_entries.emplace_back(key, V{});
        return m_entries.back().second;
    }

    // Removes `key`; the others keep their order. Returns true when it was present.
    bool erase(const K &key)
    {
        auto it = find(key);
        if (it == end())
            return false;
        m_entries.erase(it);
        return true;
    }
    iterator erase(const_iterator it) { return m_entries.erase(it); }

    // Removes every entry for which `pred(key, value)` holds; returns how many went.
    template <typename Pred>
    std::size_t eraseIf(Pred pred)
    {
        const auto before = m_entries.size();
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [&](value_type &e) { return pred(e.first, e.second); }),
                        m_entries.end());
        return before - m_entries.size();
    }

    std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(m_entries.size());
        for (const auto &e : m_entries)
            out.push_back(e.first);
        return out;
    }

    // Equal when the same keys map to equal values in the same order.
    bool operator==(const OrderedMap &other) const { return m_entries == other.m_entries; }

private:
    std::vector<value_type> m_entries;
};

} // namespace rv
