#pragma once
#include "Data/MineLibrary.h"
#include "UI/Mine/MineImportView.h"

class QLineEdit;

// One draft: its preview, its two texts (each edit goes straight into the
// model's draft), Save and Discard. Return in either text saves it.
class MineImportView::DraftRow : public QWidget
{
    Q_OBJECT
public:
    DraftRow(MineImportModel &model, const QUuid &id, QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *descriptionField() const { return m_description; }
    // Save and Discard act on the draft as the model holds it now.
    void save();
    void discard();

private:
    MineImportModel &m_model;
    const QUuid m_id;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_description = nullptr;
};

// One saved item: its thumbnail, its two texts (the row's own, stored when
// Return commits them), its kind and Delete.
class MineImportView::SavedRow : public QWidget
{
    Q_OBJECT
public:
    SavedRow(MineImportView &view, const MineLibrary::Item &item, QWidget *parent = nullptr);

    // The item as listed again: the thumbnail is read anew; the texts stay
    // what the user typed.
    void setItem(const MineLibrary::Item &item);
    void commit();

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *descriptionField() const { return m_description; }
    // Whether the thumbnail file could be read and shown.
    bool hasThumbnail() const { return m_hasThumbnail; }

private:
    MineImportView &m_view;
    MineLibrary::Item m_item;
    class QLabel *m_thumb = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_description = nullptr;
    bool m_hasThumbnail = false;
};
