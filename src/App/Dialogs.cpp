#include "App/Dialogs.h"

#include "UI/Kit/TextLabel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Gorvane");
const QString kCancel = QStringLiteral("Cancel");

// The program runs in the tray: its dialogs come to the front over the
// application the user is in.
int runInFront(QDialog &dialog)
{
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Shown by exec() first: a dialog shown before it would not be modal.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    return dialog.exec();
}

QPixmap iconPixmap(const Dialogs::Alert &alert, const QStyle &style)
{
    if (alert.icon)
        return QPixmap::fromImage(*alert.icon);
    const QStyle::StandardPixmap standard = alert.style == Dialogs::Alert::Style::warning
        ? QStyle::SP_MessageBoxWarning
        : QStyle::SP_MessageBoxInformation;
    return style.standardIcon(standard).pixmap(64, 64);
}

// Return in the file list acts on its current item, which Ctrl+A does not
// set: without one, Return after Ctrl+A would do nothing.
class ReturnTakesSelection : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (view && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const QModelIndexList selected = view->selectionModel()->selectedRows();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !view->currentIndex().isValid() && !selected.isEmpty())
                view->selectionModel()->setCurrentIndex(selected.first(), QItemSelectionModel::NoUpdate);
        }
        return false;
    }
};

// Collection names and server texts are shown as typed, never as markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(parent, text, parent->font());
    label->setWordWrap(true);
    return label;
}

Dialogs::Answer runMessageBox(const Dialogs::Alert &alert)
{
    QMessageBox box;
    box.setWindowTitle(kTitle);
    // One plain-text label: the box reads its informative text as rich text
    // whenever it looks like markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.informative.isEmpty() ? alert.message : alert.message + QStringLiteral("\n\n") + alert.informative);
    box.setIconPixmap(iconPixmap(alert, *box.style()));
    QList<QAbstractButton *> buttons;
    const QStringList texts = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
            : texts[i] == kCancel                    ? QMessageBox::RejectRole
                                                     : QMessageBox::ActionRole;
        QPushButton *button = box.addButton(texts[i], role);
        buttons << button;
        if (i == 0)
            box.setDefaultButton(button);
        if (texts[i] == kCancel)
            box.setEscapeButton(button);
    }
    runInFront(box);
    return {static_cast<int>(buttons.indexOf(box.clickedButton())), {}};
}

// The name dialog: the message, the informative text and the name field.
Dialogs::Answer runNameDialog(const Dialogs::Alert &alert)
{
    QDialog dialog;
    dialog.setWindowTitle(kTitle);
    auto *icon = new QLabel(&dialog);
    icon->setPixmap(iconPixmap(alert, *dialog.style()));
    icon->setAlignment(Qt::AlignTop);
    auto *message = plainLabel(alert.message, &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto *field = new QLineEdit(*alert.field, &dialog);
    field->setFixedWidth(300);
    field->selectAll();

    auto *text = new QVBoxLayout;
    text->addWidget(message);
    if (!alert.informative.isEmpty())
        text->addWidget(plainLabel(alert.informative, &dialog));
    text->addWidget(field);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    int clicked = -1;
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The confirming button at the right end, Cancel before it.
    for (qsizetype i = alert.buttons.size() - 1; i >= 0; --i) {
        auto *button = new QPushButton(alert.buttons[i], &dialog);
        button->setAutoDefault(false);
        button->setDefault(i == 0);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &clicked, i] {
            clicked = static_cast<int>(i);
            dialog.accept();
        });
        row->addWidget(button);
    }
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(top);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    field->setFocus();

    if (runInFront(dialog) != QDialog::Accepted)
        clicked = static_cast<int>(alert.buttons.indexOf(kCancel));
    return {clicked, field->text()};
}

}

Dialogs::Answer QtDialogs::run(const Alert &alert)
{
    return alert.field ? runNameDialog(alert) : runMessageBox(alert);
}

QStringList QtDialogs::choose(Choose what, const QString &acceptLabel, const QStringList &imageExts)
{
    // Not the program's working folder, which means nothing to the user.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QFileDialog dialog(nullptr, kTitle, QDir(pictures).exists() ? pictures : QDir::homePath());
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    if (what == Choose::folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFiles);
        QStringList patterns;
        for (const QString &ext : imageExts)
            patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
        dialog.setNameFilter(QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    }
    // The import's own words promise that Ctrl+A selects every image: that
    // takes the file list, not the name field, having the keyboard.
    QTimer::singleShot(0, &dialog, [&dialog] {
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && qobject_cast<QFileSystemModel *>(view->model())) {
                view->installEventFilter(new ReturnTakesSelection(view));
                view->setFocus();
                break;
            }
        }
    });
    if (runInFront(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
