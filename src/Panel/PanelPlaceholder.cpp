/*
 * Turns typing and a few keys in one line edit into calls on the shared PickerModel, and fills two
 * labels from what the model then reports. The handlers write nothing to the labels themselves: a
 * change comes back through the model's signals and refresh() reads it. The model is held by
 * reference, so it has to outlive this widget.
 */
#include "Panel/PanelPlaceholder.h"

#include "UI/PickerModel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <chrono>

PanelPlaceholder::PanelPlaceholder(PickerModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_field(new QLineEdit(this))
    , m_list(new QLabel(this))
    , m_status(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 10);
    layout->addWidget(m_field);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    m_list->setTextFormat(Qt::PlainText);
    m_list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_status->setTextFormat(Qt::PlainText);
    m_field->installEventFilter(this);

    // textEdited reports the user's edits but not setText(), so restoring the query in the next
    // handler starts no second search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_model.setWindow(PickerModel::pageWindow);
        m_model.runSearch(text, std::chrono::steady_clock::now());
    });
    connect(&m_model, &PickerModel::focusTokenChanged, this, [this] {
        m_field->setText(m_model.query());
        m_field->setPlaceholderText(m_model.placeholder());
        m_field->setFocus();
    });
    for (auto signal : {&PickerModel::resultsChanged, &PickerModel::selectedChanged, &PickerModel::statusChanged,
                        &PickerModel::collectionListChanged})
        connect(&m_model, signal, this, &PanelPlaceholder::refresh);
    refresh();
}

bool PanelPlaceholder::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees a key before the field does: true keeps it from the field, false lets it be
    // typed.
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_model.insertSelected();
        return true;
    case Qt::Key_Escape:
        if (!m_model.handleEscape() && m_model.onClose)
            m_model.onClose();
        return true;
    case Qt::Key_Up:
        m_model.move(0, -1);
        return true;
    case Qt::Key_Down:
        m_model.move(0, 1);
        return true;
    default:
        return false;
    }
}

void PanelPlaceholder::refresh()
{
    QStringList lines;
    const QList<Meme> &results = m_model.results();
    // At most 12 rows are listed, so a selection at index 12 or later shows no arrow.
    for (qsizetype i = 0; i < results.size() && i < 12; ++i)
        lines.append((i == m_model.selected() ? QStringLiteral("▶ ") : QStringLiteral("   ")) + results[i].ocr_text);
    m_list->setText(lines.join(QLatin1Char('\n')));
    m_status->setText(m_model.status());
}
