/*
 * Shows the stages of an update check as modal message boxes and one toast. Each box goes through
 * prepare for its text and window settings, then through run, which blocks until the user closes
 * it. Only showUpdateFound reports back, by calling answer once its box has closed.
 */
#include "App/UpdaterDialogs.h"

#include "Insert/Toast.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Plain text throughout, details included: a reason can carry a server's
// words, and the informative text would be read as rich text when it looks so.
void prepare(QMessageBox &box, const QString &text, const QString &details)
{
    box.setWindowTitle(QStringLiteral("Gorvane"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text + QStringLiteral("\n\n") + details);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

void run(QMessageBox &box)
{
    // Shown before exec so that raise and activateWindow act on a visible window; exec then waits
    // for the user.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

}

void UpdaterDialogs::showUpdateFound(const QString &version, std::function<void(bool install)> answer)
{
    QMessageBox box(QMessageBox::Information, QString(), QString());
    prepare(box, QStringLiteral("Gorvane %1 is available.").arg(version),
            QStringLiteral("Install it now? Gorvane restarts when the update is installed."));
    QPushButton *install = box.addButton(QStringLiteral("Install Now"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    // Makes Enter choose the install.
    box.setDefaultButton(install);
    run(box);
    // Escape or the window's close button counts as the reject button, so answer gets false for
    // those as well as for Later. It is called once, whichever way the box closes.
    answer(box.clickedButton() == install);
}

void UpdaterDialogs::showUpToDate(const QString &runningVersion)
{
    QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::Ok);
    prepare(box, QStringLiteral("You're up to date."),
            QStringLiteral("Gorvane %1 is the newest version.").arg(runningVersion));
    run(box);
}

void UpdaterDialogs::showDownloading(const QString &version)
{
    Toast::show(QStringLiteral("Downloading Gorvane %1…").arg(version), 3);
}

void UpdaterDialogs::showFailure(const QString &reason)
{
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok);
    prepare(box, QStringLiteral("Gorvane could not update."), reason);
    run(box);
}
