/*
 * Builds the guided tour as a list of plain values, one record per card, in the order of the tour.
 * The list holds no progress or other state; apart from the hot key's label its content is fixed.
 */
#include "UI/Model/TourStep.h"

#include "Debug/DebugFlags.h"

QList<TourStep> TourStep::all()
{
    using Tab = PickerTab;
    // Read once per call, so both mentions in the last card agree. A list built earlier keeps the
    // old label after the key changes.
    const QString hotKey = DebugFlags::hotKey().label;
    // The rows fill TourStep by position (anchor, tab, title, body, extra, height), so its fields
    // can't be reordered without these. The last step spotlights nothing, hence the nullopt. Cards
    // with an extra widget reserve 250 to 330, text-only ones 170.
    return {
        {TourAnchor::search, Tab::memes, QStringLiteral("Search by what you remember"),
         QStringLiteral("Type a word on the meme, a feeling, or a situation: “tired”, “monday”, “cười”. "
                        "Results appear as you type."),
         Extra::none, 170},
        {TourAnchor::grid, Tab::memes, QStringLiteral("Send it"),
         QStringLiteral("Press ↵ or click to paste into the app you came from. Or drag a meme into the chat. "
                        "Ctrl+D marks a favorite, Ctrl+E adds a caption."),
         Extra::drag, 250},
        {TourAnchor::tabs, Tab::memes, QStringLiteral("Switch tabs"),
         QStringLiteral("⇥ moves between Memes, Collections, Recent and Mine. Recent shows the memes you used last "
                        "and the ones you use most."),
         Extra::none, 170},
        {TourAnchor::importButton, Tab::collections, QStringLiteral("Add your own images"),
         QStringLiteral("In Collections, click “＋ Import folder…”. The folder name becomes the collection name, "
                        "and you can change it. Your images stay on this computer."),
         Extra::none, 170},
        {TourAnchor::tabs, Tab::mine, QStringLiteral("Bring your own emoji"),
         QStringLiteral("Your Genmoji, Memoji and emoji work here too. Open My Genmoji, then drop them in or paste "
                        "them (Ctrl+V). Find them in the Mine tab (Ctrl+4). They stay on this computer."),
         Extra::emoji, 330},
        {std::nullopt, Tab::memes, QStringLiteral("Make it yours"),
         QStringLiteral("Open Gorvane from any app with ") + hotKey + QStringLiteral(". Press ") + hotKey
             + QStringLiteral(" now to try it. Change it any time from the system tray icon → Hotkey. "
                              "Allow Accessibility so ↵ can paste for you."),
         Extra::hotkey, 260},
    };
}
