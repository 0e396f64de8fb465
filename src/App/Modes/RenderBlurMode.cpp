/*
 * Writes a blurred PNG for the first records of a catalogue into a folder, each file named after
 * its record's id. The words give the catalogue, the folder and the number of records, in that
 * order. The whole catalogue is decoded before the folder is made, so an unreadable one stops the
 * run with nothing written. A record with an unfit id or no picture is passed over, while a failed
 * write ends the run.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Platform/AtomicFile.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Search/BlurPlaceholder.h"
#include "Search/Meme.h"

#include <QDir>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {

constexpr qint64 kCatalogueCap = 256 * 1024 * 1024;

// All or nothing: one element that does not decode rejects the whole list. An empty array still
// counts as a catalogue.
std::optional<QList<Meme>> readCatalogue(const QString &path)
{
    const std::optional<QByteArray> bytes = LocalFile::read(path, kCatalogueCap);
    if (!bytes)
        return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value, which is no array and so
    // fails the next test.
    const auto doc = nlohmann::json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (!doc.is_array())
        return std::nullopt;
    QList<Meme> memes;
    memes.reserve(qsizetype(doc.size()));
    for (const auto &element : doc) {
        std::optional<Meme> meme = Meme::decode(element);
        if (!meme)
            return std::nullopt;
        memes.append(std::move(*meme));
    }
    return memes;
}

// The id names a file in the output folder: no separator, no "..", no hidden
// file.
bool isFileNameID(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    return pattern.match(id).hasMatch();
}

}

void Modes::renderBlur(AppDelegate &, const QStringList &words)
{
    const std::optional<QList<Meme>> memes = readCatalogue(words[0]);
    if (!memes) {
        ModeOutput::print(QStringLiteral("cannot read index"));
        ModeOutput::end(1);
        return;
    }
    const QString &folder = words[1];
    Paths::makeFolder(folder);
    bool parsed = false;
    const qint64 asked = words[2].toLongLong(&parsed, 10);
    // Of 20 records, "x" gives 8, "-3" gives none and "500" gives all 20.
    const qint64 count = parsed ? std::max<qint64>(asked, 0) : 8;
    const QDir out(folder);
    // The cut comes before the checks below: a skipped record uses up its place, and no later one
    // fills it.
    for (const Meme &meme : memes->mid(0, qsizetype(std::min<qint64>(count, memes->size())))) {
        if (!isFileNameID(meme.id))
            continue;
        const QImage image = BlurPlaceholder::image(meme);
        const QByteArray png = image.isNull() ? QByteArray() : Images::encode(image, Images::Format::png);
        if (png.isEmpty())
            continue;
        const QString file = out.filePath(meme.id + QStringLiteral(".png"));
        if (!AtomicFile::write(file, png)) {
            ModeOutput::cannotWrite(file);
            return;
        }
    }
    ModeOutput::print(QStringLiteral("wrote blur images to ") + folder);
    ModeOutput::end(0);
}
