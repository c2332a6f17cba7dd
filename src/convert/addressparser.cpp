#include "convert/addressparser.h"

#include "convert/headerfields.h"

namespace quorvex {

namespace {

enum class TokenKind {
    Word,    // an atom or an encoded word
    Quoted,  // a quoted string, quotes included
    Literal, // a domain literal, brackets included
    Special, // one of < > @ , ; : .
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;
    bool encoded = false; // an encoded word (=?charset?encoding?text?=)

    bool is(char special) const noexcept { return kind == TokenKind::Special && text[0] == special; }
    bool isWordLike() const noexcept
    {
        return kind == TokenKind::Word || kind == TokenKind::Quoted || kind == TokenKind::Literal;
    }
};

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// RFC 5322 specials that end an atom. A backslash outside a quoted string, control
// characters and bytes outside ASCII are taken as part of the atom: nothing is dropped.
bool endsAtom(char c) noexcept
{
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case ':':
    case ';':
    case '@':
    case ',':
    case '.':
    case '"': return true;
    default: return isBlank(c);
    }
}

// Splits an address field's value into tokens, skipping white space and comments.
class AddressTokenizer final {
public:
    explicit AddressTokenizer(std::string_view text) noexcept
        : m_text(text)
    {
    }

    Token next() noexcept
    {
        skipBlanksAndComments();
        if (m_pos >= m_text.size())
            return {};
        const std::size_t start = m_pos;
        const char c = m_text[m_pos];
        if (c == '"')
            return {TokenKind::Quoted, delimited(start, '"'), false};
        if (c == '[')
            return {TokenKind::Literal, delimited(start, ']'), false};
        if (endsAtom(c)) {
            ++m_pos;
            return {TokenKind::Special, m_text.substr(start, 1), false};
        }
        const bool encoded = skipEncodedWord();
        while (m_pos < m_text.size() && !endsAtom(m_text[m_pos]))
            ++m_pos;
        return {TokenKind::Word, m_text.substr(start, m_pos - start), encoded};
    }

    Token peek() noexcept
    {
        const std::size_t saved = m_pos;
        const Token token = next();
        m_pos = saved;
        return token;
    }

private:
    void skipBlanksAndComments() noexcept
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (isBlank(c) || c == ')') { // a stray ')' is passed over like white space
                ++m_pos;
            } else if (c == '(') {
                m_pos = AfterComment(m_text, m_pos);
            } else {
                return;
            }
        }
    }

    // From the opening character at start to the closing one, quoted pairs inside;
    // unclosed, to the end.
    std::string_view delimited(std::size_t start, char close) noexcept
    {
        m_pos = start + 1;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '\\' && m_pos < m_text.size())
                ++m_pos;
            else if (c == close)
                break;
        }
        if (m_pos > m_text.size())
            m_pos = m_text.size();
        return m_text.substr(start, m_pos - start);
    }

    // An RFC 2047 encoded word may hold characters that are specials elsewhere; it is
    // taken whole. Advances past it and returns true when one starts here.
    bool skipEncodedWord() noexcept
    {
        if (m_text.substr(m_pos, 2) != "=?")
            return false;
        std::size_t pos = m_pos + 2;
        int questionMarks = 0;
        while (pos < m_text.size() && !isBlank(m_text[pos])) {
            if (m_text[pos] == '?') {
                if (++questionMarks == 3) {
                    if (pos + 1 < m_text.size() && m_text[pos + 1] == '=') {
                        m_pos = pos + 2;
                        return true;
                    }
                    return false;
                }
            }
            ++pos;
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The words and dots of a local part as they come, with the rule that two words with
// no dot between them start it afresh: in "Ann Lee ann@x.com" the local part is "ann".
class LocalPart final {
public:
    void addWord(const Token &token)
    {
        if (m_lastWasWord) {
            m_text.assign(token.text);
            m_plain = false;
        } else {
            m_text.append(token.text);
        }
        m_plain = m_plain && token.kind == TokenKind::Word && !token.encoded;
        m_lastWasWord = true;
    }

    void addDot()
    {
        m_text += '.';
        m_lastWasWord = false;
    }

    void clear()
    {
        m_text.clear();
        m_lastWasWord = false;
        m_plain = true;
    }

    const std::string &text() const noexcept { return m_text; }
    bool empty() const noexcept { return m_text.empty(); }

    // Words in dot-atom form only ("ann", "john.doe"): an address without a domain.
    // A display name ("Ann Lee", "\"Ann\"", an encoded word) is not.
    bool isBareLocalPart() const noexcept { return !m_text.empty() && m_plain; }

private:
    std::string m_text;
    bool m_lastWasWord = false;
    bool m_plain = true;
};

class AddressReader final {
public:
    explicit AddressReader(std::string_view value) noexcept
        : m_tokens(value)
    {
    }

    std::optional<std::string> firstAddress()
    {
        for (;;) {
            const Token token = m_tokens.next();
            if (token.isWordLike()) {
                m_local.addWord(token);
            } else if (token.is('.')) {
                m_local.addDot();
            } else if (token.is('@')) {
                if (auto address = addressAfterAt())
                    return address;
            } else if (token.is('<')) {
                if (auto address = angleAddress())
                    return address;
                m_local.clear();
            } else if (token.is(':')) {
                m_local.clear(); // the group's display name; its members follow
            } else if (token.is(',') || token.is(';') || token.kind == TokenKind::End) {
                if (m_local.isBareLocalPart())
                    return m_local.text();
                if (token.kind == TokenKind::End)
                    return std::nullopt;
                m_local.clear();
            }
            // A stray '>' is passed over.
        }
    }

private:
    // local-part "@" domain, the local part read so far. Empty when the mailbox turns
    // out to have no address, or when an angle address follows ("ann@x <b@y>": the
    // first is a display name that was not quoted).
    std::optional<std::string> addressAfterAt()
    {
        std::string domain = readDomain();
        if (m_tokens.peek().is('<')) {
            m_tokens.next();
            if (auto address = angleAddress())
                return address;
            m_local.clear();
            return std::nullopt;
        }
        if (m_local.empty()) {
            return std::nullopt;
        }
        std::string address = m_local.text();
        if (!domain.empty()) {
            address += '@';
            address += domain;
        }
        return address;
    }

    // Atoms, dots and domain literals up to anything else; a second word with no dot in
    // between ends it too ("ann@x.com (Ann) garbage").
    std::string readDomain()
    {
        std::string domain;
        bool lastWasWord = false;
        for (;;) {
            const Token token = m_tokens.peek();
            if (token.isWordLike()) {
                if (lastWasWord)
                    return domain;
                domain.append(token.text);
                lastWasWord = true;
            } else if (token.is('.')) {
                domain += '.';
                lastWasWord = false;
            } else {
                return domain;
            }
            m_tokens.next();
        }
    }

    // After '<': an optional obsolete route ("@relay1,@relay2:"), then the address, up
    // to '>' (or the end of the value, when it is missing). Empty for "<>".
    std::optional<std::string> angleAddress()
    {
        LocalPart local;
        std::string domain;
        bool seenAt = false;
        bool domainWordLast = false;
        for (;;) {
            const Token token = m_tokens.next();
            if (token.is('>') || token.is(';') || token.kind == TokenKind::End)
                break;
            if (token.is('@')) {
                if (local.empty() && !seenAt)
                    skipRoute();
                else
                    seenAt = true;
            } else if (token.is(':')) {
                local.clear(); // the end of a route without the leading '@'
                domain.clear();
                seenAt = false;
            } else if (token.isWordLike() || token.is('.')) {
                if (!seenAt) {
                    token.is('.') ? local.addDot() : local.addWord(token);
                } else if (token.is('.')) {
                    domain += '.';
                    domainWordLast = false;
                } else if (!domainWordLast) {
                    domain.append(token.text);
                    domainWordLast = true;
                }
            }
        }
        if (local.empty())
            return std::nullopt;
        std::string address = local.text();
        if (!domain.empty()) {
            address += '@';
            address += domain;
        }
        return address;
    }

    // The rest of a route after its first '@': up to and including the ':' that ends it,
    // or up to a '>' that ends the angle address.
    void skipRoute()
    {
        for (;;) {
            const Token token = m_tokens.peek();
            if (token.kind == TokenKind::End || token.is('>'))
                return;
            m_tokens.next();
            if (token.is(':'))
                return;
        }
    }

    AddressTokenizer m_tokens;
    LocalPart m_local;
};

} // namespace

std::optional<std::string> FirstMailboxAddress(std::string_view value)
{
    return AddressReader(value).firstAddress();
}

} // namespace quorvex
