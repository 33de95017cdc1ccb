// The editor's page, rebuilt thousands of times in a real window: nothing is left behind.

#include "EditorTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

using namespace halvestra::test;

namespace
{
    size_t heapInUse()
    {
        return mallinfo2().uordblks;
    }
}

TEST (EditorWindow, PageRebuildsLeaveNothingBehind)
{
    // Sanitizers keep their own books of the heap; only plain builds weigh it.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "skipped on purpose: a sanitizer keeps freed memory in quarantine, so the heap can only "
                    "be weighed in the plain build, which runs this test";
#endif

    HalvestraAudioProcessor processor;
    HalvestraAudioProcessorEditor editor (processor);

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
    }

    const auto clickPlusAndMinus = [&editor] (int times)
    {
        for (int i = 0; i < times; ++i)
            (i % 2 == 0 ? editor.octaveUpButtonClicked() : editor.octaveDownButtonClicked());
    };

    clickPlusAndMinus (200);
    pumpMessages (300);

    // Clicks faster than the message loop turns (or a host that does not turn it at all): a
    // rebuild that left a message behind for each of its labels would pile them up here.
    const auto heapBefore = heapInUse();
    clickPlusAndMinus (2000);
    const auto bytesPerRebuild = ((double) heapInUse() - (double) heapBefore) / 2000.0;
    EXPECT_LT (bytesPerRebuild, 64.0);

    pumpMessages (300);
}
