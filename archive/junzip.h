// JUnzip: reads a ZIP archive from a file or from memory and unzips its items into a base
// folder. Entry names are outside text: a name that is absolute or climbs out of the base
// ("..", with either separator) is refused (archive/entry_name.h), folders are made only inside
// the base, no symbolic link is followed on the way, and a file (0600) is written under a
// temporary name and moved into place, so a link standing at its name is replaced, never written
// through (archive/file_output.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct JUnzipItem {
  std::int32_t index = 0;
  std::int64_t size = 0;  // unpacked
  std::u16string name;
};

class JUnzip final {
 public:
  // The archive's record of one item (defined where it is read).
  struct Entry;

  JUnzip();
  ~JUnzip();
  JUnzip(const JUnzip&) = delete;
  JUnzip& operator=(const JUnzip&) = delete;

  // Open the archive (an open one is closed first); true when it could be read. The memory
  // form keeps a copy of the bytes. An empty or null password means none.
  virtual bool OpenMemory(const void* buffer, std::size_t length, const char* password);
  virtual bool OpenFile(const std::u16string& path, const char* password);
  // Unzips the item found by name (ignoring the case of ASCII letters) to `targetPath`: a
  // relative target lies below the base folder and must stay inside it; an absolute one is
  // the caller's own and its folder must exist. `cancel`, when given, is read while the item
  // is written: the value 1 stops it and nothing is left at the target. True only when the
  // item was found and written whole with a good checksum.
  virtual bool UnzipItemTo(const std::u16string& itemName, const std::u16string& targetPath,
                           const std::atomic<std::int32_t>* cancel);

  // Every item to its own name below the base folder (the current folder when none is set).
  // An item that is refused or fails does not stop the others; true only when all went.
  bool UnzipAll();
  // True when an archive is open and `folder` is an existing folder.
  bool SetBaseDir(const std::u16string& folder);
  bool ListItems(std::vector<JUnzipItem>& items);
  int GetItemCount() const;
  // The open reader's handle, null when nothing is open.
  void* GetHandle() const;
  bool Close();

 private:
  struct Reader;
  bool Open(std::unique_ptr<Reader> reader, const char* password);
  // An absolute target is taken only from the caller; an entry's own name is always relative.
  enum class Target { FromCaller, FromArchive };
  bool Extract(const Entry& entry, const std::u16string& target, const std::atomic<std::int32_t>* cancel,
               Target kind);

  std::unique_ptr<Reader> reader_;
};
