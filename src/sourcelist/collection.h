#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvex {

// Thrown by Collection::Add when the key is already in the list.
class DuplicateKeyError final : public std::runtime_error {
public:
    explicit DuplicateKeyError(const std::string &key)
        : std::runtime_error("The key '" + key + "' is already in the list")
        , m_key(key)
    {
    }

    const std::string &key() const noexcept { return m_key; }

private:
    std::string m_key;
};

// An ordered list of values, each reachable by its 1-based position and by a key
// that is unique within the list. Values are only ever appended, so positions never
// change. Lists are shared: whoever holds a std::shared_ptr to one sees every
// later append.
template <typename T>
class Collection final {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    // Appends value at the end under key. Throws DuplicateKeyError when the key is
    // taken and std::overflow_error when the positions would pass the int32 range;
    // in both cases, and when memory runs out, the list is left as it was.
    void Add(T value, std::string key)
    {
        if (m_index.find(key) != m_index.end())
            throw DuplicateKeyError(key);
        if (m_values.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::overflow_error("A list cannot hold more than 2147483647 items");
        m_values.push_back(std::move(value));
        try {
            m_index.emplace(std::move(key), m_values.size() - 1);
        } catch (...) {
            m_values.pop_back();
            throw;
        }
    }

    // The value at a 1-based position; throws std::out_of_range outside 1..Count().
    const T &Item(int position) const
    {
        if (position < 1 || static_cast<std::size_t>(position) > m_values.size())
            throw std::out_of_range("No item at position " + std::to_string(position));
        return m_values[static_cast<std::size_t>(position) - 1];
    }

    // The value stored under key; throws std::out_of_range when there is none.
    const T &Item(const std::string &key) const
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            throw std::out_of_range("No item with the key '" + key + "'");
        return m_values[found->second];
    }

    bool Contains(const std::string &key) const { return m_index.find(key) != m_index.end(); }

    int Count() const noexcept { return static_cast<int>(m_values.size()); }

    // Values in the order they were appended.
    const_iterator begin() const noexcept { return m_values.begin(); }
    const_iterator end() const noexcept { return m_values.end(); }

private:
    std::vector<T> m_values;
    std::unordered_map<std::string, std::size_t> m_index; // key -> index into m_values
};

} // namespace quorvex
