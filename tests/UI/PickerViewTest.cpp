/*
 * Drives a caption edit through the model and checks that the view swaps the search field and grid
 * for the caption page, then restores the grid on cancel.
 */
#include "ViewFixture.h"

#include "UI/PickerFooter.h"
#include "UI/PickerTabBar.h"
#include "UI/SearchField.h"

#include <QLabel>

TEST_F(ViewTest, ShowsTheSearchUIAndOnlyTheCaptionPageWhileACaptionIsEdited)
{
    install(catalogue(30));
    show();
    EXPECT_FALSE(view->inCaptionMode());
    EXPECT_TRUE(view->searchField()->isVisible());
    // With no query typed, the grid lays out all 30 catalogue entries.
    EXPECT_EQ(grid().layout().count(), 30);

    model->beginCaption();
    settle();
    EXPECT_TRUE(view->inCaptionMode());
    EXPECT_TRUE(view->captionPage()->isVisible());
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_FALSE(view->grid()->isVisible());
    // Nothing of the search UI is left for a tour to spotlight.
    EXPECT_TRUE(view->tourAnchors().resolve(view.get()).isEmpty());

    model->cancelCaption();
    settle();
    EXPECT_FALSE(view->inCaptionMode());
    EXPECT_TRUE(view->grid()->isVisible());
}
