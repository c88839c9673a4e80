#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace talvo::xml
{

// What the instrument accepts as a document, a saved state or a preset file. A real state is
// about 7 KB with 77 elements and 260 attributes nested two deep; a preset is smaller. The
// bounds are generous for that, yet keep reading any accepted document, and every save after
// it, far below what a host notices. Anything beyond them is text that does not parse.
constexpr int maxDocumentBytes = 256 * 1024;
constexpr int maxNestingDepth = 8;
constexpr int maxElements = 1024;
constexpr int maxAttributesPerElement = 512;
constexpr int maxAttributes = 4096;

// Whether the text is a document within the bounds above that the framework's XML parser reads
// the way an XML reader would. The framework's parser is recursive (deep nesting overflows the
// stack), reads entity references past the end of an attribute value and expands document type
// declarations; this check walks the text once, without recursion, and refuses everything the
// instrument's documents never hold: nesting deeper than maxNestingDepth, a document type
// declaration, a '<' inside an attribute value, an attribute without a quoted value, a
// malformed character or entity reference. Whitespace, comments and processing instructions
// may stand between the parts; the text after the root element is not looked at.
bool isWithinBounds(const juce::String& text);

// The root element of the text, or null when the text is longer than maxDocumentBytes, fails
// isWithinBounds or does not parse.
std::unique_ptr<juce::XmlElement> parseDocument(const juce::String& text);

// The root element of a document held as UTF-8 bytes (a zero byte ends the text early): null
// when there are more than maxDocumentBytes, the bytes are not valid UTF-8 (the framework's
// parser would step over the end of a text that ends inside a multi-byte character) or the
// text does not pass parseDocument.
std::unique_ptr<juce::XmlElement> parseUtf8Document(const char* bytes, size_t numBytes);

// The element as a value tree, as juce::ValueTree::fromXml makes it, except that text
// elements (which a value tree cannot hold) are left out and, of attributes repeated on one
// element, only the first counts. For elements read by parseDocument, so nested no deeper than
// maxNestingDepth.
juce::ValueTree toValueTree(const juce::XmlElement& element);

} // namespace talvo::xml
