#pragma once

// The message, its record and the fixture shared by the mbox writer's portable tests
// (mboxwriter_test.cpp) and its POSIX-only ones (mboxwriter_posix_test.cpp).

#include "convert/mboxwriter.h"
#include "convert/pathhelpers.h"
#include "convert/recordtext.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// A named namespace, not an unnamed one: both test files must share one fixture
// class, as GoogleTest requires of the tests of one suite.
namespace quorvex::mboxtest {

inline constexpr const char *kMessage =
    "From: Ann <ann@example.com>\r\n"
    "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
    "Subject: hi\r\n"
    "\r\n"
    "From the start.\r\n";
inline constexpr const char *kRecord =
    "From ann@example.com Mon Jan 05 09:03:07 2009\r\n"
    "From: Ann <ann@example.com>\r\n"
    "Date: Mon, 5 Jan 2009 09:03:07 +0000\r\n"
    "Subject: hi\r\n"
    "\r\n"
    ">From the start.\r\n"
    "\r\n";

class AppendMessage : public testing::Test {
protected:
    test::TempDir dir;
    std::string mbox = dir / "out/Inbox.mbox";

    void SetUp() override { ASSERT_TRUE(EnsureFolderExists(dir / "out")); }

    std::string source(const std::string &name, std::string_view bytes)
    {
        const std::string path = dir / name;
        test::writeFile(path, bytes);
        return path;
    }
};

inline std::string lotsOfLoneCrs(std::size_t size)
{
    std::string bytes = kMessage;
    bytes.resize(size, '\r');
    return bytes;
}

inline std::string recordOf(const std::string &bytes)
{
    std::string record = "From ann@example.com Mon Jan 05 09:03:07 2009\r\n";
    const bool emptyLine = AppendRecordText(record, bytes);
    return record + std::string(RecordEnding(emptyLine, LineBreaks::CrLf));
}

// Splits an mbox of records that all equal one of the given ones; -1 on anything else.
inline int countWholeRecords(std::string_view mbox, const std::vector<std::string> &records)
{
    int count = 0;
    while (!mbox.empty()) {
        bool matched = false;
        for (const std::string &record : records) {
            if (mbox.substr(0, record.size()) == record) {
                mbox.remove_prefix(record.size());
                matched = true;
                ++count;
                break;
            }
        }
        if (!matched)
            return -1;
    }
    return count;
}

} // namespace quorvex::mboxtest
