/*
 * Reads files from disk without letting their size or their kind hold or flood the caller.
 * readRegularFile opens the path without blocking, checks the open handle, and reads it in chunks
 * up to a byte bound. isRegularFile checks the path alone. parseXmlFile reads through
 * readRegularFile at the document bound, then picks a decoding by byte-order mark before handing
 * the text to the bounded XML reader.
 */
#include "plugin/FileReading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo
{

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File())
        return std::nullopt;

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int handle = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    struct stat info {};
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes)
    {
        // Read to the end, but never past the bound: a file that grew since fstat is refused.
        juce::MemoryOutputStream bytes(static_cast<size_t>(info.st_size));
        char chunk[16384];
        bool failed = false;
        for (;;)
        {
            const auto got = ::read(handle, chunk, sizeof(chunk));
            if (got == 0)
                break;
            if (got < 0)
            {
                // A read interrupted by a signal is retried; any other read error discards
                // everything read so far.
                if (errno == EINTR)
                    continue;
                failed = true;
                break;
            }
            bytes.write(chunk, static_cast<size_t>(got));
            // Checked after each chunk, so at most one chunk beyond maxBytes is buffered before
            // the file is refused.
            if (static_cast<juce::int64>(bytes.getDataSize()) > maxBytes)
            {
                failed = true;
                break;
            }
        }

        if (!failed)
            result = bytes.getMemoryBlock();
    }

    ::close(handle);
    return result;
}

bool isRegularFile(const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file)
{
    const auto bytes = readRegularFile(file, maxDocumentFileBytes);
    if (!bytes.has_value() || bytes->isEmpty())
        return {};

    const auto* data = static_cast<const char*>(bytes->getData());
    const auto size = bytes->getSize();
    // A UTF-16 mark takes two bytes, and the whole block, mark included, goes to the framework's
    // string decoding.
    if (size >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(data)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(data)))
        return xml::parseDocument(juce::String::createStringFromData(data, static_cast<int>(size)));

    // The three-byte UTF-8 mark is skipped, so the UTF-8 reader sees only the text.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark(data))
        return xml::parseUtf8Document(data + 3, size - 3);
    return xml::parseUtf8Document(data, size);
}

} // namespace talvo
