/*
 * Turns JSON into catalogue records and back, and hashes records by value. Every decoding path
 * ends in the overload that takes a parsed JSON object: bytes are parsed first, and a Qt object is
 * printed as text and then parsed. There a Reader carries one flag through the field reads, and a
 * single bad field costs the whole record. Encoding writes the same keys, so a new field has to go
 * into the decoder, the encoder and the hash together.
 */
#include "Search/Meme.h"

#include "Platform/JsonRead.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>


using nlohmann::json;

namespace {

// A field's value is read only when its type is exactly right; `ok` goes false
// otherwise, and the caller drops the whole record.
struct Reader {
    // Held by reference, so a Reader must not outlive the JSON object it reads.
    const json &object;
    bool ok = true;

    const json *required(const char *key)
    {
        const json *v = JsonRead::field(object, key);
        if (!v)
            ok = false;
        return v;
    }

    // One reading for every decoder; a miss here drops the record.
    template <typename T>
    std::optional<T> checked(const json *v, std::optional<T> (*read)(const json &))
    {
        // A null pointer skips the read, so a missing key and a value of the wrong type end alike:
        // no value, and ok cleared. Nothing sets ok back to true.
        std::optional<T> value = v ? read(*v) : std::nullopt;
        if (!value)
            ok = false;
        return value;
    }
    std::optional<QString> text(const json *v) { return checked(v, &JsonRead::text); }
    std::optional<QStringList> list(const json *v) { return checked(v, &JsonRead::textList); }
    std::optional<std::int64_t> integer(const json *v) { return checked(v, &JsonRead::integer); }

    // Unlike required(), a field that is not found leaves ok alone. One that is found must still
    // pass its reader: a record without "blur" decodes, one with "blur": 5 is dropped whole.
    template <typename T, typename Fn>
    std::optional<T> maybe(const char *key, Fn read)
    {
        const json *v = JsonRead::field(object, key);
        if (!v)
            return std::nullopt;
        return (this->*read)(v);
    }
};

std::string utf8(const QString &s)
{
    return s.toStdString();
}

json array(const QStringList &list)
{
    json out = json::array();
    for (const QString &s : list)
        out.push_back(utf8(s));
    return out;
}

} // namespace

std::optional<Meme> Meme::decode(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    Reader r{object};
    Meme m;
    // Stop at the first failure: later reads would only repeat it.
    auto text = [&](const char *key, QString &out) {
        if (r.ok)
            if (auto v = r.text(r.required(key)))
                out = *v;
    };
    auto list = [&](const char *key, QStringList &out) {
        if (r.ok)
            if (auto v = r.list(r.required(key)))
                out = *v;
    };
    auto integer = [&](const char *key, std::int64_t &out) {
        if (r.ok)
            if (auto v = r.integer(r.required(key)))
                out = *v;
    };
    text("id", m.id);
    text("template", m.template_);
    text("ocr_text", m.ocr_text);
    text("description", m.description);
    list("emotions", m.emotions);
    list("use_cases", m.use_cases);
    list("keywords", m.keywords);
    text("thumb", m.thumb);
    text("full", m.full);
    integer("width", m.width);
    integer("height", m.height);
    integer("bytes", m.bytes);
    if (!r.ok)
        return std::nullopt;
    // These reads need no guard between them: ok can only go from true to false, so one check
    // after the last catches a failure in any.
    m.popularity = r.maybe<std::int64_t>("popularity", &Reader::integer);
    m.collection_id = r.maybe<QString>("collection_id", &Reader::text);
    m.character = r.maybe<QString>("character", &Reader::text);
    m.actions = r.maybe<QStringList>("actions", &Reader::list);
    m.order = r.maybe<std::int64_t>("order", &Reader::integer);
    m.blur = r.maybe<QString>("blur", &Reader::text);
    if (!r.ok)
        return std::nullopt;
    return m;
}

std::optional<Meme> Meme::decodeServer(const json &object)
{
    auto meme = decode(object);
    if (meme && meme->namesLocalFile())
        return std::nullopt;
    return meme;
}

std::optional<Meme> Meme::decode(const QByteArray &utf8Json)
{
    // The last argument turns exceptions off: malformed or empty input comes back as a discarded
    // value.
    const json parsed = json::parse(utf8Json.cbegin(), utf8Json.cend(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return decode(parsed);
}

std::optional<Meme> Meme::decode(const QJsonObject &object)
{
    // One decoder: the Qt object goes through its own compact text.
    return decode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

json Meme::encode() const
{
    // Each inner pair starts with a string, which makes nlohmann build an object here and not an
    // array of arrays.
    json o = {
        {"id", utf8(id)},
        {"template", utf8(template_)},
        {"ocr_text", utf8(ocr_text)},
        {"description", utf8(description)},
        {"emotions", array(emotions)},
        {"use_cases", array(use_cases)},
        {"keywords", array(keywords)},
        {"thumb", utf8(thumb)},
        {"full", utf8(full)},
        {"width", width},
        {"height", height},
        {"bytes", bytes},
    };
    if (popularity)
        o["popularity"] = *popularity;
    if (collection_id)
        o["collection_id"] = utf8(*collection_id);
    if (character)
        o["character"] = utf8(*character);
    if (actions)
        o["actions"] = array(*actions);
    if (order)
        o["order"] = *order;
    if (blur)
        o["blur"] = utf8(*blur);
    return o;
}

QByteArray Meme::encodeBytes() const
{
    // dump() throws on strings that are not UTF-8, so text has to enter the object through utf8().
    return QByteArray::fromStdString(encode().dump());
}

bool Meme::isLocalURL(const QString &text)
{
    return text.trimmed().startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

bool Meme::namesLocalFile() const
{
    return isLocalURL(thumb) || isLocalURL(full);
}

bool Meme::isPNG() const
{
    const QString name = full.section(QLatin1Char('/'), -1);
    // Searched in the last component only, so the dot in "a.b/c" does not count. For "x/pic.PNG"
    // the dot is at 3 and "PNG" matches whatever its case.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && QStringView(name).mid(dot + 1).compare(u"png", Qt::CaseInsensitive) == 0;
}

namespace {

struct Hasher {
    size_t seed;
    void add(size_t h) { seed = QtPrivate::QHashCombine()(seed, h); }
    void add(const QString &s) { add(qHash(s)); }
    void add(std::int64_t v) { add(qHash(qint64(v))); }
    void add(const QStringList &list)
    {
        // The length goes in first, so that neighbouring lists keep their borders: ["a"], [] feeds
        // 1, a, 0 while [], ["a"] feeds 0, 1, a.
        add(std::int64_t(list.size()));
        for (const QString &s : list)
            add(s);
    }
    template <typename T>
    void add(const std::optional<T> &v)
    {
        // The flag separates an absent value from a present zero: nothing feeds 0, a popularity of
        // 0 feeds 1 and then the hash of 0.
        add(size_t(v ? 1 : 0));
        if (v)
            add(*v);
    }
};

} // namespace

size_t qHash(const Meme &m, size_t seed) noexcept
{
    Hasher h{seed};
    h.add(m.id);
    h.add(m.template_);
    h.add(m.ocr_text);
    h.add(m.description);
    h.add(m.emotions);
    h.add(m.use_cases);
    h.add(m.keywords);
    h.add(m.thumb);
    h.add(m.full);
    h.add(m.width);
    h.add(m.height);
    h.add(m.bytes);
    h.add(m.popularity);
    h.add(m.collection_id);
    h.add(m.character);
    h.add(m.actions);
    h.add(m.order);
    h.add(m.blur);
    return h.seed;
}
