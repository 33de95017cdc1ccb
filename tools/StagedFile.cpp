/*
 * Writes an output to a temporary file tied to its target, then replaces the target with it in a
 * second step. Call write() first and go on to moveIntoPlace() only if it returned true. Failures
 * pass through fail(), which keeps the reason for getError() and returns false, so callers can
 * return its result directly.
 */
#include "StagedFile.h"

namespace halvestra::host
{
    StagedFile::StagedFile (const juce::File& targetFile)
        : target (targetFile)
    {
    }

    bool StagedFile::fail (const juce::String& reason)
    {
        error = "cannot write " + target.getFullPathName() + (reason.isNotEmpty() ? ": " + reason : juce::String());
        return false;
    }

    bool StagedFile::write (const std::function<bool (juce::OutputStream&)>& writer)
    {
        if (target.isDirectory())
            return fail ("it is a folder");

        // The system would only say that something exists where a folder should be made.
        for (auto folder = target.getParentDirectory(); ! folder.isRoot(); folder = folder.getParentDirectory())
            if (folder.exists() && ! folder.isDirectory())
                return fail (folder.getFullPathName() + " is a file, not a folder");

        if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
            return fail (made.getErrorMessage());

        temporary = std::make_unique<juce::TemporaryFile> (target);
        juce::FileOutputStream stream (temporary->getFile());

        if (! stream.openedOk())
            return fail (stream.getStatus().getErrorMessage());

        if (! writer (stream))
            return fail (stream.getStatus().failed() ? stream.getStatus().getErrorMessage() : juce::String());

        // Buffered bytes may fail only when they reach the disk, so the status is read after the
        // flush. The stream closes on return, before any move.
        stream.flush();
        return stream.getStatus().wasOk() || fail (stream.getStatus().getErrorMessage());
    }

    bool StagedFile::moveIntoPlace()
    {
        if (temporary == nullptr)
            return fail ("nothing was written");

        return temporary->overwriteTargetFileWithTemporary() || fail ("it could not replace the file there");
    }
}
