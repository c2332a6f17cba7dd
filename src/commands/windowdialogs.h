#pragma once

#include "commands/windowport.h"

#include <string>

namespace quorvex {

// The report of a message that could not be converted, with its three answers.
struct SkipQuestion {
    std::string text;
    std::string title;
    // Enter answers Stop: the run ends at the failing row unless the user chooses
    // otherwise. Escape and the close box answer Stop too.
    static constexpr SkipAnswer kDefaultAnswer = SkipAnswer::Stop;
    // The buttons, in the order shown, '&' before the access key.
    static constexpr const char *kSkipCaption = "&Skip";
    static constexpr const char *kSkipAllCaption = "Skip &All";
    static constexpr const char *kStopCaption = "S&top";
};

// The modal dialogs and the help manual, as each skin shows them with its toolkit or
// the system. Text is UTF-8 and paths are bytes; each dialog is owned by the main
// window. Tests script one (tests/testsupport/scripteddialogs.h).
class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;

    // The multiple-selection open-file dialog, with the request's filter and result
    // size limit; the result in the form the file command reads.
    virtual OpenFileResult chooseOpenFiles(const OpenFileRequest &request) = 0;

    // The folder picker titled title: file-system folders only. The chosen folder's
    // path, or "" for cancel or any failure.
    virtual std::string chooseFolder(const std::string &title) = 0;

    // A message box; style as MessageStyle combines it (Yes is the default button of
    // a question). Escape answers No or OK.
    virtual MessageAnswer message(const std::string &text, int style, const std::string &title) = 0;

    // The failure report with Skip, Skip All and Stop.
    virtual SkipAnswer askToSkip(const SkipQuestion &question) = 0;

    // Opens the help manual in the user's browser; nothing, and nothing shown, when it
    // cannot.
    virtual void openHelpManual() = 0;

    // The session is ending: every open dialog is dismissed as with Escape or Cancel.
    virtual void dismissOpenDialogs() = 0;
};

} // namespace quorvex
