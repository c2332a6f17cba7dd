#pragma once

#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::test {

// An mbox file in memory, for code that reads and writes one through
// platform::AppendFile and needs no disk to show its faults. A read-only one fails
// the test on any write or cut.
class MemoryFile final : public platform::AppendFile {
public:
    enum class Mode { Writable, ReadOnly };

    explicit MemoryFile(std::string bytes, Mode mode = Mode::Writable)
        : m_bytes(std::move(bytes))
        , m_mode(mode)
    {
    }

    bool TryLock() override { return true; }
    void Unlock() noexcept override {}
    std::uint64_t Size() override { return m_bytes.size(); }
    std::size_t ReadAt(std::uint64_t offset, char *data, std::size_t size) override
    {
        const std::string_view part = std::string_view(m_bytes).substr(
            static_cast<std::size_t>(std::min<std::uint64_t>(offset, m_bytes.size())), size);
        std::copy(part.begin(), part.end(), data);
        return part.size();
    }
    void Append(const std::vector<std::string_view> &pieces) override
    {
        if (m_mode == Mode::ReadOnly)
            ADD_FAILURE() << "nothing may be written to this file";
        for (const std::string_view piece : pieces)
            m_bytes += piece;
    }
    void Truncate(std::uint64_t length) override
    {
        if (m_mode == Mode::ReadOnly)
            ADD_FAILURE() << "nothing may be cut from this file";
        m_bytes.resize(static_cast<std::size_t>(length));
    }
    void Flush() override {}
    void Sync() override {}
    platform::FileIdentity Identity() const override { return m_identity; }
    bool Removed() override { return false; }

    std::string m_bytes;
    platform::FileIdentity m_identity{1, 1};

private:
    Mode m_mode;
};

} // namespace quorvex::test
