#include "UI/Picker/ViewFixture.h"

#include "UI/Kit/Coalescer.h"


TEST_F(ViewTest, ABurstOfModelChangesIsOneRefreshAtTheNextTurn)
{
    install(catalogue(30));
    int runs = 0;
    Coalescer coalescer([&] { ++runs; });
    coalescer.watch(model.get());
    // A search republishes several fields; five searches, many signals.
    for (int i = 0; i < 5; ++i)
        model->runSearch(i % 2 ? "" : " ");
    model->setStatus("done");
    EXPECT_EQ(runs, 0);
    settle();
    EXPECT_EQ(runs, 1);
    settle();
    EXPECT_EQ(runs, 1);
    model->setSelected(3);
    settle();
    EXPECT_EQ(runs, 2);
    // Work its owner did itself leaves nothing pending.
    model->setSelected(4);
    coalescer.cancel();
    settle();
    EXPECT_EQ(runs, 2);
}
