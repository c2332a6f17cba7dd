#pragma once

#include "commands/windowdialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quorvex::test {

// The window's dialogs, scripted: answers from queues set up by the test, and a
// record of what was asked. One fake for every suite: the controller's tests, and
// both skins' tests of the real window.
class ScriptedDialogs final : public WindowDialogs {
public:
    struct Shown {
        std::string text;
        int style;
        std::string title;
        bool skipQuestion = false; // asked with askToSkip rather than message
    };

    // Scripted answers, taken in order. An empty queue answers cancel, No or OK, and
    // Stop for the failure question (the dialogs' answers to Escape).
    std::deque<OpenFileResult> openFileResults;
    std::deque<std::string> folderAnswers;
    std::deque<MessageAnswer> messageAnswers;
    std::deque<SkipAnswer> skipAnswers;
    // Runs inside every box, before it answers.
    std::function<void(const Shown &)> onMessage;

    // What was asked, in order; the failure questions among the boxes.
    std::vector<OpenFileRequest> openFileRequests;
    std::vector<std::string> folderTitles;
    std::vector<Shown> shown;
    int helpOpened = 0;
    int dismissals = 0;

    OpenFileResult chooseOpenFiles(const OpenFileRequest &request) override
    {
        openFileRequests.push_back(request);
        return take(openFileResults, OpenFileResult{});
    }

    std::string chooseFolder(const std::string &title) override
    {
        folderTitles.push_back(title);
        return take(folderAnswers, std::string());
    }

    MessageAnswer message(const std::string &text, int style, const std::string &title) override
    {
        shown.push_back({text, style, title, false});
        if (onMessage)
            onMessage(shown.back());
        const bool yesNo = MessageStyle::buttonsOf(style) == MessageStyle::kYesNo;
        return take(messageAnswers, yesNo ? MessageAnswer::No : MessageAnswer::Ok);
    }

    SkipAnswer askToSkip(const SkipQuestion &question) override
    {
        shown.push_back({question.text, MessageStyle::kExclamation, question.title, true});
        if (onMessage)
            onMessage(shown.back());
        return take(skipAnswers, SkipAnswer::Stop);
    }

    void openHelpManual() override { ++helpOpened; }
    void dismissOpenDialogs() override { ++dismissals; }

    // The texts of the boxes shown, in order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all;
        for (const Shown &box : shown)
            all.push_back(box.text);
        return all;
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
