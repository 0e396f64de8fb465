/*
 * Turns start options into one line of text and back, so that a later start can hand them to the
 * running program. Options come from the command line, message() writes them and read() accepts
 * only that form. A query travels percent-encoded, so its spaces and line breaks cannot be taken
 * for the line's own. What message() writes and what read() accepts must change together.
 */
#include "App/StartOptions.h"

#include <QStringDecoder>

namespace {

const QByteArray kHead = QByteArrayLiteral("quodlin reopen");
const QByteArray kShow = QByteArrayLiteral("--show");
const QByteArray kOnboarding = QByteArrayLiteral("--onboarding");
const QByteArray kQuery = QByteArrayLiteral("--query=");

// What toPercentEncoding leaves as it is, and the escapes.
bool isEncoded(const QByteArray &text)
{
    // A '%' needs two hex digits after it: "%41" passes, while "%4" and "%zz" fail.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isxdigit(uchar(text[i + 1])) || !isxdigit(uchar(text[i + 2])))
                return false;
            i += 2;
        } else if (!isalnum(uchar(c)) && c != '-' && c != '.' && c != '_' && c != '~') {
            return false;
        }
    }
    return true;
}

}

// The searches start at 1, past the program's name. A query counts only beside --show and with an
// argument after it, as read() refuses a query without show.
StartOptions StartOptions::fromArguments(const QStringList &arguments)
{
    StartOptions options;
    options.show = arguments.indexOf(QStringLiteral("--show"), 1) >= 0;
    options.onboarding = arguments.indexOf(QStringLiteral("--onboarding"), 1) >= 0;
    const qsizetype query = arguments.indexOf(QStringLiteral("--query"), 1);
    if (options.show && query >= 0 && query + 1 < arguments.size())
        options.query = arguments[query + 1];
    return options;
}

// With show and the query "a b" the line is "quodlin reopen --show --query=a%20b" and a line
// break.
QByteArray StartOptions::message() const
{
    QByteArray line = kHead;
    if (show)
        line += ' ' + kShow;
    if (query)
        line += ' ' + kQuery + query->toUtf8().toPercentEncoding();
    if (onboarding)
        line += ' ' + kOnboarding;
    return line + '\n';
}

std::optional<StartOptions> StartOptions::read(const QByteArray &line)
{
    // The limit includes the line break.
    if (line.size() > maxMessageBytes || !line.endsWith('\n'))
        return std::nullopt;
    const QByteArray body = line.chopped(1);
    if (!body.startsWith(kHead))
        return std::nullopt;
    StartOptions options;
    const QByteArray rest = body.mid(kHead.size());
    if (rest.isEmpty())
        return options;
    // Without this test "quodlin reopenX" would pass for the head with a word after it.
    if (!rest.startsWith(' '))
        return std::nullopt;
    // Words may come in any order but each only once. A repeated or unknown word refuses the line,
    // as does the empty word that a double space leaves.
    for (const QByteArray &word : rest.mid(1).split(' ')) {
        if (word == kShow && !options.show) {
            options.show = true;
        } else if (word == kOnboarding && !options.onboarding) {
            options.onboarding = true;
        } else if (word.startsWith(kQuery) && !options.query && isEncoded(word.mid(kQuery.size()))) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = utf8(QByteArray::fromPercentEncoding(word.mid(kQuery.size())));
            // Sound escapes can still hold bytes that are not UTF-8: "%FF" passes isEncoded() and
            // is refused here.
            if (utf8.hasError())
                return std::nullopt;
            options.query = std::move(text);
        } else {
            return std::nullopt;
        }
    }
    if (options.query && !options.show)
        return std::nullopt;
    return options;
}
