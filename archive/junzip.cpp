/*
 * Reads ZIP archives from a file or from memory and writes their items to disk. Opening lists the
 * whole directory into a Reader, which owns the minizip handle, the bytes, the password and the
 * entries until Close or the next opening. Extraction goes back to an item's saved position, reads
 * it chunk by chunk through ItemStream and writes to an AtomicFile. The file is put in place only
 * after the item's length and checksum have been proved, so a failed or cancelled item leaves the
 * target as it was.
 */
#include "archive/junzip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "archive/entry_name.h"
#include "archive/file_output.h"
#include "platform/file_stream.h"
#include "platform/zip_cipher.h"
#include "platform/utf.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// The archive bytes of OpenMemory behind minizip's file functions.
struct MemoryStream {
  // Borrowed from the Reader, which must outlive the stream.
  const std::string* bytes = nullptr;
  std::uint64_t position = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int mode) {
  // Refusing write modes here is why MemoryWrite has nothing to do.
  if (mode & ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
  return new MemoryStream{static_cast<const std::string*>(opaque), 0};
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  if (s->position >= s->bytes->size()) return 0;
  // A request past the end is cut short: with 10 bytes left, asking for 64 gives 10, and the next
  // read gives 0.
  const std::uint64_t count = std::min<std::uint64_t>(size, s->bytes->size() - s->position);
  std::memcpy(buffer, s->bytes->data() + s->position, count);
  s->position += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = s->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = s->bytes->size();
  // The end itself is a valid position, where reads give 0: in 100 bytes, 100 is accepted and 101
  // is not.
  if (base + offset > s->bytes->size()) return -1;
  s->position = base + offset;
  return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf stream) {
  delete static_cast<MemoryStream*>(stream);
  return 0;
}

int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// Folds A to Z and nothing else, so names that differ in the case of an accented letter stay
// different.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// An archive of no items: the end record alone, which minizip fails to find at offset 0.
bool IsEmptyArchive(std::string_view bytes) {
  // The size test comes first because the reads below go up to offset 21 unchecked. The record has
  // 22 fixed bytes and a comment of at most 0xffff.
  if (bytes.size() < 22 || bytes.size() > 22 + 0xffff || bytes.substr(0, 4) != std::string_view("PK\5\6", 4))
    return false;
  const auto u16 = [&bytes](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  // Both item counts must be 0 and the comment must fill the rest exactly: 27 bytes need a comment
  // length of 5.
  return u16(8) == 0 && u16(10) == 0 && u16(20) == bytes.size() - 22;
}


}  // namespace

// One directory record, copied when the archive is opened so that listing and extraction need not
// walk the directory again.
struct JUnzip::Entry {
  std::int32_t index = 0;
  std::u16string name;
  std::string utf8;
  std::uint64_t size = 0;
  // Where minizip finds the item again, which lets items be extracted in any order.
  unz64_file_pos position{};
  bool folder = false;
  bool encrypted = false;
  bool dataDescriptor = false;  // the cipher's check byte is then the time's, not the CRC's
  int method = 0;
  std::uint32_t crc = 0;
  std::uint32_t dosTime = 0;
};

namespace {

// One item's content as it is read: through minizip, or, for an encrypted item, raw through
// our cipher and zlib (see platform/zip_cipher.h).
class ItemStream {
 public:
  using Entry = JUnzip::Entry;

  ~ItemStream() {
    if (open_) Close();
  }

  // A false result can come after the item was opened in minizip; open_ then records that it must
  // still be closed.
  bool Open(unzFile zip, const Entry& entry, const std::string& password) {
    zip_ = zip;
    entry_ = &entry;
    if (unzGoToFilePos64(zip, &entry.position) != UNZ_OK) return false;
    crc_ = crc32(0, nullptr, 0);
    if (!entry.encrypted) {
      open_ = unzOpenCurrentFile(zip) == UNZ_OK;
      return open_;
    }
    // Encrypted items are read raw, so minizip's own decoding is out of play and only stored and
    // deflated data can be handled.
    if (password.empty() || (entry.method != 0 && entry.method != Z_DEFLATED)) return false;
    int method = 0, level = 0;
    // The last argument asks for raw data: the bytes arrive still encrypted and compressed,
    // starting with the cipher's header.
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
    open_ = true;
    cipher_.emplace(password);
    char header[platform::ZipCipher::kHeaderSize];
    if (unzReadCurrentFile(zip, header, sizeof header) != static_cast<int>(sizeof header)) return false;
    // The header must go through the cipher even though its text is thrown away, because
    // decrypting it moves the keys on to where the content starts.
    cipher_->Decrypt(header, sizeof header);
    const auto check = static_cast<std::uint8_t>(header[sizeof header - 1]);
    // The last header byte is compared with one known byte: a CRC of 0x12345678 gives 0x12, a time
    // of 0x5A217C40 gives 0x7C. A wrong password matches about once in 256, so the checksum in
    // Close is still needed.
    const std::uint32_t expected = entry.dataDescriptor ? (entry.dosTime >> 8) & 0xff : entry.crc >> 24;
    if (check != expected) return false;  // a wrong password, in all likelihood
    if (entry.method == Z_DEFLATED) {
      // A negative window size means bare deflate data without a zlib header, which is how ZIP
      // stores it.
      inflating_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
      if (!inflating_) return false;
    }
    return true;
  }

  // Bytes read into `buffer`, 0 at the end, negative on an error.
  int Read(char* buffer, unsigned size) {
    int got;
    if (!cipher_) {
      got = unzReadCurrentFile(zip_, buffer, size);
    } else if (!inflating_) {
      got = unzReadCurrentFile(zip_, buffer, size);
      if (got > 0) cipher_->Decrypt(buffer, static_cast<std::size_t>(got));
      // Close accepts an encrypted item only once its end was seen, so the caller has to read
      // until 0.
      if (got == 0) ended_ = true;
    } else {
      got = Inflate(buffer, size);
    }
    if (got > 0) {
      // Runs over the finished plain bytes, as the directory's CRC and size describe the content
      // before compression and encryption.
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
      total_ += static_cast<std::uint64_t>(got);
    }
    return got;
  }

  // True when the item was read whole and its checksum holds. The length and checksum are
  // proved here for every item: minizip proves the checksum only when the data ran to the
  // stated length, so data that ends early would pass there.
  bool Close() {
    // Cleared first, so the destructor does not close the item a second time.
    open_ = false;
    const int closed = unzCloseCurrentFile(zip_);
    if (inflating_) inflateEnd(&stream_);
    inflating_ = false;
    // ended_ is tracked for encrypted items alone, hence the exception for plain ones.
    return closed == UNZ_OK && (ended_ || !cipher_) && crc_ == entry_->crc && total_ == entry_->size;
  }

 private:
  int Inflate(char* buffer, unsigned size) {
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = size;
    // Goes on until at least one byte comes out or the stream ends; returning 0 earlier would look
    // like the end of the item.
    while (stream_.avail_out == size && !ended_) {
      if (stream_.avail_in == 0) {
        const int got = unzReadCurrentFile(zip_, raw_, sizeof raw_);
        if (got <= 0) return got < 0 ? got : -1;  // the data ended before the stream did
        // Each raw byte is decrypted once and in order, because the cipher's state depends on the
        // bytes before it.
        cipher_->Decrypt(raw_, static_cast<std::size_t>(got));
        stream_.next_in = reinterpret_cast<Bytef*>(raw_);
        stream_.avail_in = static_cast<uInt>(got);
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) ended_ = true;
      else if (status != Z_OK) return -1;
    }
    return static_cast<int>(size - stream_.avail_out);
  }

  unzFile zip_ = nullptr;
  const Entry* entry_ = nullptr;
  bool open_ = false;
  std::optional<platform::ZipCipher> cipher_;
  // Zeroed, so zlib uses its own allocator and sees no input before the first read.
  z_stream stream_{};
  bool inflating_ = false;
  bool ended_ = false;
  std::uint32_t crc_ = 0;
  std::uint64_t total_ = 0;
  char raw_[16 * 1024];
};

}  // namespace

struct JUnzip::Reader {
  unzFile zip = nullptr;  // null for an empty archive
  bool empty = false;
  std::string memory;  // the bytes of OpenMemory
  std::string password;
  std::string baseDir;  // empty: the current folder
  std::vector<Entry> entries;

  // The body runs before the members are destroyed, so memory is still there while minizip closes
  // its stream.
  ~Reader() {
    if (zip) unzClose(zip);
  }
};

JUnzip::JUnzip() = default;
// Defined here, where Reader is complete, as deleting it requires.
JUnzip::~JUnzip() = default;

bool JUnzip::OpenFile(const std::u16string& path, const char* password) {
  Close();
  auto reader = std::make_unique<Reader>();
  const std::string native = platform::NativePath(path);
  reader->zip = unzOpen64(native.c_str());
  std::string bytes;
  // The check for an empty archive runs only when minizip found nothing, so a file that is neither
  // still fails in Open.
  reader->empty = reader->zip == nullptr && platform::ReadFileText(native, bytes, 22 + 0xffff) && IsEmptyArchive(bytes);
  return Open(std::move(reader), password);
}

bool JUnzip::OpenMemory(const void* buffer, std::size_t length, const char* password) {
  Close();
  // A null buffer of length 0 gets past this test and fails in Open, being neither an archive nor
  // an empty one.
  if (buffer == nullptr && length != 0) return false;
  auto reader = std::make_unique<Reader>();
  reader->memory.assign(static_cast<const char*>(buffer), length);
  // The last field comes back as opaque in MemoryOpen. It points into the Reader on the heap, so
  // passing the owning pointer on does not move it.
  zlib_filefunc64_def io{MemoryOpen, MemoryRead, MemoryWrite, MemoryTell,
                         MemorySeek, MemoryClose, MemoryError, &reader->memory};
  reader->zip = unzOpen2_64("memory", &io);
  reader->empty = reader->zip == nullptr && IsEmptyArchive(reader->memory);
  return Open(std::move(reader), password);
}

// Takes over the Reader. On a false return it is destroyed here, which closes the handle, and the
// object stays closed.
bool JUnzip::Open(std::unique_ptr<Reader> reader, const char* password) {
  if (reader->zip == nullptr && !reader->empty) return false;
  reader->password = password ? password : "";
  for (int status = reader->zip ? unzGoToFirstFile(reader->zip) : UNZ_END_OF_LIST_OF_FILE; status == UNZ_OK;
       status = unzGoToNextFile(reader->zip)) {
    unz_file_info64 info{};
    // The first call gives the name's length and the second fills a buffer of that size; the extra
    // byte is for the closing NUL.
    if (unzGetCurrentFileInfo64(reader->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string name(info.size_filename, '\0');
    unzGetCurrentFileInfo64(reader->zip, &info, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0,
                            nullptr, 0);
    Entry entry;
    // Equal to the entry's place in the vector, counted from 0 in directory order.
    entry.index = static_cast<std::int32_t>(reader->entries.size());
    entry.utf8 = name.substr(0, std::strlen(name.c_str()));  // a NUL inside ends the name
    entry.name = platform::Utf8ToUtf16(entry.utf8);
    entry.size = info.uncompressed_size;
    entry.encrypted = (info.flag & 1) != 0;
    entry.dataDescriptor = (info.flag & 8) != 0;
    entry.method = static_cast<int>(info.compression_method);
    entry.crc = static_cast<std::uint32_t>(info.crc);
    entry.dosTime = static_cast<std::uint32_t>(info.dosDate);
    // ZIP marks a folder by a trailing slash; the backslash form is accepted as SplitEntryName
    // does.
    entry.folder = !entry.utf8.empty() && (entry.utf8.back() == '/' || entry.utf8.back() == '\\');
    unzGetFilePos64(reader->zip, &entry.position);
    reader->entries.push_back(std::move(entry));
  }
  // Set last, so a directory read halfway is not visible to the other methods.
  reader_ = std::move(reader);
  return true;
}

bool JUnzip::Close() {
  reader_.reset();
  return true;
}

void* JUnzip::GetHandle() const { return reader_.get(); }

int JUnzip::GetItemCount() const { return reader_ ? static_cast<int>(reader_->entries.size()) : 0; }

bool JUnzip::ListItems(std::vector<JUnzipItem>& items) {
  items.clear();
  if (!reader_) return false;
  for (const Entry& entry : reader_->entries)
    items.push_back({entry.index, static_cast<std::int64_t>(entry.size), entry.name});
  return true;
}

bool JUnzip::SetBaseDir(const std::u16string& folder) {
  struct stat info;
  const std::string native = platform::NativePath(folder);
  // Needs an open archive, because the folder is kept in its Reader; the next opening starts again
  // from the current folder.
  if (!reader_ || native.empty() || ::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  reader_->baseDir = native;
  return true;
}

bool JUnzip::UnzipItemTo(const std::u16string& itemName, const std::u16string& targetPath,
                         const std::atomic<std::int32_t>* cancel) {
  if (!reader_) return false;
  for (const Entry& entry : reader_->entries) {
    // The first match decides, even when its extraction fails; a later entry of the same name is
    // not reached.
    if (SameIgnoringCase(entry.name, itemName)) return Extract(entry, targetPath, cancel, Target::FromCaller);
  }
  return false;
}

bool JUnzip::UnzipAll() {
  if (!reader_) return false;
  bool all = true;
  // Extract stands to the left of &&, so one failed item does not stop the rest but still makes
  // the result false.
  for (const Entry& entry : reader_->entries) all = Extract(entry, entry.name, nullptr, Target::FromArchive) && all;
  return all;
}

bool JUnzip::Extract(const Entry& entry, const std::u16string& target, const std::atomic<std::int32_t>* cancel,
                     Target kind) {
  const std::string native = platform::NativePath(target);
  archivefs::UniqueFd folder;  // declared first: open until the file is in place or removed
  archivefs::AtomicFile out;
  // An absolute path is taken as given only from the caller. A relative one, and every name from
  // the archive, goes through SplitEntryName and stays below the base folder.
  if (kind == Target::FromCaller && !native.empty() && native[0] == '/') {
    if (entry.folder || out.CreateAt(native, 0600) != 0) return false;
  } else {
    const EntryPath path = SplitEntryName(native);
    if (!path.refusal.empty()) return false;
    const std::string base = reader_->baseDir.empty() ? "." : reader_->baseDir;
    const archivefs::UniqueFd baseFd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!baseFd) return false;
    // "a/b/c.txt" needs two folders and "a/b/" is two folders. The list is not empty here, since
    // such a name was refused, so the subtraction cannot wrap.
    const std::size_t folders = entry.folder ? path.components.size() : path.components.size() - 1;
    folder = archivefs::OpenFolderBelow(baseFd.get(), path.components, folders);
    if (!folder) return false;
    // A folder has no content: making it was the whole job.
    if (entry.folder) return true;
    if (out.Create(folder.get(), path.components.back(), 0600) != 0) return false;
  }

  ItemStream item;
  bool good = item.Open(reader_->zip, entry, reader_->password);
  std::vector<char> buffer(kChunk);
  while (good) {
    // Checked before each chunk of up to 64 KiB, and the value 1 alone cancels.
    if (cancel && cancel->load() == 1) {
      good = false;
      break;
    }
    const int got = item.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) good = false;
    // Both the end and an error leave the loop, but only the error clears good.
    if (got <= 0) break;
    good = out.Write(buffer.data(), static_cast<std::size_t>(got)) == 0;
  }
  // Has to come before Commit: the length and checksum are settled here, and a bad item must not
  // replace the file at the target.
  if (!item.Close()) good = false;
  // Dropped without Commit, the temporary file goes: nothing is left at the target.
  return good && out.Commit() == 0;
}
