#pragma once
#include "Data/GenmojiImporter.h"
#include "Data/ImportedItem.h"
#include "Data/MineLibrary.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTextEdit>
#include <QUuid>

#include <functional>

// The "My Genmoji" window's model: what arrived and waits to be saved (the
// drafts), what the library holds, and the window's one status line. Every
// assignment of a published field emits its change signal. GUI thread only;
// the library calls are synchronous.
class MineImportModel : public QObject
{
    Q_OBJECT
public:
    struct Draft
    {
        QUuid id;
        ImportedItem item;
        QImage preview; // at most 160 px on its longer side
        QString title;
        QString description;
    };

    static constexpr int previewSide = 160;

    explicit MineImportModel(MineLibrary &library, QObject *parent = nullptr);

    const QList<Draft> &drafts() const { return m_drafts; }
    const QList<MineLibrary::Item> &saved() const { return m_saved; }
    const QString &note() const { return m_note; }
    MineLibrary &library() const { return m_library; }

    // Newest first, as the library lists them.
    void setSaved(QList<MineLibrary::Item> saved);
    // A draft's texts as the user edits them; an unknown id changes nothing.
    void setDraftTitle(const QUuid &id, const QString &title);
    void setDraftDescription(const QUuid &id, const QString &description);

    // Each item becomes a draft with its preview; what cannot be shown, and
    // a Genmoji already saved, is counted in the note instead.
    void receive(const QList<ImportedItem> &items);
    // What a paste or a drop offers: its files are read and the previews
    // made off the GUI thread while the note tells how far it is; then the
    // drafts arrive as above, and the note also counts what the limits left
    // out. Offers run side by side.
    void receiveOffer(GenmojiImporter::Offer offer, GenmojiImporter::Limits limits = {});
    // True while an offer is being read or drafts are being stored.
    bool busy() const { return m_pending > 0; }
    // Stores the draft as given (its edited texts) off the GUI thread: the
    // draft goes at once, whatever the outcome; the note, the saved list and
    // onChange follow each store.
    void save(const Draft &draft);
    void saveAll();
    void discard(const Draft &draft);

    // The emoji field's text view, set when the field is built; the Emoji
    // picker button types into it.
    QPointer<QTextEdit> emojiField;
    // Called after every change to the stored library that the window makes.
    std::function<void()> onChange = [] {};

    static QString nothingToImportText();

signals:
    void draftsChanged();
    void savedChanged();
    void noteChanged();
    void busyChanged();

private:
    struct Arrival;
    // Decodes the previews; safe on any thread.
    static QList<Arrival> arrivals(const QList<ImportedItem> &items, const QSet<QString> &savedGlyphs,
                                   const std::function<void(int, int)> &progress = {});
    void apply(const QList<Arrival> &arrivals, const QString &leftOutNote);
    void saveDrafts(QList<Draft> drafts);
    void setNote(const QString &note);
    void removeDraft(const QUuid &id);
    Draft *draft(const QUuid &id);

    MineLibrary &m_library;
    QList<Draft> m_drafts;
    QList<MineLibrary::Item> m_saved;
    QString m_note;
    int m_pending = 0;
};
