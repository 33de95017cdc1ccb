// The pool that holds long system-exclusive messages while they wait.

#include "engine/SysexPool.h"

#include <gtest/gtest.h>

TEST (SysexPool, StoresInARingAndReclaimsInArrivalOrder)
{
    halvestra::SysexPool pool;
    // The two 40-byte messages below fill the first 80 of these 100 bytes, so 20 stay free at the
    // end.
    pool.reserve (100, 4);

    const uint8_t bytes[64] = { 1, 2, 3 };
    const auto a = pool.store (bytes, 40);
    const auto b = pool.store (bytes, 40);
    EXPECT_GE (a, 0);
    EXPECT_GE (b, 0);
    EXPECT_EQ (pool.store (bytes, 30), -1) << "no room at the end, and the front is still in use";

    pool.release (b);
    EXPECT_EQ (pool.store (bytes, 30), -1) << "space comes back only once the older message has gone";

    pool.release (a);
    EXPECT_EQ (pool.getNumStored(), 0u);

    // Starting one byte in keeps all 60 bytes inside the 64-byte array and makes the first stored
    // byte 2, where the earlier messages began with 1.
    const auto c = pool.store (bytes + 1, 60);
    ASSERT_GE (c, 0);
    EXPECT_EQ (pool.getSize (c), 60);
    EXPECT_EQ (pool.getData (c)[0], 2);
    EXPECT_EQ (pool.store (bytes, 100), -1) << "never as large as the whole pool";
}
