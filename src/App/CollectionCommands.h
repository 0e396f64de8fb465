#pragma once
#include "App/Dialogs.h"
#include "Data/UserCollections.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class PanelController;

// The commands on the user's imported collections: import (choose, confirm
// and name, then resize and tag in the background), retry the tagging,
// rename, delete, and delete this device's data on the server. One import
// or tagging retry runs at a time. Main thread only, except report().
class CollectionCommands : public QObject
{
    Q_OBJECT
public:
    // applyCollections rebuilds the picker's collections after each change.
    CollectionCommands(std::shared_ptr<UserCollections> collections, PanelController &controller, Dialogs &dialogs,
                       std::function<void()> applyCollections, QObject *parent = nullptr);

    // True while an import or a tagging retry runs.
    bool importing() const { return m_importing; }

    void importCollection();
    void retryTagging();
    // representedObject: the menu item's value, the collection's id.
    void renameImported(const QVariant &representedObject);
    void deleteImported(const QVariant &representedObject);
    void deleteMyData();
    // Shows a progress text in the picker's status line; callable from any
    // thread.
    void report(const QString &text);

    // The summary of a finished import.
    static QString summary(const UserCollections::Result &sums);

private:
    static UserCollections::Progress progressOf(QPointer<CollectionCommands> self);
    std::optional<UserCollections::Listed> entry(const QVariant &representedObject) const;
    void startImport(const QList<UserCollections::Plan> &plans);
    void importDone(const UserCollections::Result &sums);
    void retryDone(const UserCollections::TagRun &run);
    // Marks the collections the job will not write to: only those may be
    // deleted while it runs.
    void noteUntouched(bool untaggedToo);

    std::shared_ptr<UserCollections> m_collections;
    PanelController &m_controller;
    Dialogs &m_dialogs;
    std::function<void()> m_applyCollections;
    bool m_importing = false;
    QSet<QString> m_untouched;
};
