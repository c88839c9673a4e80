/*
 * Guards the framework's XML parser by walking the text once before juce::parseXML may see it.
 * BoundsCheck keeps a single cursor that every helper moves forward, plus element and attribute
 * counts for the whole walk. parseUtf8Document checks the byte count and UTF-8 validity and passes
 * the text to parseDocument. parseDocument checks the size and runs BoundsCheck before it parses.
 * toValueTree then turns the parsed element into a value tree, recursing once per nesting level.
 */
#include "plugin/SafeXml.h"

#include <cstring>

namespace talvo::xml
{
namespace
{

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNameStart(char c) { return isLetter(c) || c == '_' || c == ':'; }

bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

// The -1 for any other character is what ends the digit loop in skipReference.
int hexDigitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass over a zero-terminated UTF-8 text with an explicit depth counter. Every structural
// character is ASCII, so the bytes of other characters are plain text to it. Each step either
// moves forward or gives up, so the walk is linear in the text's length.
class BoundsCheck
{
public:
    explicit BoundsCheck(const char* text) : p(text) {}

    // The text after the root element's end is never read, so trailing junk does not fail the
    // check.
    bool run()
    {
        if (!skipProlog() || *p != '<')
            return false;

        bool empty = false;
        if (!readStartTag(empty))
            return false;
        if (empty)
            return true;

        // depth counts the open elements, the root included, so the walk returns as soon as the
        // root's end tag brings it back to zero.
        for (int depth = 1;;)
        {
            const char c = *p;
            if (c == 0)
                return false;

            if (c == '&')
            {
                if (!skipReference())
                    return false;
                continue;
            }

            if (c != '<')
            {
                ++p;
                continue;
            }

            // Reading p[1] stays in the text: c is '<' here, so p[1] is at worst the terminating
            // zero.
            if (p[1] == '/')
            {
                if (!readEndTag())
                    return false;
                if (--depth == 0)
                    return true;
                continue;
            }

            // "<!DOCTYPE" is not comment-like and then fails readStartTag's name check, so a
            // document type declaration refuses the text.
            bool skipped = false;
            if (!skipCommentLike(skipped))
                return false;
            if (skipped)
                continue;

            if (!readStartTag(empty))
                return false;
            // Self-closing elements never raise depth; with the root at depth 1, at most
            // maxNestingDepth levels in all are accepted.
            if (!empty && ++depth > maxNestingDepth)
                return false;
        }
    }

private:
    const char* p;
    int elements = 0;
    int attributes = 0;

    // strncmp stops at the terminating zero on a mismatch, so a short tail is never read past its
    // end.
    bool startsWith(const char* prefix) const { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

    bool skipPast(const char* terminator)
    {
        const char* found = std::strstr(p, terminator);
        if (found == nullptr)
            return false;
        p = found + std::strlen(terminator);
        return true;
    }

    bool skipSpaces()
    {
        const char* start = p;
        while (isSpace(*p))
            ++p;
        return p != start;
    }

    void skipName()
    {
        while (isNameChar(*p))
            ++p;
    }

    // A comment, a processing instruction or a character data section. `skipped` tells
    // whether one was there; false when one starts but never ends.
    bool skipCommentLike(bool& skipped)
    {
        // skipped starts true and falls back to false only when no opener matches; a false result
        // means an opener with no closer.
        skipped = true;
        if (startsWith("<!--"))
            return (p += 4, skipPast("-->"));
        if (startsWith("<?"))
            return (p += 2, skipPast("?>"));
        if (startsWith("<![CDATA["))
            return (p += 9, skipPast("]]>"));
        skipped = false;
        return true;
    }

    // Comments and processing instructions, the XML declaration among them, may come before the
    // root; a CDATA section there is refused.
    bool skipProlog()
    {
        for (;;)
        {
            skipSpaces();
            if (startsWith("<![CDATA["))
                return false;

            bool skipped = false;
            if (!skipCommentLike(skipped))
                return false;
            if (!skipped)
                return true;
        }
    }

    // A character or entity reference: decimal or hexadecimal for a Unicode scalar value, or
    // a name of letters and digits.
    bool skipReference()
    {
        ++p; // '&'
        if (*p == '#')
        {
            ++p;
            const bool hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;

            const int base = hex ? 16 : 10;
            // 0x10ffff has 6 hex digits and 1114111 has 7 decimal ones, and capping the digit
            // count also keeps code far inside a long.
            const int maxDigits = hex ? 6 : 7; // enough for 0x10ffff either way
            long code = 0;
            int digits = 0;
            for (int value; (value = hex ? hexDigitValue(*p) : (isDigit(*p) ? *p - '0' : -1)) >= 0; ++p)
            {
                if (++digits > maxDigits)
                    return false;
                code = code * base + value;
            }
            if (digits == 0 || *p != ';')
                return false;
            ++p;
            // Refuses "&#0;" and the surrogates: "&#xD800;" gives 55296, which lies in
            // 0xd800..0xdfff.
            return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        }

        // A named reference is only checked for form (1 to 32 letters or digits, then ';'), not
        // looked up.
        int length = 0;
        for (; isLetter(*p) || isDigit(*p); ++p)
            if (++length > 32)
                return false;
        if (length == 0 || *p != ';')
            return false;
        ++p;
        return true;
    }

    bool readQuotedValue()
    {
        // The opening quote sets the closer, so the other quote character is plain text inside the
        // value.
        const char quote = *p++;
        for (;;)
        {
            const char c = *p;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == 0 || c == '<')
                return false;
            if (c == '&')
            {
                if (!skipReference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    // '<', a name, attributes of the form name="value" or name='value', then '>' or '/>'
    // (`empty`).
    bool readStartTag(bool& empty)
    {
        ++p; // '<'
        // elements counts across the whole document, not per level.
        if (!isNameStart(*p) || ++elements > maxElements)
            return false;
        skipName();

        for (int count = 0;;)
        {
            // At least one space must come before each attribute: in <a b="1"c="2"> no space comes
            // before c, so the tag is refused.
            const bool spaced = skipSpaces();
            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                empty = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                empty = false;
                return true;
            }

            if (!spaced || !isNameStart(*p))
                return false;
            skipName();
            skipSpaces();
            if (*p != '=')
                return false;
            ++p;
            skipSpaces();
            if ((*p != '"' && *p != '\'') || !readQuotedValue())
                return false;
            // count bounds this element's attributes and attributes the document's total.
            if (++count > maxAttributesPerElement || ++attributes > maxAttributes)
                return false;
        }
    }

    bool readEndTag()
    {
        p += 2; // "</"
        if (!isNameStart(*p))
            return false;
        skipName();
        skipSpaces();
        if (*p != '>')
            return false;
        ++p;
        return true;
    }
};

} // namespace

bool isWithinBounds(const juce::String& text)
{
    return BoundsCheck(text.toRawUTF8()).run();
}

std::unique_ptr<juce::XmlElement> parseDocument(const juce::String& text)
{
    // The size check comes first, so the walk only ever runs over at most maxDocumentBytes.
    if (text.getNumBytesAsUTF8() > (size_t)maxDocumentBytes || !isWithinBounds(text))
        return {};
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parseUtf8Document(const char* bytes, size_t numBytes)
{
    // Once numBytes is at most maxDocumentBytes, the casts to int cannot overflow.
    if (bytes == nullptr || numBytes == 0 || numBytes > (size_t)maxDocumentBytes
        || !juce::CharPointer_UTF8::isValidString(bytes, (int)numBytes))
        return {};
    return parseDocument(juce::String::fromUTF8(bytes, (int)numBytes));
}

juce::ValueTree toValueTree(const juce::XmlElement& element)
{
    // The framework's own conversion of the attributes, in one pass over them (reading them
    // one by one by index would walk the list from its start every time).
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes(element);

    juce::ValueTree tree(element.getTagName());
    for (int i = 0; i < attributes.size(); ++i)
    {
        const auto name = attributes.getName(i);
        // The hasProperty check keeps the first of any repeated attribute name.
        if (!tree.hasProperty(name))
            tree.setProperty(name, attributes.getValueAt(i), nullptr);
    }

    // Text children are left out; the recursion is only as deep as the nesting that parseDocument
    // allowed.
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            tree.appendChild(toValueTree(*child), nullptr);
    return tree;
}

} // namespace talvo::xml
