/*
 * Checks how package records are read from XML attributes, matched against platform filters,
 * written back and turned into payload file names. Reading tests go through readElement, which
 * parses a single element whose start handler fills the target record; writing tests go the other
 * way through writtenElement, and one test feeds written text back into the reader. TestPackage
 * lets a case pick the kind and full name that the functions under test query, and refuses one
 * name so that failures can be provoked.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/package.h"
#include "tests/model/xml_test_support.h"

namespace zet::model::test {
namespace {

// A record whose kind, full name and accepted names the test chooses.
class TestPackage : public Package {
 public:
  explicit TestPackage(int32_t kind = kPackageFeature, CString path = CString()) : kind_(kind), path_(std::move(path)) {}
  int32_t packageKind() const override { return kind_; }
  // An empty path falls back to the name, so cases without a full name see the same text either
  // way.
  CString fullName() const override { return path_.IsEmpty() ? name() : path_; }
  // Refusing a single value makes the failing branch of reading and of assign reachable; other
  // names go through the base class as usual.
  bool rename(const CString& name) override { return name != refusedName ? Package::rename(name) : false; }
  CString refusedName = u"Taken";

 private:
  int32_t kind_;
  CString path_;
};

// Parses one element and reads its package attributes into the target.
class PackageElementHandler : public XmlHandler {
 public:
  explicit PackageElementHandler(Package& target) : target_(target) {}
  bool startElement(const XmlNameRange&, const XmlAttributes& attributes, const CString&) override {
    // A false result here comes back as false from readElement, which is how a refused name shows
    // up in the tests.
    return readPackageAttributes(attributes, target_);
  }
  bool endElement(const XmlNameRange&) override { return true; }

 private:
  // Held by reference, so the record must outlive the handler.
  Package& target_;
};

bool readElement(const std::string& attributes, Package& target) {
  PackageElementHandler handler(target);
  return parseText("<P " + attributes + "/>\n", handler);
}

std::string writtenElement(const Package& package, const CString& url, bool useFullName) {
  const std::string document = writeDocument(false, [&](XmlWriter& writer) {
    writer.openElement("P");
    writePackageAttributes(writer, package, url, useFullName);
    writer.closeElement("P");
  });
  // Drops the first line and keeps the element. Without a newline, npos + 1 wraps to 0 and the
  // whole document is returned.
  return document.substr(document.find('\n') + 1);
}

TEST(Package, ReadsItsAttributes) {
  TestPackage package;
  // Attribute names are matched without regard to case (NAME, prompt, URL), and an unknown
  // attribute does not make the read fail.
  ASSERT_TRUE(readElement("NAME=\"Main\" prompt=\"Main &amp; more\" Platforms=\"Wm6,Win32\" ReqSpace=\"8589934592\" "
                          "compressed-size=\"-5\" URL=\"pkgs/main.lzma\" Digest=\"ab12\" Timestamp=\"4294967297\" "
                          "Version=\"3.1\" Unknown=\"x\"",
                          package));
  EXPECT_EQ(package.name(), u"Main");
  EXPECT_EQ(package.displayName(), u"Main & more");
  // Wm6 is bit 0 and Win32 is bit 4, so the mask is 1 + 16 = 17.
  EXPECT_EQ(package.platforms(), 17);
  EXPECT_TRUE(package.isFullInstall());
  // 8589934592 is 2^33, so this fails if the size ever passes through 32 bits.
  EXPECT_EQ(package.requiredSpace(), 8589934592LL);
  EXPECT_EQ(package.compressedSize(), -5);
  EXPECT_EQ(package.url(), u"pkgs/main.lzma");
  EXPECT_EQ(package.digest(), u"ab12");
  // 4294967297 is 2^32 + 1, which leaves 1 in the low half.
  EXPECT_EQ(package.timestamp(), 1);  // only the low 32 bits are seconds
  EXPECT_EQ(package.version(), u"3.1");

  const struct {
    const char* text;
    bool full;
  } fullInst[] = {{"No", false}, {"no", false}, {"NO", false}, {"", true}, {"Yes", true}, {"Nope", true}};
  // Only the whole word "No", in these casings, turns the full install off; an empty text and
  // "Nope" leave it on.
  for (const auto& c : fullInst) {
    TestPackage other;
    ASSERT_TRUE(readElement(std::string("FullInst=\"") + c.text + "\"", other));
    EXPECT_EQ(other.isFullInstall(), c.full) << c.text;
  }
}

TEST(Package, AbsentAttributesGiveTheDefaultsAndTheFilterFollowsPlatforms) {
  TestPackage package;
  package.setPlatforms(3);
  package.setDigest(u"old");
  // The record holds other values beforehand, which shows that an absent attribute overwrites them
  // with its default instead of leaving them alone.
  ASSERT_TRUE(readElement("Name=\"n\"", package));
  EXPECT_EQ(package.platforms(), -1);
  EXPECT_EQ(package.digest(), u"");
  EXPECT_TRUE(matchesPackageFilter(0, package));
  EXPECT_TRUE(matchesPackageFilter(1, package));
  EXPECT_FALSE(matchesPackageFilter(2, package));

  TestPackage allNine;
  ASSERT_TRUE(readElement("Name=\"n\" Platforms=\"Wm6,Qr4Tz4,Kq40i,7QWinCE,Win32,Win64,QWB,BQ70,QWC\"", allNine));
  // Nine names set nine bits, 2^9 - 1 = 511. That is not the same as -1: filter 1 accepts -1 but
  // rejects 511.
  EXPECT_EQ(allNine.platforms(), 511);
  EXPECT_TRUE(matchesPackageFilter(0, allNine));
  EXPECT_FALSE(matchesPackageFilter(1, allNine));
}

TEST(Package, RefusedNameLeavesTheRecordUnchanged) {
  TestPackage package;
  package.setName(u"Before");
  package.setVersion(u"1");
  // The read stops at the refused name, so the version beside it is not stored either.
  EXPECT_FALSE(readElement("Name=\"Taken\" Version=\"2\"", package));
  EXPECT_EQ(package.name(), u"Before");
  EXPECT_EQ(package.version(), u"1");

  TestPackage source;
  source.setName(u"Taken");
  source.setVersion(u"9");
  // Unlike a failed read, assign returns false but still copies the version, so false does not
  // mean that nothing changed.
  EXPECT_FALSE(package.assign(source));
  EXPECT_EQ(package.name(), u"Before");
  EXPECT_EQ(package.version(), u"9");
}

TEST(Package, WritesItsAttributesInOrder) {
  TestPackage package(kPackageFeature, u"Languages/German");
  package.setName(u"German");
  package.setPrompt(u"Deutsch");
  package.setRequiredSpace(1024);
  package.setDigest(u"ab12");
  package.setTimestamp(1700000000);
  package.setVersion(u"3.1");
  // Values left at their defaults, here the platforms and the compressed size, are omitted, and so
  // is the http URL.
  EXPECT_EQ(writtenElement(package, u"http://host/a.lzma", false),
            "<P Name=\"German\" Prompt=\"Deutsch\" FullInst=\"Yes\" ReqSpace=\"1024\" Digest=\"ab12\" "
            "Timestamp=\"1700000000\" Version=\"3.1\"/>\n");

  package.setPlatforms(48);
  package.setFullInstall(false);
  package.setCompressedSize(77);
  // Platforms 48 is 16 + 32, hence Win32 and Win64. A relative URL is written, with its
  // backslashes turned into slashes.
  EXPECT_EQ(writtenElement(package, u"pkgs\\de\\a.lzma", true),
            "<P Name=\"Languages/German\" Prompt=\"Deutsch\" Platforms=\"Win32,Win64\" FullInst=\"No\" "
            "ReqSpace=\"1024\" compressed-size=\"77\" url=\"pkgs/de/a.lzma\" Digest=\"ab12\" "
            "Timestamp=\"1700000000\" Version=\"3.1\"/>\n");
  EXPECT_EQ(writtenElement(package, u"", false).find("url="), std::string::npos);

  TestPackage copy;
  PackageElementHandler handler(copy);
  // Reads the written element back, so writer and reader must agree on attribute names and value
  // formats.
  ASSERT_TRUE(parseText(writtenElement(package, u"pkgs/a.lzma", false), handler));
  EXPECT_EQ(copy.platforms(), 48);
  EXPECT_FALSE(copy.isFullInstall());
  EXPECT_EQ(copy.compressedSize(), 77);
  EXPECT_EQ(copy.url(), u"pkgs/a.lzma");
  EXPECT_EQ(copy.timestamp(), 1700000000);
}

TEST(Package, PayloadNames) {
  struct Case {
    int32_t kind;
    const char16_t* name;
    const char16_t* fullName;
    bool useFullName;
    const char16_t* version;
    const char16_t* digest;
    const char16_t* expected;
  };
  const Case cases[] = {
      {kPackageFeature, u"German", u"Languages/German", true, u"3.1", u"ab12", u"Languages_German_3.1_ab12.lzma"},
      {kPackageFeature, u"German", u"Languages/German", false, u"3.1", u"ab12", u"German_3.1_ab12.lzma"},
      {kPackageRedistributable, u"vc", u"", true, u"9", u"0f", u"ExtraData_Redist_vc_9_0f.lzma"},
      {kPackageRedistributable, u"vc", u"", false, u"9", u"0f", u"ExtraData_Redist_vc_9_0f.lzma"},
      {kPackageCustomAction, u"act", u"x/y", true, u"", u"", u"act__.lzma"},
      // Whatever could lead out of the cache folder gives no name at all.
      {kPackageFeature, u"Main", u"", false, u"1", u"..\\..\\evil", u""},
      {kPackageFeature, u"C:evil", u"", false, u"1", u"ab", u""},
      {kPackageFeature, u"Main", u"", false, u"1\r\n", u"ab", u""},
      {kPackageRedistributable, u"..\\vc", u"", false, u"1", u"ab", u""},
  };
  // A name is built as name_version_digest.lzma, with the slash of a full name turned into an
  // underscore. Redistributables get a prefix, and a custom action uses its short name even when
  // the full one is asked for. Empty parts keep their underscores, as in "act__.lzma".
  for (const Case& c : cases) {
    TestPackage package(c.kind, c.fullName);
    package.setName(c.name);
    package.setVersion(c.version);
    package.setDigest(c.digest);
    EXPECT_EQ(payloadName(package, c.useFullName), c.expected) << CString(c.name) << " " << CString(c.digest);
    // A refused name must give an empty path, not the bare cache folder, so callers can test the
    // path alone.
    CString expectedPath = *c.expected ? CString(u"\\Cache/") + c.expected : CString();
    EXPECT_EQ(redistPayloadPath(u"\\Cache", package, c.useFullName), expectedPath);
  }
}

}  // namespace
}  // namespace zet::model::test
