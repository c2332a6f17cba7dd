#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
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
//
// A folder walk appends one item per file, so appending is kept cheap in time and
// memory: the keys are packed into one buffer and indexed by an open-addressing
// table of 8-byte (hash, position) slots. A node-based std::unordered_map of
// std::string keys made appending cost more than reading the folders.
template <typename T>
class Collection final {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    // Appends value at the end under key. Throws DuplicateKeyError when the key is
    // taken and std::overflow_error when the positions would pass the int32 range;
    // in both cases, and when memory runs out, the list is left as it was.
    void Add(T value, std::string_view key)
    {
        if (m_values.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw std::overflow_error("A list cannot hold more than 2147483647 items");
        if ((m_values.size() + 1) * 2 > m_slots.size())
            growIndex();
        const std::uint32_t hash = hashOf(key);
        const std::size_t slot = findSlot(key, hash);
        if (m_slots[slot].position != 0)
            throw DuplicateKeyError(std::string(key));

        m_values.push_back(std::move(value));
        try {
            m_keyChars.append(key);
            m_keyEnds.push_back(m_keyChars.size());
        } catch (...) {
            m_values.pop_back();
            m_keyChars.resize(m_keyEnds.empty() ? 0 : m_keyEnds.back());
            throw;
        }
        m_slots[slot] = Slot{hash, static_cast<std::uint32_t>(m_values.size())};
    }

    // The value at a 1-based position; throws std::out_of_range outside 1..Count().
    const T &Item(int position) const
    {
        if (position < 1 || static_cast<std::size_t>(position) > m_values.size())
            throw std::out_of_range("No item at position " + std::to_string(position));
        return m_values[static_cast<std::size_t>(position) - 1];
    }

    // The value stored under key; throws std::out_of_range when there is none.
    const T &Item(std::string_view key) const
    {
        const std::uint32_t position = positionOf(key);
        if (position == 0)
            throw std::out_of_range("No item with the key '" + std::string(key) + "'");
        return m_values[position - 1];
    }

    bool Contains(std::string_view key) const { return positionOf(key) != 0; }

    int Count() const noexcept { return static_cast<int>(m_values.size()); }

    // Values in the order they were appended.
    const_iterator begin() const noexcept { return m_values.begin(); }
    const_iterator end() const noexcept { return m_values.end(); }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = 0; // 1-based; 0 marks a free slot
    };

    // Keys are mostly numbers counted up ("K1", "K2", ...). Hashing all but the last
    // byte and adding that byte puts such keys in neighbouring slots, so a long run
    // of appends touches the table a cache line at a time instead of at random (which
    // cost a cache and TLB miss per append); the hash of the rest still spreads
    // unrelated keys over the table.
    static std::uint32_t hashOf(std::string_view key) noexcept
    {
        if (key.empty())
            return 0;
        // Widened first: on a 32-bit system size_t has no upper half to fold in.
        const std::uint64_t head = std::hash<std::string_view>()(key.substr(0, key.size() - 1));
        return static_cast<std::uint32_t>(head ^ (head >> 32)) + static_cast<unsigned char>(key.back());
    }

    std::string_view keyAt(std::uint32_t position) const noexcept
    {
        const std::size_t start = position == 1 ? 0 : m_keyEnds[position - 2];
        return std::string_view(m_keyChars).substr(start, m_keyEnds[position - 1] - start);
    }

    // The slot holding key, or the free slot where it would go. The table is never
    // more than half full, so a free slot is always found.
    std::size_t findSlot(std::string_view key, std::uint32_t hash) const noexcept
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t slot = hash & mask;
        while (m_slots[slot].position != 0) {
            if (m_slots[slot].hash == hash && keyAt(m_slots[slot].position) == key)
                break;
            slot = (slot + 1) & mask;
        }
        return slot;
    }

    std::uint32_t positionOf(std::string_view key) const noexcept
    {
        if (m_slots.empty())
            return 0;
        return m_slots[findSlot(key, hashOf(key))].position;
    }

    // Doubles the table (its size stays a power of two), building the new one aside
    // so that a failed allocation leaves the old one in place.
    void growIndex()
    {
        std::vector<Slot> table(m_slots.empty() ? 16 : m_slots.size() * 2);
        const std::size_t mask = table.size() - 1;
        for (const Slot &used : m_slots) {
            if (used.position == 0)
                continue;
            std::size_t slot = used.hash & mask;
            while (table[slot].position != 0)
                slot = (slot + 1) & mask;
            table[slot] = used;
        }
        m_slots.swap(table);
    }

    std::vector<T> m_values;
    std::string m_keyChars;             // the keys one after the other
    std::vector<std::size_t> m_keyEnds; // m_keyEnds[i]: end of the key of m_values[i] in m_keyChars
    std::vector<Slot> m_slots;
};

} // namespace quorvex
