/*
 * Builds package streams as two growing strings, one for the header records and one for the data,
 * which are joined at the end. Records are written in the order of the calls, so a folder's
 * children must follow it. The position of the latest extension end marker is remembered, which
 * lets later calls insert extensions or change the size field of a file already written.
 */
#include "tests/packages/package_stream_builder.h"

namespace zet::packages {
namespace {

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

void putU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The length counts code units in 16 bits, so a longer text would lose its upper bits.
void putText(std::string& out, const std::u16string& text) {
  out.push_back(static_cast<char>(text.size()));
  out.push_back(static_cast<char>(text.size() >> 8));
  out += u16Bytes(text);
}

}  // namespace

std::string u16Bytes(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

StreamBuilder& StreamBuilder::folder(const std::u16string& name, uint32_t children, uint32_t flags) {
  putU32(header_, 2);
  putText(header_, name);
  putU32(header_, flags);
  putU32(header_, children);
  extensionEnd_ = header_.size();
  putU32(header_, 0);
  return *this;
}

StreamBuilder& StreamBuilder::file(const std::u16string& name, const std::string& content, uint64_t stamp,
                                   uint32_t flags) {
  putU32(header_, 1);
  putText(header_, name);
  putU32(header_, flags);
  putU64(header_, content.size());
  putU64(header_, stamp);
  putU64(header_, 0);
  extensionEnd_ = header_.size();
  putU32(header_, 0);
  data_ += content;
  return *this;
}

StreamBuilder& StreamBuilder::fileAnnouncing(const std::u16string& name, uint64_t size, const std::string& content) {
  file(name, content);
  // The size field and the two stamps stand just before the extension end marker.
  std::string sizeField;
  putU64(sizeField, size);
  header_.replace(extensionEnd_ - 24, 8, sizeField);
  return *this;
}

// The marker position is left alone, so an extension added after this still goes to the last file
// or folder.
StreamBuilder& StreamBuilder::record(uint32_t kind, const std::string& data) {
  putU32(header_, kind);
  putU64(header_, data.size());
  data_ += data;
  return *this;
}

StreamBuilder& StreamBuilder::extension(uint32_t tag, const std::string& bytes) {
  std::string block;
  putU32(block, tag);
  putU32(block, static_cast<uint32_t>(bytes.size()));
  block += bytes;
  // Inserted before the end marker, and the position moves on, so extensions keep their order.
  // Without a file or folder first, the insert throws std::out_of_range.
  header_.insert(extensionEnd_, block);
  extensionEnd_ += block.size();
  return *this;
}

std::string StreamBuilder::build(uint32_t version) const {
  std::string stream;
  // The size counts its own 8 bytes, the version and the end record: 16 for a stream without
  // records.
  putU64(stream, 8 + 4 + header_.size() + 4);
  putU32(stream, version);
  stream += header_;
  putU32(stream, 0);
  return stream + data_;
}

std::string StreamBuilder::buildWithHeaderSize(uint64_t headerSize) const {
  std::string stream = build();
  std::string field;
  putU64(field, headerSize);
  return stream.replace(0, 8, field);
}

}  // namespace zet::packages
