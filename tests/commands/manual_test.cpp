// The help manual speaks of the window the program shows: every button caption it
// names and every text it quotes (boxes, labels, dialog titles) in its sections about
// the window is one the program shows. Numbers may differ ("12 files"); what the
// manual writes as a placeholder (<var>) or leaves out (&hellip;) stands for anything.

#include "commands/conversionrun.h"
#include "convert/fileerror.h"
#include "sourcelist/walkerror.h"
#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

namespace quorvex {
namespace {

using enum ControlId;

// The sections of the manual about the window (the others quote mail programs).
constexpr const char *kWindowSections[] = {"what", "listing", "converting", "messages"};

std::string readManual()
{
    std::ifstream file(QUORVEX_MANUAL, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string section(const std::string &manual, const std::string &id)
{
    const std::size_t start = manual.find("<section id=\"" + id + "\">");
    if (start == std::string::npos)
        return {};
    return manual.substr(start, manual.find("</section>", start) - start);
}

std::string collapse(const std::string &text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// A quote of the manual as a pattern: placeholders and left-out parts match anything,
// numbers match numbers, the rest stands for itself.
std::string patternOf(std::string quote)
{
    quote = std::regex_replace(quote, std::regex("<br>"), " ");
    quote = std::regex_replace(quote, std::regex("<var>[^<]*</var>"), "\x01");
    quote = std::regex_replace(quote, std::regex("&hellip;"), "\x01");
    quote = std::regex_replace(quote, std::regex("<[^>]*>"), "");
    quote = std::regex_replace(quote, std::regex("&gt;"), ">");
    quote = std::regex_replace(quote, std::regex("&amp;"), "&");
    quote = std::regex_replace(quote, std::regex("[0-9]+"), "\x02");
    quote = collapse(quote);
    std::string pattern;
    for (const char c : quote) {
        if (c == '\x01')
            pattern += ".*";
        else if (c == '\x02')
            pattern += "[0-9]+";
        else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            pattern += std::string("\\") + c;
        else
            pattern += c;
    }
    return pattern;
}

std::string withoutAccessKey(std::string caption)
{
    caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
    return caption;
}

struct ProgramTexts {
    std::vector<std::string> texts;                  // everything shown, buttons included
    std::vector<test::ScriptedDialogs::Shown> boxes; // the boxes, with their styles
};

// The buttons of a box, as the window shows it.
std::vector<std::string> buttonsOf(const test::ScriptedDialogs::Shown &box)
{
    if (box.skipQuestion)
        return {withoutAccessKey(SkipQuestion::kSkipCaption), withoutAccessKey(SkipQuestion::kSkipAllCaption),
                withoutAccessKey(SkipQuestion::kStopCaption)};
    if (MessageStyle::buttonsOf(box.style) == MessageStyle::kYesNo)
        return {"Yes", "No"};
    return {"OK"};
}

// Every text the window shows in a run through its commands, its captions, and the
// buttons of its boxes and of the system's file dialogs.
ProgramTexts programTexts()
{
    test::WindowUnderTest w;
    test::TempDir dir;
    for (const char *name : {"Mail/a.eml", "Mail/b.eml"})
        test::writeFile(dir / name, "From: a@example.com\r\n\r\nhi\r\n");

    w.dialogs.folderAnswers = {dir / "Mail"};
    w.window.press(CmdAddFolder); // "2 Files Added to List."
    w.window.listCommands().AddFileToList(dir / "Mail/gone.eml");
    w.window.listCommands().AddFileToList(dir / "Mail/gone too.eml");
    w.dialogs.folderAnswers = {dir / "Out"};
    w.dialogs.skipAnswers = {SkipAnswer::Skip, SkipAnswer::Skip};
    w.window.press(CmdConvert2PDF); // the failure question, then the skipped messages
    w.window.press(cmdClear1);      // the clear question
    w.dialogs.openFileResults = {OpenFileResult{true, "", 7}};
    w.window.press(cmdAdd); // "Please select only 7 files at a time"
    w.window.press(cmdEnd); // the exit question

    std::vector<std::string> texts = w.dialogs.texts();
    texts.insert(texts.end(), w.dialogs.folderTitles.begin(), w.dialogs.folderTitles.end());
    texts.insert(texts.end(), w.view.shownTexts.begin(), w.view.shownTexts.end());
    for (const ControlSpec &control : WindowControls())
        texts.push_back(withoutAccessKey(control.caption));
    for (const char *caption : {SkipQuestion::kSkipCaption, SkipQuestion::kSkipAllCaption, SkipQuestion::kStopCaption})
        texts.push_back(withoutAccessKey(caption));
    // The message boxes' buttons, and the file and folder dialogs' own.
    for (const char *button : {"Yes", "No", "OK", "Cancel"})
        texts.push_back(button);
    // The system's reasons the manual gives as examples, in the program's sentences.
    const std::string denied = std::generic_category().message(EACCES);
    const std::string full = std::generic_category().message(ENOSPC);
    texts.push_back(FileError(FileError::Action::Read, dir / "a.eml", denied).what());
    texts.push_back(FileError(FileError::Action::Open, dir / "Out/Mail.mbox", full, dir / "a.eml").what());
    texts.push_back(FileError(FileError::Action::Open, dir / "Out/Mail.mbox", denied, dir / "a.eml").what());
    texts.push_back(WalkError(dir / "Mail", denied).what());
    for (std::string &text : texts)
        text = collapse(text);
    std::vector<test::ScriptedDialogs::Shown> boxes = w.dialogs.shown;
    for (auto &box : boxes)
        box.text = collapse(box.text);
    return {texts, boxes};
}

TEST(HelpManual, quotesOnlyWhatTheWindowShows)
{
    const std::string manual = readManual();
    ASSERT_FALSE(manual.empty()) << QUORVEX_MANUAL;
    const ProgramTexts program = programTexts();
    const std::vector<std::string> &texts = program.texts;
    int quotes = 0;
    for (const char *id : kWindowSections) {
        const std::string text = section(manual, id);
        ASSERT_FALSE(text.empty()) << id;
        const std::regex quoted("&ldquo;([\\s\\S]*?)&rdquo;|<b>([\\s\\S]*?)</b>");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it) {
            const std::string quote = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            const std::regex pattern(patternOf(quote));
            const bool shown = std::any_of(texts.begin(), texts.end(), [&](const std::string &programText) {
                return (*it)[1].matched ? std::regex_search(programText, pattern)
                                        : std::regex_match(programText, pattern);
            });
            EXPECT_TRUE(shown) << "section " << id << ": \"" << collapse(quote) << "\" is nothing the window shows";
            ++quotes;
        }
    }
    EXPECT_GT(quotes, 20) << "the manual's quotes were not found";
}

// In the table of messages, the buttons a row names are those of the box it quotes
// (or the window's own buttons).
TEST(HelpManual, namesTheButtonsOfEachBox)
{
    const std::string messages = section(readManual(), "messages");
    const ProgramTexts program = programTexts();
    std::vector<std::string> captions;
    for (const ControlSpec &control : WindowControls())
        captions.push_back(withoutAccessKey(control.caption));
    int rows = 0;
    const std::regex row("<tr>([\\s\\S]*?)</tr>"), quoted("&ldquo;([\\s\\S]*?)&rdquo;"), bold("<b>([\\s\\S]*?)</b>");
    for (auto r = std::sregex_iterator(messages.begin(), messages.end(), row); r != std::sregex_iterator(); ++r) {
        const std::string text = (*r)[1].str();
        std::smatch quote;
        if (!std::regex_search(text, quote, quoted))
            continue;
        const std::regex pattern(patternOf(quote[1].str()));
        const auto box = std::find_if(program.boxes.begin(), program.boxes.end(),
                                      [&](const auto &shown) { return std::regex_search(shown.text, pattern); });
        if (box == program.boxes.end())
            continue; // not a box (checked with the quotes)
        ++rows;
        std::vector<std::string> allowed = buttonsOf(*box);
        allowed.insert(allowed.end(), captions.begin(), captions.end());
        for (auto b = std::sregex_iterator(text.begin(), text.end(), bold); b != std::sregex_iterator(); ++b) {
            const std::string name = collapse((*b)[1].str());
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
                << "\"" << collapse(quote[1].str()) << "\" has no button " << name;
        }
    }
    EXPECT_GE(rows, 6) << "the boxes of the table were not found";
}

} // namespace
} // namespace quorvex
