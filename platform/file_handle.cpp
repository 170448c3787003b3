/*
 * Pairs a platform handle with the shared services pointer that issued it, and forwards reads,
 * writes and seeks to those services only while a handle is held. The three opening methods share
 * one sequence: close what is open, keep the new services, then store whatever handle they return.
 */
#include "platform/file_handle.h"

#include <utility>

namespace zet::platform {

FileHandle::~FileHandle() { close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, os::INVALID_HANDLE_VALUE)), services_(std::move(other.services_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The old handle must go back through the old services_ before both members are overwritten.
    close();
    handle_ = std::exchange(other.handle_, os::INVALID_HANDLE_VALUE);
    services_ = std::move(other.services_);
  }
  return *this;
}

bool FileHandle::open(const std::shared_ptr<PlatformServices>& services, const CString& path, uint32_t flags,
                      bool* created) {
  // close() empties services_, so it has to run before the new pointer is stored.
  close();
  services_ = services;
  if (!services_) return false;
  handle_ = services_->openFile(path, flags, created);
  return isOpen();
}

bool FileHandle::openForRead(const std::shared_ptr<PlatformServices>& services, const CString& path) {
  close();
  services_ = services;
  if (!services_) return false;
  handle_ = services_->openFileForRead(path);
  return isOpen();
}

bool FileHandle::openForWrite(const std::shared_ptr<PlatformServices>& services, const CString& path) {
  close();
  services_ = services;
  if (!services_) return false;
  handle_ = services_->createFileForWrite(path);
  return isOpen();
}

uint32_t FileHandle::read(void* buffer, uint32_t count) {
  return isOpen() ? services_->readFile(handle_, buffer, count) : 0;
}

uint32_t FileHandle::write(const void* buffer, uint32_t count) {
  return isOpen() ? services_->writeFile(handle_, buffer, count) : 0;
}

bool FileHandle::seek(int origin, int64_t distance, uint64_t* position) {
  return isOpen() && services_->seekFile(handle_, origin, distance, position);
}

bool FileHandle::seekToBegin(uint64_t* position) { return seek(0, 0, position); }

bool FileHandle::seekToEnd(uint64_t* position) { return seek(2, 0, position); }

uint32_t FileHandle::getSize() {
  uint64_t size = 0;
  if (!isOpen() || !services_->getOpenFileSize(handle_, size)) return 0;
  return static_cast<uint32_t>(size);
}

bool FileHandle::close() {
  // A failed open leaves services_ set without a handle; this branch lets go of them.
  if (!isOpen()) {
    services_.reset();
    return true;
  }
  bool closed = services_->closeFile(handle_);
  // The handle is forgotten even when closeFile failed, so a second close() returns true and the
  // destructor does not try again.
  handle_ = os::INVALID_HANDLE_VALUE;
  services_.reset();
  return closed;
}

}  // namespace zet::platform
