#pragma once
// A "My Genmoji" model on a real library in a private folder, with real
// image bytes, and a counter of the window's library changes.
#include "Data/LibraryFixtures.h"
#include "Data/MineLibrary.h"
#include "UI/Mine/MineImportModel.h"
#include "support/Spin.h"

#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

class MineImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = std::make_unique<MineImportModel>(library);
        model->onChange = [this] { ++changes; };
    }

    // The titles of the drafts, "|"-joined.
    QString draftTitles() const
    {
        QStringList titles;
        for (const MineImportModel::Draft &d : model->drafts())
            titles.append(d.title);
        return titles.join(u'|');
    }

    MineLibrary::Item addToLibrary(const QByteArray &bytes, const QString &title)
    {
        const auto result = library.add(ImportedItem::image(bytes, std::nullopt), title);
        EXPECT_EQ(result.kind, MineLibrary::AddResult::Kind::added);
        return result.item.value_or(MineLibrary::Item());
    }

    static std::unique_ptr<QMimeData> mimeOf(const QString &format, const QByteArray &bytes)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(format, bytes);
        return mime;
    }
    static std::unique_ptr<QMimeData> filesMime(const QList<QUrl> &urls)
    {
        QByteArray list;
        for (const QUrl &url : urls)
            list += url.toEncoded() + "\r\n";
        return mimeOf(QStringLiteral("text/uri-list"), list);
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Until every offer the model took has been read and its drafts made,
    // and every save has ended.
    static void waitUntilDone(const MineImportModel &m)
    {
        EXPECT_TRUE(spinUntil([&m] { return !m.busy(); }));
        settle();
    }
    void waitUntilDone() const { waitUntilDone(*model); }

    QTemporaryDir temp;
    QString root = temp.filePath("Mine");
    MineLibrary library{root};
    std::unique_ptr<MineImportModel> model;
    int changes = 0;
};
