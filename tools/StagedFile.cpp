#include "StagedFile.h"

namespace halvestra::host
{
    StagedFile::StagedFile (const juce::File& targetFile)
        : target (targetFile),
          temporary (targetFile)
    {
    }

    bool StagedFile::write (const std::function<bool (juce::OutputStream&)>& writer)
    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk() || ! writer (stream))
            return false;

        stream.flush();
        return stream.getStatus().wasOk();
    }

    bool StagedFile::moveIntoPlace()
    {
        return temporary.overwriteTargetFileWithTemporary();
    }
}
