#pragma once

#include <juce_core/juce_core.h>

#include "plugin/SafeXml.h"

#include <memory>
#include <optional>

namespace talvo
{

// The largest preset or settings document read from disk: the bound of every document the
// instrument reads. A real preset is about 5 KB and the settings file far less; anything
// larger is not one of the instrument's files.
inline constexpr juce::int64 maxDocumentFileBytes = xml::maxDocumentBytes;

// The bytes of a regular file of at most `maxBytes`, following symbolic links; nothing for a
// missing file, a folder, a FIFO, a device or a file above the bound. The file is opened
// without waiting and checked on the open handle, so neither a FIFO without a writer nor a
// link to an endless device can hold the caller, whatever replaced the file since it was listed.
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes);

// Whether the path names a regular file, following symbolic links.
bool isRegularFile(const juce::File& file);

// The XML document of a regular file of at most maxDocumentFileBytes, read as the framework
// reads a document file (a byte-order mark selects UTF-16, anything else is UTF-8) but through
// the bounded reader of SafeXml.h; null when the file is not read, is not valid UTF-8, or its
// text does not pass that reader.
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file);

} // namespace talvo
