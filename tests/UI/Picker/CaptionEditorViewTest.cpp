#include "UI/Picker/ViewFixture.h"
#include "support/Spin.h"

#include "UI/Picker/CaptionEditorView.h"
#include "UI/Picker/SearchField.h"

#include <QPushButton>

class CaptionEditorViewTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        memes = catalogue(3);
        hits["x"] = idsOf(memes);
        install(memes);
        search("x");
        model->onInsertCaptioned = [this](const Meme &m, const QImage &, const QString &top, const QString &bottom) {
            captioned.append({m.id, top, bottom});
        };
        show();
    }

    CaptionEditorView &editor() { return *view->captionPage(); }

    QWidget *focused() const { return QApplication::focusWidget(); }

    void key(QWidget *to, Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(to, k, mods);
        settle();
    }

    // Begins a caption whose full image is still downloading.
    void begin()
    {
        model->beginCaption();
        settle();
        ASSERT_TRUE(view->inCaptionMode());
    }

    // Hands the waiting download a real image and waits for its decoding.
    void arrive()
    {
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = dir.filePath("full.png");
        ASSERT_TRUE(image.save(path, "PNG"));
        store.answer(path);
        ASSERT_TRUE(spinUntil([this] { return model->captionPreview().has_value(); }));
        settle();
    }

    struct Captioned { QString id, top, bottom; };
    QList<Meme> memes;
    QList<Captioned> captioned;
};

TEST_F(CaptionEditorViewTest, LinesTakeTheFocusTheModelNamesAndTabAlwaysMovesToTheOtherLine)
{
    begin();
    EXPECT_EQ(focused(), editor().topField());

    // Typing reaches the model's line as typed.
    QTest::keyClicks(editor().topField(), " when");
    settle();
    EXPECT_EQ(model->caption()->top, " when");

    key(editor().topField(), Qt::Key_Tab);
    EXPECT_EQ(focused(), editor().bottomField());
    key(editor().bottomField(), Qt::Key_Tab);
    EXPECT_EQ(focused(), editor().topField());
    key(editor().topField(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), editor().bottomField());

    // A click in the top line, then Tab from it: the bottom line, whatever
    // the model last named.
    editor().topField()->setFocus();
    key(editor().topField(), Qt::Key_Tab);
    EXPECT_EQ(focused(), editor().bottomField());
    QTest::keyClicks(editor().bottomField(), "x");
    settle();
    EXPECT_EQ(model->caption()->bottom, "x");
    EXPECT_EQ(editor().topField()->text(), " when");
}

TEST_F(CaptionEditorViewTest, ReturnWaitsForTheImageThenInserts)
{
    begin();
    // Still loading: Return and Done leave the editor open.
    key(editor().topField(), Qt::Key_Return);
    editor().doneButton()->click();
    settle();
    EXPECT_TRUE(view->inCaptionMode());
    EXPECT_TRUE(captioned.isEmpty());

    arrive();
    QTest::keyClicks(editor().topField(), "top");
    key(editor().topField(), Qt::Key_Return);
    ASSERT_EQ(captioned.size(), 1);
    EXPECT_EQ(captioned[0].id, memes[0].id);
    EXPECT_EQ(captioned[0].top, "top");
    EXPECT_FALSE(view->inCaptionMode());

    // The next caption starts with empty lines and the top one focused.
    begin();
    EXPECT_EQ(editor().topField()->text(), "");
    EXPECT_EQ(focused(), editor().topField());
}

TEST_F(CaptionEditorViewTest, EscapeAndBackReturnToTheFocusedSearchField)
{
    for (bool viaButton : {false, true}) {
        begin();
        arrive();
        QTest::keyClicks(editor().bottomField(), "gone");
        if (viaButton)
            editor().backButton()->click();
        else
            key(editor().bottomField(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(view->inCaptionMode()) << viaButton;
        EXPECT_EQ(focused(), view->searchField()) << viaButton;
        EXPECT_EQ(view->searchField()->text(), "x") << viaButton;
        EXPECT_EQ(view->searchField()->selectedText(), "x") << viaButton;
        EXPECT_TRUE(captioned.isEmpty()) << viaButton;
    }
}

TEST_F(CaptionEditorViewTest, DrawsTheLoadingStateThenThePreview)
{
    begin();
    const QImage loading = view->grab().toImage();
    arrive();
    QTest::keyClicks(editor().topField(), "MONDAY AGAIN");
    settle();
    const QImage ready = view->grab().toImage();
    // The red picture fills the middle of the preview once it is there.
    const QPoint middle = editor().mapTo(view.get(), QPoint(editor().width() / 2, editor().height() / 3));
    EXPECT_NE(loading.pixelColor(middle), ready.pixelColor(middle));
    EXPECT_GT(ready.pixelColor(middle).red(), 150);
    if (const char *out = getenv("QUODLIN_GRAB_DIR")) {
        loading.save(QString::fromUtf8(out) + "/caption-loading.png");
        ready.save(QString::fromUtf8(out) + "/caption-ready.png");
    }
}

TEST_F(CaptionEditorViewTest, EmojiShowInColourInTheLinesAndThePreview)
{
    begin();
    arrive();
    // Typed, then edited around: the colour follows the text.
    const auto type = [this](const QString &text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(editor().topField(), &press);
    };
    type(QStringLiteral("OK 🎉"));
    QTest::keyClick(editor().topField(), Qt::Key_Home);
    type(QStringLiteral("😂 "));
    settle();
    ASSERT_EQ(editor().topField()->text(), QStringLiteral("😂 OK 🎉"));
    const auto coloured = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.saturation() > 120 && c.value() > 80 && c.hue() > 30 && c.hue() < 70 ? 1 : 0; // yellow
            }
        return n;
    };
    // The line's first character is the one the text font has in monochrome.
    const QImage line = editor().topField()->grab().toImage();
    EXPECT_GT(coloured(line.copy(0, 0, 32, line.height())), 20);
    EXPECT_GT(coloured(line), 40);
    // The preview is the renderer's, drawn over the red picture.
    ASSERT_TRUE(model->captionPreview());
    EXPECT_GT(coloured(*model->captionPreview()), 20);
    if (const char *out = getenv("QUODLIN_GRAB_DIR"))
        view->grab().save(QString::fromUtf8(out) + "/caption-emoji.png");
}
