/*
 * Builds a sample catalogue of memes and stickers from seeded random numbers and saves it as image
 * files and JSON lists. ensure() first compares a stamp in the folder with the one it would write
 * and returns at once when they agree and index.json is there. Otherwise worker threads make the
 * records, each with a generator seeded from its kind and index, and put the results in slots
 * chosen by index, so the order of finishing does not matter. All file output goes through one
 * shared Writer, which keeps the first error. The JSON lists follow once the images are done, and
 * index.json marks the folder complete.
 */
#include "Catalogue.h"

#include "Platform/Images.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Catalogue {

namespace {

using json = nlohmann::json;

// splitmix64: the same sequence everywhere, unlike the standard distributions.
struct Rng {
    // The whole state is this one number, so a copied Rng would repeat the same draws. The drawing
    // and text functions therefore take it by reference.
    quint64 state;
    // Each call moves the sequence on by one step. Adding, dropping or moving a draw changes
    // everything drawn after it in that record, which calls for a new kVersion.
    quint64 next()
    {
        // Unsigned addition wraps around, which is well defined here. Only z is mixed below; the
        // state itself just advances by the constant.
        quint64 z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above zero, and the remainder is taken unsigned, so the result
    // cannot be negative.
    int below(int n) { return int(next() % quint64(n)); }
    template <typename T, size_t N>
    QString pick(const std::array<T, N> &list) { return QString::fromUtf8(list[size_t(below(int(N)))]); }
    // k distinct items of the list, in list order.
    template <typename T, size_t N>
    std::vector<std::string> some(const std::array<T, N> &list, int k)
    {
        // Marks positions instead of collecting items, so that an item drawn twice counts once.
        // Draws of 5, 5 and 1 for k = 2 mark items 1 and 5 and use three draws.
        std::vector<bool> taken(N);
        // Stops at the list's length too: a k larger than the list returns the whole list instead
        // of looping for ever.
        for (int chosen = 0; chosen < k && chosen < int(N);) {
            const int i = below(int(N));
            if (!taken[size_t(i)]) {
                taken[size_t(i)] = true;
                ++chosen;
            }
        }
        std::vector<std::string> out;
        for (size_t i = 0; i < N; ++i)
            if (taken[i])
                out.emplace_back(list[i]);
        return out;
    }
};

// The last word of each name becomes the record's character and the subject of its description,
// and every word becomes a keyword. The length of this and the other lists feeds below(), so
// adding an entry changes what existing records draw.
const std::array templates = {
    "Surprised Owl", "Sleepy Office Cat", "Confident Toddler", "Overthinking Dog", "Panicking Penguin",
    "Smug Raccoon", "Tired Developer", "Dramatic Llama", "Zen Turtle", "Excited Hamster",
    "Judging Parrot", "Cool Grandpa", "Nervous Intern", "Victory Fist Kid", "Disappointed Chef",
    "Galaxy Brain Goat", "Two Paths Fox", "Coffee First Bear", "Plot Twist Squirrel", "Friday Dance Duck",
    "Monday Sloth", "Suspicious Seal", "Brave Snail", "Loading Koala", "Proud Dad Lion",
    "Chaos Kitten", "Polite Robot", "Sarcastic Moon", "Deadline Dragon", "Weekend Whale",
};

// Drawn independently of the bottoms: 18 tops and 20 bottoms give 360 pairs, so a large catalogue
// repeats captions.
const std::array tops = {
    "WHEN THE BUILD", "ME AFTER", "MY BRAIN AT 3 AM", "WHEN SOMEONE SAYS", "THAT FEELING WHEN",
    "POV: YOU", "ME EXPLAINING", "WHEN THE WIFI", "NOBODY:", "MY FACE WHEN",
    "WHEN THE MEETING", "ME PRETENDING", "WHEN MY CODE", "EVERY MONDAY", "WHEN THE PIZZA",
    "WHEN YOU DEPLOY ON FRIDAY", "WHEN I IGNORE MY REAL WORK", "WHEN THE CLIENT ASKS",
};

const std::array bottoms = {
    "PASSES ON THE FIRST TRY", "ONE SIP OF COFFEE", "REMEMBERS SOMETHING FROM 2009", "IT'S A QUICK FIX",
    "THE WEEKEND IS OVER", "FORGOT TO UNMUTE", "WHY I NEED FIVE MONITORS", "DROPS FOR ONE SECOND",
    "ME EATING CEREAL AT MIDNIGHT", "THE DEADLINE MOVES UP", "COULD HAVE BEEN AN EMAIL", "TO UNDERSTAND THE SPREADSHEET",
    "WORKS AND I DON'T KNOW WHY", "HITS DIFFERENT", "ARRIVES EARLY", "IS STILL LOADING", "SAYS 'PER MY LAST EMAIL'",
    "THIS IS FINE", "FOR ONE SMALL CHANGE", "TO WATCH ONE MORE VIDEO",
};

// The first records carry what the program's self-tests and benchmarks search
// for, so even a small catalogue answers them.
const std::array<std::array<const char *, 2>, 3> lookedFor = {{
    {"WHEN YOU DEPLOY ON FRIDAY", "THIS IS FINE"},
    {"WHEN I IGNORE MY REAL WORK", "TO WATCH ONE MORE VIDEO"},
    {"WHEN THE CLIENT ASKS", "FOR ONE SMALL CHANGE"},
}};

// Some captions in other languages, for folding and diacritics.
const std::array<std::array<const char *, 2>, 8> foreign = {{
    {"QUAND LE CAFÉ", "EST DÉJÀ FROID"},
    {"WENN DER ZUG", "PÜNKTLICH IST"},
    {"CUANDO LA REUNIÓN", "PUDO SER UN CORREO"},
    {"КОГДА КОД", "РАБОТАЕТ С ПЕРВОГО РАЗА"},
    {"ΟΤΑΝ Ο ΚΩΔΙΚΑΣ", "ΤΡΕΧΕΙ ΧΩΡΙΣ ΛΑΘΗ"},
    {"NÅR KAFFEN", "ER TOM"},
    {"QUANDO IL CAPO", "DICE \"UN ATTIMO\""},
    {"KIEDY PIĄTEK", "TRWA ZA KRÓTKO"},
}};

const std::array emotions = {
    "joy", "relief", "surprise", "panic", "pride", "sarcasm", "confusion", "boredom",
    "excitement", "disappointment", "smugness", "anxiety", "determination", "nostalgia", "love", "exhaustion",
};

const std::array useCases = {
    "work chat", "replying to a friend", "celebrating a win", "monday morning", "code review",
    "deadline", "group chat", "weekend plans", "apology", "agreeing", "disagreeing", "procrastination",
};

const std::array keywords = {
    "office", "coffee", "meeting", "deadline", "weekend", "bug", "fail", "win", "dance", "sleep",
    "food", "cat", "dog", "internet", "boss", "homework", "gaming", "music", "rain", "holiday",
    "deploy", "client",
};

const std::array moods = {"wide-eyed", "grinning", "squinting", "yawning", "beaming", "frowning", "smirking"};
const std::array backdrops = {"sunset", "mint", "lavender", "ocean", "peach", "forest", "neon", "sand"};
// The word is drawn on the sticker and is also its whole ocr_text.
const std::array stickerWords = {"NOPE", "YES!", "LATER", "OMG", "HI", "WOW", "BRB", "OK", "HMM", "LOL", "SAME", "THX", "ZZZ", "YAY"};
const std::array actions = {"waving", "dancing", "sleeping", "typing", "drinking coffee", "jumping", "hiding", "shrugging"};

// One sticker collection. The id goes into sticker ids and file names, theme may be null and is
// then left out of the JSON, hue is the base colour in degrees, and count is how many stickers are
// drawn.
struct CollectionSeed {
    const char *id, *name, *nameEn, *theme, *character;
    std::array<const char *, 3> keywords;
    int hue, count;
};

// The counts add up to 72 stickers. Each must be at least 1, because a collection's cover names
// its sticker 01.
const std::array<CollectionSeed, 6> collectionSeeds = {{
    {"grumpy-cats", "Chats grognons", "Grumpy Cats", "animals", "Grumpy cat", {"cat", "grumpy", "annoyed"}, 20, 12},
    {"office-life", "Büroalltag", "Office Life", "work", "Office worker", {"office", "work", "meeting"}, 210, 14},
    {"space-friends", "Amigos del espacio", "Space Friends", "space", "Astronaut", {"space", "rocket", "stars"}, 250, 10},
    {"tiny-dinos", "Petits dinos", "Tiny Dinosaurs", "animals", "Baby dino", {"dinosaur", "cute", "roar"}, 110, 12},
    {"coffee-club", "Kaffeeklub", "Coffee Club", "food", "Coffee cup", {"coffee", "morning", "espresso"}, 30, 11},
    {"good-vibes", "Good Vibes", "Good Vibes", nullptr, "Sunny", {"happy", "positive", "smile"}, 55, 13},
}};

json strings(const std::vector<std::string> &list)
{
    return json(list);
}

// QString hands out UTF-8 here, which the JSON library needs: its dump() throws on text that is
// not valid UTF-8.
std::string utf8(const QString &s)
{
    return s.toStdString();
}

// Draws one centred line of white text with a black outline, shrunk to fit the box. Empty text
// draws nothing.
void drawCaption(QPainter &p, const QString &text, const QRectF &box)
{
    if (text.isEmpty())
        return;
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Starts at 42% of the box height: a box 160 high begins at 67 pixels.
    int px = std::max(12, int(box.height() * 0.42));
    font.setPixelSize(px);
    // Shrinks by a tenth per round, so 67 goes to 60, 54, 48 and so on, until the text takes at
    // most 92% of the width. Whole-number division always lowers px, so the loop ends; text still
    // too wide at 10 pixels or below runs past the box evenly on both sides.
    while (QFontMetricsF(font).horizontalAdvance(text) > box.width() * 0.92 && px > 10) {
        px = px * 9 / 10;
        font.setPixelSize(px);
    }
    const QFontMetricsF fm(font);
    const qreal x = box.left() + (box.width() - fm.horizontalAdvance(text)) / 2;
    // addText() places the baseline, not the top of the letters. With a box 100 high, an ascent of
    // 40 and a descent of 10, the baseline lands 65 below the top and the text spans 25 to 75.
    const qreal y = box.top() + (box.height() + fm.ascent() - fm.descent()) / 2;
    QPainterPath path;
    path.addText(x, y, font, text);
    // The stroke straddles the letter outline, so it goes first and the white fill then covers its
    // inner half. The other way round the outline would eat into the letters.
    p.strokePath(path, QPen(Qt::black, std::max(2.0, px / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, Qt::white);
}

// Every measure is a fraction of r, so the same face works on memes and stickers of any size.
// Colour, height, eye size and mouth come from the record's own draws.
void drawFace(QPainter &p, QPointF centre, qreal r, Rng &rng)
{
    p.setPen(QPen(QColor(40, 30, 30), std::max(2.0, r / 14)));
    p.setBrush(QColor::fromHsv(rng.below(360), 90 + rng.below(80), 230));
    p.drawEllipse(centre, r, r * (0.85 + rng.below(20) / 100.0));
    p.setBrush(Qt::white);
    const qreal eye = r * (0.16 + rng.below(10) / 100.0);
    p.drawEllipse(centre + QPointF(-r * 0.35, -r * 0.2), eye, eye);
    p.drawEllipse(centre + QPointF(r * 0.35, -r * 0.2), eye, eye);
    p.setBrush(QColor(30, 30, 30));
    // Both pupils move to the right by the same amount, so the eyes look in one direction.
    p.drawEllipse(centre + QPointF(-r * 0.35 + eye * 0.3, -r * 0.18), eye * 0.45, eye * 0.45);
    p.drawEllipse(centre + QPointF(r * 0.35 + eye * 0.3, -r * 0.18), eye * 0.45, eye * 0.45);
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(centre.x() - r * 0.4, centre.y() + r * 0.05, r * 0.8, r * 0.5);
    // Qt counts arc angles in sixteenths of a degree, with positive values running
    // counter-clockwise, hence the factor 16. A positive span here is drawn from -15 to -165
    // degrees, through the lower half of the box: a smile.
    const int span = (rng.below(2) ? 1 : -1) * 150 * 16;
    p.drawArc(mouth, span > 0 ? -15 * 16 : 195 * 16, span > 0 ? -span : span);
}

// Paints back to front: gradient, translucent circles, face, then the captions, so that nothing
// covers the text.
QImage drawMeme(Rng &rng, QSize size, const QString &top, const QString &bottom)
{
    // A new QImage has undefined pixels. The gradient below covers the whole rectangle, so no
    // separate fill is needed.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = rng.below(360);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 110 + rng.below(100), 215));
    // The second hue lies 40 to 159 degrees further on and must wrap, since fromHsv() takes hues
    // below 360: 350 + 40 + 100 = 490 becomes 130.
    gradient.setColorAt(1, QColor::fromHsv((hue + 40 + rng.below(120)) % 360, 140 + rng.below(100), 120 + rng.below(80)));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        p.setBrush(QColor::fromHsv(rng.below(360), 120, 240, 90));
        // The radius is 5% to 24% of the shorter side, so circles keep their proportion in wide
        // and tall images.
        const qreal r = std::min(size.width(), size.height()) * (0.05 + rng.below(20) / 100.0);
        p.drawEllipse(QPointF(rng.below(size.width()), rng.below(size.height())), r, r);
    }
    drawFace(p, QPointF(size.width() / 2.0, size.height() * 0.52), std::min(size.width(), size.height()) * 0.24, rng);
    // The caption bands cover 2% to 22% and 78% to 98% of the height.
    drawCaption(p, top, QRectF(0, size.height() * 0.02, size.width(), size.height() * 0.2));
    drawCaption(p, bottom, QRectF(0, size.height() * 0.78, size.width(), size.height() * 0.2));
    return image;
}

QImage drawSticker(Rng &rng, int side, int hue, const QString &word)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Needed because the pixels start undefined and the rounded square leaves the corners
    // untouched; they have to stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, side / 24.0));
    // Spreads the collection's hue by up to 39 degrees, so its stickers differ but still look
    // related.
    p.setBrush(QColor::fromHsv((hue + rng.below(40)) % 360, 160, 235));
    p.drawRoundedRect(QRectF(side * 0.08, side * 0.08, side * 0.84, side * 0.84), side * 0.3, side * 0.3);
    drawFace(p, QPointF(side / 2.0, side * 0.45), side * 0.24, rng);
    drawCaption(p, word, QRectF(side * 0.1, side * 0.7, side * 0.8, side * 0.18));
    return image;
}

// The placeholder's 4 x 4 pixels, red, green, blue, row by row.
std::string blurOf(const QImage &image)
{
    // Ignores the aspect ratio so that an image of any shape gives exactly 4 by 4 pixels. Smooth
    // scaling blends neighbouring pixels instead of picking single ones.
    const QImage small = image.scaled(4, 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray rgb;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const QColor c = small.pixelColor(x, y);
            rgb.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
        }
    // 16 pixels of 3 bytes are 48 bytes, which make 64 base64 characters without padding. Alpha is
    // dropped, for stickers too.
    return rgb.toBase64().toStdString();
}

// Writes files from any number of threads; keeps the first failure.
struct Writer {
    QDir root;
    // The caller's string, shared by all workers and written only under the mutex. It must come in
    // empty, since text already there counts as the first failure and is kept.
    QString *error;
    std::mutex mutex;

    // Creates missing folders on the way. Empty bytes count as a failure, so an image that encodes
    // to nothing is reported instead of leaving an empty file.
    bool file(const QString &relative, const QByteArray &bytes)
    {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
        // leaves no half-written file under the final name.
        QSaveFile f(path);
        if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            std::lock_guard lock(mutex);
            if (error->isEmpty())
                *error = "could not write " + path;
            return false;
        }
        return true;
    }

    // Encodes and writes; gives the byte count, or -1.
    qint64 image(const QString &relative, const QImage &image, Images::Format format)
    {
        const QByteArray bytes = Images::encode(image, format, format == Images::Format::jpeg ? 88 : -1);
        return file(relative, bytes) ? bytes.size() : -1;
    }

    // Inside this struct the name json means this method, which is why the parameter spells out
    // nlohmann::json.
    bool json(const QString &relative, const nlohmann::json &value)
    {
        return file(relative, QByteArray::fromStdString(value.dump()));
    }
};

// Draws a width and an aspect ratio. A 16:9 image of width 480 is 270 high; a 3:4 image of width
// 2048 is 2730 high.
QSize memeSize(Rng &rng, int i)
{
    static const std::array<std::pair<int, int>, 6> aspects = {{{1, 1}, {4, 3}, {3, 4}, {16, 9}, {3, 2}, {2, 3}}};
    static const std::array normal = {480, 560, 640, 720, 800, 960, 1080, 1200};
    static const std::array large = {2048, 2400, 2800, 3200};
    const auto [aw, ah] = aspects[size_t(rng.below(int(aspects.size())))];
    // Indexes 3, 11, 19 and so on get a large width. The choice goes by index rather than by
    // chance, so four memes are enough to include one over 2,000 pixels. Either branch takes one
    // draw.
    const int width = i % 8 == 3 ? large[size_t(rng.below(int(large.size())))] : normal[size_t(rng.below(int(normal.size())))];
    return {width, std::max(1, width * ah / aw)};
}

// `caption`: the record's own caption instead of a drawn one.
json textFields(Rng &rng, QString *top, QString *bottom, const std::array<const char *, 2> *caption = nullptr)
{
    // Drawn before the caption is settled, so a fixed caption does not change which template the
    // record gets.
    const QString tmpl = rng.pick(templates);
    if (caption) {
        *top = QString::fromUtf8((*caption)[0]);
        *bottom = QString::fromUtf8((*caption)[1]);
    } else if (rng.below(8) == 0) {
        // About one record in eight takes a pair from here. Top and bottom stay together, as they
        // form one sentence in one language.
        const auto &pair = foreign[size_t(rng.below(int(foreign.size())))];
        *top = QString::fromUtf8(pair[0]);
        *bottom = QString::fromUtf8(pair[1]);
    } else {
        *top = rng.pick(tops);
        *bottom = rng.pick(bottoms);
    }
    // Two to four drawn keywords, followed by the template's words in lower case. The two can
    // overlap: "office" may appear twice for "Sleepy Office Cat".
    std::vector<std::string> words = rng.some(keywords, 2 + rng.below(3));
    for (const QString &w : tmpl.toLower().split(' '))
        words.push_back(utf8(w));
    json j;
    j["template"] = utf8(tmpl);
    j["ocr_text"] = utf8(*top + ' ' + *bottom);
    // The values go in through one arg() call, which replaces all markers in a single pass.
    // words.front() exists because at least two keywords were drawn.
    j["description"] = utf8(QString("A %1 %2 on a %3 background, captioned about %4.")
                                .arg(rng.pick(moods), tmpl.section(' ', -1).toLower(), rng.pick(backdrops),
                                     QString::fromStdString(words.front())));
    j["emotions"] = strings(rng.some(emotions, 1 + rng.below(3)));
    j["use_cases"] = strings(rng.some(useCases, 1 + rng.below(3)));
    j["keywords"] = strings(words);
    j["popularity"] = rng.below(1000);
    // About a quarter of the records name a character; the others lack the key altogether, so
    // readers must cope with both.
    if (rng.below(4) == 0)
        j["character"] = utf8(tmpl.section(' ', -1));
    return j;
}

// Each record draws from its own sequence, so the images can be made on
// every core and still come out the same.
Rng rngFor(quint64 kind, int i)
{
    // The kinds in use are 1 for memes, 2 for stickers and 3 for the stress list. A new kind of
    // record needs a number of its own.
    return Rng{20240611 + kind * 0x100000000ull + quint64(i) * 0x9e3779b9ull};
}

// Calls job once for each index from 0 to n - 1, spread over threads, and returns when all have
// ended. After a failure no new index is started, though running jobs finish. Jobs run at the same
// time, so they may share only guarded data or separate slots, and must not throw: an exception
// leaving a thread ends the process. With n = 0 it returns true.
bool onAllCores(int n, const std::function<bool(int)> &job)
{
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0 when the number is unknown; there is still one worker
    // then.
    for (unsigned k = 0; k < std::max(1u, std::thread::hardware_concurrency()); ++k)
        workers.emplace_back([&] {
            // The atomic increment hands each index to one worker. next runs past n as the workers
            // find nothing left, which is harmless.
            for (int i; ok && (i = next++) < n;)
                if (!job(i))
                    ok = false;
        });
    // The workers hold references to this function's locals, so all of them must end before it
    // returns.
    for (std::thread &w : workers)
        w.join();
    return ok;
}

const char *const kVersionFile = "generator-version";
// Raised whenever the generated records change.
constexpr int kVersion = 2;

// The generator's version and the sizes it was asked for: a folder made for
// other sizes is made again, not served as if it had them.
QByteArray made(int count, int stressCount)
{
    // For version 2 with 60 memes and 10,000 stress records this is "2 60 10000".
    return QByteArray::number(kVersion) + ' ' + QByteArray::number(count) + ' ' + QByteArray::number(stressCount);
}

// A missing or unreadable stamp gives an empty result, which never equals made(), so the catalogue
// is built again.
QByteArray readMade(const QDir &root)
{
    QFile f(root.filePath(kVersionFile));
    return f.open(QIODevice::ReadOnly) ? f.read(64).trimmed() : QByteArray();
}

} // namespace

bool ensure(const QString &folder, int count, int stressCount, QString *error)
{
    QDir root(folder);
    // A folder made by an older generator lacks what the program now looks for.
    if (root.exists("index.json") && readMade(root) == made(count, stressCount))
        return true;
    // Goes before anything is overwritten. Otherwise an interrupted run for other sizes could
    // leave the old index and old stamp beside new images, and a later call with the old sizes
    // would accept the mix. Images from a larger earlier run stay in the folder, unlisted.
    QFile::remove(root.filePath("index.json"));
    if (!QDir().mkpath(folder)) {
        *error = "could not create " + folder;
        return false;
    }
    Writer write{root, error, {}};

    // Sized up front so that each worker assigns only its own element and needs no lock; growing
    // the vector from threads would break that.
    std::vector<json> memes(static_cast<size_t>(count));
    const bool drawn = onAllCores(count, [&](int i) {
        Rng rng = rngFor(1, i);
        // Padded to four digits: index 0 is m0001. Longer numbers simply get wider.
        const QString id = QString("m%1").arg(i + 1, 4, 10, QChar('0'));
        QString top, bottom;
        json meme = textFields(rng, &top, &bottom, size_t(i) < lookedFor.size() ? &lookedFor[size_t(i)] : nullptr);
        const QSize size = memeSize(rng, i);
        // Covers both spellings of the JPEG suffix: index 5 and 22 are jpeg, 1 and 3 are jpg, 0
        // and 2 are png. The modulo 17 test comes first and wins where both apply.
        const QString ext = i % 17 == 5 ? "jpeg" : (i % 5 == 1 || i % 5 == 3) ? "jpg" : "png";
        const QImage image = drawMeme(rng, size, top, bottom);
        const QString full = "full/" + id + "." + ext;
        const QString thumb = "thumbs/" + id + "_t.jpg";
        const qint64 bytes = write.image(full, image, ext == "png" ? Images::Format::png : Images::Format::jpeg);
        // The thumbnail is tried only after the full image was written. Writer has already set the
        // error text when either fails.
        if (bytes < 0 || write.image(thumb, Images::thumbnail(image, 256), Images::Format::jpeg) < 0)
            return false;
        meme["id"] = utf8(id);
        meme["thumb"] = utf8(thumb);
        meme["full"] = utf8(full);
        meme["width"] = size.width();
        meme["height"] = size.height();
        meme["bytes"] = bytes;
        meme["blur"] = blurOf(image);
        memes[size_t(i)] = std::move(meme);
        return true;
    });
    if (!drawn)
        return false;
    // Follows the index order, whichever worker finished first.
    json index = json(memes);

    // Flattens the collections into one list that onAllCores() can number: k = 0 to 11 are
    // grumpy-cats 1 to 12, and k = 12 is office-life 1. The pointers refer to a constant array, so
    // they stay valid in the workers.
    std::vector<std::pair<const CollectionSeed *, int>> places;
    for (const CollectionSeed &seed : collectionSeeds)
        for (int n = 1; n <= seed.count; ++n)
            places.push_back({&seed, n});
    std::vector<json> stickerList(places.size());
    const bool stickersDrawn = onAllCores(int(places.size()), [&](int k) {
        const auto [seed, n] = places[size_t(k)];
        Rng rng = rngFor(2, k);
        const QString id = QString("st_%1_%2").arg(seed->id).arg(n, 2, 10, QChar('0'));
        const QString word = rng.pick(stickerWords);
        const QImage image = drawSticker(rng, 512, seed->hue, word);
        const QString full = "stickers/full/" + id + ".png";
        const QString thumb = "stickers/thumbs/" + id + "_t.png";
        const qint64 bytes = write.image(full, image, Images::Format::png);
        if (bytes < 0 || write.image(thumb, Images::thumbnail(image, 160), Images::Format::png) < 0)
            return false;
        json s;
        s["id"] = utf8(id);
        s["template"] = std::string(seed->nameEn) + " sticker";
        s["ocr_text"] = utf8(word);
        s["description"] = std::string(seed->character) + " " + rng.pick(actions).toStdString();
        s["emotions"] = strings(rng.some(emotions, 1 + rng.below(2)));
        s["use_cases"] = strings(rng.some(useCases, 1 + rng.below(2)));
        s["keywords"] = json(std::vector<std::string>(seed->keywords.begin(), seed->keywords.end()));
        s["thumb"] = utf8(thumb);
        s["full"] = utf8(full);
        s["width"] = 512;
        s["height"] = 512;
        s["bytes"] = bytes;
        s["collection_id"] = seed->id;
        s["character"] = seed->character;
        s["actions"] = strings(rng.some(actions, 1));
        // Counts from 1 within the collection and matches the number at the end of the id.
        s["order"] = n;
        s["blur"] = blurOf(image);
        stickerList[size_t(k)] = std::move(s);
        return true;
    });
    if (!stickersDrawn)
        return false;
    const json stickers = json(stickerList);

    json collections = json::array();
    for (const CollectionSeed &seed : collectionSeeds) {
        json c;
        c["id"] = seed.id;
        c["name"] = seed.name;
        c["name_en"] = seed.nameEn;
        if (seed.theme)
            c["theme"] = seed.theme;
        c["keywords"] = json(std::vector<std::string>(seed.keywords.begin(), seed.keywords.end()));
        // Must match the id format used for the stickers above, two digits included.
        c["cover"] = utf8(QString("st_%1_01").arg(seed.id));
        c["count"] = seed.count;
        c["owner"] = "gorvane";
        c["source"] = "catalogue";
        collections.push_back(c);
    }

    // The stress catalogue: new text on the images drawn above.
    json stress = json::array();
    // One sequence for the whole list, drawn on this thread alone, so a record depends on all
    // those before it.
    Rng rng = rngFor(3, 0);
    // The test on count also protects the remainder below: without memes there are no images to
    // borrow, and the list stays empty.
    for (int i = 0; i < stressCount && count > 0; ++i) {
        QString top, bottom;
        json meme = textFields(rng, &top, &bottom);
        // Goes round the memes in turn: with 60 of them, i = 61 uses the second.
        const json &base = index[size_t(i % count)];
        meme["id"] = utf8(QString("s%1").arg(i + 1, 5, 10, QChar('0')));
        // These fields describe the image file and must come from the same meme, or sizes and
        // placeholder would not fit the picture.
        for (const char *key : {"thumb", "full", "width", "height", "bytes", "blur"})
            meme[key] = base[key];
        stress.push_back(meme);
    }

    // The && chain stops at the first failure, so index.json is missing whenever an earlier file
    // failed. An empty list is still written as "[]", which Writer does not take for a failed
    // encoding.
    return write.json("stickers.json", stickers) && write.json("collections.json", collections)
        && write.json("index_stress.json", stress) && write.file(kVersionFile, made(count, stressCount))
        && write.json("index.json", index);
}

}
