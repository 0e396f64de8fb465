#include "App/StartOptions.h"

#include <gtest/gtest.h>

TEST(StartOptionsTest, TheArgumentsOfAStartCrossAsOneLineOfOurOwn)
{
    const struct
    {
        QStringList arguments;
        QByteArray line;
    } cases[] = {
        {{"quodlin"}, "quodlin reopen\n"},
        {{"quodlin", "--show"}, "quodlin reopen --show\n"},
        {{"quodlin", "--show", "--query", "cat ü"}, "quodlin reopen --show --query=cat%20%C3%BC\n"},
        // As at a start: the query only with --show, and only with its word.
        {{"quodlin", "--query", "cat"}, "quodlin reopen\n"},
        {{"quodlin", "--show", "--query"}, "quodlin reopen --show\n"},
        {{"quodlin", "--onboarding", "--show"}, "quodlin reopen --show --onboarding\n"},
    };
    for (const auto &c : cases) {
        const StartOptions options = StartOptions::fromArguments(c.arguments);
        EXPECT_EQ(options.message(), c.line) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(StartOptions::read(c.line), options) << c.line.toStdString();
    }
    StartOptions odd;
    odd.show = true;
    odd.query = QStringLiteral("a b\n%20 --onboarding");
    EXPECT_EQ(StartOptions::read(odd.message()), odd);
}

TEST(StartOptionsTest, EveryOtherLineIsNoMessage)
{
    const QByteArray lines[] = {
        "",
        "quodlin reopen",               // no newline
        "quodlin reopen\n\n",           // more than one line
        "quodlin reopenx\n",
        "Quodlin reopen\n",
        "quodlin reopen \n",
        "quodlin reopen  --show\n",
        "quodlin reopen --show --show\n",
        "quodlin reopen --hide\n",
        "quodlin reopen --query=cat\n", // a query without --show
        "quodlin reopen --show --query=a --query=b\n",
        "quodlin reopen --show --query=a b\n",
        "quodlin reopen --show --query=%zz\n",
        "quodlin reopen --show --query=%C3\n", // not UTF-8
        "quodlin reopen --show --query=a%\n",
        "quodlin reopen --show --query=\xc3\xbc\n",
        "quodlin reopen\r\n",
        "quodlin reopen --show --query=" + QByteArray(StartOptions::maxMessageBytes, 'a') + "\n",
    };
    for (const QByteArray &line : lines)
        EXPECT_FALSE(StartOptions::read(line).has_value()) << line.toStdString();
}
