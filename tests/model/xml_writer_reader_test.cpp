/*
 * Pins down the memory stream, the XML writer and the XML reader, first each alone and then
 * together in a round trip. The writer tests compare whole documents byte by byte and have xmllint
 * confirm many of them. The reader tests feed strings to a recording handler and compare its
 * events, or only whether the parse succeeds. The reader is deliberately checked as a dialect of
 * its own: it takes some input that XML forbids and refuses some that XML allows, so xmllint can't
 * serve as the measure there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/data_stream.h"
#include "model/xml_reader.h"
#include "model/xml_writer.h"
#include "tests/model/xml_test_support.h"

namespace zet::model::test {
namespace {

// Includes the line feed, so expected documents can be written as this constant followed directly
// by the root element.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

TEST(MemoryStream, WriteOverwritesThenAppendsAndReadCountsEvenAtTheEnd) {
  std::vector<uint8_t> bytes;
  MemoryStream stream(bytes);
  uint32_t written = 0;
  ASSERT_TRUE(stream.write("abcdef", 6, &written));
  stream.rewind();
  // Overwrites a and b and leaves the position at 2. The next seven bytes cover the remaining four
  // and append three, which gives a length of 9.
  ASSERT_TRUE(stream.write("XY", 2, &written));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "XYcdef");
  ASSERT_TRUE(stream.write("1234567", 7, &written));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "XY1234567");
  // The count is added to, not set: 6 + 2 + 7 = 15, though the stream holds only 9 bytes.
  EXPECT_EQ(written, 15u);
  uint32_t size = 0;
  ASSERT_TRUE(stream.size(size));
  EXPECT_EQ(size, 9u);

  char buffer[16] = {};
  uint32_t total = 0;
  stream.rewind();
  // Asking for more than is left still succeeds and delivers the 9 bytes there are. Only a read
  // that starts at the end fails, and it leaves the total as it was.
  ASSERT_TRUE(stream.read(buffer, 16, &total));
  EXPECT_EQ(std::string(buffer, total), "XY1234567");
  EXPECT_FALSE(stream.read(buffer, 4, &total));
  EXPECT_EQ(total, 9u);
}

TEST(MemoryStream, ReadOnlyStreamRefusesWrites) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // The const vector is what makes this stream read-only. The calls below also show that the count
  // pointer may be null.
  MemoryStream stream(bytes);
  EXPECT_TRUE(stream.isReadOnly());
  EXPECT_FALSE(stream.write("x", 1, nullptr));
  uint8_t buffer[2] = {};
  ASSERT_TRUE(stream.read(buffer, 2, nullptr));
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(stream.position(), 2u);
}

// The layout rules: one space of indent per level, "/>" for an element without content, text on
// the same line as its tags, and an end tag on a line of its own after child elements.
TEST(XmlWriter, WritesTheFixedLayout) {
  const std::string document = writeDocument(true, [](XmlWriter& writer) {
    writer.openElement("Root");
    writer.attribute("Name", u"a");
    writer.openElement("Empty");
    writer.attributeNarrow("Count", "3");
    writer.closeElement("Empty");
    writer.openElement("Text");
    writer.text(u"hello");
    // Comes after the text, when the start tag is already closed, so it is dropped and the
    // document stays well-formed.
    writer.attribute("Late", u"dropped");
    writer.closeElement("Text");
    writer.openElement("Outer");
    writer.openElement("Inner");
    writer.textNarrow("1033");
    writer.closeElement("Inner");
    writer.closeElement("Outer");
    writer.closeElement("Root");
  });
  EXPECT_EQ(document, "\xEF\xBB\xBF" + kDeclaration +
                          "<Root Name=\"a\">\n"
                          " <Empty Count=\"3\"/>\n"
                          " <Text>hello</Text>\n"
                          " <Outer>\n"
                          "  <Inner>1033</Inner>\n"
                          " </Outer>\n"
                          "</Root>\n");
  EXPECT_TRUE(xmllintAccepts(document));
}

TEST(XmlWriter, EscapesAndEncodesCharacters) {
  const std::string document = writeDocument(false, [](XmlWriter& writer) {
    writer.openElement("e");
    writer.attribute("v", u"<a & 'b' \"c\">\u00e9\u20ac\U0001F600");
    // The narrow byte E9 is taken as one character and comes out as the two UTF-8 bytes C3 A9; it
    // is not copied through, which would give invalid UTF-8.
    writer.textNarrow("x<\xe9");
    writer.closeElement("e");
  });
  EXPECT_EQ(document, kDeclaration +
                          "<e v=\"&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">"
                          "x&lt;\xC3\xA9</e>\n");
  EXPECT_TRUE(xmllintAccepts(document));
}

// A surrogate without its partner is written as U+FFFD and the unit after
// it stays, in attributes and in texts alike; a pair is one character.
TEST(XmlWriter, ALoneSurrogateBecomesTheReplacementCharacterAndKeepsWhatFollows) {
  // Expected bytes follow from the pairing: D800 with DC00 is U+10000, written F0 90 80 80, and
  // D83D with DE00 is U+1F600, written F0 9F 98 80. In the row with two high surrogates the first
  // one must not swallow the second, which still has its partner.
  const struct {
    std::u16string text;
    std::string written;
  } cases[] = {
      {{u'a', 0xD83D}, "a\xEF\xBF\xBD"},                                   // a high one at the end
      {{0xDE00}, "\xEF\xBF\xBD"},                                          // a low one alone
      {{u'H', 0xD800, u'p', u'x'}, "H\xEF\xBF\xBDpx"},                     // a high one before a character
      {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},        // two high ones, the second paired
      {{0xDC00, 0xD800, u'<'}, "\xEF\xBF\xBD\xEF\xBF\xBD&lt;"},           // a low one before a high one
      {{0xD83D, 0xDE00, u'&'}, "\xF0\x9F\x98\x80&amp;"},                   // a pair
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.written);
    const std::string document = writeDocument(false, [&](XmlWriter& writer) {
      writer.openElement("e");
      writer.attribute("v", test.text.c_str());
      writer.text(test.text.c_str());
      writer.closeElement("e");
    });
    EXPECT_EQ(document, kDeclaration + "<e v=\"" + test.written + "\">" + test.written + "</e>\n");
    EXPECT_TRUE(xmllintAccepts(document));
  }
}

// XML has no form for U+0000: a text holding one fails the writer instead
// of being written up to it and read back as another text.
TEST(XmlWriter, ATextWithANulFailsTheWriterInsteadOfBeingCut) {
  // The length is given because a plain literal would end at the zero; this text has five units
  // with the zero in the middle.
  const CString withNul(std::u16string(u"ab\0cd", 5));
  for (bool asAttribute : {true, false}) {
    std::vector<uint8_t> bytes;
    MemoryStream stream(bytes);
    XmlWriter writer(&stream, false);
    writer.openElement("e");
    if (asAttribute) {
      writer.attribute("v", withNul);
    } else {
      writer.text(withNul);
    }
    writer.closeElement("e");
    writer.flush();
    EXPECT_TRUE(writer.hasFailed()) << asAttribute;
  }
  // The counterpart without the zero, which is written in full.
  const std::string whole = writeDocument(false, [](XmlWriter& writer) {
    writer.openElement("e");
    writer.attribute("v", CString(u"abcd"));
    writer.closeElement("e");
  });
  EXPECT_EQ(kDeclaration + "<e v=\"abcd\"/>\n", whole);
}

// A stream that accepts a limited number of bytes, then refuses.
class ShortStream : public DataStream {
 public:
  explicit ShortStream(uint32_t limit) : limit_(limit) {}
  bool read(void*, uint32_t, uint32_t*) override { return false; }
  bool write(const void* data, uint32_t count, uint32_t* written) override {
    ++writes;
    // All or nothing: a block larger than what is left is refused whole and the limit stays. The
    // attempt has been counted by then, so refused writes show in the counter too.
    if (count > limit_) return false;
    limit_ -= count;
    bytes.append(static_cast<const char*>(data), count);
    if (written) *written += count;
    return true;
  }
  bool size(uint32_t& out) const override {
    out = static_cast<uint32_t>(bytes.size());
    return true;
  }
  void rewind() override {}
  std::string bytes;
  int writes = 0;

 private:
  uint32_t limit_;
};

TEST(XmlWriter, FailedWriteDropsTheRestOfTheOutput) {
  // The text alone is 9000 bytes. A first buffer of about 4096 fits into the limit and leaves some
  // 900, so the second is refused: two attempts, and no more than one buffer stored.
  ShortStream stream(5000);
  {
    // The block ends the writer's life before the counts are checked, so a write during its
    // destruction would be noticed as well.
    XmlWriter writer(&stream, false);
    writer.openElement("r");
    for (int i = 0; i < 3000; ++i) writer.text(u"abc");  // three buffers' worth
    writer.closeElement("r");
    writer.flush();
    EXPECT_TRUE(writer.hasFailed());
  }
  EXPECT_LE(stream.bytes.size(), XmlWriter::kBufferSize);
  EXPECT_EQ(stream.writes, 2);  // nothing is handed on after the failure
}

TEST(XmlWriterReader, RoundTripKeepsEveryCharacterAcrossBufferBoundaries) {
  // Long texts of multi-byte characters cross the 4096-byte buffer at every
  // offset, so an encoded character must never be split by a flush.
  CString longText;
  // One round of three characters takes 3 + 4 + 5 bytes, the ampersand being written as an entity.
  // A thousand rounds make 12000 bytes, well over two buffers.
  for (int i = 0; i < 3000; ++i) longText += (i % 3 == 0) ? u"\u20ac" : (i % 3 == 1 ? u"\U0001F600" : u"&");
  const std::vector<CString> values = {
      u"",
      u"plain",
      u"<>&'\" all five",
      u"&amp; stays literal text",
      u"tab\tand\nline feed",
      u"\u00e4\u00f6\u00fc \u4e2d\u6587 \u0416",
      u"\U00010348\U0010FFFF",
      longText,
  };
  for (bool bom : {false, true}) {
    const std::string document = writeDocument(bom, [&](XmlWriter& writer) {
      writer.openElement("Root");
      for (const CString& value : values) {
        writer.openElement("Item");
        writer.attribute("Value", value);
        writer.text(value);
        writer.closeElement("Item");
      }
      writer.closeElement("Root");
    });
    RecordingHandler handler;
    ASSERT_TRUE(parseText(document, handler));
    // One more than the values because of Root, which is also why the items start at index 1.
    ASSERT_EQ(handler.elements.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const RecordedElement& item = handler.elements[i + 1];
      ASSERT_EQ(item.attributes.size(), 1u);
      EXPECT_EQ(item.attributes[0].second, values[i]) << i;
      EXPECT_EQ(item.text, values[i]) << i;
    }
    EXPECT_TRUE(xmllintAccepts(document));
  }
}

TEST(XmlReader, ReportsElementsInDocumentOrder) {
  RecordingHandler handler;
  // Each part probes one rule: the entity in y is decoded, "after" follows a child and is not part
  // of the text reported for a, and the processing instruction causes no event.
  ASSERT_TRUE(parseText("<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"&lt;2&gt;\">\n <b/>\n <c>t&#65;</c>after\n<?pi?></a>\n",
                        handler));
  EXPECT_EQ(handler.events, (std::vector<std::string>{"<a", "<b", "/b", "<c", "/c", "/a"}));
  ASSERT_EQ(handler.elements[0].attributes.size(), 2u);
  EXPECT_EQ(handler.elements[0].attributes[1].first, "y");
  EXPECT_EQ(handler.elements[0].attributes[1].second, u"<2>");
  EXPECT_EQ(handler.elements[0].text, u"\n ");     // whitespace before the first child
  EXPECT_EQ(handler.elements[2].text, u"t&#65;");  // numeric references stay as they are
}

// The handler gets the name without the space, but the end tag has to repeat the start tag
// exactly, space included.
TEST(XmlReader, SpaceBeforeTheEndOfATagWithoutAttributesBelongsToTheName) {
  RecordingHandler handler;
  EXPECT_TRUE(parseText("<a >x</a >\n", handler));
  EXPECT_EQ(handler.elements[0].name, "a");
  RecordingHandler other;
  EXPECT_FALSE(parseText("<a >x</a>\n", other));
}

TEST(XmlReader, HandlerRefusalEndsTheParseAfterWhatItHasSeen) {
  RecordingHandler handler;
  // Counts starts from 0: a is 0, b is 1, and c is refused. Nothing follows after that, not even
  // the end of a.
  handler.refuseStartAt = 2;
  EXPECT_FALSE(parseText("<a><b/><c/><d/></a>\n", handler));
  EXPECT_EQ(handler.events, (std::vector<std::string>{"<a", "<b", "/b"}));
}

// Gives as many end tags as start tags, so depth is the only thing that can make the reader refuse
// the result.
std::string nested(int depth) {
  std::string document;
  for (int i = 0; i < depth; ++i) document += "<k>";
  for (int i = 0; i < depth; ++i) document += "</k>";
  return document + "\n";
}

// Wider than XML in places: bare text without a root, bytes after the root and a loose ampersand
// are all accepted. The nesting limit is inclusive, as exactly kMaxDepth levels still pass.
TEST(XmlReader, AcceptsTheWritersSubset) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"declaration only", kDeclaration},
      {"text only", "just text"},
      {"trailing line feed", "<a/>\n"},
      // Many writers leave the last line feed out.
      {"root end tag as the last byte", "<a></a>"},
      {"self-closing root as the last bytes", "<a x=\"1\"/>"},
      {"byte-order mark", "\xEF\xBB\xBF<a>x</a>\n"},
      {"trailing bytes without a tag", "<a/>\nrest of the file"},
      {"processing instruction inside", "<a><?pi x?><b/></a>\n"},
      {"ampersand without entity", "<a v=\"&x; & &#1;\">&</a>\n"},
      {"self-closing with space", "<a />\n"},
      {"nesting at the limit", nested(static_cast<int>(XmlReader::kMaxDepth))},
  };
  for (const auto& [label, document] : cases) {
    RecordingHandler handler;
    EXPECT_TRUE(parseText(document, handler)) << label;
  }
}

// Comments and single-quoted values are legal XML, yet this reader refuses them. The overlong rows
// spell a character in more bytes than needed, such as C1 AF for the slash 2F, and F7 BF BF BF
// would be 1FFFFF, beyond the last code point 10FFFF. Rows with a zero byte pass a length, since a
// plain literal would be cut there.
TEST(XmlReader, RefusesMalformedDocuments) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unclosed element", "<a><b></b>\n"},
      {"mismatched end tag", "<a><b></c></a>\n"},
      {"end tag differing in case", "<a></A>\n"},
      {"end tag without start", "</a>\n"},
      {"attribute without quotes", "<a x=1/>\n"},
      {"attribute in single quotes", "<a x='1'/>\n"},
      {"unterminated attribute value", "<a x=\"1/>\n"},
      {"stray text in a start tag", "<a x=\"1\" junk/>\n"},
      {"empty tag name", "< a/>\n"},
      {"comment", "<!-- note -->\n<a/>\n"},
      {"truncated in an end tag", "<a></a"},
      {"truncated in a start tag", "<a x=\"1\""},
      {"truncated after text", "<a>text"},
      {"a lone \"<\" ending the input", "<a/><"},
      {"a lone \"<\" ending an open element", "<a><"},
      {"unterminated processing instruction", "<?xml version=\"1.0\"\n<a/>\n"},
      {"truncated UTF-8 in text", "<a>\xE2\x82</a>\n"},
      {"truncated UTF-8 in a value", "<a v=\"\xF0\x9F\x98\"/>\n"},
      {"code point beyond UTF-16", "<a>\xF7\xBF\xBF\xBF</a>\n"},
      {"overlong NUL in text", "<a>x\xC0\x80y</a>\n"},
      {"overlong NUL in a value", "<a v=\"\xC0\x80\"/>\n"},
      {"overlong slash", "<a v=\"\xC1\xAF\"/>\n"},
      {"overlong three-byte form", "<a>\xE0\x80\xAF</a>\n"},
      {"overlong four-byte form", "<a>\xF0\x80\x80\xAF</a>\n"},
      {"NUL in a value", std::string("<a v=\"x\0y\"/>\n", 12)},
      {"NUL in an element name", std::string("<a\0b/>\n", 7)},
      {"NUL in an attribute name", std::string("<a x\0=\"1\"/>\n", 12)},
      {"NUL in text", std::string("<a>x\0</a>\n", 11)},
      {"nesting of 10,000 levels", nested(10000)},
  };
  for (const auto& [label, document] : cases) {
    RecordingHandler handler;
    EXPECT_FALSE(parseText(document, handler)) << label;
  }
}

TEST(XmlReader, EmptyBufferIsRefusedByTheReadingPattern) {
  RecordingHandler handler;
  EXPECT_FALSE(parseXmlBuffer("", 0, handler));
  XmlReader reader;
  EXPECT_FALSE(reader.setInput(nullptr, 0));
}

TEST(XmlReader, NameEqualsIgnoresAsciiCaseButNotLength) {
  const char text[] = "Registry";
  // The range is half-open and carries its own end, so the eight letters need no terminator.
  // Length has to agree in both directions: a shorter and a longer candidate both fail.
  const XmlNameRange name{text, text + 8};
  EXPECT_TRUE(nameEquals(name, "registry"));
  EXPECT_TRUE(nameEquals(name, "REGISTRY"));
  EXPECT_FALSE(nameEquals(name, "Registr"));
  EXPECT_FALSE(nameEquals(name, "Registry2"));
}

}  // namespace
}  // namespace zet::model::test
