#pragma once
#include <QString>

// The sample catalogue: records with real-looking text and images drawn with
// Qt, the same bytes on every run with the same count.
//
//   index.json          `count` memes (PNG and JPEG, some over 2,000 px wide)
//   index_stress.json   `stressCount` memes reusing those images (10,000 by default)
//   collections.json    sticker collections
//   stickers.json       their stickers (transparent PNGs)
//   full/, thumbs/, stickers/   the images the records name
namespace Catalogue {

// Writes everything into the folder unless it holds a whole catalogue of this
// generator's version and of these sizes already. index.json is written last, so an interrupted
// run starts over. False with a message on the first failure.
bool ensure(const QString &folder, int count, int stressCount, QString *error);

}
