/*
 * Runs the user's commands on imported collections. Each asks its questions through the dialogs on
 * the main thread, then changes the store at once or hands the work to a background job. An import
 * or a tagging retry sends its progress and result back to the main thread, where a guarded
 * pointer drops them if this object is gone. m_importing is set before such a job starts and
 * cleared when its result arrives; with m_untouched it decides which collections may be deleted
 * meanwhile. After a change to the store, m_applyCollections refreshes the picker.
 */
#include "App/CollectionCommands.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Platform/Dispatch.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// Opens the informative text of both confirmations, so the user has read what leaves the computer
// before agreeing to the import.
const QString kTagging = QStringLiteral(
    "Images are resized and stay on this computer. To make them searchable by feeling, action and text, each resized "
    "image is sent once to our server for tagging; the server does not keep the image.");

QStringList sortedExts()
{
    QStringList exts = UserCollections::imageExts().values();
    exts.sort();
    return exts;
}

}

// The controller and the dialogs are held by reference and must outlive this object; the store is
// shared, so a running job can hold it longer.
CollectionCommands::CollectionCommands(std::shared_ptr<UserCollections> collections, PanelController &controller,
                                       Dialogs &dialogs, std::function<void()> applyCollections, QObject *parent)
    : QObject(parent)
    , m_collections(std::move(collections))
    , m_controller(controller)
    , m_dialogs(dialogs)
    , m_applyCollections(std::move(applyCollections))
{
}

void CollectionCommands::report(const QString &text)
{
    // Takes the same route as a worker's progress, so the text reaches the model on the main
    // thread whichever thread calls.
    progressOf(this)(text);
}

UserCollections::Progress CollectionCommands::progressOf(QPointer<CollectionCommands> self)
{
    // Workers only copy the guard; it is read on the main thread.
    return [self](const QString &text) {
        // The text is copied into the queued call, as the caller's string may be gone by the time
        // the main thread runs it.
        Dispatch::main([self, text] {
            if (self)
                self->m_controller.model().setStatus(text);
        });
    };
}

// ---- import

void CollectionCommands::importCollection()
{
    if (m_importing) {
        Toast::show(QStringLiteral("An import is already running"), 1.8);
        return;
    }
    m_controller.hide();

    // A file dialog picks files or a folder, not both at once: ask which first.
    const Dialogs::Answer kind = m_dialogs.run(Dialogs::Alert(
        QStringLiteral("Choose images (Ctrl+A selects all) or a folder of memes or stickers. You can name the "
                       "collection next."),
        {}, {QStringLiteral("Choose images…"), QStringLiteral("Choose a folder…"), QStringLiteral("Cancel")}));
    // Cancel is button 2 and a box closed otherwise can answer -1; both end the command before
    // anything is chosen.
    if (kind.button != 0 && kind.button != 1)
        return;
    const QStringList chosen = m_dialogs.choose(kind.button == 0 ? Dialogs::Choose::images : Dialogs::Choose::folder,
                                                QStringLiteral("Import"), sortedExts());
    if (chosen.isEmpty())
        return;

    const QList<UserCollections::Plan> plans = UserCollections::plan(chosen);
    if (plans.isEmpty()) {
        m_dialogs.run(Dialogs::Alert(QStringLiteral("No images found"),
                                     QStringLiteral("Nothing you chose is a JPG, PNG, WebP, HEIC or GIF image (folders "
                                                    "are searched one level deep, or by subfolder).")));
        return;
    }

    // Counts the files of all plans: two folders with 12 and 30 images ask "Import 2 collections
    // (42 images)".
    qsizetype total = 0;
    for (const UserCollections::Plan &plan : plans)
        total += plan.files.size();
    Dialogs::Alert confirm({}, {}, {QStringLiteral("Import"), QStringLiteral("Cancel")});
    if (plans.size() == 1) {
        confirm.message = QStringLiteral("Import %1 images").arg(total);
        confirm.informative = kTagging + QStringLiteral("\n\nCollection name:");
        // Setting the field is what makes the dialog ask for a name; with several plans it stays
        // unset and each plan keeps its own name.
        confirm.field = plans.first().name;
    } else {
        confirm.message = QStringLiteral("Import %1 collections (%2 images)").arg(plans.size()).arg(total);
        confirm.informative = kTagging + QStringLiteral("\n\nEach subfolder becomes a collection, named like the folder.");
    }
    const Dialogs::Answer answer = m_dialogs.run(confirm);
    if (answer.button != 0)
        return;
    QList<UserCollections::Plan> job = plans;
    if (job.size() == 1) {
        // A blank answer keeps the name the plan came with: "  Cats " becomes "Cats", while "   "
        // changes nothing.
        const QString name = answer.field.trimmed();
        if (!name.isEmpty())
            job.first().name = name;
    }
    Toast::show(QStringLiteral("Importing %1 images…").arg(total), 2.5);
    startImport(job);
}

void CollectionCommands::startImport(const QList<UserCollections::Plan> &plans)
{
    // Set on the main thread before the job is queued, so a command that arrives before the worker
    // starts already sees it.
    m_importing = true;
    // Every collection listed now counts as one the import will not write to. A collection the
    // import creates is not in the set, so it cannot be deleted until the job ends.
    noteUntouched(true);
    QPointer<CollectionCommands> self(this);
    // The job keeps the collections alive: a quit during a long import must
    // not pull the store out from under its workers.
    Dispatch::async(Dispatch::QoS::userInitiated, [self, collections = m_collections, plans] {
        const UserCollections::Progress progress = progressOf(self);
        UserCollections::Result sums;
        for (const UserCollections::Plan &plan : plans) {
            const UserCollections::Result result = collections->importCollection(plan, plan.name, progress);
            sums.added += result.added;
            sums.tagged += result.tagged;
            sums.skipped += result.skipped;
            // Counts add up over the plans, but only the first error of each kind is kept: if
            // plans 2 and 3 both fail, the summary names the error from plan 2.
            if (!sums.tagError)
                sums.tagError = result.tagError;
            if (!sums.saveError)
                sums.saveError = result.saveError;
        }
        Dispatch::main([self, sums] {
            if (self)
                self->importDone(sums);
        });
    });
}

void CollectionCommands::importDone(const UserCollections::Result &sums)
{
    m_importing = false;
    // The picker is rebuilt before the switch, so the collections tab opens with the new
    // collections in it.
    m_applyCollections();
    m_controller.model().switchTab(PickerModel::Tab::collections);
    Toast::show(summary(sums), 6);
    // Only the three counts are logged, not collection names or error texts.
    Metrics::log(QStringLiteral("import_done"),
                 {{"added", sums.added}, {"tagged", sums.tagged}, {"skipped", sums.skipped}});
}

QString CollectionCommands::summary(const UserCollections::Result &sums)
{
    // With 10 added, 2 skipped, 7 tagged and the tagging error "offline", the text reads "Imported
    // 10 images (2 skipped), 7 tagged. Not tagged: offline. Menu → Retry tagging".
    QString text = QStringLiteral("Imported %1 images").arg(sums.added);
    if (sums.skipped >= 1)
        text += QStringLiteral(" (%1 skipped)").arg(sums.skipped);
    text += QStringLiteral(", %1 tagged").arg(sums.tagged);
    // The error and the hint to retry are left out once as many images were tagged as were added.
    if (sums.tagError && sums.tagged < sums.added)
        text += QStringLiteral(". Not tagged: ") + *sums.tagError + QStringLiteral(". Menu → Retry tagging");
    // Images that could not be kept are not hidden behind "Imported 0".
    if (sums.saveError)
        text += QStringLiteral(". Not saved: ") + *sums.saveError;
    return text;
}

// ---- retry

void CollectionCommands::retryTagging()
{
    // Shares the flag with the import, so the two do not run side by side; here the command ends
    // without a message.
    if (m_importing)
        return;
    m_importing = true;
    noteUntouched(false);
    QPointer<CollectionCommands> self(this);
    Dispatch::async(Dispatch::QoS::userInitiated, [self, collections = m_collections] {
        const UserCollections::TagRun run = collections->retryAll(progressOf(self));
        Dispatch::main([self, run] {
            if (self)
                self->retryDone(run);
        });
    });
}

void CollectionCommands::retryDone(const UserCollections::TagRun &run)
{
    m_importing = false;
    m_applyCollections();
    const auto &[tagged, error] = run;
    QString text;
    // An error is shown only when nothing was tagged: 0 tagged with the error "offline" gives
    // "Nothing tagged: offline", while 3 tagged gives just the count.
    if (tagged >= 1)
        text = QStringLiteral("Tagged %1 more images").arg(tagged);
    else
        text = QStringLiteral("Nothing tagged") + (error ? QStringLiteral(": ") + *error : QString());
    Toast::show(text, 5);
}

void CollectionCommands::noteUntouched(bool untaggedToo)
{
    // The set belongs to one job, so the ids noted for the previous one must go first. For a
    // retry, a collection with 5 untagged images is left out and one with 0 is kept.
    m_untouched.clear();
    for (const UserCollections::Listed &row : m_collections->list()) {
        if (untaggedToo || row.untagged == 0)
            m_untouched.insert(row.id);
    }
}

// ---- rename and delete

std::optional<UserCollections::Listed> CollectionCommands::entry(const QVariant &representedObject) const
{
    // The type is checked because toString() would also turn a number into text, which would then
    // be looked up as an id.
    if (representedObject.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString id = representedObject.toString();
    // The list is read afresh, so a menu item whose collection has since been deleted finds
    // nothing and its command does nothing.
    for (const UserCollections::Listed &row : m_collections->list()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

void CollectionCommands::renameImported(const QVariant &representedObject)
{
    const auto row = entry(representedObject);
    if (!row)
        return;
    Dialogs::Alert alert(QStringLiteral("Rename collection"), {}, {QStringLiteral("Rename"), QStringLiteral("Cancel")});
    alert.icon = m_collections->previewIcon(row->id, 64);
    alert.field = row->name;
    const Dialogs::Answer answer = m_dialogs.run(alert);
    if (answer.button != 0)
        return;
    // A name of spaces only leaves the collection as it was, just as Cancel does.
    const QString name = answer.field.trimmed();
    if (name.isEmpty())
        return;
    // The store checks the id and reads the record through its own folder.
    m_collections->rename(row->id, name);
    m_applyCollections();
}

void CollectionCommands::deleteImported(const QVariant &representedObject)
{
    const auto row = entry(representedObject);
    if (!row)
        return;
    // A tagging run saves its record as it goes; deleting under it could
    // bring the collection back half gone.
    if (m_importing && !m_untouched.contains(row->id)) {
        Toast::show(QStringLiteral("\"%1\" is still being tagged. Try again when that is done.").arg(row->name), 4);
        return;
    }
    Dialogs::Alert alert(
        QStringLiteral("Delete \"%1\"?").arg(row->name),
        QStringLiteral("Removes its %1 images from this computer. Your original folder is not touched.").arg(row->count),
        {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    alert.icon = m_collections->previewIcon(row->id, 64);
    const Dialogs::Answer answer = m_dialogs.run(alert);
    if (answer.button != 0)
        return;
    m_collections->deleteCollection(row->id);
    // Must follow the store's change, or the rebuilt picker would still show the collection.
    m_applyCollections();
}

// ---- the server's data

void CollectionCommands::deleteMyData()
{
    Dialogs::Alert alert(
        QStringLiteral("Delete my data on our server?"),
        QStringLiteral("When you import a folder, our server keeps the search tags of each image (feelings, text, "
                       "keywords, collection and file name) under your device id. This removes all of them.\n\nYour "
                       "images and collections on this computer are not touched, and still work. We never kept the "
                       "images themselves. My Genmoji never leaves this computer."),
        {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    alert.style = Dialogs::Alert::Style::warning;
    const Dialogs::Answer answer = m_dialogs.run(alert);
    if (answer.button != 0)
        return;
    // The job and its result use nothing of this object, so no guarded pointer is needed here.
    Dispatch::async(Dispatch::QoS::userInitiated, [] {
        const UserCollections::DeleteOutcome outcome = UserCollections::deleteCloudData();
        Dispatch::main([outcome] {
            using Kind = UserCollections::DeleteOutcome::Kind;
            switch (outcome.kind) {
            case Kind::deleted:
                Toast::show(QStringLiteral("Your data on our server is deleted"), 5);
                break;
            case Kind::pending:
                Toast::show(QStringLiteral("Deleting. It will be finished in a moment"), 5);
                break;
            case Kind::failed:
                Toast::show(QStringLiteral("Not deleted: ") + outcome.message, 8);
                break;
            }
        });
    });
}
