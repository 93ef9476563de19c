/*
 * Holds at most one ZIP writer, where a null pointer means none, so a new creation first closes
 * the last one and adding fails until a creation has succeeded.
 */
#include "archive/jzip.h"

#include <sys/stat.h>

#include "platform/file_stream.h"
#include "platform/zip_writer.h"

JZip::JZip() = default;
JZip::~JZip() { Close(); }

bool JZip::Create(const std::u16string& zipPath, const char* password) {
  Close();
  zip_ = platform::ZipWriter::Create(zipPath, password ? password : "");
  return zip_ != nullptr;
}

bool JZip::Add(const std::u16string& sourcePath, const std::u16string& nameInZip) {
  struct stat info;
  // The writer is tested first, so the disk is not touched without one.
  if (!zip_ || ::stat(platform::NativePath(sourcePath).c_str(), &info) != 0) return false;
  zip_->AddFile(nameInZip, sourcePath);
  return true;
}

bool JZip::Nop(int) { return true; }

bool JZip::Close() {
  if (zip_) zip_->Close();
  zip_.reset();
  return true;
}
