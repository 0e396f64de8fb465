/*
 * SetUp swaps the guide's shared seams for lambdas that read trusted and now, so a test changes
 * trust or time just by assigning a member. TearDown deletes a guide left open and then puts the
 * saved seams back.
 */
#pragma once
// The welcome window and the Accessibility guide under a test's own trust
// check, clock and fast timers, over an empty defaults file.
#include "Platform/Defaults.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "support/Spin.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>

class GuideTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(Defaults::standard().filePath());
        saved = AccessibilityGuide::seams();
        // These lambdas capture the fixture, so they must not stay installed after it is gone.
        AccessibilityGuide::seams() = {[this] { return trusted; }, [this] { return now; }, 10, 10, 20};
    }
    void TearDown() override
    {
        if (QWidget *guide = AccessibilityGuide::window()) {
            delete guide;
            settle();
        }
        AccessibilityGuide::seams() = saved;
    }

    static void settle()
    {
        // Several passes also run events that were posted by earlier ones. Deferred deletions are
        // sent separately, because processEvents() called outside an event loop leaves them
        // pending.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QPushButton *button(const QWidget *in, const QString &text)
    {
        for (QPushButton *b : in->findChildren<QPushButton *>())
            if (b->text() == text && b->isVisibleTo(in))
                return b;
        return nullptr;
    }
    static QLabel *label(const QWidget *in, const QString &text)
    {
        for (QLabel *l : in->findChildren<QLabel *>())
            if (l->text() == text && l->isVisibleTo(in))
                return l;
        return nullptr;
    }

    static void grab(QWidget *window, const char *name)
    {
        if (const char *out = getenv("QUODLIN_GRAB_DIR"))
            window->grab().save(QString::fromUtf8(out) + "/" + name);
    }

    bool trusted = false;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    AccessibilityGuide::Seams saved;
};
