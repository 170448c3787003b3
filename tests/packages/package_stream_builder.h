// Package streams built byte by byte for the parser tests, including the
// damaged and hostile ones no writer would make.
#pragma once

#include <cstdint>
#include <string>

namespace zet::packages {

class StreamBuilder {
 public:
  // A folder record; its `children` records are the next ones added.
  StreamBuilder& folder(const std::u16string& name, uint32_t children, uint32_t flags = 0);
  // A file record whose data is the content.
  StreamBuilder& file(const std::u16string& name, const std::string& content, uint64_t stamp = 0,
                      uint32_t flags = 0);
  // A file record announcing `size` bytes, with only the content as data.
  StreamBuilder& fileAnnouncing(const std::u16string& name, uint64_t size, const std::string& content);
  // A section or value record (any kind but file, folder and end).
  StreamBuilder& record(uint32_t kind, const std::string& data);
  // An extension block after the last file or folder record.
  StreamBuilder& extension(uint32_t tag, const std::string& bytes);

  // Header (size field, version, records, end record) and data.
  std::string build(uint32_t version = 5) const;
  // The same with a header size field of the caller's choice.
  std::string buildWithHeaderSize(uint64_t headerSize) const;

 private:
  std::string header_;
  std::string data_;
  // Where the last file or folder record's extension end marker lies.
  std::size_t extensionEnd_ = std::string::npos;
};

// UTF-16LE bytes of a text.
std::string u16Bytes(const std::u16string& text);

}  // namespace zet::packages
