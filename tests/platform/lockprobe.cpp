// A second process for the lock test: tries to take the lock of MBOX for a moment
// and writes what happened into RESULT ("locked" or "timeout", else the reason).
// Usage: quorvex-lockprobe MBOX RESULT
#include "platform/filesystem.h"

#include <chrono>
#include <string>

int main(int argc, char **argv)
{
    using namespace quorvex::platform;
    if (argc != 3)
        return 2;
    std::string outcome;
    try {
        const auto mbox = OpenAppendFile(argv[1]);
        mbox->Lock(std::chrono::milliseconds(300));
        mbox->Append({"probe\n"});
        mbox->Unlock();
        outcome = "locked";
    } catch (const SystemError &error) {
        outcome = error.kind() == SystemError::Kind::LockTimeout ? "timeout" : error.what();
    }
    try {
        const auto result = OpenAppendFile(argv[2]);
        result->Append({outcome});
    } catch (const SystemError &) {
        return 1;
    }
    return 0;
}
