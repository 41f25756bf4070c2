// The files concern on Windows: our descriptors are indices into a table of
// the system's handles, opened through the wide-character API with names
// taken as UTF-8, never through the C runtime (whose files are text mode
// unless told otherwise, whose rename does not replace and whose appends are
// a seek and a write).
//
// Every open shares reading and removal, and all but the append protocol's
// share writing: a host that reads a file while we hold it, or removes or
// replaces it, is never refused by us, and one that writes it is refused
// only for the moment of an append (frame/append.h). Reads
// and writes name their offset, so the table keeps each descriptor's own
// position, and what the system's file pointer says is never used. An
// append is a write to the end of the file (the system puts it there under
// the file's own lock, as FILE_APPEND_DATA does), which keeps truncation
// open to the same handle for the cut-back of a torn entry.

#include "frame/files_windows.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/files.h"
#include "frame/windows_text.h"

namespace tolvar {
namespace {

// The advisory lock among our programs: one byte at 2^62, far past any data
// a file of ours holds, so that a program that takes no lock still reads
// every byte (Windows' byte-range locks are mandatory for the range they
// cover).
constexpr std::uint64_t LOCK_BYTE_OFFSET = std::uint64_t{1} << 62;

struct open_entry {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint64_t position = 0;
  bool append = false;    // every write goes to the end
  bool seekable = true;   // a disk file; a pipe or console reads where it stands
  bool locked = false;    // holds the lock byte
  bool standard = false;  // a standard handle, which is not ours to close
};

// The table. Descriptors 0, 1 and 2 are the standard handles, looked up
// when first used; the others are handed out from 3, reusing closed ones.
struct handle_table {
  std::mutex guard;
  std::vector<std::unique_ptr<open_entry>> entries;
};

handle_table& table() {
  static handle_table* made = new handle_table();  // outlives every static closer
  return *made;
}

constexpr int FIRST_OWN_DESCRIPTOR = 3;

open_entry* entry_of(int fd) {
  if (fd < 0) return nullptr;
  handle_table& t = table();
  std::lock_guard<std::mutex> hold(t.guard);
  std::size_t index = static_cast<std::size_t>(fd);
  if (index >= t.entries.size()) {
    if (fd >= FIRST_OWN_DESCRIPTOR) return nullptr;
    t.entries.resize(FIRST_OWN_DESCRIPTOR);
  }
  if (!t.entries[index] && fd < FIRST_OWN_DESCRIPTOR) {
    static constexpr DWORD STANDARD[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE handle = ::GetStdHandle(STANDARD[index]);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    auto made = std::make_unique<open_entry>();
    made->handle = handle;
    made->seekable = ::GetFileType(handle) == FILE_TYPE_DISK;
    made->standard = true;
    t.entries[index] = std::move(made);
  }
  return t.entries[index].get();
}

int add_entry(std::unique_ptr<open_entry> entry) {
  handle_table& t = table();
  std::lock_guard<std::mutex> hold(t.guard);
  if (t.entries.size() < FIRST_OWN_DESCRIPTOR) t.entries.resize(FIRST_OWN_DESCRIPTOR);
  for (std::size_t index = FIRST_OWN_DESCRIPTOR; index < t.entries.size(); ++index) {
    if (!t.entries[index]) {
      t.entries[index] = std::move(entry);
      return static_cast<int>(index);
    }
  }
  t.entries.push_back(std::move(entry));
  return static_cast<int>(t.entries.size() - 1);
}

std::unique_ptr<open_entry> take_entry(int fd) {
  if (fd < 0) return nullptr;
  handle_table& t = table();
  std::lock_guard<std::mutex> hold(t.guard);
  std::size_t index = static_cast<std::size_t>(fd);
  if (index >= t.entries.size()) return nullptr;
  return std::move(t.entries[index]);
}

// The system's reason as the POSIX error number the callers test and tell.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return ENOSYS;
    default:
      return EIO;
  }
}

void fail_with(DWORD error) { errno = errno_of(error); }
void fail_with_last_error() { fail_with(::GetLastError()); }

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// Lets go of the lock byte the entry holds.
void release_lock(open_entry& entry) {
  OVERLAPPED where = at_offset(LOCK_BYTE_OFFSET);
  (void)::UnlockFileEx(entry.handle, 0, 1, 0, &where);
  entry.locked = false;
}

// The end of the file, where the system puts a write under its own lock.
OVERLAPPED at_end() {
  OVERLAPPED where{};
  where.Offset = 0xffffffffu;
  where.OffsetHigh = 0xffffffffu;
  return where;
}

// A single read or write is at most this long: the system's counts are
// 32 bits wide.
constexpr std::size_t LONGEST_TRANSFER = 1u << 30;

// One read at `offset` (or where a pipe stands): the bytes read, 0 at the
// end, nothing on an error.
std::optional<std::size_t> read_once(open_entry& entry, std::uint64_t offset, char* buffer,
                                     std::size_t count) {
  DWORD got = 0;
  OVERLAPPED where = at_offset(offset);
  DWORD wanted = static_cast<DWORD>(std::min(count, LONGEST_TRANSFER));
  if (::ReadFile(entry.handle, buffer, wanted, &got, entry.seekable ? &where : nullptr)) {
    return static_cast<std::size_t>(got);
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  fail_with(error);
  return std::nullopt;
}

// One write at `offset`, at the end for an append: the bytes written,
// nothing on an error.
std::optional<std::size_t> write_once(open_entry& entry, const OVERLAPPED* where, const char* bytes,
                                      std::size_t count) {
  DWORD written = 0;
  OVERLAPPED copy = *where;
  DWORD wanted = static_cast<DWORD>(std::min(count, LONGEST_TRANSFER));
  if (::WriteFile(entry.handle, bytes, wanted, &written, entry.seekable ? &copy : nullptr)) {
    return static_cast<std::size_t>(written);
  }
  fail_with_last_error();
  return std::nullopt;
}

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Milliseconds since 1970 UTC from the system's 100-nanosecond ticks since
// 1601.
std::uint64_t milliseconds_since_1970(const FILETIME& time) {
  constexpr std::uint64_t TICKS_TO_1970 = 116444736000000000ull;
  std::uint64_t ticks = joined(time.dwHighDateTime, time.dwLowDateTime);
  return ticks > TICKS_TO_1970 ? (ticks - TICKS_TO_1970) / 10000 : 0;
}

std::optional<file_identity> identity_of_handle(HANDLE handle) {
  DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    file_identity identity;
    identity.kind = type == FILE_TYPE_PIPE ? file_kind::fifo : file_kind::device;
    identity.links = 1;
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    fail_with_last_error();
    return std::nullopt;
  }
  file_identity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = joined(info.nFileIndexHigh, info.nFileIndexLow);
  identity.length = joined(info.nFileSizeHigh, info.nFileSizeLow);
  identity.links = info.nNumberOfLinks;
  identity.modified_ms = milliseconds_since_1970(info.ftLastWriteTime);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    identity.kind = file_kind::symbolic_link;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    identity.kind = file_kind::directory;
  } else {
    identity.kind = file_kind::regular;
  }
  // A file removed while open stays until its last handle closes: to us it
  // has no name any more, as on POSIX.
  FILE_STANDARD_INFO standard;
  if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    identity.links = 0;
  }
  return identity;
}

// The information classes of a removal and a rename with POSIX semantics
// (Windows 10 1607 on, NTFS), which MinGW's headers declare only for a later
// target, and their flags.
constexpr FILE_INFO_BY_HANDLE_CLASS DISPOSITION_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr FILE_INFO_BY_HANDLE_CLASS RENAME_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RENAME_REPLACE_IF_EXISTS = 0x1;
constexpr DWORD RENAME_POSIX_SEMANTICS = 0x2;

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle on `path` for looking at it, or for `access`; folders open too.
HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                   DWORD share = SHARE_ALL) {
  std::wstring wide = wide_from_utf8(path);
  return ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

}  // namespace

void* windows_handle_of(int fd) {
  open_entry* entry = entry_of(fd);
  return entry != nullptr ? entry->handle : INVALID_HANDLE_VALUE;
}

bool close_descriptor(int fd) {
  std::unique_ptr<open_entry> entry = take_entry(fd);
  if (!entry) {
    errno = EBADF;
    return false;
  }
  if (entry->standard) return true;
  if (entry->locked) release_lock(*entry);
  if (!::CloseHandle(entry->handle)) {
    fail_with_last_error();
    return false;
  }
  return true;
}

unique_fd open_file(const std::string& path, open_flags flags, unsigned mode) {
  (void)mode;  // Windows keeps no such bits; a file's access is its folder's
  DWORD access = GENERIC_READ;
  if (has(flags, open_flags::read_write)) {
    access = GENERIC_READ | GENERIC_WRITE;
  } else if (has(flags, open_flags::write_only)) {
    access = GENERIC_WRITE;
  }
  const bool create = has(flags, open_flags::create);
  const bool truncate = has(flags, open_flags::truncate);
  DWORD disposition = OPEN_EXISTING;
  if (create && has(flags, open_flags::exclusive)) {
    disposition = CREATE_NEW;
  } else if (create && truncate) {
    disposition = CREATE_ALWAYS;
  } else if (create) {
    disposition = OPEN_ALWAYS;
  } else if (truncate) {
    disposition = TRUNCATE_EXISTING;
  }
  // A folder opens only with backup semantics: every open for reading gets
  // them, so that a folder at a name is opened and then told as a folder,
  // as on POSIX.
  DWORD options = FILE_ATTRIBUTE_NORMAL;
  if (access == GENERIC_READ || has(flags, open_flags::directory)) {
    options |= FILE_FLAG_BACKUP_SEMANTICS;
  }
  if (has(flags, open_flags::no_follow)) options |= FILE_FLAG_OPEN_REPARSE_POINT;
  DWORD share =
      has(flags, open_flags::deny_writers) ? FILE_SHARE_READ | FILE_SHARE_DELETE : SHARE_ALL;
  HANDLE handle = open_handle(path, access, disposition, options, share);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    // A folder opened for writing is refused as access denied; POSIX says
    // what it is, and so do we.
    if (error == ERROR_ACCESS_DENIED && access != GENERIC_READ) {
      std::optional<file_identity> standing = identity_at(path);
      if (standing && standing->kind == file_kind::directory) {
        errno = EISDIR;
        return unique_fd();
      }
    }
    fail_with(error);
    return unique_fd();
  }
  auto entry = std::make_unique<open_entry>();
  entry->handle = handle;
  entry->append = has(flags, open_flags::append);
  entry->seekable = ::GetFileType(handle) == FILE_TYPE_DISK;
  unique_fd opened(add_entry(std::move(entry)));
  if (has(flags, open_flags::no_follow) || has(flags, open_flags::directory)) {
    std::optional<file_identity> identity = identity_of_handle(handle);
    if (!identity) return unique_fd();
    if (has(flags, open_flags::no_follow) && identity->kind == file_kind::symbolic_link) {
      opened.close();
      errno = ELOOP;
      return unique_fd();
    }
    if (has(flags, open_flags::directory) && identity->kind != file_kind::directory) {
      opened.close();
      errno = ENOTDIR;
      return unique_fd();
    }
  }
  return opened;
}

std::size_t write_up_to(int fd, std::string_view bytes) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return 0;
  }
  std::size_t total = 0;
  while (total < bytes.size()) {
    OVERLAPPED where = entry->append ? at_end() : at_offset(entry->position);
    std::optional<std::size_t> written =
        write_once(*entry, &where, bytes.data() + total, bytes.size() - total);
    if (!written || *written == 0) break;
    total += *written;
    if (!entry->append) entry->position += *written;
  }
  if (entry->append && entry->seekable) {
    // Where the append ended, as a POSIX descriptor's position tells it.
    LARGE_INTEGER now{};
    if (::SetFilePointerEx(entry->handle, LARGE_INTEGER{}, &now, FILE_CURRENT)) {
      entry->position = static_cast<std::uint64_t>(now.QuadPart);
    }
  }
  return total;
}

bool write_in_full_at(int fd, std::uint64_t offset, std::string_view bytes) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return false;
  }
  std::size_t total = 0;
  while (total < bytes.size()) {
    OVERLAPPED where = at_offset(offset + total);
    std::optional<std::size_t> written =
        write_once(*entry, &where, bytes.data() + total, bytes.size() - total);
    if (!written || *written == 0) return false;
    total += *written;
  }
  return true;
}

std::size_t read_into(int fd, char* buffer, std::size_t count, int& error) {
  error = 0;
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    error = errno = EBADF;
    return 0;
  }
  std::size_t got = 0;
  while (got < count) {
    std::optional<std::size_t> n = read_once(*entry, entry->position, buffer + got, count - got);
    if (!n) error = errno;
    if (!n || *n == 0) break;
    got += *n;
    entry->position += *n;
  }
  return got;
}

std::string read_at(int fd, std::uint64_t offset, std::size_t count, int& error) {
  error = 0;
  std::string bytes(count, '\0');
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    error = errno = EBADF;
    return {};
  }
  std::size_t got = 0;
  while (got < count) {
    std::optional<std::size_t> n = read_once(*entry, offset + got, bytes.data() + got, count - got);
    if (!n) error = errno;
    if (!n || *n == 0) break;
    got += *n;
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::size_t> read_once_at(int fd, std::uint64_t offset, char* buffer,
                                        std::size_t count) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return std::nullopt;
  }
  return read_once(*entry, offset, buffer, count);
}

bool seek_to(int fd, std::uint64_t offset) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr || !entry->seekable) {
    errno = entry == nullptr ? EBADF : ESPIPE;
    return false;
  }
  entry->position = offset;
  return true;
}

bool seek_by(int fd, std::uint64_t count) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr || !entry->seekable) {
    errno = entry == nullptr ? EBADF : ESPIPE;
    return count == 0;
  }
  entry->position += count;
  return true;
}

std::optional<std::uint64_t> position_of(int fd) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr || !entry->seekable) {
    errno = entry == nullptr ? EBADF : ESPIPE;
    return std::nullopt;
  }
  return entry->position;
}

std::optional<std::uint64_t> end_of(int fd) {
  open_entry* entry = entry_of(fd);
  std::optional<std::uint64_t> length = file_length(fd);
  if (entry == nullptr || !length) return std::nullopt;
  entry->position = *length;
  return length;
}

bool truncate_to(int fd, std::uint64_t length) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return false;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFileInformationByHandle(entry->handle, FileEndOfFileInfo, &end, sizeof end)) {
    fail_with_last_error();
    return false;
  }
  return true;
}

std::optional<std::uint64_t> file_length(int fd) {
  std::optional<file_identity> identity = identity_of(fd);
  if (!identity) return std::nullopt;
  return identity->length;
}

std::optional<file_identity> identity_of(int fd) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return std::nullopt;
  }
  return identity_of_handle(entry->handle);
}

std::optional<file_identity> identity_at(const std::string& path, link_at_name link) {
  DWORD options = FILE_FLAG_BACKUP_SEMANTICS;
  if (link == link_at_name::looked_at) options |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, options);
  if (handle == INVALID_HANDLE_VALUE) {
    fail_with_last_error();
    return std::nullopt;
  }
  std::optional<file_identity> identity = identity_of_handle(handle);
  ::CloseHandle(handle);
  return identity;
}

namespace {

// The rename as POSIX has it, where the file system can: a file that another
// program holds (sharing removal) is replaced all the same, and keeps being
// read by it. Nothing when the system has no such rename (before Windows 10
// 1607, a file system other than NTFS, Wine); otherwise whether it went.
std::optional<bool> rename_at_once(const std::string& from, const std::wstring& wide_to) {
  HANDLE source = open_handle(from, DELETE | SYNCHRONIZE, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (source == INVALID_HANDLE_VALUE) {
    fail_with_last_error();
    return false;
  }
  // FILE_RENAME_INFO with the new name inline; its first field is the flags
  // word for this class (a union with ReplaceIfExists in the headers).
  const std::size_t name_bytes = wide_to.size() * sizeof(wchar_t);
  const std::size_t name_at = offsetof(FILE_RENAME_INFO, FileName);
  std::vector<unsigned char> request(name_at + name_bytes + sizeof(wchar_t), 0);
  const DWORD flags = RENAME_REPLACE_IF_EXISTS | RENAME_POSIX_SEMANTICS;
  const DWORD length = static_cast<DWORD>(name_bytes);
  std::memcpy(request.data(), &flags, sizeof flags);
  std::memcpy(request.data() + offsetof(FILE_RENAME_INFO, FileNameLength), &length, sizeof length);
  std::memcpy(request.data() + name_at, wide_to.data(), name_bytes);
  bool renamed = ::SetFileInformationByHandle(source, RENAME_EX, request.data(),
                                              static_cast<DWORD>(request.size()));
  DWORD error = ::GetLastError();
  if (renamed) (void)::FlushFileBuffers(source);
  ::CloseHandle(source);
  if (renamed) return true;
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_INVALID_FUNCTION) {
    return std::nullopt;
  }
  fail_with(error);
  return false;
}

}  // namespace

bool held_files_free_their_names() { return false; }

bool rename_replacing(const std::string& from, const std::string& to) {
  std::wstring wide_from = wide_from_utf8(from), wide_to = wide_from_utf8(to);
  if (std::optional<bool> renamed = rename_at_once(from, wide_to)) return *renamed;
  // Without it a file that another program holds open cannot be replaced
  // (ERROR_ACCESS_DENIED) until that program closes it.
  if (!::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fail_with_last_error();
    return false;
  }
  return true;
}

bool link_new_name(const std::string& existing, const std::string& added) {
  std::wstring wide_existing = wide_from_utf8(existing), wide_added = wide_from_utf8(added);
  if (!::CreateHardLinkW(wide_added.c_str(), wide_existing.c_str(), nullptr)) {
    fail_with_last_error();
    return false;
  }
  return true;
}

bool remove_file(const std::string& path) {
  // The name goes at once where the file system can (POSIX semantics, as
  // NTFS has them), so that a new file can take it while a program still
  // holds the old one; elsewhere it goes with the last handle.
  HANDLE handle = open_handle(path, DELETE, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    fail_with_last_error();
    return false;
  }
  std::optional<file_identity> identity = identity_of_handle(handle);
  if (identity && identity->kind == file_kind::directory) {
    ::CloseHandle(handle);
    errno = EISDIR;
    return false;
  }
  FILE_DISPOSITION_INFO_EX at_once{};
  at_once.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  bool removed = ::SetFileInformationByHandle(handle, DISPOSITION_EX, &at_once, sizeof at_once);
  if (!removed) {
    FILE_DISPOSITION_INFO when_closed{};
    when_closed.DeleteFile = TRUE;
    removed =
        ::SetFileInformationByHandle(handle, FileDispositionInfo, &when_closed, sizeof when_closed);
  }
  DWORD error = ::GetLastError();
  ::CloseHandle(handle);
  if (!removed) fail_with(error);
  return removed;
}

bool make_folder(const std::string& path, unsigned) {
  std::wstring wide = wide_from_utf8(path);
  if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
    fail_with_last_error();
    return false;
  }
  return true;
}

bool for_each_in_folder(const std::string& path,
                        const std::function<bool(std::string_view name)>& each) {
  std::string pattern = path.empty() ? "." : path;
  if (pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  std::wstring wide = wide_from_utf8(pattern);
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return true;
    fail_with(error);
    return false;
  }
  do {
    std::string name = utf8_from_wide(found.cFileName);
    if (name == "." || name == "..") continue;
    if (!each(name)) break;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

namespace {

bool flushed(int fd) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return false;
  }
  if (::FlushFileBuffers(entry->handle)) return true;
  DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED) {
    fail_with(error);
    return false;
  }
  // A handle opened for reading cannot flush: a second one on the same
  // file, for writing, can.
  HANDLE writable = ::ReOpenFile(entry->handle, GENERIC_WRITE, SHARE_ALL, 0);
  if (writable == INVALID_HANDLE_VALUE) {
    fail_with_last_error();
    return false;
  }
  bool done = ::FlushFileBuffers(writable);
  if (!done) fail_with_last_error();
  ::CloseHandle(writable);
  return done;
}

}  // namespace

bool flush_file(int fd) { return flushed(fd); }

bool flush_file_data(int fd) { return flushed(fd); }

bool flush_folder(const std::string& path) {
  // A folder's entries are the file system's own metadata, which NTFS keeps
  // through its log, and a rename is written through (MOVEFILE_WRITE_THROUGH):
  // there is nothing for us to flush, but a folder that is gone is told.
  return identity_at(path).has_value();
}

bool file_system_flush_available() { return false; }

bool flush_file_system(int fd) {
  // Flushing a volume takes an administrator's rights; a run flushes its
  // files one by one instead (file_system_flush_available).
  (void)fd;
  errno = ENOSYS;
  return false;
}

lock_attempt try_lock(int fd) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) return lock_attempt::unsupported;
  // A second lock through the same descriptor holds already, as flock's does.
  if (entry->locked) return lock_attempt::locked;
  OVERLAPPED where = at_offset(LOCK_BYTE_OFFSET);
  if (::LockFileEx(entry->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &where)) {
    entry->locked = true;
    return lock_attempt::locked;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ||
      error == ERROR_IO_PENDING) {
    return lock_attempt::held;
  }
  fail_with(error);
  return lock_attempt::unsupported;
}

void unlock(int fd) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr || !entry->locked) return;
  release_lock(*entry);
}

bool reserve_blocks(int fd, std::uint64_t length) {
  // A file that is not sparse (ours never are) has its clusters allocated
  // as its end is moved out.
  std::optional<std::uint64_t> now = file_length(fd);
  if (!now) return false;
  return *now >= length || truncate_to(fd, length);
}

shared_mapping::shared_mapping(int fd, std::size_t length) {
  open_entry* entry = entry_of(fd);
  if (entry == nullptr) {
    errno = EBADF;
    return;
  }
  const std::uint64_t size = length;
  HANDLE section =
      ::CreateFileMappingW(entry->handle, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                           static_cast<DWORD>(size & 0xffffffffu), nullptr);
  if (section == nullptr) {
    fail_with_last_error();
    return;
  }
  void* at = ::MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, length);
  DWORD error = ::GetLastError();
  // The view keeps its section for as long as it is mapped.
  ::CloseHandle(section);
  if (at == nullptr) {
    fail_with(error);
    return;
  }
  // A flush of the view's bytes reaches the disk through the file's own
  // handle, which the mapping keeps for as long as it lives.
  HANDLE own = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), entry->handle, ::GetCurrentProcess(), &own, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    fail_with_last_error();
    ::UnmapViewOfFile(at);
    return;
  }
  bytes_ = static_cast<char*>(at);
  length_ = length;
  file_ = own;
}

bool shared_mapping::flush() const {
  if (!valid()) return false;
  if (!::FlushViewOfFile(bytes_, length_) || !::FlushFileBuffers(static_cast<HANDLE>(file_))) {
    fail_with_last_error();
    return false;
  }
  return true;
}

void shared_mapping::unmap() {
  if (bytes_ != nullptr) (void)::UnmapViewOfFile(bytes_);
  if (file_ != nullptr) (void)::CloseHandle(static_cast<HANDLE>(file_));
  bytes_ = nullptr;
  length_ = 0;
  file_ = nullptr;
}

std::uint64_t page_size() {
  static const std::uint64_t size = [] {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<std::uint64_t>(info.dwPageSize);
  }();
  return size;
}

torn_writes where_writes_tear() { return torn_writes::anywhere; }

}  // namespace tolvar
