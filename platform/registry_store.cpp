#include "platform/registry_store.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/host_profile.h"
#include "platform/known_folders.h"
#include "platform/private_files.h"
#include "platform/win_error.h"

namespace platform {

namespace reg {

// One open database file. Calls on one connection are serialised by `lock`, so the
// transactions of two threads never interleave.
class HiveDb {
 public:
  // Takes over the connection, which the destructor closes. Shared ownership by the hive table and
  // opened keys keeps it open until the last of them lets go.
  HiveDb(sqlite3* db, std::string path, bool writable)
      : db(db), path(std::move(path)), writable(writable) {}
  ~HiveDb() { sqlite3_close(db); }
  HiveDb(const HiveDb&) = delete;
  HiveDb& operator=(const HiveDb&) = delete;

  std::mutex lock;
  sqlite3* const db;
  // The path it was opened with. It is compared with the hive's present path to notice that the
  // hive has moved to another file.
  const std::string path;
  const bool writable;
};

}  // namespace reg

// The code here builds a RegKey for a database row, and reads its database and row back, through
// this type alone.
struct RegKeyAccess {
  static RegKey Make(std::shared_ptr<reg::HiveDb> db, std::int64_t id, RegHive hive,
                     bool writable) {
    RegKey key;
    key.db_ = std::move(db);
    key.id_ = id;
    key.hive_ = hive;
    key.writable_ = writable;
    return key;
  }
  static const std::shared_ptr<reg::HiveDb>& Db(const RegKey& key) { return key.db_; }
  static std::int64_t Id(const RegKey& key) { return key.id_; }
};

// A root has row 0 and no database of its own, so Resolve looks up the hive's file at each use. It
// counts as writable here; MayWriteHive still decides whether a write is allowed.
RegKey::RegKey(RegHive hive) : id_(0), hive_(hive), writable_(true) {}

namespace reg {
namespace {

// How long SQLite waits for a lock held by another connection before a statement fails as busy.
constexpr int kBusyTimeoutMs = 10000;
// Counted in bytes for one piece of a path, not for the whole path.
constexpr std::size_t kMaxKeyNameLength = 255;

// Row 0 is the root and its own parent, which satisfies the reference but means that searches for
// children must leave out id 0. AUTOINCREMENT never hands out the number of a deleted row again,
// so a handle to a deleted key cannot come to mean a newer one. Deleting a key takes its values
// along, but not its subkeys. The seq column records the order in which values were first written.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL REFERENCES keys(id),"
    " name TEXT NOT NULL, folded TEXT NOT NULL,"
    " UNIQUE(parent, folded));"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(0, 0, '', '');"
    "CREATE TABLE IF NOT EXISTS vals("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, folded TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, folded));";

// Folds ASCII letters only: "Software" becomes "software", while bytes of other UTF-8 characters
// stay as they are. Stored and searched names must both pass through here, or a lookup misses.
std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::uint32_t FromSqlite(int rc, bool writing) {
  // The low byte is the primary result code; the bits above it only add detail. SQLITE_IOERR_READ,
  // 266, becomes 10, SQLITE_IOERR, and so ends in the default case.
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_CONSTRAINT:  // only the references to a key can fail: it was deleted
      return ERROR_KEY_DELETED;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return ERROR_ACCESS_DENIED;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

// A prepared statement that remembers its first error: later binds then do nothing and Step
// returns that error. This lets a caller chain the binds and check only the result of Step.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int index, std::int64_t value) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of Fold need
  // not outlive the call.
  Stmt& Bind(int index, std::string_view text) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int index, const void* data, std::size_t size) {
    if (rc_ != SQLITE_OK) return *this;
    // A null pointer would bind SQL NULL; an empty value is a zero-length blob.
    rc_ = size == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                    : sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or the error.
  int Step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW) return rc_;
    rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const {
    // The text is fetched before its length, because the fetch may convert the value and the byte
    // count must be that of the converted form. Using the count keeps zero bytes inside the text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                : std::string();
  }
  std::vector<std::uint8_t> Blob(int col) const {
    // SQLite gives a null pointer for a zero-length blob, which becomes an empty vector.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col));
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

// BEGIN IMMEDIATE takes the write lock up front, so two writers queue on the busy time-out
// instead of failing when a read lock would have to be upgraded.
class Transaction {
 public:
  // A failed BEGIN is kept for status(), which callers must check before they write; the
  // destructor then has nothing to roll back.
  explicit Transaction(sqlite3* db) : db_(db) {
    rc_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  }
  // Any return before Commit undoes the work, so error paths need no clean-up of their own.
  ~Transaction() {
    if (rc_ == SQLITE_OK && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  int status() const { return rc_; }
  int Commit() {
    done_ = true;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_;
  int rc_;
  bool done_ = false;
};

// A user accepted as owner besides root. The initial 0 is root itself, so nobody else is accepted
// until SetMachineHiveOwner is called.
std::atomic<uid_t> g_machineOwner{0};

}  // namespace

bool MachineHiveTrusted(const std::string& hivePath) {
  const std::size_t slash = hivePath.find_last_of('/');
  if (hivePath.empty() || hivePath[0] != '/' || slash == hivePath.size() - 1) return false;
  // Only root (or the owner a test set) can have changed the folders or the file.
  const uid_t owner = g_machineOwner.load();
  const std::string folderPath = slash == 0 ? "/" : hivePath.substr(0, slash);
  ChainCheck check;
  const int folder = OpenTrustedFolder(folderPath, owner, ChainEnd::FolderAboveFile, check);
  if (folder < 0) return false;
  const int file = OpenTrustedFileAt(folder, folderPath, hivePath.substr(slash + 1), owner, check);
  ::close(folder);
  if (file < 0) return check.error == ENOENT;  // made later, through the checked folder
  ::close(file);
  return true;
}

void SetMachineHiveOwner(uid_t owner) { g_machineOwner.store(owner); }

namespace {

// The HKCU folder is private to its user; HKLM's stays readable to everyone, as on Windows.
mode_t UserFolderMode(const std::string&) { return 0700; }
mode_t MachineFolderMode(const std::string&) { return 0755; }

// Creates the file if allowed, connects to it and sets up the tables. A null result comes with
// `error` set, and ERROR_SUCCESS comes only with an open database.
std::shared_ptr<HiveDb> OpenFile(const std::string& path, RegHive hive, bool forWrite,
                                 bool create, std::uint32_t& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const bool exists = fs::exists(path, ec);
  if (!exists && !create) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  const bool machine = hive == RegHive::LocalMachine;
  if (!exists) {
    const std::string folder = fs::path(path).parent_path().string();
    // The trust check comes after the folders are made, as it fails on a missing one, and before
    // the file is made, so no machine-wide hive is started in a place others can change.
    if (!MakeFolders(folder, machine ? MachineFolderMode : UserFolderMode) ||
        (machine && !MachineHiveTrusted(path))) {
      error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    // Made here with its mode, so SQLite (which gives its journals the same) never picks one.
    const mode_t mode = machine ? 0644 : 0600;
    // O_EXCL tells a file made here from one that appeared since the exists test. In the second
    // case, EEXIST, the other file is simply opened below and its mode is left alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::fchmod(fd, mode);
      ::close(fd);
    } else if (errno != EEXIST) {
      error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
  }
  // A reader also gets a writable connection when the file permits it, so a later write can share
  // it. For a write the flag is set regardless, and SQLite reports whether it works.
  const bool writable = forWrite || access(path.c_str(), W_OK) == 0;
  const int flags = (writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
                    SQLITE_OPEN_FULLMUTEX;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a connection even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    error = FromSqlite(rc, forWrite);
    return nullptr;
  }
  // From here the connection is owned, so the returns below close it. The transaction is declared
  // later and therefore rolls back before that happens.
  auto opened = std::make_shared<HiveDb>(db, path, writable);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // SQLite leaves foreign keys off for a new connection by default. Without this, deleting a key
  // would leave its values behind and a value could be written to a deleted key. It has no effect
  // inside a transaction, so it must come before the one below.
  sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  // A read-only connection cannot create tables, so it takes the file as it is. For the others the
  // schema can be run again on each open, because it adds only what is missing.
  if (writable) {
    Transaction txn(db);
    int step = txn.status();
    if (step == SQLITE_OK) step = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (step == SQLITE_OK) step = txn.Commit();
    if (step != SQLITE_OK) {
      error = FromSqlite(step, true);
      return nullptr;
    }
  }
  error = ERROR_SUCCESS;
  return opened;
}

// The database a hive's root stands for now. Kept while its path stays the same. The file is
// made only for `create`, so opening and deleting never leave an empty hive behind.
std::shared_ptr<HiveDb> CurrentHive(RegHive hive, bool forWrite, bool create,
                                    std::uint32_t& error) {
  static std::mutex lock;
  static std::map<RegHive, std::shared_ptr<HiveDb>> open;
  const std::string path = HiveFilePath(hive);
  // Held while the file is opened too, so two threads cannot both open the same hive and replace
  // each other's connection.
  std::lock_guard guard(lock);
  auto& slot = open[hive];
  // A read-only connection is not enough for a write: the file is then opened again and the slot
  // replaced. Keys opened earlier keep the old connection alive through their own reference.
  if (slot && slot->path == path && (slot->writable || !forWrite)) {
    error = ERROR_SUCCESS;
    return slot;
  }
  auto db = OpenFile(path, hive, forWrite, create, error);
  // A failed open leaves the slot as it was.
  if (db) slot = db;
  return db;
}

bool MayWriteHive(RegHive hive) { return hive == RegHive::CurrentUser || HostIsElevated(); }

// The database and row of a key. A root follows the hive's current file; an opened key keeps
// its own, unless writing needs the same file opened for writing.
std::uint32_t Resolve(const RegKey& key, bool forWrite, std::shared_ptr<HiveDb>& db,
                      bool create = false) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  std::uint32_t error = ERROR_SUCCESS;
  // Null for a root, which makes the code below take the hive's current file.
  db = RegKeyAccess::Db(key);
  // A machine-wide hive that others could have planted or changed is none: writes fail, reads
  // see nothing. Checked on every use, as the folders may change under an open database.
  if (key.hive() == RegHive::LocalMachine) {
    const std::string path = db ? db->path : HiveFilePath(key.hive());
    struct stat info {};
    // A file that does not exist yet skips the check here; OpenFile makes it before creating one.
    if (::lstat(path.c_str(), &info) == 0 && !MachineHiveTrusted(path)) {
      db.reset();
      return forWrite ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    }
  }
  if (db && (db->writable || !forWrite)) return ERROR_SUCCESS;
  auto current = CurrentHive(key.hive(), forWrite, create, error);
  // The hive has moved to another file since the key was opened. Row numbers belong to one file,
  // so writing there could change an unrelated key.
  if (db && current && current->path != db->path) return ERROR_ACCESS_DENIED;
  db = std::move(current);
  return error;
}

bool KeyAlive(sqlite3* db, std::int64_t id) {
  // The root is never deleted, so it needs no query.
  if (id == 0) return true;
  Stmt stmt(db, "SELECT 1 FROM keys WHERE id = ?");
  return stmt.Bind(1, id).Step() == SQLITE_ROW;
}

// Tells why a lookup found nothing: the item is missing, or the key that should hold it has been
// deleted through another handle. With ERROR_SUCCESS as `missing` it is a plain test that the key
// still exists.
std::uint32_t MissingOrDeleted(sqlite3* db, std::int64_t id, std::uint32_t missing) {
  return KeyAlive(db, id) ? missing : ERROR_KEY_DELETED;
}

// The pieces of a key path, with the 32-bit view's redirection of HKLM\SOFTWARE.
std::uint32_t SplitPath(const RegKey& parent, std::string_view path, RegView view,
                        std::vector<std::string>& pieces) {
  pieces.clear();
  // Empty pieces are dropped, so "A\\B", "\\A\\B" and "A\\B\\" all give A and B. An empty path
  // gives no pieces and stands for the parent itself.
  while (!path.empty()) {
    const std::size_t cut = path.find('\\');
    const std::string_view piece = path.substr(0, cut);
    if (piece.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!piece.empty()) pieces.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  // "Software\\X" becomes Software, WOW6432Node, X, while a path that already names WOW6432Node is
  // left alone. Only paths from the root are redirected; a path relative to an opened key starts
  // wherever that key already is.
  if (view == RegView::Wow32 && parent.IsRoot() && parent.hive() == RegHive::LocalMachine &&
      !pieces.empty() && Fold(pieces[0]) == "software" &&
      (pieces.size() < 2 || Fold(pieces[1]) != "wow6432node")) {
    pieces.insert(pieces.begin() + 1, "WOW6432Node");
  }
  return ERROR_SUCCESS;
}

// Finds the child of `parent` named `name`; 0 when it is missing (the root is never a child).
std::int64_t FindChild(sqlite3* db, std::int64_t parent, std::string_view name, int& rc) {
  // Without the test on id the root would turn up among its own children.
  Stmt stmt(db, "SELECT id FROM keys WHERE parent = ? AND folded = ? AND id <> 0");
  rc = stmt.Bind(1, parent).Bind(2, Fold(name)).Step();
  if (rc == SQLITE_ROW) {
    rc = SQLITE_OK;
    return stmt.Int(0);
  }
  // Finding no row is not a failure: callers see 0 with SQLITE_OK for a missing child, and another
  // code only when the query itself failed.
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  return 0;
}

// Goes down one level for each piece, starting at `from`. The caller must hold the database's
// lock.
std::uint32_t Walk(sqlite3* db, std::int64_t from, const std::vector<std::string>& pieces,
                   std::int64_t& id) {
  id = from;
  for (const auto& piece : pieces) {
    int rc = SQLITE_OK;
    const std::int64_t child = FindChild(db, id, piece, rc);
    if (rc != SQLITE_OK) return FromSqlite(rc, false);
    if (child == 0) return MissingOrDeleted(db, id, ERROR_FILE_NOT_FOUND);
    id = child;
  }
  // With no pieces the loop has checked nothing, so this is where a deleted starting key is
  // noticed.
  return MissingOrDeleted(db, id, ERROR_SUCCESS);
}

}  // namespace

// Compares the hive, the row and the file, not the connection, so handles opened through different
// connections can still be equal. The row alone would not do, because each file numbers its own
// keys.
bool SameKey(const RegKey& a, const RegKey& b) {
  if (!a.IsOpen() || !b.IsOpen() || a.hive() != b.hive()) return false;
  if (RegKeyAccess::Id(a) != RegKeyAccess::Id(b)) return false;
  const auto& da = RegKeyAccess::Db(a);
  const auto& db = RegKeyAccess::Db(b);
  const std::string pathA = da ? da->path : HiveFilePath(a.hive());
  const std::string pathB = db ? db->path : HiveFilePath(b.hive());
  return pathA == pathB;
}

// Worked out afresh on each call. CurrentHive compares the result with the path it has open, and
// so follows a change of the underlying folder.
std::string HiveFilePath(RegHive hive) {
  if (hive == RegHive::CurrentUser)
    return KnownFolderPath(KnownFolder::ConfigHome) + "/pelmor-setup/registry/HKCU.sqlite";
  return KnownFolderPath(KnownFolder::SysRoot) + "/var/lib/pelmor-setup/registry/HKLM.sqlite";
}

// Opens an existing key and makes nothing on the way. `out` is changed only on success, and it can
// write only if ReadWrite was asked for, even when the shared connection is writable.
std::uint32_t Open(const RegKey& parent, std::string_view path, RegAccess access, RegView view,
                   RegKey& out) {
  const bool forWrite = access == RegAccess::ReadWrite;
  if (forWrite && !MayWriteHive(parent.hive())) return ERROR_ACCESS_DENIED;
  std::vector<std::string> pieces;
  if (auto error = SplitPath(parent, path, view, pieces)) return error;
  std::shared_ptr<HiveDb> db;
  if (auto error = Resolve(parent, forWrite, db)) return error;
  // Declared after `db`, so the lock is released before that reference is dropped; the other way
  // round the mutex could be destroyed while held. The functions below keep the same order.
  std::lock_guard guard(db->lock);
  std::int64_t id = 0;
  if (auto error = Walk(db->db, RegKeyAccess::Id(parent), pieces, id)) return error;
  out = RegKeyAccess::Make(db, id, parent.hive(), forWrite);
  return ERROR_SUCCESS;
}

// Opens the key, making each missing piece of the path. One transaction covers them all, so a
// failure half-way leaves no partial path. If A exists, "A\\B\\C" adds two rows and `created` is
// true; the same call again adds none and gives false.
std::uint32_t Create(const RegKey& parent, std::string_view path, RegView view, RegKey& out,
                     bool* created) {
  if (created) *created = false;
  if (!MayWriteHive(parent.hive())) return ERROR_ACCESS_DENIED;
  std::vector<std::string> pieces;
  if (auto error = SplitPath(parent, path, view, pieces)) return error;
  std::shared_ptr<HiveDb> db;
  // The last argument lets the hive's file itself be made, which Open and DeleteKey do not do.
  if (auto error = Resolve(parent, true, db, true)) return error;
  std::lock_guard guard(db->lock);
  Transaction txn(db->db);
  if (txn.status() != SQLITE_OK) return FromSqlite(txn.status(), true);
  std::int64_t id = RegKeyAccess::Id(parent);
  // Asked inside the transaction, whose write lock keeps other processes from deleting the parent
  // before the inserts.
  if (!KeyAlive(db->db, id)) return ERROR_KEY_DELETED;
  bool made = false;
  for (const auto& piece : pieces) {
    int rc = SQLITE_OK;
    std::int64_t child = FindChild(db->db, id, piece, rc);
    if (rc != SQLITE_OK) return FromSqlite(rc, true);
    if (child == 0) {
      Stmt insert(db->db, "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
      rc = insert.Bind(1, id).Bind(2, piece).Bind(3, Fold(piece)).Step();
      if (rc != SQLITE_DONE) return FromSqlite(rc, true);
      // SQLite keeps this number for each connection, and the database's lock is still held, so it
      // belongs to the insert just above.
      child = sqlite3_last_insert_rowid(db->db);
      made = true;
    }
    id = child;
  }
  // The results are handed out only after the commit, so a caller never gets a handle to a key
  // that was rolled back.
  if (const int rc = txn.Commit(); rc != SQLITE_OK) return FromSqlite(rc, true);
  if (created) *created = made;
  out = RegKeyAccess::Make(db, id, parent.hive(), true);
  return ERROR_SUCCESS;
}

// Deletes one key without subkeys; its values go with it through the schema's cascade. An empty
// path deletes the key that `parent` stands for.
std::uint32_t DeleteKey(const RegKey& parent, std::string_view path, RegView view) {
  if (!MayWriteHive(parent.hive())) return ERROR_ACCESS_DENIED;
  std::vector<std::string> pieces;
  if (auto error = SplitPath(parent, path, view, pieces)) return error;
  std::shared_ptr<HiveDb> db;
  if (auto error = Resolve(parent, true, db)) return error;
  std::lock_guard guard(db->lock);
  Transaction txn(db->db);
  if (txn.status() != SQLITE_OK) return FromSqlite(txn.status(), true);
  std::int64_t id = 0;
  if (auto error = Walk(db->db, RegKeyAccess::Id(parent), pieces, id)) return error;
  if (id == 0) return ERROR_ACCESS_DENIED;  // a hive's root is never deleted
  // Subkeys make the call fail with ERROR_ACCESS_DENIED, so a caller that wants a whole tree gone
  // must delete from the bottom up. The search and the delete share a transaction, so no subkey
  // can be added in between.
  Stmt children(db->db, "SELECT 1 FROM keys WHERE parent = ? AND id <> 0 LIMIT 1");
  int rc = children.Bind(1, id).Step();
  if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
  if (rc != SQLITE_DONE) return FromSqlite(rc, true);
  Stmt remove(db->db, "DELETE FROM keys WHERE id = ?");
  rc = remove.Bind(1, id).Step();
  if (rc != SQLITE_DONE) return FromSqlite(rc, true);
  return FromSqlite(txn.Commit(), true);
}

// Either output may be null when the caller does not need it, and neither is changed on failure. A
// hive without a file gives ERROR_FILE_NOT_FOUND, the same as a missing value.
std::uint32_t QueryValue(const RegKey& key, std::string_view name, std::uint32_t* type,
                         std::vector<std::uint8_t>* data) {
  std::shared_ptr<HiveDb> db;
  if (auto error = Resolve(key, false, db)) return error;
  std::lock_guard guard(db->lock);
  Stmt stmt(db->db, "SELECT type, data FROM vals WHERE key = ? AND folded = ?");
  const std::int64_t id = RegKeyAccess::Id(key);
  const int rc = stmt.Bind(1, id).Bind(2, Fold(name)).Step();
  if (rc == SQLITE_DONE) return MissingOrDeleted(db->db, id, ERROR_FILE_NOT_FOUND);
  if (rc != SQLITE_ROW) return FromSqlite(rc, false);
  if (type) *type = static_cast<std::uint32_t>(stmt.Int(0));
  if (data) *data = stmt.Blob(1);
  return ERROR_SUCCESS;
}

std::uint32_t SetValue(const RegKey& key, std::string_view name, std::uint32_t type,
                       const void* data, std::size_t size) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  // The handle and the user's rights are both checked before Resolve, so a refused write does not
  // create a hive file.
  if (!key.writable() || !MayWriteHive(key.hive())) return ERROR_ACCESS_DENIED;
  if (size > 0 && !data) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<HiveDb> db;
  if (auto error = Resolve(key, true, db, true)) return error;
  std::lock_guard guard(db->lock);
  // The name keeps the case it was first written with, and the value its place in the order.
  Stmt stmt(db->db,
            "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
            "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  // If the key was deleted meanwhile, its reference fails and FromSqlite turns that into
  // ERROR_KEY_DELETED, so no separate query is needed.
  const int rc = stmt.Bind(1, RegKeyAccess::Id(key))
                     .Bind(2, name)
                     .Bind(3, Fold(name))
                     .Bind(4, static_cast<std::int64_t>(type))
                     .BindBlob(5, data, size)
                     .Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc, true);
}

std::uint32_t DeleteValue(const RegKey& key, std::string_view name) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if (!key.writable() || !MayWriteHive(key.hive())) return ERROR_ACCESS_DENIED;
  std::shared_ptr<HiveDb> db;
  if (auto error = Resolve(key, true, db)) return error;
  std::lock_guard guard(db->lock);
  const std::int64_t id = RegKeyAccess::Id(key);
  Stmt stmt(db->db, "DELETE FROM vals WHERE key = ? AND folded = ?");
  const int rc = stmt.Bind(1, id).Bind(2, Fold(name)).Step();
  if (rc != SQLITE_DONE) return FromSqlite(rc, true);
  // A DELETE that matches no row still succeeds in SQLite; only the change count shows that the
  // value was not there.
  if (sqlite3_changes(db->db) == 0) return MissingOrDeleted(db->db, id, ERROR_FILE_NOT_FOUND);
  return ERROR_SUCCESS;
}

// Subkeys come in the order of their folded names, and the index is a position counted afresh on
// each call. Deleting the subkey at index 0 moves the next one to 0, so a loop that deletes as it
// goes must not advance the index.
std::uint32_t EnumKey(const RegKey& key, std::uint32_t index, std::string& name) {
  std::shared_ptr<HiveDb> db;
  // A hive that has no file yet is treated as an empty key, so the enumeration ends instead of
  // failing.
  if (auto error = Resolve(key, false, db))
    return error == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : error;
  std::lock_guard guard(db->lock);
  const std::int64_t id = RegKeyAccess::Id(key);
  Stmt stmt(db->db,
            "SELECT name FROM keys WHERE parent = ? AND id <> 0 ORDER BY folded LIMIT 1 OFFSET ?");
  const int rc = stmt.Bind(1, id).Bind(2, static_cast<std::int64_t>(index)).Step();
  if (rc == SQLITE_DONE) return MissingOrDeleted(db->db, id, ERROR_NO_MORE_ITEMS);
  if (rc != SQLITE_ROW) return FromSqlite(rc, false);
  name = stmt.Text(0);
  return ERROR_SUCCESS;
}

// Values come in the order they were first written, and overwriting one does not move it. The
// outputs are set only when a value is found.
std::uint32_t EnumValue(const RegKey& key, std::uint32_t index, std::string& name,
                        std::uint32_t& type, std::vector<std::uint8_t>& data) {
  std::shared_ptr<HiveDb> db;
  if (auto error = Resolve(key, false, db))
    return error == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : error;
  std::lock_guard guard(db->lock);
  const std::int64_t id = RegKeyAccess::Id(key);
  Stmt stmt(db->db,
            "SELECT name, type, data FROM vals WHERE key = ? ORDER BY seq LIMIT 1 OFFSET ?");
  const int rc = stmt.Bind(1, id).Bind(2, static_cast<std::int64_t>(index)).Step();
  if (rc == SQLITE_DONE) return MissingOrDeleted(db->db, id, ERROR_NO_MORE_ITEMS);
  if (rc != SQLITE_ROW) return FromSqlite(rc, false);
  name = stmt.Text(0);
  type = static_cast<std::uint32_t>(stmt.Int(1));
  data = stmt.Blob(2);
  return ERROR_SUCCESS;
}

std::uint32_t QueryInfo(const RegKey& key, RegKeyInfo& info) {
  info = RegKeyInfo{};
  std::shared_ptr<HiveDb> db;
  // A hive without a file is reported as success with all counts zero.
  if (auto error = Resolve(key, false, db)) return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  std::lock_guard guard(db->lock);
  const std::int64_t id = RegKeyAccess::Id(key);
  // COUNT returns a row even when nothing matches, so without this test a deleted key would look
  // like an empty one.
  if (!KeyAlive(db->db, id)) return ERROR_KEY_DELETED;
  // The cast makes LENGTH count bytes instead of characters: "é" counts as 2 in UTF-8. MAX over no
  // rows is NULL, which IFNULL turns into 0. The lengths include no terminator for names.
  Stmt keys(db->db,
            "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0) FROM keys "
            "WHERE parent = ? AND id <> 0");
  int rc = keys.Bind(1, id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc, false);
  info.subKeys = static_cast<std::uint32_t>(keys.Int(0));
  info.maxSubKeyLen = static_cast<std::uint32_t>(keys.Int(1));
  Stmt vals(db->db,
            "SELECT COUNT(*), IFNULL(MAX(LENGTH(CAST(name AS BLOB))), 0), "
            "IFNULL(MAX(LENGTH(data)), 0) FROM vals WHERE key = ?");
  rc = vals.Bind(1, id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc, false);
  info.values = static_cast<std::uint32_t>(vals.Int(0));
  info.maxValueNameLen = static_cast<std::uint32_t>(vals.Int(1));
  info.maxValueLen = static_cast<std::uint32_t>(vals.Int(2));
  return ERROR_SUCCESS;
}

}  // namespace reg

// One writing bit is enough to ask for ReadWrite; a mask with none of them, zero included, gives
// Read.
RegAccess AccessFromMask(std::uint32_t mask) {
  constexpr std::uint32_t kWriting =
      KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_ACCESS | 0x40000000u;
  return (mask & kWriting) ? RegAccess::ReadWrite : RegAccess::Read;
}

RegView ViewFromMask(std::uint32_t mask, RegView defaultView) {
  // The 64-bit flag is tested first, so it wins when both are set.
  if (mask & KEY_WOW64_64KEY) return RegView::Native;
  if (mask & KEY_WOW64_32KEY) return RegView::Wow32;
  return defaultView;
}

namespace reg {

bool IsTextType(std::uint32_t type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// `size` is the buffer's capacity on entry and the value's full length on return. For 6 bytes and
// a capacity of 4 it becomes 6, with ERROR_MORE_DATA and the buffer untouched; a null buffer just
// asks for the length.
std::uint32_t CopyValueOut(const std::vector<std::uint8_t>& data, void* buffer, std::uint32_t& size) {
  const auto needed = static_cast<std::uint32_t>(data.size());
  if (!buffer) {
    size = needed;
    return ERROR_SUCCESS;
  }
  if (needed > size) {
    size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(buffer, data.data(), needed);
  size = needed;
  return ERROR_SUCCESS;
}

// Works on its own copy, so the terminator is added without changing the caller's bytes. "ab"
// stored as 2 bytes needs a buffer of 3, and an empty value comes out as a single zero byte.
std::uint32_t CopyTextOut(std::vector<std::uint8_t> data, void* buffer, std::uint32_t& size) {
  if (data.empty() || data.back() != 0) data.push_back(0);
  return CopyValueOut(data, buffer, size);
}

// Accepts values shorter than an int, with the bytes not supplied left at zero: an empty value
// gives 0. A longer one is refused and `value` stays as it was.
std::uint32_t DwordOut(const std::vector<std::uint8_t>& data, int& value) {
  if (data.size() > sizeof value) return ERROR_MORE_DATA;
  int read = 0;
  if (!data.empty()) std::memcpy(&read, data.data(), data.size());  // an empty value has no bytes
  value = read;
  return ERROR_SUCCESS;
}

}  // namespace reg

}  // namespace platform
