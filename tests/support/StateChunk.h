#pragma once
// Frames any text as the framework frames a saved state: the magic "VC2!", the text's length
// (32 bits, little-endian), the text and a zero byte. Lets tests and benchmarks hand the
// state loader documents the instrument would never write itself.

#include <juce_core/juce_core.h>

#include <string>

namespace talvo::test
{

inline std::string chunkAround(const std::string& text)
{
    std::string chunk = "VC2!";
    const auto length = (juce::uint32)text.size();
    for (int i = 0; i < 4; ++i)
        chunk += (char)((length >> (8 * i)) & 0xff);
    return chunk + text + '\0';
}

} // namespace talvo::test
