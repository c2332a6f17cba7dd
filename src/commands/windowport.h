#pragma once

#include <cstdint>
#include <string>

namespace quorvex {

// Message box styles, combined as the window system's message boxes take them.
namespace MessageStyle {
inline constexpr int kOkOnly = 0;
inline constexpr int kYesNo = 4;
inline constexpr int kQuestion = 32;    // question icon
inline constexpr int kExclamation = 48; // exclamation icon

// The parts of a style: which buttons, and which icon.
inline constexpr int kButtonsMask = 0x0F;
inline constexpr int kIconMask = 0xF0;

constexpr int buttonsOf(int style) noexcept
{
    return style & kButtonsMask;
}
constexpr int iconOf(int style) noexcept
{
    return style & kIconMask;
}
} // namespace MessageStyle

enum class MessageAnswer { Ok, Yes, No };

// The answers to the report of a message that could not be converted: skip it and go
// on; skip it and, without asking again, every later message that fails the same way;
// or stop the run there.
enum class SkipAnswer { Skip, SkipAll, Stop };

// What the file command asks of the open-file dialog.
struct OpenFileRequest {
    std::string fileName;        // preset name; "" also marks a cancel afterwards
    std::string filter;          // "description|pattern"
    std::uint32_t flags = 0;     // 0x80000 explorer style, 0x200 multiple selection
    std::size_t maxFileSize = 0; // largest result, in characters
};

// What the open-file dialog gives back: the result text in one of its forms
// ("" for cancel, one full path, or folder NUL name NUL name ...), or the failure of
// a selection too long for maxFileSize, with the number of the chosen files that
// would have fitted.
struct OpenFileResult {
    bool overflow = false;
    std::string fileName;
    int fittingFiles = 0;
};

// Everything the window's commands need of the window. The window controller
// implements it over a skin's view and dialogs (WindowController); a benchmark has one
// that does nothing. Every call is made on the user-interface thread.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    // The count label beside the source list.
    virtual void setCountLabel(const std::string &text) = 0;

    // The modal open-file dialog.
    virtual OpenFileResult showOpenFileDialog(const OpenFileRequest &request) = 0;

    // The modal folder picker, owned by the main window: file-system folders only.
    // The chosen folder's path, or "" for cancel or any failure.
    virtual std::string BrowseForFolder(const std::string &title) = 0;

    // A modal message box titled title; style from MessageStyle.
    virtual MessageAnswer showMessage(const std::string &text, int style, const std::string &title) = 0;

    // The modal report of a message that could not be converted, titled title, with
    // the three answers of SkipAnswer (stop the default, and for Escape or a close).
    virtual SkipAnswer askToSkip(const std::string &text, const std::string &title) = 0;

    // The busy (hourglass) mouse pointer over the whole screen, or the default one.
    virtual void setBusyPointer(bool busy) = 0;

    // Enabled states: the convert button, and the add, add-folder and clear buttons.
    virtual void setConvertEnabled(bool enabled) = 0;
    virtual void setListCommandsEnabled(bool enabled) = 0;

    // The progress bar and the counter label of a conversion run.
    virtual void setProgressRange(float minimum, float maximum) = 0;
    virtual void setProgressValue(float value) = 0;
    virtual void setProgressCaption(const std::string &text) = 0;

    // Lets pending window events run. Other commands, and the user leaving, may run
    // inside it.
    virtual void yield() = 0;
};

inline constexpr const char *kApplicationTitle = "Quorvex";

} // namespace quorvex
