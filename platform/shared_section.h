// Named shared sections in place of the system's named file mappings: POSIX shared memory
// "/" + name, mapped read-write. The creator makes a section exclusively (O_EXCL), mode 0600,
// zero-filled, and removes its name again when it closes it; anyone else opens an existing
// section by name and leaves the name alone. A name is one file name: not empty, no "/", at
// most kMaxSectionName bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxSectionName = 250;

class SharedSection {
 public:
  // What Create does with a section of that name that is there already.
  enum class Existing {
    Refuse,        // fail with ERROR_ALREADY_EXISTS
    ReplaceStale,  // one of this user (a run that ended without removing it) is removed and
                   // made again; one of another user is never touched, and the create fails
  };

  // Creates the section `name` of `size` bytes (at least 1), mapped and zero-filled. Null with
  // `error` set to a Win32 code when it cannot be made: ERROR_ALREADY_EXISTS when the name is
  // taken, ERROR_INVALID_NAME for a name that is not one file name.
  static std::unique_ptr<SharedSection> Create(std::string_view name, std::size_t size,
                                               Existing existing, std::uint32_t& error);
  // Opens the existing section `name` and maps the whole of it. Null with `error` set
  // (ERROR_FILE_NOT_FOUND when there is none, ERROR_INVALID_DATA for an empty one).
  static std::unique_ptr<SharedSection> Open(std::string_view name, std::uint32_t& error);
  // The two steps of Open apart, for a caller that tells their failures apart: the section
  // opened, not yet mapped (data() null, size() the section's); then Map, which maps the whole
  // of it (true at once when mapped already; false with `error` set when it cannot be).
  static std::unique_ptr<SharedSection> OpenUnmapped(std::string_view name, std::uint32_t& error);
  bool Map(std::uint32_t& error);

  // Unmaps and closes; the creator also removes the name (a later Open finds nothing, while a
  // process that has it open keeps its view).
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  // The view, `size()` bytes. Another process may write it at any time: copy before parsing.
  char* data() const { return view_; }
  std::size_t size() const { return size_; }
  bool created() const { return created_; }

 private:
  SharedSection(std::string path, int fd, char* view, std::size_t size, bool created)
      : path_(std::move(path)), fd_(fd), view_(view), size_(size), created_(created) {}

  std::string path_;  // "/" + name
  int fd_ = -1;
  char* view_ = nullptr;
  std::size_t size_ = 0;
  bool created_ = false;
};

}  // namespace platform
