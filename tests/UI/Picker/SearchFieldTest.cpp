/*
 * Checks the search field from two sides. The two table tests call its static key mappings
 * directly, with no window. The fixture's tests send key events into the field of a shown
 * PickerView and read the outcome from the shared model: its selection, tab, query, tour step and
 * caption, and the callbacks that record inserts and closes. Refreshes are deferred, so the tests
 * settle between an input and the checks that depend on it.
 */
#include "UI/Picker/ViewFixture.h"

#include "UI/Picker/SearchField.h"

using Command = SearchField::Command;
using Shortcut = SearchField::Shortcut;
using Tab = PickerModel::Tab;

TEST(SearchFieldKeys, NamesCommandsForPlainKeysOnly)
{
    // KeypadModifier does not stop a key from being plain: Left and Enter still give a command
    // with it, while Shift or Control gives nullopt. An empty result leaves the key to the line
    // edit.
    const std::tuple<int, Qt::KeyboardModifiers, std::optional<Command>> table[] = {
        {Qt::Key_Down, Qt::NoModifier, Command::moveDown},
        {Qt::Key_Up, Qt::NoModifier, Command::moveUp},
        {Qt::Key_Right, Qt::NoModifier, Command::moveRight},
        {Qt::Key_Left, Qt::KeypadModifier, Command::moveLeft},
        {Qt::Key_Return, Qt::NoModifier, Command::insertNewline},
        {Qt::Key_Enter, Qt::KeypadModifier, Command::insertNewline},
        {Qt::Key_Escape, Qt::NoModifier, Command::cancelOperation},
        {Qt::Key_Tab, Qt::NoModifier, Command::insertTab},
        // Left to the line edit: selecting, word moves, Shift+Tab, the rest.
        {Qt::Key_Right, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Left, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Backtab, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Home, Qt::NoModifier, std::nullopt},
        {Qt::Key_Backspace, Qt::NoModifier, std::nullopt},
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    // The key number and modifier bits are printed on failure because the rows have no names of
    // their own.
    for (const auto &[key, modifiers, expected] : table)
        EXPECT_EQ(SearchField::commandFor(key, modifiers), expected) << key << " " << modifiers.toInt();
}

TEST(SearchFieldKeys, NamesShortcutsForExactlyCtrl)
{
    // The rows vary one thing at a time: adding Shift, Alt or Meta to Ctrl voids the shortcut,
    // while KeypadModifier is ignored. Key_5 marks the end of the digit range, as only 1 to 4 pick
    // tabs.
    const std::tuple<int, Qt::KeyboardModifiers, std::optional<Shortcut>> table[] = {
        {Qt::Key_D, Qt::ControlModifier, Shortcut::favorite},
        {Qt::Key_E, Qt::ControlModifier, Shortcut::caption},
        {Qt::Key_1, Qt::ControlModifier, Shortcut::tab1},
        {Qt::Key_2, Qt::ControlModifier, Shortcut::tab2},
        {Qt::Key_3, Qt::ControlModifier, Shortcut::tab3},
        {Qt::Key_4, Qt::ControlModifier, Shortcut::tab4},
        // The keypad's digits are the same keys.
        {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, Shortcut::tab1},
        {Qt::Key_5, Qt::ControlModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_D, Qt::ControlModifier | Qt::MetaModifier, std::nullopt},
        {Qt::Key_D, Qt::NoModifier, std::nullopt},
        {Qt::Key_D, Qt::AltModifier, std::nullopt},
    };
    for (const auto &[key, modifiers, expected] : table)
        EXPECT_EQ(SearchField::shortcutFor(key, modifiers), expected) << key << " " << modifiers.toInt();
}

// Fixture with a shown picker over 30 memes whose two callbacks only record. An insert appends the
// meme's id, so repeats stay visible in the list, and a close adds one to the counter.
class SearchFieldTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        install(catalogue(30));
        model->onInsert = [this](const Meme &m) { inserted.append(m.id); };
        model->onClose = [this] { ++closes; };
        show();
    }

    // Sends a press and a release straight to the search field, whichever widget has the focus,
    // then settles so that the next check sees the finished state.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view->searchField(), Qt::Key(k), modifiers);
        settle();
    }

    QStringList inserted;
    int closes = 0;
};

TEST_F(SearchFieldTest, RoutesArrowsReturnEscapeAndTabToThePicker)
{
    // The indices below hold only for four columns: Down goes from 0 to 4, Right to 5, Up back to
    // 1 and Left to 0.
    ASSERT_EQ(model->columns(), 4);
    key(Qt::Key_Down);
    EXPECT_EQ(model->selected(), 4);
    EXPECT_TRUE(model->userMoved());
    key(Qt::Key_Right);
    EXPECT_EQ(model->selected(), 5);
    key(Qt::Key_Up);
    EXPECT_EQ(model->selected(), 1);
    key(Qt::Key_Left);
    EXPECT_EQ(model->selected(), 0);
    // Moves to item 1 first, so that the insert proves Return takes the selected meme and not
    // simply the first one.
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(inserted, QStringList{model->results()[1].id});
    key(Qt::Key_Enter, Qt::KeypadModifier);
    // The keypad's Enter inserts the same meme again, and the list keeps both entries.
    EXPECT_EQ(inserted.size(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(model->tab(), Tab::collections);
    // Shift+Right selects text and leaves the picker alone.
    model->switchTab(Tab::memes);
    settle();
    // Had this counted as a plain Right, the selection would be 1 and not 0.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(model->selected(), 0);
    EXPECT_EQ(model->tab(), Tab::memes);
}

TEST_F(SearchFieldTest, EscapeClosesAnOpenCollectionFirstAndIsConsumedWithoutAClose)
{
    // The sticker belongs to the collection through its collection_id, which has to equal the
    // collection's id.
    CollectionInfo c;
    c.id = "cats";
    c.name = "Cats";
    c.count = 1;
    Meme sticker = meme("s1");
    sticker.collection_id = "cats";
    model->setCollections(std::make_shared<CollectionIndex>(QList<CollectionInfo>{c}, QList<Meme>{sticker}));
    model->switchTab(Tab::collections);
    settle();
    key(Qt::Key_Return); // opens the selected collection
    ASSERT_TRUE(model->openCollection());
    key(Qt::Key_Escape);
    // One Escape undoes one level: it closes the collection and must not reach onClose as well.
    EXPECT_FALSE(model->openCollection());
    EXPECT_EQ(closes, 0);
    // With no collection open and no callback set, Escape still has to be handled quietly, and the
    // counter stays as it was.
    model->onClose = nullptr;
    key(Qt::Key_Escape);
    EXPECT_EQ(closes, 0);
}

TEST_F(SearchFieldTest, DuringATourItsKeysGoToTheTourAndUpDownStillMove)
{
    model->startTour();
    settle();
    // Return, Right and Tab each go one step forward and Left one back, so the steps run 0, 1, 2,
    // 1, 2.
    key(Qt::Key_Return);
    EXPECT_EQ(model->tourStep(), 1);
    key(Qt::Key_Right);
    EXPECT_EQ(model->tourStep(), 2);
    key(Qt::Key_Left);
    EXPECT_EQ(model->tourStep(), 1);
    key(Qt::Key_Tab);
    EXPECT_EQ(model->tourStep(), 2);
    EXPECT_EQ(model->tab(), Tab::memes); // Tab moved the tour, not the tabs
    // A first tour cannot be escaped.
    key(Qt::Key_Escape);
    // This depends on tourSeen still being false. The refused Escape is also not passed on as a
    // close.
    EXPECT_EQ(model->tourStep(), 2);
    EXPECT_EQ(closes, 0);
    // Up and Down keep their usual meaning during a tour, so Down goes one row of four, from 0 to
    // 4.
    key(Qt::Key_Down);
    EXPECT_EQ(model->selected(), 4);
    EXPECT_TRUE(inserted.isEmpty());
    // The last step's Return ends it.
    while (model->tourStep())
        key(Qt::Key_Return);
    // The step is an optional, so the loop above stops when it is empty and not at step 0.
    // Finishing the tour sets this flag, which the Escape check below relies on.
    EXPECT_TRUE(DebugFlags::tourSeen());
    EXPECT_TRUE(inserted.isEmpty());
    // A tour seen once ends by Escape.
    model->startTour();
    settle();
    key(Qt::Key_Escape);
    EXPECT_FALSE(model->tourStep());
    // The Escape that ended the tour is used up by it and does not close the picker too.
    EXPECT_EQ(closes, 0);
}

TEST_F(SearchFieldTest, CtrlShortcutsMarkFavoritesStartCaptionsAndPickTabs)
{
    // Nothing has moved the selection yet, so Ctrl+D acts on the first result.
    const QString first = model->results()[0].id;
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(model->favorites().contains(first));
    key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(model->favorites().contains(first));
    EXPECT_EQ(view->searchField()->text(), QString()); // not typed either

    // Ctrl+1 comes last because the picker starts on memes: in this order each shortcut has to
    // leave a different tab, and none passes by doing nothing.
    const std::pair<int, Tab> tabs[] = {{Qt::Key_2, Tab::collections}, {Qt::Key_3, Tab::recent},
                                        {Qt::Key_4, Tab::mine}, {Qt::Key_1, Tab::memes}};
    for (const auto &[digit, tab] : tabs) {
        key(digit, Qt::ControlModifier);
        EXPECT_EQ(model->tab(), tab);
    }
    key(Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(model->tab(), Tab::recent);
    // Ctrl+Alt is AltGr here: the line edit types the digit.
    key(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model->tab(), Tab::recent);
    EXPECT_EQ(view->searchField()->text(), "1");
    // Clearing the field in code is not an edit by the user and so starts no search. The model
    // would keep the query "1" unless it were emptied separately.
    view->searchField()->clear();
    model->runSearch("");

    // In the collections list Ctrl+D has nothing to mark.
    key(Qt::Key_2, Qt::ControlModifier);
    // A copy taken before the key press. It already holds the favorite marked at the start, so the
    // comparison catches a removal as well as an addition.
    const QSet<QString> before = model->favorites();
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(model->favorites(), before);

    key(Qt::Key_1, Qt::ControlModifier);
    key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(model->caption());
    EXPECT_EQ(model->caption()->meme.id, model->results()[0].id);
}

TEST_F(SearchFieldTest, OnlyTheUsersEditsSearchAndTheModelNeverRewritesTheirText)
{
    // Each query has its own result, two memes for "c" and one for "ca", so the final list shows
    // which search won.
    hits["c"] = {"m0003", "m0004"};
    hits["ca"] = {"m0004"};
    // Moves the window off its usual size, so that the check below shows the new search putting it
    // back to pageWindow.
    model->setWindow(180);
    QTest::keyClicks(view->searchField(), "ca");
    settle();
    EXPECT_EQ(model->query(), "ca");
    EXPECT_EQ(model->window(), PickerModel::pageWindow);
    EXPECT_EQ(idsOf(model->results()), QStringList{"m0004"});

    // Results and status changing under the typing leave the text and caret.
    view->searchField()->setCursorPosition(1);
    // The caret stands between the two letters because setting a line edit's text moves it to the
    // end. Even a rewrite with the same "ca" would show up as position 2.
    model->setStatus("something else");
    model->loadMoreIfNeeded(0);
    settle();
    EXPECT_EQ(view->searchField()->text(), "ca");
    EXPECT_EQ(view->searchField()->cursorPosition(), 1);

    // Deleting the last character searches for nothing.
    view->searchField()->setCursorPosition(2);
    // The caret has to be back at the end: two Backspaces then remove "a" and "c". From position 1
    // the second would find nothing to delete and "a" would remain.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(model->query(), "");

    // A new focus token loads the model's query, selected whole, and
    // searches nothing by itself.
    const int calls = indexCalls;
    // This search accounts for the single index call allowed below. A second one would mean that
    // loading the text into the field had searched again.
    model->runSearch("dog");
    // Only a changed token asks for the focus, hence the value one above the current one.
    model->setFocusToken(model->focusToken() + 1);
    settle();
    EXPECT_EQ(view->searchField()->text(), "dog");
    EXPECT_EQ(view->searchField()->selectedText(), "dog");
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_EQ(indexCalls, calls + 1);
}

TEST_F(SearchFieldTest, ShowsTheTabsPlaceholder)
{
    EXPECT_EQ(view->searchField()->placeholderText(), "Search memes…");
    // The placeholder belongs to the tab, so a switch made in the model has to reach the field
    // without any key press.
    model->switchTab(Tab::mine);
    settle();
    EXPECT_EQ(view->searchField()->placeholderText(), "Search my Genmoji, images and favorite stickers…");
}
