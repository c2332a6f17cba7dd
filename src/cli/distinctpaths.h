#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvex::cli {

// How many distinct mbox files a run wrote to (or would write to, or looked in), in bounded memory: a 64-bit digest
// of each path (two paths of the same digest would count once; a count, nothing more).
class DistinctPaths final {
public:
    void insert(std::string_view path)
    {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (const char c : path) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        hash |= 1; // 0 marks a free slot
        if (hash == m_last)
            return; // the common case: the same mbox as the message before
        m_last = hash;
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        if (place(m_slots, hash))
            ++m_count;
    }

    std::size_t count() const noexcept { return m_count; }

private:
    static bool place(std::vector<std::uint64_t> &slots, std::uint64_t hash)
    {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (slots[slot] == hash)
                return false;
            if (slots[slot] == 0) {
                slots[slot] = hash;
                return true;
            }
        }
    }

    void grow()
    {
        std::vector<std::uint64_t> larger(m_slots.empty() ? 64 : m_slots.size() * 2, 0);
        for (const std::uint64_t hash : m_slots) {
            if (hash != 0)
                place(larger, hash);
        }
        m_slots.swap(larger);
    }

    std::vector<std::uint64_t> m_slots;
    std::size_t m_count = 0;
    std::uint64_t m_last = 0;
};

} // namespace quorvex::cli
