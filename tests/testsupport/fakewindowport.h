#pragma once

#include "commands/windowport.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quorvex::test {

// A scripted window: records what the commands show and answers the dialogs from
// queues set up by the test.
class FakeWindowPort final : public WindowPort {
public:
    struct Message {
        std::string text;
        int style;
        std::string title;
        bool skipQuestion = false; // asked with askToSkip rather than showMessage
    };

    // Scripted answers, taken in order. An empty queue answers cancel / No / Ok.
    std::deque<OpenFileResult> openFileResults;
    std::deque<std::string> folderAnswers;
    std::deque<MessageAnswer> messageAnswers;
    std::deque<SkipAnswer> skipAnswers; // an empty queue answers Stop
    // Runs inside every yield, with the yield's 1-based number.
    std::function<void(int)> onYield;
    // Runs inside every message box, before it answers.
    std::function<void(const Message &)> onMessage;

    // What was shown; the skip questions among the messages, in order.
    std::string countLabel = "0 files";
    std::vector<OpenFileRequest> openFileRequests;
    std::vector<std::string> folderTitles;
    std::vector<Message> messages;
    std::vector<bool> busyPointer;
    bool convertEnabled = false;
    bool listCommandsEnabled = true;
    float progressMinimum = 0, progressMaximum = 0;
    std::vector<float> progressValues;
    std::vector<std::string> progressCaptions;
    int yields = 0;

    void setCountLabel(const std::string &text) override { countLabel = text; }

    OpenFileResult showOpenFileDialog(const OpenFileRequest &request) override
    {
        openFileRequests.push_back(request);
        return take(openFileResults, OpenFileResult{});
    }

    std::string BrowseForFolder(const std::string &title) override
    {
        folderTitles.push_back(title);
        return take(folderAnswers, std::string());
    }

    MessageAnswer showMessage(const std::string &text, int style, const std::string &title) override
    {
        messages.push_back({text, style, title, false});
        if (onMessage)
            onMessage(messages.back());
        const bool yesNo = MessageStyle::buttonsOf(style) == MessageStyle::kYesNo;
        return take(messageAnswers, yesNo ? MessageAnswer::No : MessageAnswer::Ok);
    }

    SkipAnswer askToSkip(const std::string &text, const std::string &title) override
    {
        messages.push_back({text, MessageStyle::kExclamation, title, true});
        if (onMessage)
            onMessage(messages.back());
        return take(skipAnswers, SkipAnswer::Stop);
    }

    void setBusyPointer(bool busy) override { busyPointer.push_back(busy); }
    void setConvertEnabled(bool enabled) override { convertEnabled = enabled; }
    void setListCommandsEnabled(bool enabled) override { listCommandsEnabled = enabled; }
    void setProgressRange(float minimum, float maximum) override
    {
        progressMinimum = minimum;
        progressMaximum = maximum;
    }
    void setProgressValue(float value) override { progressValues.push_back(value); }
    void setProgressCaption(const std::string &text) override { progressCaptions.push_back(text); }

    void yield() override
    {
        ++yields;
        if (onYield)
            onYield(yields);
    }

private:
    template <typename T>
    static T take(std::deque<T> &queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

} // namespace quorvex::test
