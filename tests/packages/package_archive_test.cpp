// The resource package written by the writer and read back by the reader on
// a temporary device: every method, the edge cases of names and sizes, the
// writer's failures, damaged packages and the trailer of a signed image.
#include "packages/package_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "core/text_traits.h"
#include "packages/package_archive_writer.h"
#include "tests/packages/package_test_support.h"
#include "tests/support/test_support.h"

namespace zet::packages {
namespace {

// The Adler-32 variant of no bytes: a = 1, b = 0.
constexpr uint32_t kEmptyChecksum = 0x00010000;

// The entries are read back in the order they were added, first through the directory and then by
// name. They cover the three methods, empty content under two of them, an empty name, a repeated
// name and a name beyond the basic plane.
TEST(PackageArchive, ReadsBackEveryMethodAndName) {
  const std::string text = sampleText(200000, 1);
  const std::vector<EntrySpec> specs = {
      {u"InstallerInfo", PackageMethod::Stored, "<InstallerConfiguration/>"},
      {u"Data", PackageMethod::Lzma, text},
      {u"Zipped", PackageMethod::Zlib, text},
      {u"Feature/Program/WM6", PackageMethod::Lzma, ""},
      {u"", PackageMethod::Stored, "unnamed"},
      {u"Empty", PackageMethod::Stored, ""},
      {u"Data", PackageMethod::Stored, "second of the name"},
      {u"Translation/\u00dcbersetzung \u65e5\u672c \U0001F600", PackageMethod::Zlib, "non-ASCII"},
  };
  PackageFixture fixture;
  int error = -1;
  ASSERT_TRUE(fixture.open(buildPackage(specs), error));
  EXPECT_EQ(kPackageOk, error);
  PackageArchive& archive = fixture.archive();
  ASSERT_EQ(specs.size(), archive.entryCount());

  // Entry offsets count from the start of the data area and the entries lie there without gaps, so
  // each offset is the sum of the packed sizes before it, and the final sum is the size of the
  // area.
  uint64_t offset = 0;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const PackageEntry& entry = archive.entryAt(i);
    EXPECT_EQ(specs[i].name, entry.name);
    EXPECT_EQ(static_cast<uint32_t>(specs[i].method), entry.method);
    EXPECT_EQ(offset, entry.offset);
    EXPECT_EQ(specs[i].content.size(), entry.unpackedSize);
    offset += entry.packedSize;
  }
  EXPECT_EQ(offset, archive.dataSize());
  // Entry 5 is the stored one without content. Its checksum has the sum a in the high half, where
  // zlib's adler32 would give 1 for no bytes.
  EXPECT_EQ(kEmptyChecksum, archive.entryAt(5).checksum);
  EXPECT_EQ(0u, archive.entryAt(5).packedSize);

  // Duplicate names: the first in directory order wins.
  EXPECT_EQ(1, archive.findEntry(u"Data"));
  // Names are compared with their case.
  EXPECT_EQ(-1, archive.findEntry(u"data"));
  EXPECT_EQ(-1, archive.findEntry(u"Missing"));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // Entry 6 is the second "Data". A lookup by name reaches entry 1 instead, so comparing its
    // content here would fail.
    if (i == 6) continue;
    std::vector<uint8_t> content;
    EXPECT_TRUE(archive.extractEntryToBuffer(specs[i].name, content)) << i;
    EXPECT_EQ(specs[i].content, textOf(content)) << i;
    EXPECT_TRUE(archive.verifyEntry(specs[i].name, error)) << i;
  }

  std::vector<uint8_t> raw;
  uint64_t unpacked = 0;
  uint32_t method = 0;
  // The raw copy is the packed form, equal to what the encoder alone makes of the text. The size
  // and method come along because the bytes can't be decoded without them; 2 is the code of Zlib.
  ASSERT_TRUE(archive.copyRawEntryToBuffer(u"Zipped", raw, unpacked, method));
  EXPECT_EQ(encodedFor(PackageMethod::Zlib, text), textOf(raw));
  EXPECT_EQ(text.size(), unpacked);
  EXPECT_EQ(2u, method);
  // An index past the end throws, whereas an unknown name is an ordinary result of -1.
  EXPECT_THROW(archive.entryAt(specs.size()), std::out_of_range);
}

TEST(PackageArchive, UnknownMethodIsCopiedAsStored) {
  auto output = std::make_shared<VectorOutputStream>();
  PackageArchiveWriter writer(output, 0);
  std::vector<uint8_t> bytes = bytesOf("as it is");
  MemoryInputStream source(bytes);
  int error = -1;
  // Method 7 is none of the three known ones, and 99 doesn't match the 8 bytes of the source. The
  // entry is still written, and extraction gives back just those 8 bytes.
  ASSERT_TRUE(writer.addEntry(u"Seven", 7, source, 99, error));
  ASSERT_TRUE(writer.finish(error));
  PackageFixture fixture;
  ASSERT_TRUE(fixture.open(output->bytes, error));
  std::vector<uint8_t> content;
  EXPECT_TRUE(fixture.archive().extractEntryToBuffer(u"Seven", content));
  EXPECT_EQ("as it is", textOf(content));
}

// With no entries there is neither data nor directory, so both areas have offset and size 0 and
// the 48 bytes of the trailer are the whole package.
TEST(PackageArchive, EmptyPackageIsATrailerAlone) {
  const std::string package = buildPackage({});
  ASSERT_EQ(kTrailerSize, package.size());
  const PackageTrailer trailer = trailerAtEnd(package);
  EXPECT_EQ(0u, trailer.entryCount);
  EXPECT_EQ(0u, trailer.dataOffset);
  EXPECT_EQ(0u, trailer.dataSize);
  EXPECT_EQ(0u, trailer.directoryOffset);
  EXPECT_EQ(0u, trailer.directorySize);

  PackageFixture fixture;
  int error = -1;
  ASSERT_TRUE(fixture.open(package, error));
  EXPECT_EQ(0u, fixture.archive().entryCount());
  EXPECT_EQ(-1, fixture.archive().findEntry(u""));
  // A missing name has its own code, which keeps it apart from an entry whose data is damaged.
  EXPECT_FALSE(fixture.archive().verifyEntry(u"x", error));
  EXPECT_EQ(kPackageNoSuchEntry, error);
}

TEST(PackageArchive, NeverOpenedReaderFindsNothing) {
  test::TempDevice device;
  platform::CePlatformServices services;
  PackageArchive archive(services);
  // Lookups before any open are allowed and find nothing, even for the empty name, which is a
  // legal entry name in a package that has one.
  EXPECT_EQ(-1, archive.findEntry(u""));
  std::vector<uint8_t> content;
  EXPECT_FALSE(archive.extractEntryToBuffer(u"Data", content));
  int error = 0;
  EXPECT_FALSE(archive.open(u"\\missing.tires", error));
  EXPECT_EQ(kPackageCannotOpen, error);
}

TEST(PackageArchive, SecondOpenKeepsTheFirstPackage) {
  PackageFixture fixture;
  int error = -1;
  ASSERT_TRUE(fixture.open(buildPackage({{u"A", PackageMethod::Stored, "a"}}), error));
  test::writeHostFile(fixture.device().host("other.pkg"), "not a package at all");
  // The second file could not be opened as a package, so the true result shows that an open reader
  // doesn't look at it. Path and entries stay those of the first package.
  EXPECT_TRUE(fixture.archive().open(u"\\other.pkg", error));
  EXPECT_EQ(CString(u"\\p.pkg"), fixture.archive().path());
  EXPECT_EQ(0, fixture.archive().findEntry(u"A"));
}

TEST(PackageArchiveWriter, AppendsToAFileThatHoldsBytes) {
  test::TempDevice device;
  auto services = std::make_shared<platform::CePlatformServices>();
  const std::string prefix(1000, 'x');
  test::writeHostFile(device.host("setup.tires"), prefix);
  auto output = std::make_shared<FileOutputStream>();
  ASSERT_TRUE(output->open(services, u"\\setup.tires"));
  // Opening for append places the stream behind the existing bytes. The writer is given that
  // position as its start, so that the trailer's offsets count from the beginning of the file.
  EXPECT_EQ(1000u, output->position());
  PackageArchiveWriter writer(output, output->position());
  std::vector<uint8_t> empty;
  MemoryInputStream source(empty);
  int error = -1;
  ASSERT_TRUE(writer.addEntry(u"InstallerInfo", 0, source, 0, error));
  ASSERT_TRUE(writer.finish(error));

  const std::string written = test::readHostFile(device.host("setup.tires"));
  EXPECT_EQ(prefix, written.substr(0, 1000));
  const PackageTrailer trailer = trailerAtEnd(written);
  EXPECT_EQ(1000u, trailer.dataOffset);
  // The one entry is empty, so the data area takes no room and the directory starts at the same
  // offset, 1000.
  EXPECT_EQ(1000u, trailer.directoryOffset);
  // One record: the fixed part and the 13 letters of "InstallerInfo" at two bytes each.
  EXPECT_EQ(kEntryRecordFixedSize + 2 * 13, trailer.directorySize);

  PackageArchive archive(*services);
  ASSERT_TRUE(archive.open(u"\\setup.tires", error));
  // The entry's offset is relative to the data area, so it is 0 although that area begins at byte
  // 1000 of the file.
  EXPECT_EQ(0u, archive.entryAt(0).offset);
  EXPECT_EQ(kEmptyChecksum, archive.entryAt(0).checksum);

  // Never creates the file it appends to.
  FileOutputStream missing;
  EXPECT_FALSE(missing.open(services, u"\\absent.tires"));
  EXPECT_NE(0, access(device.host("absent.tires").c_str(), F_OK));
}

TEST(PackageArchiveWriter, FailuresGiveError101) {
  // A source shorter than it claims records nothing, but its bytes stay in
  // the data area and the package still reads.
  class ShortSource : public InputStream {
   public:
    uint64_t size() const override { return 100; }
    // The read reports success but delivers one byte whatever was asked for, so the count in `got`
    // is the sole sign that the source ran short.
    bool read(uint32_t, void* buffer, uint32_t& got) override {
      static_cast<uint8_t*>(buffer)[0] = 'x';
      got = 1;
      return true;
    }
  } shortSource;
  auto output = std::make_shared<VectorOutputStream>();
  PackageArchiveWriter writer(output, 0);
  int error = 0;
  EXPECT_FALSE(writer.addEntry(u"Short", 0, shortSource, 100, error));
  EXPECT_EQ(kPackageWriteFailed, error);
  std::vector<uint8_t> bytes = bytesOf("kept");
  MemoryInputStream good(bytes);
  // The writer remains usable after a failed source. This entry is placed behind the leftover
  // bytes of the failed one, and its offset must allow for them.
  ASSERT_TRUE(writer.addEntry(u"Good", 0, good, 4, error));
  ASSERT_TRUE(writer.finish(error));
  PackageFixture fixture;
  ASSERT_TRUE(fixture.open(output->bytes, error));
  ASSERT_EQ(1u, fixture.archive().entryCount());
  std::vector<uint8_t> content;
  EXPECT_TRUE(fixture.archive().extractEntryToBuffer(u"Good", content));
  EXPECT_EQ("kept", textOf(content));

  // A refused write.
  auto full = std::make_shared<VectorOutputStream>();
  // Room for 6 bytes: the first entry takes 4, and the second would need 8 in total.
  full->limit = 6;
  PackageArchiveWriter refused(full, 0);
  MemoryInputStream first(bytes);
  MemoryInputStream second(bytes);
  ASSERT_TRUE(refused.addEntry(u"Fits", 0, first, 4, error));
  EXPECT_FALSE(refused.addEntry(u"Too much", 0, second, 4, error));
  EXPECT_EQ(kPackageWriteFailed, error);
  // A finish after a refused write fails too, as the directory and the 48-byte trailer don't fit
  // either.
  EXPECT_FALSE(refused.finish(error));
  EXPECT_EQ(kPackageWriteFailed, error);

  // A name of 65536 code units fails the finish, which closes the output.
  auto closing = std::make_shared<VectorOutputStream>();
  PackageArchiveWriter longName(closing, 0);
  MemoryInputStream again(bytes);
  // 65536 is one more than 16 bits can count. Adding the entry succeeds, because the name is
  // written with the directory, so the caller learns of it from the finish alone.
  ASSERT_TRUE(longName.addEntry(CString(u'n', 65536), 0, again, 4, error));
  EXPECT_FALSE(longName.finish(error));
  EXPECT_EQ(kPackageWriteFailed, error);
  EXPECT_TRUE(closing->closed);
}

// Entries of another package go into a new one as they are stored, each
// method kept; one missing or damaged is left out, a failed output says so.
TEST(PackageArchiveWriter, CopiesEntriesOfAnotherPackageAsStored) {
  const std::string text = sampleText(300000, 4);
  std::string package = buildPackage({{u"Info", PackageMethod::Stored, "<InstallerConfiguration/>"},
                                      {u"Data", PackageMethod::Lzma, text},
                                      {u"Damaged", PackageMethod::Stored, text},
                                      {u"Zip", PackageMethod::Zlib, text}});
  PackageFixture probe;
  int error = -1;
  ASSERT_TRUE(probe.open(package, error));
  // The intact package is opened first to learn where the entry lies. The package has no prefix,
  // so the offset in the data area is also the position in the string. The last byte of the stored
  // content is then changed.
  const PackageEntry damaged = probe.archive().entryAt(2);
  package[damaged.offset + damaged.packedSize - 1] ^= 0x01;
  PackageFixture source;
  // Opening still succeeds, since damage in an entry's data shows only when that entry is read.
  ASSERT_TRUE(source.open(package, error));

  auto output = std::make_shared<VectorOutputStream>();
  PackageArchiveWriter writer(output, 0);
  // The code must stay kPackageOk through the loop. A false result with this code means the entry
  // was left out and copying can go on; a false result with kPackageWriteFailed means the output
  // is lost.
  error = kPackageOk;
  const struct {
    const char16_t* name;
    bool kept;
  } entries[] = {{u"Info", true}, {u"Missing", false}, {u"Damaged", false}, {u"Data", true}, {u"Zip", true}};
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.kept, writer.addRawEntryOf(source.archive(), entry.name, error)) << core::toUtf8(entry.name);
    EXPECT_EQ(kPackageOk, error);
  }
  ASSERT_TRUE(writer.finish(error));
  PackageFixture copy;
  ASSERT_TRUE(copy.open(output->bytes, error));
  ASSERT_EQ(3u, copy.archive().entryCount());
  for (std::size_t i = 0; i < 3; ++i) {
    const PackageEntry& entry = copy.archive().entryAt(i);
    // The lookup is by name because the positions differ: "Zip" is entry 3 in the source and entry
    // 2 in the copy, where the damaged entry is absent.
    const PackageEntry& original = source.archive().entryAt(static_cast<std::size_t>(source.archive().findEntry(entry.name)));
    EXPECT_EQ(original.method, entry.method);
    EXPECT_EQ(original.unpackedSize, entry.unpackedSize);
    // The checksum is carried over unchanged, and the extraction below shows that it still fits
    // the copied bytes.
    EXPECT_EQ(original.checksum, entry.checksum);
    std::vector<uint8_t> content;
    EXPECT_TRUE(copy.archive().extractEntryToBuffer(entry.name, content));
    EXPECT_EQ(i == 0 ? "<InstallerConfiguration/>" : text, textOf(content));
  }

  auto full = std::make_shared<VectorOutputStream>();
  // The packed text needs more than 1000 bytes, so this time the failure is the output's and the
  // code says so.
  full->limit = 1000;
  PackageArchiveWriter refused(full, 0);
  EXPECT_FALSE(refused.addRawEntryOf(source.archive(), u"Zip", error));
  EXPECT_EQ(kPackageWriteFailed, error);
}

// Each damage gives its code, closes the reader, and a later open of a
// sound package works.
TEST(PackageArchive, DamagedPackagesGiveTheirCodes) {
  const std::string good = buildPackage({{u"Info", PackageMethod::Stored, "0123456789"},
                                         {u"Data", PackageMethod::Lzma, sampleText(5000, 2)}});
  const PackageTrailer trailer = trailerAtEnd(good);
  const std::size_t trailerAt = good.size() - kTrailerSize;
  // Changes one bit of one byte and leaves the length alone.
  auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
  };
  // Edits the fields of a sound trailer and puts it back. These cases expect kPackageBadFormat and
  // not a checksum mismatch, so it is the values themselves that have to be refused.
  auto withTrailer = [&](auto change) {
    std::string bytes = good;
    PackageTrailer t = trailer;
    change(t);
    replaceTrailer(bytes, t);
    return bytes;
  };
  // The huge sizes are there for overflow: a directory offset plus UINT64_MAX wraps to the offset
  // minus 1, which would look like an end within the file. The entry counts one too high and one
  // too low show that the records must fill the directory exactly.
  struct {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"trailer checksum byte", flipped(trailerAt + 41), kPackageChecksumMismatch},
      {"trailer entry count byte", flipped(trailerAt + 4), kPackageBadFormat},
      {"trailer magic", flipped(trailerAt + 1), kPackageBadFormat},
      {"trailer end magic", flipped(trailerAt + 46), kPackageBadFormat},
      {"directory byte", flipped(trailer.directoryOffset + 3), kPackageChecksumMismatch},
      {"truncated by one byte", good.substr(0, good.size() - 1), kPackageBadFormat},
      {"truncated to half", good.substr(0, good.size() / 2), kPackageBadFormat},
      {"shorter than a trailer", good.substr(0, 20), kPackageBadFormat},
      {"not a package", std::string(4096, 'x'), kPackageBadFormat},
      {"directory past the end",
       withTrailer([](PackageTrailer& t) { t.directoryOffset += 1u << 30; }), kPackageBadFormat},
      {"data area past the end", withTrailer([](PackageTrailer& t) { t.dataSize = UINT64_MAX - 5; }),
       kPackageBadFormat},
      {"directory size past the end", withTrailer([](PackageTrailer& t) { t.directorySize = UINT64_MAX; }),
       kPackageBadFormat},
      {"entry count 2^32-1", withTrailer([](PackageTrailer& t) { t.entryCount = UINT32_MAX; }), kPackageBadFormat},
      {"entry count one more", withTrailer([](PackageTrailer& t) { t.entryCount += 1; }), kPackageBadFormat},
      {"entry count one less", withTrailer([](PackageTrailer& t) { t.entryCount -= 1; }), kPackageBadFormat},
      {"entry beyond the data area", withTrailer([](PackageTrailer& t) {
         // Size and offset move by the same 10 bytes, so the end of the data area stays where it
         // was and the area itself is plausible. Only the last entry, now reaching 10 bytes past
         // that end, gives the damage away.
         t.dataSize -= 10;
         t.dataOffset += 10;
       }),
       kPackageBadFormat},
  };
  for (const auto& row : cases) {
    PackageFixture fixture;
    int error = 0;
    EXPECT_FALSE(fixture.open(row.bytes, error)) << row.what;
    EXPECT_EQ(row.code, error) << row.what;
    EXPECT_FALSE(fixture.archive().isOpen()) << row.what;
    // Nothing of the refused package may remain in the directory, even where the damage was found
    // after the records had been read.
    EXPECT_EQ(-1, fixture.archive().findEntry(u"Info")) << row.what;
    test::writeHostFile(fixture.device().host("good.pkg"), good);
    // The same reader is used again. A failed open must leave it closed, because a reader that is
    // still open would return true without reading the new file.
    EXPECT_TRUE(fixture.archive().open(u"\\good.pkg", error)) << row.what;
  }
}

TEST(PackageArchive, DamagedEntryDataFailsVerificationAndExtraction) {
  const std::string text = sampleText(5000, 3);
  std::string package = buildPackage({{u"Info", PackageMethod::Stored, "0123456789"},
                                      {u"Data", PackageMethod::Lzma, text},
                                      {u"Zip", PackageMethod::Zlib, text}});
  PackageFixture probe;
  int error = -1;
  ASSERT_TRUE(probe.open(package, error));
  // A byte in the middle of each entry: stored content, the LZMA stream, the
  // deflate data.
  for (std::size_t i = 0; i < 3; ++i) {
    // The offsets come from the intact package and the bytes are changed in the string, which the
    // probe doesn't share. For "Info" the byte is 10 / 2 = 5, so its '5' becomes '4' and the
    // length stays right; the checksum alone can tell.
    const PackageEntry& entry = probe.archive().entryAt(i);
    package[entry.offset + entry.packedSize / 2] ^= 0x01;
  }
  PackageFixture fixture;
  ASSERT_TRUE(fixture.open(package, error));
  for (const char16_t* name : {u"Info", u"Data", u"Zip"}) {
    SCOPED_TRACE(core::toUtf8(name));
    EXPECT_FALSE(fixture.archive().verifyEntry(name, error));
    EXPECT_EQ(kPackageChecksumMismatch, error);
    std::vector<uint8_t> content;
    // Extraction and raw copy check the data themselves, so a caller needn't verify an entry
    // beforehand.
    EXPECT_FALSE(fixture.archive().extractEntryToBuffer(name, content));
    uint64_t unpacked = 0;
    uint32_t method = 0;
    EXPECT_FALSE(fixture.archive().copyRawEntryToBuffer(name, content, unpacked, method));
  }
}

// Written in place after an executable, or written alone and appended to
// one later (its offsets then count from its own start): both are found.
TEST(PackageArchive, FindsPackagesWrittenInPlaceOrAppendedLater) {
  const std::vector<EntrySpec> specs = {{u"Info", PackageMethod::Stored, "appended"},
                                        {u"Data", PackageMethod::Lzma, sampleText(3000, 8)}};
  // The literal is split because 'E' is a hexadecimal digit and would otherwise be taken into the
  // \x escape.
  const std::string executable = "\x7f" "ELF" + sampleText(7000, 9);
  // In the first form the offsets count the executable's bytes, in the second they start at 0
  // although the package lies behind it. The reader therefore has to work out the true start from
  // where it finds the trailer.
  for (const std::string& bytes : {buildPackage(specs, executable), executable + buildPackage(specs)}) {
    PackageFixture fixture;
    int error = -1;
    ASSERT_TRUE(fixture.open(bytes, error)) << error;
    std::vector<uint8_t> content;
    EXPECT_TRUE(fixture.archive().extractEntryToBuffer(u"Info", content));
    EXPECT_EQ("appended", textOf(content));
    EXPECT_TRUE(fixture.archive().extractEntryToBuffer(u"Data", content));
    EXPECT_TRUE(fixture.archive().verifyEntry(u"Data", error));
  }
}

// The peak of the process's virtual memory, which counts reservations that
// were never touched.
uint64_t peakVirtualKilobytes() {
  const std::string status = test::readHostFile("/proc/self/status");
  const std::size_t at = status.find("VmPeak:");
  // 7 is the length of "VmPeak:". The conversion skips the blanks after it and stops at the unit.
  // Without such a line the result is 0.
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 7));
}

// Found by fuzzing: a damaged LZMA entry whose header names a 3.4 GB
// dictionary and an even larger content had the decoder reserve the whole
// dictionary before the damage showed.
TEST(PackageArchive, DamagedLzmaHeaderReservesNoHugeDictionary) {
  PackageFixture fixture;
  int error = -1;
  ASSERT_TRUE(fixture.open(test::readHostFile(test::testDataPath("package_lzma_huge_dictionary.exe")), error));
  // The peak never falls, so the difference can't go below zero and shows what the extraction
  // added at its highest point.
  const uint64_t before = peakVirtualKilobytes();
  CountingSink sink;
  EXPECT_FALSE(fixture.archive().extractEntry(u"Data", sink));
  // 2^20 kilobytes are 1 GB, well under the 3.4 GB the header asks for and well above what a small
  // decoder needs.
  EXPECT_LT(peakVirtualKilobytes() - before, 1u << 20);
  EXPECT_FALSE(fixture.archive().verifyEntry(u"Data", error));
  EXPECT_EQ(kPackageChecksumMismatch, error);
}

// A minimal PE32 image whose certificate table (fifth data directory) lies
// at `certificateOffset` with `certificateSize` bytes.
std::string peImage(uint32_t certificateOffset, uint32_t certificateSize) {
  std::vector<uint8_t> image(64, 0);
  image[0] = 'M';
  image[1] = 'Z';
  // The DOS header is 64 bytes long, and its field at 60 points to the PE signature that follows
  // directly.
  image[60] = 64;
  appendLe32(image, 0x00004550);
  std::vector<uint8_t> fileHeader(20, 0);
  // The size of the optional header, which a reader needs to find its end.
  fileHeader[16] = 224;
  image.insert(image.end(), fileHeader.begin(), fileHeader.end());
  std::vector<uint8_t> optional(224, 0);
  // 0x010B marks PE32. In that layout the data directories start at byte 96, after their count at
  // 92.
  optional[0] = 0x0B;
  optional[1] = 0x01;
  optional[92] = 16;
  // Each directory takes 8 bytes, so the fifth is at 96 + 4 * 8 = 128, with the offset first and
  // the size at 132. For the certificate table the offset is a position in the file and not a
  // memory address.
  for (int i = 0; i < 4; ++i) {
    optional[128 + i] = static_cast<uint8_t>(certificateOffset >> (8 * i));
    optional[132 + i] = static_cast<uint8_t>(certificateSize >> (8 * i));
  }
  image.insert(image.end(), optional.begin(), optional.end());
  // The headers come to 64 + 4 + 20 + 224 = 312 bytes. Padding to 512 gives the same length for
  // any arguments, which the signed image test relies on.
  image.resize(512, 0);
  return textOf(image);
}

TEST(PackageArchive, SignedImageCarriesThePackageBeforeItsCertificates) {
  // The last entry holds a pattern that looks like a trailer; the real one,
  // higher up, must win.
  std::vector<uint8_t> decoy;
  PackageTrailer fake;
  // Both magic values are right, so a search for them alone would accept this block.
  fake.magic = fake.endMagic = kPackageMagic;
  appendTrailer(decoy, fake);
  const std::vector<EntrySpec> specs = {{u"Info", PackageMethod::Stored, "signed"},
                                        {u"Decoy", PackageMethod::Stored, textOf(decoy)}};
  const std::string placeholder = peImage(0, 0);
  // The package is built behind a placeholder image so that its offsets count from the start of
  // the image, then cut off again. The certificate offset depends on the package's size, so the
  // real header can only be made afterwards.
  const std::string package = buildPackage(specs, placeholder).substr(placeholder.size());
  const uint32_t padding = 5;
  // The padding separates the trailer from the certificates, so the reader can't expect it to end
  // exactly at the table and has to search backwards from there.
  const auto certificateOffset = static_cast<uint32_t>(placeholder.size() + package.size() + padding);
  const std::string certificates(700, 'C');
  const std::string signedImage =
      peImage(certificateOffset, certificates.size()) + package + std::string(padding, '\0') + certificates;

  PackageFixture fixture;
  int error = -1;
  ASSERT_TRUE(fixture.open(signedImage, error)) << error;
  std::vector<uint8_t> content;
  EXPECT_TRUE(fixture.archive().extractEntryToBuffer(u"Info", content));
  EXPECT_EQ("signed", textOf(content));
  EXPECT_TRUE(fixture.archive().extractEntryToBuffer(u"Decoy", content));

  // Without a certificate table the trailer is the file's last 48 bytes.
  PackageFixture plain;
  // The same decoy entry is present here, and both entries are still found.
  ASSERT_TRUE(plain.open(buildPackage(specs, placeholder), error)) << error;
  EXPECT_EQ(2u, plain.archive().entryCount());
}

}  // namespace
}  // namespace zet::packages
