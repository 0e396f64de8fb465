/*
 * Joins base URLs with relative paths and compares the percent-encoded result, with and without
 * slashes at the seam.
 */
#include "Platform/UrlPath.h"

#include <gtest/gtest.h>

TEST(UrlPath, AppendsOneRelativePathWhateverTheSlashes)
{
    struct Case { const char *base, *relative, *expected; } cases[] = {
        {"http://h/api", "v1/events", "http://h/api/v1/events"},
        {"http://h/api/", "v1/events", "http://h/api/v1/events"},
        {"http://h:8787", "index.json", "http://h:8787/index.json"},
        {"http://h/", "//memes/2024/Cat.JPEG", "http://h/memes/2024/Cat.JPEG"},
        // A file name, not URL syntax: nothing in it can end the path.
        {"http://h/c", "memes/a b%20c?d#e.jpg", "http://h/c/memes/a%20b%2520c%3Fd%23e.jpg"},
        {"http://h/c", "memes/café.png", "http://h/c/memes/caf%C3%A9.png"},
    };
    // The relative path is literal text: the percent sign of b%20c is itself encoded, which gives
    // b%2520c.
    for (const Case &c : cases)
        EXPECT_EQ(appendingPath(QUrl(c.base), QString::fromUtf8(c.relative)).toEncoded(), c.expected) << c.relative;
}
