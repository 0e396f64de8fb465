#pragma once
#include "Data/CollectionStore.h"
#include "Data/CollectionTagger.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Turns chosen files and folders into imported collections: plans which
// images form which collection, then copies each usable image into a new
// collection of the store at a bounded size and has it tagged.
class FolderImporter
{
public:
    // One collection to import: a proposed name and the image files in order.
    struct Plan {
        QString name;
        QStringList files;
        friend bool operator==(const Plan &, const Plan &) = default;
    };

    struct Result {
        int added = 0;
        int tagged = 0;
        int skipped = 0;
        std::optional<QString> tagError;
        // Set when the images could not be kept: the new collection's record
        // could not be written, so nothing was added.
        std::optional<QString> saveError;
    };

    using Progress = CollectionTagger::Progress;

    FolderImporter(CollectionStore &store, CollectionTagger &tagger) : m_store(store), m_tagger(tagger) {}

    // The extensions that count as images.
    static const QSet<QString> &imageExts();
    static QList<Plan> plan(const QString &folder);
    static QList<Plan> plan(const QStringList &selection);
    // Long-running (it waits for the tagging of the whole collection): call
    // it off the GUI thread.
    Result importCollection(const Plan &plan, const QString &name, const Progress &progress);

private:
    CollectionStore &m_store;
    CollectionTagger &m_tagger;
};
