/*
 * Runs the import, tagging, rename and delete commands with scripted dialogs in place of real ones
 * and a fake or development server for the tags. A test queues the answers, calls a command, and
 * checks the alerts it asked, the toast, the stored collections and the logged event. The dialogs
 * are over when importCollection() returns, while resizing and tagging go on in the background;
 * finish() spins the event loop until they are done. The fixture counts in `applied` how often the
 * commands report a change, and gathers the picker's status texts in `statuses`.
 */
#include "App/CollectionCommands.h"

#include "Data/Learning.h"
#include "Data/UserData.h"
#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Store/MemeStore.h"
#include "ScriptedDialogs.h"
#include "support/ClosedPort.h"
#include "support/DevServer.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Choose = Dialogs::Choose;

// A complete tag record: an image whose upload gets this answer counts as tagged. The two raw
// strings are joined into one JSON object.
const QByteArray kTags = R"({"ocr_text":"hi","description":"d","character":"c","emotions":["joy"],"actions":[],)"
                         R"("use_cases":[],"keywords":["k"],"language":"en","nsfw":false,"hateful":false})";

const QString kChoice = QStringLiteral(
    "Choose images (Ctrl+A selects all) or a folder of memes or stickers. You can name the collection next.");
const QString kTagging = QStringLiteral(
    "Images are resized and stay on this computer. To make them searchable by feeling, action and text, each resized "
    "image is sent once to our server for tagging; the server does not keep the image.");

class CollectionCommandsTest : public ::testing::Test
{
protected:
    // Settings and metrics are files that outlast a test. They are removed first, so that counts
    // of logged events start from zero in each test.
    CollectionCommandsTest()
    {
        QFile::remove(Defaults::standard().filePath());
        QFile::remove(Metrics::url());
        useApi(server.url().toString());
        server.reply("/v1/import/tag", {200, kTags});
        store = std::make_unique<MemeStore>(dir.filePath("cache"));
        userData = std::make_unique<UserData>(dir.filePath("userdata.json"));
        learning = std::make_unique<Learning>(dir.path());
        controller = std::make_unique<PanelController>(*store, *userData, *learning);
        collections = std::make_shared<UserCollections>(dir.filePath("UserCollections"));
        commands = std::make_unique<CollectionCommands>(collections, *controller, dialogs, [this] { ++applied; });
        // Connected without a context object, so nothing but the controller's own end cuts this
        // connection. It writes to `statuses`, which must therefore outlive the controller.
        QObject::connect(&controller->model(), &PickerModel::statusChanged, [this] {
            statuses << controller->model().status();
        });
    }
    ~CollectionCommandsTest() override
    {
        // A running job still reports into this fixture, so it is waited for before anything is
        // taken down. Then the commands go before the controller they use, and the controller goes
        // here and not with the members: `statuses` is declared after it and would be destroyed
        // first.
        EXPECT_TRUE(spinUntil([&] { return !commands->importing(); }));
        commands.reset();
        controller.reset();
        Environment::setForTesting(std::nullopt);
    }

    // The retry delay is read once per process: zero throughout.
    static void useApi(const QString &url)
    {
        // Replaces the whole set of variables, so the retry delay is given again at each call.
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", url}, {"MEME_API", url},
                                                            {"MEME_TAG_RETRY_DELAY", "0"}});
    }

    // n distinct images in a folder under the chosen files' folder.
    QString folder(const QString &name, int n, int seed = 0)
    {
        const QString path = files.filePath(name);
        QDir().mkpath(path);
        for (int i = 0; i < n; ++i) {
            QImage image(48, 40, QImage::Format_RGB32);
            // The colour is what makes the images differ, and an image whose copy was already
            // taken is skipped. Red is seed * 16 + i: seed 2 gives 32 and 33 for two images, seed
            // 3 starts at 48. Up to 16 images a folder, seeds do not overlap; the sum must stay
            // within 255.
            image.fill(QColor(seed * 16 + i, 100, 200));
            EXPECT_TRUE(image.save(QStringLiteral("%1/img%2.png").arg(path).arg(i)));
        }
        return path;
    }
    QString collectionId(const QString &name) const
    {
        // Gives the first collection of that name, or an empty id when there is none, which is how
        // tests check that one is gone.
        for (const UserCollections::Listed &row : collections->list())
            if (row.name == name)
                return row.id;
        return {};
    }
    // An import whose tagging finds no server: its images stay untagged.
    QString importUntagged(const QString &name, int n)
    {
        useApi(closedPortUrl());
        // Goes to the store directly and returns when the import is over. No dialog is asked,
        // `applied` does not move and no upload reaches the fake server, so tests can count from
        // zero after it. The server's address is put back for the commands that follow.
        collections->importCollection({name, UserCollections::plan(folder(name, n)).first().files}, name, {});
        useApi(server.url().toString());
        return collectionId(name);
    }
    bool finish() { return spinUntil([&] { return !commands->importing(); }); }
    int tagUploads() const { return server.count("/v1/import/tag"); }

    QTemporaryDir dir, files;
    FakeServer server;
    ScriptedDialogs dialogs;
    std::unique_ptr<MemeStore> store;
    std::unique_ptr<UserData> userData;
    std::unique_ptr<Learning> learning;
    std::unique_ptr<PanelController> controller;
    std::shared_ptr<UserCollections> collections;
    std::unique_ptr<CollectionCommands> commands;
    int applied = 0;
    QStringList statuses;
};

}

TEST_F(CollectionCommandsTest, AFolderIsNamedImportedAndTaggedByTheDevelopmentServer)
{
    QTemporaryDir data;
    DevServer dev(data.path(), {"--count", "12"});
    ASSERT_TRUE(dev.isServing()) << dev.output().toStdString();
    useApi(dev.url());
    const QString holiday = folder("Holiday Pics", 3);
    writeAll(holiday + "/notes.txt", "not an image");
    controller->show(std::chrono::steady_clock::now());

    // A blank name keeps the proposed one.
    dialogs.answer(1).chosen({holiday}).answer(0, "  \n ");
    commands->importCollection();
    // The panel was shown just above; the import has to hide it before its dialogs come up.
    EXPECT_FALSE(controller->isVisible());
    ASSERT_TRUE(dialogs.finished());
    ASSERT_EQ(dialogs.alerts.size(), 2);
    EXPECT_EQ(dialogs.alerts[0].message, kChoice);
    EXPECT_EQ(dialogs.alerts[0].buttons, QStringList({"Choose images…", "Choose a folder…", "Cancel"}));
    ASSERT_EQ(dialogs.choosers.size(), 1);
    EXPECT_EQ(dialogs.choosers[0].what, Choose::folder);
    EXPECT_EQ(dialogs.choosers[0].acceptLabel, "Import");
    EXPECT_TRUE(dialogs.choosers[0].imageExts.contains("png"));
    const Dialogs::Alert &confirm = dialogs.alerts[1];
    EXPECT_EQ(confirm.message, "Import 3 images");
    EXPECT_EQ(confirm.informative, kTagging + "\n\nCollection name:");
    EXPECT_EQ(confirm.buttons, QStringList({"Import", "Cancel"}));
    EXPECT_EQ(confirm.field, "Holiday Pics");

    // The dialogs are done but the job has only begun, so the first toast announces the import and
    // the one after finish() sums it up.
    EXPECT_TRUE(commands->importing());
    EXPECT_EQ(Toast::currentText(), "Importing 3 images…");
    ASSERT_TRUE(finish());
    EXPECT_EQ(Toast::currentText(), "Imported 3 images, 3 tagged");
    EXPECT_EQ(controller->model().tab(), PickerModel::Tab::collections);
    EXPECT_EQ(applied, 1);
    const auto rows = collections->list();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Holiday Pics");
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_EQ(rows[0].untagged, 0);
    EXPECT_TRUE(statuses.contains("Importing Holiday Pics: resizing 1/3…"));
    EXPECT_TRUE(statuses.contains("Tagging Holiday Pics: 3/3…"));

    const auto events = loggedEvents("import_done");
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0]["added"], 3);
    EXPECT_EQ(events[0]["tagged"], 3);
    EXPECT_EQ(events[0]["skipped"], 0);
}

TEST_F(CollectionCommandsTest, ASelectionTakesTheTypedNameAndSubfoldersBecomeCollections)
{
    const QString trip = folder("trip", 2);
    // Button 0 leads to the image chooser, and the proposed name is that of the folder the files
    // are in. The typed name is trimmed at its ends and otherwise kept as it is: markup must not
    // be interpreted, and "%1" must survive any text that is put together with arg().
    dialogs.answer(0).chosen({trip + "/img0.png", trip + "/img1.png"}).answer(0, "  Tom & <b>Jerry</b> %1 ");
    commands->importCollection();
    EXPECT_EQ(dialogs.choosers.value(0).what, Choose::images);
    EXPECT_EQ(dialogs.alerts.value(1).field, "trip");
    ASSERT_TRUE(finish());
    EXPECT_FALSE(collectionId("Tom & <b>Jerry</b> %1").isEmpty());

    // Images only in three subfolders: one collection each, no name asked.
    const QString parent = files.filePath("packs");
    // Folder i gets i + 1 images and seed i + 1, which makes 1 + 2 + 3 = 6. The seeds start at 1
    // to keep these images different from those of "trip", which have seed 0; so none is skipped
    // and all 6 are tagged.
    for (int i = 0; i < 3; ++i)
        folder(QStringLiteral("packs/pack %1").arg(i), i + 1, i + 1);
    writeAll(parent + "/readme.txt", "x");
    dialogs.answer(1).chosen({parent}).answer(0);
    commands->importCollection();
    const Dialogs::Alert confirm = dialogs.alerts.last();
    EXPECT_EQ(confirm.message, "Import 3 collections (6 images)");
    EXPECT_EQ(confirm.informative, kTagging + "\n\nEach subfolder becomes a collection, named like the folder.");
    EXPECT_FALSE(confirm.field.has_value());
    EXPECT_EQ(Toast::currentText(), "Importing 6 images…");
    ASSERT_TRUE(finish());
    EXPECT_EQ(Toast::currentText(), "Imported 6 images, 6 tagged");
    QStringList names;
    for (const auto &row : collections->list())
        names << row.name;
    // Made within one second, they list in the order of their ids.
    names.sort();
    EXPECT_EQ(names, QStringList({"Tom & <b>Jerry</b> %1", "pack 0", "pack 1", "pack 2"}));
    // The chosen files are never touched.
    EXPECT_EQ(QDir(trip).entryList(QDir::Files).size(), 2);
}

TEST_F(CollectionCommandsTest, ACancelAnywhereOrNothingUsableImportsNothing)
{
    const QString images = folder("some", 2);
    const QString empty = files.filePath("nothing");
    QDir().mkpath(empty + "/deeper/deepest");
    writeAll(empty + "/a.txt", "x");
    struct Case {
        const char *what;
        std::function<void(ScriptedDialogs &)> script;
        // The last alert shown.
        QString last;
    };
    // -1 stands for a dialog closed without a button and must act like Cancel. An empty list from
    // the chooser is a cancel too. The last case goes one step further: a folder is chosen, but it
    // holds just a text file and empty subfolders, so an alert says so in place of the
    // confirmation.
    const Case cases[] = {
        {"cancel the choice", [](ScriptedDialogs &d) { d.answer(2); }, kChoice},
        {"close the choice", [](ScriptedDialogs &d) { d.answer(-1); }, kChoice},
        {"cancel the chooser", [](ScriptedDialogs &d) { d.answer(1).chosen({}); }, kChoice},
        {"cancel the confirmation", [&](ScriptedDialogs &d) { d.answer(1).chosen({images}).answer(1); }, "Import 2 images"},
        {"no images", [&](ScriptedDialogs &d) { d.answer(1).chosen({empty}).answer(0); }, "No images found"},
    };
    for (const Case &c : cases) {
        ScriptedDialogs script;
        c.script(script);
        // Each case has its own script and commands but shares the store and the controller, so
        // the checks after the loop cover all five together.
        CollectionCommands run(collections, *controller, script, [this] { ++applied; });
        run.importCollection();
        EXPECT_TRUE(script.finished()) << c.what;
        EXPECT_EQ(script.alerts.last().message, c.last) << c.what;
        EXPECT_FALSE(run.importing()) << c.what;
        if (c.last == "No images found") {
            EXPECT_EQ(script.alerts.last().informative,
                      "Nothing you chose is a JPG, PNG, WebP, HEIC or GIF image (folders are searched one level deep, "
                      "or by subfolder).");
            EXPECT_TRUE(script.alerts.last().buttons.isEmpty());
        }
    }
    EXPECT_TRUE(collections->list().isEmpty());
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(tagUploads(), 0);
    EXPECT_TRUE(loggedEvents("import_done").isEmpty());
}

TEST_F(CollectionCommandsTest, WhileAJobRunsOnlyTheImportAndTheRetryAreGated)
{
    const QString other = importUntagged("Other", 1);
    // The reply is held back until release(), which keeps the job in its tagging phase while the
    // other commands are tried.
    server.reply("/v1/import/tag", FakeServer::Reply(200, kTags).withStall(0));
    dialogs.answer(1).chosen({folder("Slow", 2)}).answer(0);
    commands->importCollection();
    ASSERT_TRUE(commands->importing());
    ASSERT_TRUE(spinUntil([&] { return tagUploads() >= 1; }));
    // The collection is in the list as soon as its images are stored, before they are tagged, so
    // commands can already name it.
    const QString slow = collectionId("Slow");
    ASSERT_FALSE(slow.isEmpty());

    // A second import is refused before any dialog, and the panel stays.
    controller->show(std::chrono::steady_clock::now());
    commands->importCollection();
    EXPECT_EQ(Toast::currentText(), "An import is already running");
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(dialogs.finished());
    // Still the two alerts of the first import, the choice and the confirmation: the refusal came
    // as a toast alone.
    EXPECT_EQ(dialogs.alerts.size(), 2);
    // A retry does nothing at all.
    commands->retryTagging();
    EXPECT_EQ(Toast::currentText(), "An import is already running");

    // The collection being tagged cannot be deleted under its run...
    commands->deleteImported(slow);
    EXPECT_EQ(Toast::currentText(), "\"Slow\" is still being tagged. Try again when that is done.");
    // Refused before the question is asked, so no alert is added.
    EXPECT_EQ(dialogs.alerts.size(), 2);
    // ...but it can be renamed, and the others deleted.
    dialogs.answer(0, "Quick");
    // The running job must find its collection by id and leave the name alone: further down the
    // tags have arrived and the name is still "Quick".
    commands->renameImported(slow);
    dialogs.answer(0);
    commands->deleteImported(other);
    EXPECT_TRUE(collectionId("Other").isEmpty());

    // The plain reply is set before the held one is let go. The other way round the second image's
    // upload could still meet the stalling reply.
    server.reply("/v1/import/tag", {200, kTags});
    server.release();
    ASSERT_TRUE(finish());
    EXPECT_EQ(Toast::currentText(), "Imported 2 images, 2 tagged");
    const auto rows = collections->list();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Quick");
    EXPECT_EQ(rows[0].untagged, 0);
    // One upload for each image of "Slow". The one for "Other" went to a closed port and is not
    // counted here.
    EXPECT_EQ(tagUploads(), 2);
    EXPECT_EQ(loggedEvents("import_done").size(), 1);
    // Once it is done, the deletion goes ahead.
    dialogs.answer(0);
    commands->deleteImported(slow);
    EXPECT_TRUE(collections->list().isEmpty());
}

TEST_F(CollectionCommandsTest, UntaggedImagesAreReportedAndTaggedByARetry)
{
    // Every image unusable: no error part.
    const QString broken = files.filePath("broken");
    QDir().mkpath(broken);
    // The names end like images, so both files are chosen and counted, but neither can be decoded.
    // They are skipped, and an import that adds nothing still ends with a summary and an event.
    writeAll(broken + "/a.png", "not a png");
    writeAll(broken + "/b.jpg", "nor a jpeg");
    dialogs.answer(1).chosen({broken}).answer(0);
    commands->importCollection();
    ASSERT_TRUE(finish());
    EXPECT_EQ(Toast::currentText(), "Imported 0 images (2 skipped), 0 tagged");
    EXPECT_EQ(controller->model().tab(), PickerModel::Tab::collections);
    EXPECT_EQ(loggedEvents("import_done").value(0)["skipped"], 2);

    // The server unreachable for every image.
    useApi(closedPortUrl());
    const QString pics = folder("pics", 2);
    // Same bytes as img0.png under another name: three files give two images and one skipped.
    writeAll(pics + "/copy.png", readAll(pics + "/img0.png"));
    dialogs.answer(1).chosen({pics}).answer(0);
    commands->importCollection();
    ASSERT_TRUE(finish());
    const QString text = Toast::currentText();
    // The part in brackets depends on the system's network error, so only the text around it is
    // compared.
    EXPECT_TRUE(text.startsWith("Imported 2 images (1 skipped), 0 tagged. Not tagged: could not reach the server ("))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("). Menu → Retry tagging")) << text.toStdString();
    EXPECT_EQ(collections->list().value(0).untagged, 2);

    struct Step {
        FakeServer::Reply reply;
        QString toast;
    };
    // The steps build on each other: the refusal leaves both images untagged, the next retry tags
    // them, and the third finds none left to tag.
    const Step steps[] = {
        {{503}, "Nothing tagged: the tagging server answered HTTP 503"},
        {{200, kTags}, "Tagged 2 more images"},
        {{200, kTags}, "Nothing tagged"},
    };
    useApi(server.url().toString());
    for (const Step &step : steps) {
        server.reply("/v1/import/tag", step.reply);
        const int before = applied;
        commands->retryTagging();
        EXPECT_TRUE(commands->importing());
        ASSERT_TRUE(finish());
        EXPECT_EQ(Toast::currentText(), step.toast);
        // Each retry reports once, also when it has tagged nothing.
        EXPECT_EQ(applied, before + 1);
    }
    EXPECT_EQ(collections->list().value(0).untagged, 0);
    EXPECT_TRUE(statuses.contains("Tagging pics: 2/2…"));
}

TEST_F(CollectionCommandsTest, SummaryTable)
{
    using Result = UserCollections::Result;
    struct Case {
        Result sums;
        QString text;
    };
    // The numbers are images added, tagged and skipped, followed by the tagging error and the
    // saving error. The tagging error is told only when images are left untagged, as with 4 of 10;
    // with 3 of 3 it is dropped. A saving error is told on its own, even at 0 of 0.
    const Case cases[] = {
        {{10, 10, 2, std::nullopt, std::nullopt}, "Imported 10 images (2 skipped), 10 tagged"},
        {{10, 4, 2, "no answer from the server", std::nullopt},
         "Imported 10 images (2 skipped), 4 tagged. Not tagged: no answer from the server. Menu → Retry tagging"},
        // Everything tagged after all: the error is not worth a word.
        {{3, 3, 0, "a late error", std::nullopt}, "Imported 3 images, 3 tagged"},
        {{0, 0, 0, std::nullopt, "the collection could not be saved"},
         "Imported 0 images, 0 tagged. Not saved: the collection could not be saved"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CollectionCommands::summary(c.sums), c.text);
}

TEST_F(CollectionCommandsTest, RenameTrimsAndKeepsTheNameOnCancelOrBlank)
{
    const QString id = importUntagged("Old", 1);
    struct Case {
        int button;
        QString typed;
        QString name;
        bool rebuilt;
    };
    // The cases run on one collection in turn, so `name` is what it is called after that step:
    // "Holiday" stays through the blank name, the Cancel and the closed dialog. Only a name really
    // taken reports a change.
    const Case cases[] = {
        {0, "  Holiday \n", "Holiday", true},
        {0, " \t ", "Holiday", false},
        {1, "Ignored", "Holiday", false},
        {-1, "Ignored", "Holiday", false},
        {0, "Tom & Jerry", "Tom & Jerry", true},
    };
    for (const Case &c : cases) {
        const QString before = collections->list().value(0).name;
        const int rebuilt = applied;
        dialogs.answer(c.button, c.typed);
        commands->renameImported(id);
        const Dialogs::Alert &alert = dialogs.alerts.last();
        EXPECT_EQ(alert.message, "Rename collection");
        EXPECT_TRUE(alert.informative.isEmpty());
        EXPECT_EQ(alert.buttons, QStringList({"Rename", "Cancel"}));
        EXPECT_EQ(alert.field, before);
        ASSERT_TRUE(alert.icon.has_value());
        // Measured without the screen's scale: 128 pixels at a ratio of 2 also count as 64.
        EXPECT_EQ(alert.icon->deviceIndependentSize().toSize(), QSize(64, 64));
        EXPECT_EQ(collections->list().value(0).name, c.name) << c.typed.toStdString();
        EXPECT_EQ(applied > rebuilt, c.rebuilt) << c.typed.toStdString();
    }
}

TEST_F(CollectionCommandsTest, OnlyAKnownIdReachesADialog)
{
    const QString id = importUntagged("Kept", 1);
    // The store refuses ids that are not its own folder names, so a
    // hostile record never leads a path out of it.
    QDir().mkpath(collections->root() + "/evil");
    writeAll(collections->root() + "/evil/collection.json",
             R"({"id":"../elsewhere","name":"Evil","created":"2024-01-01T00:00:00Z","items":[]})");
    // No value, a number, an unknown id, the id written in the planted record, and the name of the
    // folder that record lies in. The last two differ from each other, so neither finds a
    // collection, and no dialog is opened for any of the five.
    for (const QVariant &value : {QVariant(), QVariant(42), QVariant(QStringLiteral("unknown")),
                                  QVariant(QStringLiteral("../elsewhere")), QVariant(QStringLiteral("evil"))}) {
        commands->renameImported(value);
        commands->deleteImported(value);
    }
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(collections->list().size(), 1);
    EXPECT_EQ(collections->list().value(0).id, id);
}

TEST_F(CollectionCommandsTest, DeleteAsksWithTheNameAndCountAndRemovesOnlyOurCopy)
{
    const QString id = importUntagged("Tom & Jerry", 2);
    const QString originals = files.filePath("Tom & Jerry");
    dialogs.answer(1);
    commands->deleteImported(id);
    // After Cancel the question has been asked, but the collection is still there and no change is
    // reported.
    const Dialogs::Alert alert = dialogs.alerts.last();
    EXPECT_EQ(alert.message, "Delete \"Tom & Jerry\"?");
    EXPECT_EQ(alert.informative, "Removes its 2 images from this computer. Your original folder is not touched.");
    EXPECT_EQ(alert.buttons, QStringList({"Delete", "Cancel"}));
    EXPECT_TRUE(alert.icon.has_value());
    EXPECT_EQ(collections->list().size(), 1);
    EXPECT_EQ(applied, 0);

    dialogs.answer(0);
    commands->deleteImported(id);
    EXPECT_TRUE(collections->list().isEmpty());
    // The store's own folder of resized images goes with the entry in the list, while the two
    // files in the chosen folder remain.
    EXPECT_FALSE(QFileInfo::exists(collections->root() + "/" + id));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(QDir(originals).entryList(QDir::Files).size(), 2);
}

TEST_F(CollectionCommandsTest, DeleteMyDataToastsEachOutcome)
{
    dialogs.answer(1);
    commands->deleteMyData();
    const Dialogs::Alert alert = dialogs.alerts.last();
    EXPECT_EQ(alert.style, Dialogs::Alert::Style::warning);
    EXPECT_EQ(alert.message, "Delete my data on our server?");
    EXPECT_TRUE(alert.informative.startsWith("When you import a folder, our server keeps the search tags"));
    EXPECT_TRUE(alert.informative.contains("This removes all of them.\n\nYour images and collections on this computer"));
    EXPECT_EQ(alert.buttons, QStringList({"Delete", "Cancel"}));
    // After Cancel not one request has been sent.
    EXPECT_EQ(server.count("/v1/import/data"), 0);

    struct Case {
        FakeServer::Reply reply;
        QString toast;
    };
    // The status alone does not decide: a 200 counts as deleted only when the body says so, and
    // with "deleted" false it asks for another try. A 202 means the server has accepted the
    // request and is not done yet.
    const Case cases[] = {
        {{200, R"({"deleted":true})"}, "Your data on our server is deleted"},
        {{202}, "Deleting. It will be finished in a moment"},
        {{404}, "Not deleted: the server answered HTTP 404"},
        {{200, R"({"deleted":false})"}, "Not deleted: some of it is still on the server, try again"},
    };
    for (const Case &c : cases) {
        server.reply("/v1/import/data", c.reply);
        const int before = server.count("/v1/import/data");
        dialogs.answer(0);
        commands->deleteMyData();
        // Waits for both, as the server counts a request before the program has read its answer,
        // and the toast on display may still be the one of the case before.
        ASSERT_TRUE(spinUntil([&] { return server.count("/v1/import/data") == before + 1 && Toast::currentText() == c.toast; }))
            << c.toast.toStdString() << " / " << Toast::currentText().toStdString();
        EXPECT_FALSE(commands->importing());
    }
    // Only data on the server is concerned, so the local collections are not rebuilt.
    EXPECT_EQ(applied, 0);
}
