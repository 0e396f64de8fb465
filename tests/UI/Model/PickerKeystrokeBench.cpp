// Prints how long a keystroke's search takes on a real index of 10,000
// records; asserts only that the searches found what they should.
#include "UI/Model/PickerFixture.h"
#include "Search/LocalIndex.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

TEST_F(PickerTest, KeystrokeSearchOnTenThousandRecords)
{
    const QStringList words{"cat", "dog", "monday", "tired", "happy", "angry", "coffee", "work", "party", "sleep",
                            "cười", "ngủ", "café", "naïve", "friday", "deadline", "pizza", "rain", "sun", "bug"};
    QList<Meme> memes;
    for (int i = 0; i < 10000; ++i) {
        Meme m = meme(QString("m%1").arg(i, 5, 10, QChar('0')));
        // The three indexes act as base-20 digits of i, so word pairs are spread evenly. Record 46
        // gets words 6 and 2, "coffee monday", which is what "coffee mon" has to find.
        m.ocr_text = words[i % 20] + " " + words[(i / 20) % 20];
        m.template_ = words[(i / 400) % 20];
        m.keywords = {words[(i * 7) % 20]};
        memes.append(m);
    }
    const auto index = LocalIndex::open(dir.filePath("index.sqlite"));
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->rebuild(memes, "bench"));
    model->setIndex([index](const SearchText &query, int limit) { return index->search(query, limit); }, MemeCatalogue::of(memes));

    // Grows words one letter at a time as typing does. "cuoi" and "naive" are typed without the
    // accents the records carry and must still find something, and the empty text must show a list
    // too.
    const QStringList typed{"c", "co", "cof", "coff", "coffe", "coffee", "coffee m", "coffee mo", "coffee mon",
                            "t", "ti", "tir", "tire", "tired", "cuoi", "cười n", "", "naive", "d", "de", "dea"};
    // The index alone and the whole search, over the same warm rounds.
    std::vector<double> ms, indexMs;
    // Three rounds of 21 texts give 63 samples per list. After sorting, index 31 is the exact
    // median and 63 * 95 / 100 = 59 is the 95th percentile.
    for (int round = 0; round < 3; ++round)
        for (const QString &text : typed) {
            QElapsedTimer timer;
            // The index is timed first on the same text, so the difference between the two figures
            // is roughly the model's own share. The check for results comes after both timings and
            // is not counted.
            timer.start();
            index->search(text, PickerModel::pageWindow);
            indexMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            search(text, true);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            EXPECT_FALSE(model->results().isEmpty()) << text.toStdString();
        }
    search("coffee mon");
    EXPECT_TRUE(model->results().first().ocr_text.contains("coffee"));

    std::sort(ms.begin(), ms.end());
    std::sort(indexMs.begin(), indexMs.end());
    std::printf("[ figures  ] keystroke search, 10,000 records: median %.2f ms, p95 %.2f ms, max %.2f ms "
                "(the index alone: median %.2f ms, max %.2f ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), indexMs[indexMs.size() / 2], indexMs.back());
}
