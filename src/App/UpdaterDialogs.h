#pragma once
#include "Update/SoftwareUpdate.h"

// What the user sees of an update check they asked for: plain-text dialogs
// (available: install now or later; up to date; failed, with the reason) and
// a toast while the update downloads.
class UpdaterDialogs : public SoftwareUpdate::UserDriver
{
public:
    void showUpdateFound(const QString &version, std::function<void(bool install)> answer) override;
    void showUpToDate(const QString &runningVersion) override;
    void showDownloading(const QString &version) override;
    void showFailure(const QString &reason) override;
};
