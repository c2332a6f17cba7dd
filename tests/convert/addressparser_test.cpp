/*
 * Checks FirstMailboxAddress on a table of header values. Each AddressCase pairs a value with the
 * address expected from it, or with nullptr where no mailbox with an address should come out. One
 * parameterized test compares both kinds through a shared "(none)" text. Two instantiations feed
 * it: the RFC 5322 appendix A examples, and further forms such as groups, nested comments, encoded
 * words, null addresses, raw 8-bit bytes and unclosed quotes, angles or comments. A last test
 * checks that a NUL byte inside an address comes through.
 */
#include "convert/addressparser.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex {
namespace {

struct AddressCase {
    // Becomes the instance's test name through caseName, so within one instantiation it must be
    // unique and use only letters, digits and underscores.
    const char *name;
    std::string value;
    const char *address; // nullptr: no mailbox with an address
};

// Holds no state of its own; each instance reads everything it needs from GetParam().
class AddressValues : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressValues, giveTheFirstMailboxAddress)
{
    const AddressCase &c = GetParam();
    const auto address = FirstMailboxAddress(c.value);
    // value_or turns an empty result into "(none)", and a null expectation is turned into the same
    // text, so a single EXPECT_EQ covers both outcomes. On a failure, the input value is streamed
    // after the assertion so the report shows which value failed.
    EXPECT_EQ(address.value_or("(none)"), c.address ? std::string(c.address) : "(none)") << c.value;
}

// Passed as the name generator to both instantiations, so an instance shows up as, for example,
// Forms/AddressValues.giveTheFirstMailboxAddress/bare rather than by its index.
std::string caseName(const testing::TestParamInfo<AddressCase> &info)
{
    return info.param.name;
}

// RFC 5322 appendix A.
INSTANTIATE_TEST_SUITE_P(
    Rfc5322Examples, AddressValues,
    testing::Values(
        AddressCase{"a11_displayName", " John Doe <jdoe@machine.example>", "jdoe@machine.example"},
        AddressCase{"a12_quotedDisplayName", " \"Joe Q. Public\" <john.q.public@example.com>",
                    "john.q.public@example.com"},
        AddressCase{"a12_list", " Mary Smith <mary@x.test>, jdoe@example.org, Who? <one@y.test>", "mary@x.test"},
        AddressCase{"a12_quotedSpecials", " <boss@nil.test>, \"Giant; \\\"Big\\\" Box\" <sysservices@example.net>",
                    "boss@nil.test"},
        AddressCase{"a12_quotedSpecialsSecond", " \"Giant; \\\"Big\\\" Box\" <sysservices@example.net>",
                    "sysservices@example.net"},
        AddressCase{"a13_group", " A Group:Ed Jones <c@a.test>,joe@where.test,John <jdoe@one.test>;", "c@a.test"},
        AddressCase{"a13_emptyGroup", " Undisclosed recipients:;", nullptr},
        AddressCase{"a5_comments", " Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>",
                    "pete@silly.test"},
        AddressCase{"a5_groupWithComments",
                    "A Group(Some people)\r\n     :Chris Jones <c@(Chris's host.)public.example>,\r\n"
                    "         joe@example.org,\r\n  John <jdoe@one.test> (my dear friend); (the end of the group)",
                    "c@public.example"},
        AddressCase{"a61_obsoletePhrase", " Joe Q. Public <john.q.public@example.com>", "john.q.public@example.com"},
        AddressCase{"a61_route", " Mary Smith <@node.test:mary@example.net>, , jdoe@test  . example",
                    "mary@example.net"},
        AddressCase{"a61_emptyMembersAndSpacedDomain", " , , jdoe@test  . example", "jdoe@test.example"},
        AddressCase{"a63_commentInDomain", " John Doe <jdoe@machine(comment).  example>", "jdoe@machine.example"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Forms, AddressValues,
    testing::Values(
        AddressCase{"bare", "ann@example.com", "ann@example.com"},
        AddressCase{"angleOnly", "<ann@example.com>", "ann@example.com"},
        AddressCase{"quotedNameWithSpecials", "\"Lee, Ann <boss@x.com> @home\" <ann@example.com>", "ann@example.com"},
        AddressCase{"quotedNameWithQuotedPairs", "\"Ann \\\"the\\\" Lee\\\\\" <ann@example.com>", "ann@example.com"},
        AddressCase{"encodedWordSkipped", "=?UTF-8?B?SsO2cmc=?= <j@x.de>", "j@x.de"},
        AddressCase{"encodedWordWithSpecials", "=?utf-8?Q?Lee,_Ann_<x@y>?= <ann@example.com>", "ann@example.com"},
        AddressCase{"encodedWordAloneIsNoAddress", "=?UTF-8?B?SsO2cmc=?=", nullptr},
        AddressCase{"obsoleteRouteTwoRelays", "<@relay1,@relay2:user@host>", "user@host"},
        AddressCase{"nestedCommentsEverywhere", "(a(b(c)))ann(x(y))@(z)example.com((w))", "ann@example.com"},
        AddressCase{"quotedLocalPart", "\"ann lee\"@example.com", "\"ann lee\"@example.com"},
        AddressCase{"quotedLocalPartWithAt", "<\"a@b\"@example.com>", "\"a@b\"@example.com"},
        AddressCase{"domainLiteral", "ann@[192.0.2.1]", "ann@[192.0.2.1]"},
        AddressCase{"spacedAddress", "john . doe @ example . com", "john.doe@example.com"},
        AddressCase{"foldedBetweenTokens", "Ann\r\n <ann\r\n @example.com>", "ann@example.com"},
        AddressCase{"groupFirstMember", "Team: a@x.com, b@y.com;", "a@x.com"},
        AddressCase{"emptyGroupThenMailbox", "none:;, b@y.com", "b@y.com"},
        AddressCase{"groupFirstMemberWithoutAddress", "Team: Ann <>, b@y.com;", "b@y.com"},
        AddressCase{"nullAddressThenNext", "<>, b@y.com", "b@y.com"}, AddressCase{"nullAddressOnly", "<>", nullptr},
        AddressCase{"displayNameOnly", "Ann Lee", nullptr}, AddressCase{"quotedNameOnly", "\"Ann\"", nullptr},
        AddressCase{"noDomainKept", "ann", "ann"}, AddressCase{"noDomainInAngles", "Ann <ann>", "ann"},
        AddressCase{"garbageAfterFirstMailbox", "ann@example.com garbage <<< \"unclosed", "ann@example.com"},
        AddressCase{"unquotedAddressAsName", "'ann@example.com' <ann@example.com>", "ann@example.com"},
        AddressCase{"bareAddressAfterName", "Ann Lee ann@example.com", "ann@example.com"},
        AddressCase{"addressComment", "ann@example.com (Ann Lee)", "ann@example.com"},
        AddressCase{"unclosedAngle", "Ann <ann@example.com", "ann@example.com"},
        AddressCase{"rawUtf8Kept",
                    "J\xC3\xB6rg <j\xC3\xB6rg@b\xC3\xBC"
                    "cher.de>",
                    "j\xC3\xB6rg@b\xC3\xBC"
                    "cher.de"},
        AddressCase{"raw8BitKept", "<j\xF6rg@x.de>", "j\xF6rg@x.de"},
        AddressCase{"punycodeNotDecoded", "ann@xn--bcher-kva.example", "ann@xn--bcher-kva.example"},
        AddressCase{"unclosedComment", "ann@example.com (never closed", "ann@example.com"},
        AddressCase{"empty", "", nullptr}, AddressCase{"onlyPunctuation", " ,;:<>@.", nullptr}),
    caseName);

TEST(AddressValues, nulInsideTheAddressIsKept)
{
    // Both strings are built with explicit lengths, because constructing them from a plain char
    // pointer would stop at the NUL. "<a\0b@x>" counts seven bytes: <, a, NUL, b, @, x and >. The
    // expected "a\0b@x" counts five.
    EXPECT_EQ(FirstMailboxAddress(std::string("<a\0b@x>", 7)), std::string("a\0b@x", 5));
}

} // namespace
} // namespace quorvex
