/*
 * Checks the answers and deletion rules of reference counting, and that engine exceptions, thrown
 * as pointers, carry their kind as the message and are freed by the catcher.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Exception.h"
#include "engine/ULRefCounted.h"

namespace {

struct Probe : ULRefCounted {
    explicit Probe(int* deaths) : deaths(deaths) {}
    // Counts through an outside pointer, because the object is already gone when the test looks.
    ~Probe() override { ++*deaths; }
    int* deaths;
};

TEST(RefCounted, LastReleaseDeletesAndAnswersZero)
{
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(p->retain(), 1);
    EXPECT_EQ(p->retain(), 2);
    EXPECT_EQ(p->release(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(p->release(), 0);
    EXPECT_EQ(deaths, 1);
}

TEST(RefCounted, ReleaseWithoutRetainAnswersMinusOneAndKeepsObject)
{
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(p->release(), -1);
    EXPECT_EQ(deaths, 0);
    // The unmatched release() deleted nothing, so the test still owns the object.
    delete p;
    EXPECT_EQ(deaths, 1);
}

TEST(Exceptions, KindIsTheWholeMessageAndCatchersFreeThem)
{
    try {
        throwIOException();
    } catch (IOException* e) {
        EXPECT_STREQ(e->what(), "IOException");
        deleteException(e);
    }
    try {
        throwRCException();
    } catch (RCException* e) {
        EXPECT_STREQ(e->what(), "RCException");
        deleteException(e);
    }
    deleteException(nullptr);
}

} // namespace
