// The bounded document reader that saved states and preset files go through: what it takes,
// what it refuses before the framework's recursive parser sees it, also when read from a file.

#include <gtest/gtest.h>

#include "plugin/FileReading.h"
#include "plugin/SafeXml.h"

#include <atomic>
#include <string>

namespace
{

using namespace talvo;

// Writes depth opening tags and then depth closing tags; for example, nested(2) gives
// "<a><a></a></a>". The open tag may carry attributes whose values look like closing text.
std::string nested(int depth, const std::string& open = "<a>", const std::string& close = "</a>")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// One empty element with attributes x0 to x(count-1); for example, withAttributes(2) gives `<a
// x0="1" x1="1"/>`.
std::string withAttributes(int count)
{
    std::string text = "<a";
    for (int i = 0; i < count; ++i)
        text += " x" + std::to_string(i) + "=\"1\"";
    return text + "/>";
}

// The root plus count-1 children, so count elements in all; for example, withElements(3) gives
// "<a><b/><b/></a>", and a count of 0 or 1 gives the root alone.
std::string withElements(int count)
{
    std::string text = "<a>";
    for (int i = 1; i < count; ++i)
        text += "<b/>";
    return text + "</a>";
}

// `elements` children of the root with `perElement` attributes each, then `extra` more
// children with one attribute.
std::string withAttributesOnElements(int elements, int perElement, int extra)
{
    // The root has no attributes, so the document holds elements*perElement + extra attributes in
    // total.
    std::string text = "<r>";
    for (int e = 0; e < elements; ++e)
    {
        text += "<e";
        for (int i = 0; i < perElement; ++i)
            text += " x" + std::to_string(i) + "='1'";
        text += "/>";
    }
    for (int e = 0; e < extra; ++e)
        text += "<e x='1'/>";
    return text + "</r>";
}

TEST(SafeXml, TakesWellFormedDocumentsWithinTheBoundsAndRefusesTheRest)
{
    // The number of elements that can each carry the per-element maximum within the total; the
    // case that adds one more single-attribute element must then be refused.
    constexpr int full = xml::maxAttributes / xml::maxAttributesPerElement;
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    // Each case is checked twice, and isWithinBounds and parseDocument must agree on it. The cases
    // cover nesting at and past the depth limit (also with tag-like text inside values), empty and
    // comment-only text, unterminated constructs, malformed attributes and references, and each
    // count limit at its maximum and one above.
    const Case cases[] = {
        { "a state",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS presetName=\"Rock &amp; Roll &#233;&#x4E2D;\">"
          "<PARAM id=\"vcf_cutoff\" value=\"440\"/><MORPH_SNAPSHOTS hasA='1' a_vcf_cutoff='200'/></PARAMETERS>",
          true },
        { "pretty printed, with comments, an instruction and character data",
          "<!-- c --> <?pi x?>\n<a>\n  <!-- <b> --><?p <c>?><![CDATA[<d>]]>\n  <b k = 'v>w' />text &lt;</a >", true },
        { "text after the root is not looked at", "<a/><b><c>", true },
        { "entity names of letters and digits", "<a v=\"&nbsp1;\">&x;</a>", true },
        { "nested as deep as allowed", nested(xml::maxNestingDepth), true },
        { "nested one deeper", nested(xml::maxNestingDepth + 1), false },
        { "nested 30000 deep", nested(30000), false },
        { "'/>' inside values does not close the elements", nested(xml::maxNestingDepth + 1, "<a v=\"/>\">"), false },
        { "'</a>' inside values does not close them either", nested(xml::maxNestingDepth + 1, "<a v='</a>'>"), false },
        { "empty text", "", false },
        { "blank text", " \n ", false },
        { "only a comment", "<!-- x -->", false },
        { "a byte order mark in the text", "\xef\xbb\xbf<a/>", false },
        { "a document type declaration", "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><a>&e;</a>", false },
        { "a character data section before the root", "<![CDATA[x]]><a/>", false },
        { "cut short", "<a><b/>", false },
        { "cut inside a tag", "<a><b x=\"1", false },
        { "unterminated comment", "<a><!-- </a>", false },
        { "unterminated character data", "<a><![CDATA[</a>", false },
        { "unterminated instruction", "<a><? </a>", false },
        { "'<' inside a value", "<a v=\"<b>\"/>", false },
        { "unquoted value", "<a v=1/>", false },
        { "attribute without value", "<a v/>", false },
        { "attributes not separated", "<a x='1'y='2'/>", false },
        { "blank after '<'", "< a/>", false },
        { "tag name starting with a digit", "<1a/>", false },
        { "end tag without name", "<a></>", false },
        { "ampersand alone", "<a v=\"R & R\"/>", false },
        { "reference without ';'", "<a>&amp</a>", false },
        { "reference reaching past the value", "<a v=\"&x\"/>;", false },
        { "empty numeric reference", "<a>&#;</a>", false },
        { "empty hexadecimal reference", "<a v=\"&#x;\"/>", false },
        { "reference to character 0", "<a>&#0;</a>", false },
        { "reference to a surrogate", "<a>&#xD800;</a>", false },
        { "reference beyond Unicode", "<a>&#1114112;</a>", false },
        { "reference to the last code point", "<a>&#x10FFFF;&#1114111;</a>", true },
        { "attributes on one element as many as allowed", withAttributes(xml::maxAttributesPerElement), true },
        { "one attribute more", withAttributes(xml::maxAttributesPerElement + 1), false },
        { "attributes in all as many as allowed", withAttributesOnElements(full, xml::maxAttributesPerElement, 0), true },
        { "one attribute more in all", withAttributesOnElements(full, xml::maxAttributesPerElement, 1), false },
        { "elements as many as allowed", withElements(xml::maxElements), true },
        { "one element more", withElements(xml::maxElements + 1), false },
    };

    for (const auto& c : cases)
    {
        // Converted from UTF-8 with an explicit length, so bytes such as the byte order mark reach
        // the reader exactly as written.
        const juce::String text = juce::String::fromUTF8(c.text.data(), (int)c.text.size());
        EXPECT_EQ(xml::isWithinBounds(text), c.accepted) << c.what;
        const auto document = xml::parseDocument(text);
        // parseDocument must return null exactly when the bound check refuses.
        EXPECT_EQ(document != nullptr, c.accepted) << c.what;
    }
}

TEST(SafeXml, RefusesTextLongerThanTheSizeLimitEvenWhenWellFormed)
{
    // frame is the document with an empty value, 9 bytes long. Filling the value with
    // maxDocumentBytes minus 9 x's makes the text exactly the limit; a limit of 1000 would give
    // 991 x's.
    const std::string frame = "<a v=\"\"/>";
    const std::string fits = "<a v=\"" + std::string((size_t)xml::maxDocumentBytes - frame.size(), 'x') + "\"/>";
    ASSERT_EQ(fits.size(), (size_t)xml::maxDocumentBytes);
    EXPECT_NE(xml::parseDocument(fits), nullptr);
    // The juce::String entry and the raw UTF-8 byte entry must both accept text of exactly the
    // limit.
    EXPECT_NE(xml::parseUtf8Document(fits.data(), fits.size()), nullptr);

    // One trailing blank, which is well-formed whitespace, makes the text one byte over, and both
    // entries must refuse it; the limit is therefore inclusive and counted in bytes.
    const std::string over = fits + " ";
    EXPECT_EQ(xml::parseDocument(over), nullptr);
    EXPECT_EQ(xml::parseUtf8Document(over.data(), over.size()), nullptr);
}

TEST(SafeXml, DeepNestingIsRefusedWithoutRecursionOnASmallStack)
{
    // A host may restore state on a thread with a small stack; the framework's parser would
    // need one frame per level.
    struct SmallStack : juce::Thread
    {
        // A 64 KiB stack for this thread.
        SmallStack() : juce::Thread("small stack", 64 * 1024) {}
        void run() override
        {
            // Each level is 3 bytes of "<a>" and 4 bytes of "</a>", so 30000 levels make 210000
            // bytes.
            const std::string text = nested(30000); // 0.2 MB, within the size limit
            refused = xml::parseUtf8Document(text.data(), text.size()) == nullptr;
        }
        std::atomic<bool> refused { false };
    };

    SmallStack thread;
    ASSERT_TRUE(thread.startThread());
    // Waits at most 20 seconds, so a thread that never finishes fails the test rather than hanging
    // it.
    ASSERT_TRUE(thread.waitForThreadToExit(20000));
    EXPECT_TRUE(thread.refused);
}

TEST(SafeXml, DocumentFilesGoThroughTheSameBounds)
{
    const auto folder = juce::File::createTempFile("safe-xml");
    ASSERT_TRUE(folder.createDirectory());
    const auto write = [&](const char* name, const void* bytes, size_t size)
    {
        const auto file = folder.getChildFile(name);
        file.replaceWithData(bytes, size);
        return file;
    };
    const auto writeText = [&](const char* name, const std::string& text) { return write(name, text.data(), text.size()); };

    // Little-endian UTF-16 bytes after their byte order mark; the expected attribute is the same
    // character the plain UTF-8 case expects.
    const unsigned char utf16[] = { 0xff, 0xfe, '<', 0, 'a', 0, ' ', 0, 'n', 0, '=', 0, '"', 0, 0xe9, 0, '"', 0, '/', 0, '>', 0 };
    // ASCII text as UTF-16, big-endian, with its byte order mark.
    const auto utf16Of = [](const std::string& text)
    {
        // Each ASCII byte is preceded by a zero high byte; for example, "ab" becomes FE FF 00 'a'
        // 00 'b'.
        std::string bytes = "\xfe\xff";
        for (char c : text)
            bytes += std::string(1, '\0') + c;
        return bytes;
    };

    struct Case
    {
        const char* what;
        juce::File file;
        const char* expectedName; // the root's attribute "n", or nullptr when refused
    };
    // Reading a file must apply the same limits as reading a string. The cases cover three
    // encodings, UTF-16 nesting around the depth limit, invalid and truncated UTF-8, a root
    // followed by maxDocumentBytes blanks, and 20000 levels of nesting.
    const Case cases[] = {
        { "UTF-8", writeText("plain.xml", "<a n=\"\xc3\xa9\"/>"), "\xc3\xa9" },
        { "UTF-8 with a byte order mark", writeText("bom.xml", "\xef\xbb\xbf<a n=\"x\"/>"), "x" },
        { "UTF-16 with a byte order mark", write("utf16.xml", utf16, sizeof(utf16)), "\xc3\xa9" },
        { "UTF-16 nested as deep as allowed", writeText("fits16.xml", utf16Of(nested(xml::maxNestingDepth - 1, "<a n='y'>"))), "y" },
        { "UTF-16 nested one deeper", writeText("deep16.xml", utf16Of(nested(xml::maxNestingDepth + 1))), nullptr },
        { "invalid UTF-8", writeText("bad.xml", "<a n=\"\xc3\"/>"), nullptr },
        { "cut inside a character", writeText("cut.xml", "<a n=\"\xe4\xb8"), nullptr },
        { "too large", writeText("large.xml", "<a n=\"x\"/>" + std::string((size_t)xml::maxDocumentBytes, ' ')), nullptr },
        { "nested 20000 deep", writeText("deep.xml", nested(20000)), nullptr },
    };
    for (const auto& c : cases)
    {
        // A null expected name means the file must be refused; the ASSERT stops the test on a
        // mismatch before any attribute of a missing document is read.
        const auto document = parseXmlFile(c.file);
        ASSERT_EQ(document != nullptr, c.expectedName != nullptr) << c.what;
        if (document != nullptr)
        {
            EXPECT_EQ(document->getStringAttribute("n"), juce::String::fromUTF8(c.expectedName)) << c.what;
        }
    }
    folder.deleteRecursively();
}

TEST(SafeXml, AValueTreeLeavesTextOutAndTakesTheFirstOfRepeatedAttributes)
{
    // Attribute a is repeated, and P holds text, an element and a character data section.
    const auto document = xml::parseDocument("<R a='1' b='2' a='3'><P id='x'>text<Q/><![CDATA[more]]></P></R>");
    ASSERT_NE(document, nullptr);
    const auto tree = xml::toValueTree(*document);

    EXPECT_EQ(tree.getType().toString(), juce::String("R"));
    // Two properties from three attributes: the first a, with the value '1', is kept and the later
    // one is dropped.
    EXPECT_EQ(tree.getNumProperties(), 2);
    EXPECT_EQ(tree.getProperty("a").toString(), juce::String("1"));
    EXPECT_EQ(tree.getProperty("b").toString(), juce::String("2"));
    ASSERT_EQ(tree.getNumChildren(), 1);
    const auto p = tree.getChild(0);
    EXPECT_EQ(p.getProperty("id").toString(), juce::String("x"));
    // The text and the character data are left out, so Q is P's only child.
    ASSERT_EQ(p.getNumChildren(), 1);
    EXPECT_EQ(p.getChild(0).getType().toString(), juce::String("Q"));
}

} // namespace
