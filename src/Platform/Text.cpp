#include "Platform/Text.h"

#include <QHash>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>

namespace {

static_assert(sizeof(UChar) == sizeof(char16_t));

const UChar *u16(QStringView s)
{
    return reinterpret_cast<const UChar *>(s.utf16());
}

UChar *u16(QString &s)
{
    return reinterpret_cast<UChar *>(s.data());
}

// Runs an ICU string transform into a QString, growing it once when ICU asks.
template <typename Fn>
QString transform(QStringView src, Fn fn)
{
    // Eight spare units let small expansions fit the first time, as when "ß" folds to "ss".
    QString out(src.size() + 8, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = fn(u16(out), int32_t(out.size()), u16(src), int32_t(src.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the full length it needs, so the second call has room. The error
        // code must be reset, since ICU functions do nothing when handed a failure.
        out.resize(n);
        err = U_ZERO_ERROR;
        n = fn(u16(out), int32_t(out.size()), u16(src), int32_t(src.size()), &err);
    }
    // On failure the caller gets its text back unchanged, not an empty string.
    if (U_FAILURE(err))
        return src.toString();
    out.resize(n);
    return out;
}

QString normalize(const UNormalizer2 *form, QStringView src)
{
    return transform(src, [form](UChar *d, int32_t cap, const UChar *s, int32_t len, UErrorCode *e) {
        return unorm2_normalize(form, s, len, d, cap, e);
    });
}

const UNormalizer2 *nfd()
{
    static const UNormalizer2 *form = [] {
        UErrorCode e = U_ZERO_ERROR;
        return unorm2_getNFDInstance(&e);
    }();
    return form;
}

const UNormalizer2 *nfc()
{
    static const UNormalizer2 *form = [] {
        UErrorCode e = U_ZERO_ERROR;
        return unorm2_getNFCInstance(&e);
    }();
    return form;
}

bool isDiacriticMark(char32_t c)
{
    // Both tests are needed: non-spacing marks without the Diacritic property are kept.
    return u_charType(UChar32(c)) == U_NON_SPACING_MARK && u_hasBinaryProperty(UChar32(c), UCHAR_DIACRITIC);
}

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char32_t firstScalar(QStringView s)
{
    if (s.isEmpty())
        return 0;
    UChar32 c;
    int32_t i = 0;
    // A surrogate pair gives one scalar; an unpaired surrogate comes back as itself, so fold()
    // steps over it as one unit.
    U16_NEXT(u16(s), i, int32_t(s.size()), c);
    return char32_t(c);
}

struct BreakDeleter {
    void operator()(UBreakIterator *b) const { ubrk_close(b); }
};

// Opening a break iterator loads its rules: keep one per thread.
UBreakIterator *characterBreaks()
{
    // An iterator holds its current text and position, so threads cannot share one.
    thread_local std::unique_ptr<UBreakIterator, BreakDeleter> it = [] {
        UErrorCode e = U_ZERO_ERROR;
        return std::unique_ptr<UBreakIterator, BreakDeleter>(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &e));
    }();
    return it.get();
}

bool isAsciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

namespace Text {

QString fold(QStringView text)
{
    if (isAscii(text))
        return text.toString().toLower();
    const QString folded = transform(text, [](UChar *d, int32_t cap, const UChar *s, int32_t len, UErrorCode *e) {
        return u_strFoldCase(d, cap, s, len, U_FOLD_CASE_DEFAULT, e);
    });
    // NFD splits a letter from its marks so that the marks can be dropped: "é" becomes "e" and
    // U+0301, and only "e" is kept. The last step recomposes what remains.
    const QString decomposed = normalize(nfd(), folded);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t c = firstScalar(QStringView(decomposed).mid(i));
        const qsizetype n = c > 0xFFFF ? 2 : 1;
        if (!isDiacriticMark(c))
            kept.append(QStringView(decomposed).mid(i, n));
        i += n;
    }
    return normalize(nfc(), kept);
}

// Most characters are one UTF-16 unit; their folds are remembered per thread.
static QString foldCluster(QStringView cluster)
{
    if (cluster.size() != 1)
        return fold(cluster);
    // Only single units are cached, which bounds each thread's table at 65,536 entries.
    thread_local QHash<char16_t, QString> cache;
    const char16_t unit = cluster[0].unicode();
    auto it = cache.constFind(unit);
    if (it == cache.constEnd())
        it = cache.insert(unit, fold(cluster));
    return *it;
}

QList<qsizetype> graphemeBoundaries(QStringView text)
{
    QList<qsizetype> out;
    // "a\r\nb" gives 0, 1, 3, 4. Empty text gives just 0, so callers pairing neighbours find no
    // character.
    if (isAscii(text)) {
        // Every ASCII character stands alone, except CR LF.
        for (qsizetype i = 0; i < text.size(); ++i)
            if (!(i > 0 && text[i] == u'\n' && text[i - 1] == u'\r'))
                out << i;
        out << text.size();
        return out;
    }
    UBreakIterator *it = characterBreaks();
    UErrorCode e = U_ZERO_ERROR;
    ubrk_setText(it, u16(text), int32_t(text.size()), &e);
    if (U_FAILURE(e)) {
        // If ICU fails, the whole text counts as one character.
        out << 0 << text.size();
        return out;
    }
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it))
        out << b;
    ubrk_setText(it, nullptr, 0, &e); // hold no pointer into the caller's text
    return out;
}

bool isAlphabeticOrNumeric(char32_t scalar)
{
    const auto c = UChar32(scalar);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

QList<Word> words(QStringView text)
{
    QList<Word> out;
    if (isAscii(text)) {
        for (qsizetype i = 0; i < text.size();) {
            if (!isAsciiWordChar(text[i].unicode())) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < text.size() && isAsciiWordChar(text[i].unicode()))
                ++i;
            // "Hi, Bob2" gives "hi" at 0, length 2, and "bob2" at 4, length 4.
            out << Word{text.mid(start, i - start).toString().toLower(), start, i - start};
        }
        return out;
    }

    Word current;
    bool open = false;
    auto close = [&] {
        if (open)
            out << current;
        open = false;
    };
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    for (qsizetype b = 0; b + 1 < bounds.size(); ++b) {
        const QStringView cluster = text.mid(bounds[b], bounds[b + 1] - bounds[b]);
        const QString folded = foldCluster(cluster);
        // A lone mark folds to nothing: it neither joins nor separates, as if
        // the whole text had been folded first.
        if (folded.isEmpty())
            continue;
        // Only the first scalar of the folded cluster decides, so whatever follows it in the
        // cluster never splits a word.
        if (!isAlphabeticOrNumeric(firstScalar(folded))) {
            close();
            continue;
        }
        if (!open) {
            current = Word{QString(), bounds[b], 0};
            open = true;
        }
        current.folded += folded;
        // Start and length count units of the original, not of the folded text: "Straße" has
        // length 6 though its fold "strasse" has 7. Measuring from the start also keeps skipped
        // marks inside the range.
        current.length = bounds[b + 1] - current.start;
    }
    // Text that ends inside a word has no separator to close it.
    close();
    return out;
}

QCollator collator()
{
    QCollator c{QLocale(QLocale::English, QLocale::UnitedStates)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

QList<uint> plainKey(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toUcs4();
}

bool plainLess(const QString &a, const QString &b)
{
    return plainKey(a) < plainKey(b);
}

} // namespace Text
