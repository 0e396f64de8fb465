#pragma once
#include <QString>
#include <QStringList>

// What the user typed, cut by the token rule once for every search of that
// keystroke.
class SearchText {
public:
    SearchText(const QString &text);
    SearchText(const char *utf8)
        : SearchText(QString::fromUtf8(utf8))
    {
    }

    const QString &text() const { return m_text; }
    // Folded tokens, in their order; none means an empty query.
    const QStringList &tokens() const { return m_tokens; }
    bool isEmpty() const { return m_tokens.isEmpty(); }
    // Each token's span of the text as typed.
    const QStringList &words() const { return m_words; }

private:
    QString m_text;
    QStringList m_tokens;
    QStringList m_words;
};
