#pragma once
#include "Data/CloudDataDeletion.h"
#include "Data/CollectionStore.h"
#include "Data/CollectionTagger.h"
#include "Data/FolderImporter.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The user's imported folder collections, as the rest of the program uses
// them: the store of their folder, the folder import, the tagging of their
// images and the deletion of this device's data on the server, each a type
// of its own behind these operations.
class UserCollections
{
public:
    using Listed = CollectionStore::Listed;
    using Plan = FolderImporter::Plan;
    using Result = FolderImporter::Result;
    using DeleteOutcome = CloudDataDeletion::Outcome;
    using TagRun = CollectionTagger::Run;
    using Progress = CollectionTagger::Progress;

    // With no root, the "UserCollections" folder of the application's folder.
    explicit UserCollections(std::optional<QString> root = std::nullopt);
    UserCollections(const UserCollections &) = delete;
    UserCollections &operator=(const UserCollections &) = delete;

    const QString &root() const { return m_store.root(); }

    // The store.
    QList<Listed> list() const { return m_store.list(); }
    std::pair<QList<CollectionInfo>, QList<Meme>> load() const { return m_store.load(); }
    std::optional<QImage> previewIcon(const QString &id, int side) const { return m_store.previewIcon(id, side); }
    bool rename(const QString &id, const QString &name) { return m_store.rename(id, name); }
    void deleteCollection(const QString &id) { m_store.deleteCollection(id); }

    // Tagging and deletion on the application's server. Blocking: never call
    // these on the GUI thread.
    TagRun retryAll(const Progress &progress) { return m_tagger.retryAll(progress); }
    static DeleteOutcome deleteCloudData() { return CloudDataDeletion::request(); }

    // Folder import.
    static const QSet<QString> &imageExts() { return FolderImporter::imageExts(); }
    static QList<Plan> plan(const QString &folder) { return FolderImporter::plan(folder); }
    static QList<Plan> plan(const QStringList &selection) { return FolderImporter::plan(selection); }
    Result importCollection(const Plan &plan, const QString &name, const Progress &progress)
    {
        return m_importer.importCollection(plan, name, progress);
    }

private:
    CollectionStore m_store;
    CollectionTagger m_tagger{m_store};
    FolderImporter m_importer{m_store, m_tagger};
};
