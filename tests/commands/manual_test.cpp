// The help manual speaks of the window the program shows: every button caption it
// names and every text it quotes (boxes, labels, dialog titles) in its sections about
// the window is one the program shows. Numbers may differ ("12 files"); what the
// manual writes as a placeholder (<var>) or leaves out (&hellip;) stands for anything.
// And the documents a user reads about the window (the help manual, quorvex(1) and
// docs/usage.md) give the keys of the failure question as its dialogs take them.

#include "commands/conversionrun.h"
#include "convert/fileerror.h"
#include "sourcelist/walkerror.h"
#include "testsupport/tempdir.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <system_error>

namespace quorvex {
namespace {

using enum ControlId;

// The sections of the manual about the window (the others quote mail programs).
constexpr const char *kWindowSections[] = {"what", "listing", "converting", "messages"};

std::string readFile(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string readManual()
{
    return readFile(QUORVEX_MANUAL);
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

// --- The keys of the failure question -----------------------------------------------

// Escape, like the question's close box, answers Stop in both skins: QtDialogs makes
// Stop the box's escape button, SystemDialogs takes the task dialog's cancellation
// for Stop (their tests press Escape: tests/app/tst_qtdialogs.cpp,
// tests/win32/window_test.cpp).
constexpr SkipAnswer kEscapeAnswer = SkipAnswer::Stop;

const char *captionOf(SkipAnswer answer)
{
    switch (answer) {
    case SkipAnswer::Skip: return SkipQuestion::kSkipCaption;
    case SkipAnswer::SkipAll: return SkipQuestion::kSkipAllCaption;
    case SkipAnswer::Stop: break;
    }
    return SkipQuestion::kStopCaption;
}

std::string altKey(char letter)
{
    return std::string("Alt+") + static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// The keys that give an answer: Alt and its caption's access key, Enter for the
// default answer (the focus starts on it), Escape for kEscapeAnswer.
std::set<std::string> keysOf(SkipAnswer answer)
{
    std::set<std::string> keys;
    const std::string caption = captionOf(answer);
    const std::size_t mark = caption.find('&');
    if (mark != std::string::npos && mark + 1 < caption.size())
        keys.insert(altKey(caption[mark + 1]));
    if (answer == SkipQuestion::kDefaultAnswer)
        keys.insert("Enter");
    if (answer == kEscapeAnswer)
        keys.insert("Escape");
    return keys;
}

// The keys a document names in a piece of its text, by their usual names.
std::set<std::string> keysNamedIn(const std::string &text)
{
    std::set<std::string> keys;
    const std::regex key("\\bAlt\\+([A-Za-z])\\b|\\b(Enter|Return|Escape|Esc)\\b");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched)
            keys.insert(altKey((*it)[1].str()[0]));
        else if ((*it)[2] == "Return" || (*it)[2] == "Enter")
            keys.insert("Enter");
        else
            keys.insert("Escape");
    }
    return keys;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The help manual as text: tags left out, the entities it uses undone.
std::string plainHtml(const std::string &html)
{
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto &[entity, character] :
         {std::pair{"&ldquo;", "\""}, std::pair{"&rdquo;", "\""}, std::pair{"&hellip;", "..."}, std::pair{"&gt;", ">"},
          std::pair{"&lt;", "<"}, std::pair{"&amp;", "&"}})
        text = replaced(text, entity, character);
    return collapse(text);
}

// A Markdown document as text: no emphasis, no code marks.
std::string plainMarkdown(const std::string &markdown)
{
    return collapse(replaced(replaced(markdown, "**", ""), "`", ""));
}

// The words of a request line's arguments, quoted ones whole.
std::vector<std::string> requestArguments(const std::string &arguments)
{
    std::vector<std::string> words;
    const std::regex word("\"([^\"]*)\"|(\\S+)");
    for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    return words;
}

// A manual page as text, as far as this test reads it: comments and requests left
// out but for the font macros' words (.B and .I spaced, .BR and the like joined, as
// groff sets them), and the escapes of plain characters undone.
std::string plainManPage(const std::string &page)
{
    std::istringstream lines(page);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".\\\"", 0) == 0 || line.rfind("'\\\"", 0) == 0)
            continue;
        if (line.empty() || line[0] != '.') {
            text += line + ' ';
            continue;
        }
        const std::size_t space = std::min(line.find(' '), line.size());
        const std::string macro = line.substr(1, space - 1);
        const std::vector<std::string> words = requestArguments(line.substr(space));
        const bool spaced = macro == "B" || macro == "I";
        const bool joined = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos
            && std::string("BIR").find(macro[1]) != std::string::npos;
        if (!spaced && !joined) {
            text += '\n';
            continue;
        }
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (spaced && i > 0 ? " " : "") + words[i];
        text += ' ';
    }
    for (const auto &[escape, character] :
         {std::pair{"\\c ", ""}, std::pair{"\\-", "-"}, std::pair{"\\&", ""}, std::pair{"\\(lq", "\""},
          std::pair{"\\(rq", "\""}, std::pair{"\\~", " "}, std::pair{"\\fB", ""}, std::pair{"\\fI", ""},
          std::pair{"\\fR", ""}, std::pair{"\\fP", ""}})
        text = replaced(text, escape, character);
    return collapse(text);
}

// Wherever a document names an answer of the failure question followed by keys in
// parentheses ("Stop (Alt+T; also Enter ... and Escape)"), those are the keys that
// give that answer; and it does so for every answer.
TEST(Manuals, stateTheKeysOfTheFailureQuestion)
{
    const struct {
        const char *path;
        std::string (*plain)(const std::string &);
    } documents[] = {{QUORVEX_MANUAL, plainHtml}, {QUORVEX_WINDOW_PAGE, plainManPage}, {QUORVEX_USAGE, plainMarkdown}};
    for (const auto &document : documents) {
        SCOPED_TRACE(document.path);
        const std::string source = readFile(document.path);
        ASSERT_FALSE(source.empty());
        const std::string text = document.plain(source);
        for (const SkipAnswer answer : {SkipAnswer::Skip, SkipAnswer::SkipAll, SkipAnswer::Stop}) {
            const std::string name = withoutAccessKey(captionOf(answer));
            const std::regex statement("(^|[^A-Za-z])" + name + " \\(([^)]*)\\)");
            int statements = 0;
            for (auto it = std::sregex_iterator(text.begin(), text.end(), statement); it != std::sregex_iterator();
                 ++it) {
                ++statements;
                EXPECT_EQ(keysNamedIn((*it)[2]), keysOf(answer)) << name << " (" << (*it)[2] << ")";
            }
            EXPECT_GT(statements, 0) << "no keys given for " << name << ", as \"" << name << " (keys)\"";
        }
    }
}

} // namespace
} // namespace quorvex
