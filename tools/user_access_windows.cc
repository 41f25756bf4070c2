// What the user running the tool may do with a file, on Windows: the file's
// access control list checked against this process's own token by
// AccessCheck, as the system checks it when a program of that user opens the
// file; a file marked read-only takes no writes whatever the list says.

#include <windows.h>

#include <vector>

#include "frame/paths.h"
#include "frame/windows_text.h"
#include "tools/user_access.h"

namespace tolvar::tools {
namespace {

// This process's token as AccessCheck takes it (an impersonation token).
class own_token {
 public:
  own_token() {
    HANDLE process_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process_token)) {
      return;
    }
    if (!::DuplicateToken(process_token, SecurityImpersonation, &token_)) token_ = nullptr;
    ::CloseHandle(process_token);
  }
  ~own_token() {
    if (token_ != nullptr) ::CloseHandle(token_);
  }
  own_token(const own_token&) = delete;
  own_token& operator=(const own_token&) = delete;
  HANDLE get() const { return token_; }

 private:
  HANDLE token_ = nullptr;
};

// Whether the token may have `wanted` on `path`; nothing with the reason
// when the system cannot tell.
bool may(const std::wstring& path, DWORD wanted, std::string& reason) {
  const SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::GetFileSecurityW(path.c_str(), parts, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  if (size == 0 || !::GetFileSecurityW(path.c_str(), parts, descriptor.data(), size, &size)) {
    reason = "cannot be looked at: " + windows_error_text(::GetLastError());
    return false;
  }
  own_token token;
  if (token.get() == nullptr) {
    reason = "cannot be looked at: " + windows_error_text(::GetLastError());
    return false;
  }
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  ::MapGenericMask(&wanted, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  if (!::AccessCheck(descriptor.data(), token.get(), wanted, &mapping, &privileges,
                     &privileges_size, &granted, &allowed)) {
    reason = "cannot be looked at: " + windows_error_text(::GetLastError());
    return false;
  }
  return allowed != FALSE;
}

struct wanted_access {
  DWORD rights;
  bool writes;
  const char* words;
};

wanted_access access_for(access_need need) {
  switch (need) {
    case access_need::read:
      return {FILE_GENERIC_READ, false, "read"};
    case access_need::read_write:
      return {FILE_GENERIC_READ | FILE_GENERIC_WRITE, true, "read and write"};
    case access_need::write:
      return {FILE_APPEND_DATA | SYNCHRONIZE, true, "write"};
    case access_need::make_in:
      return {FILE_ADD_FILE | FILE_DELETE_CHILD | FILE_TRAVERSE | FILE_LIST_DIRECTORY, false,
              "make and remove files in"};
  }
  return {FILE_GENERIC_READ, false, "read"};
}

}  // namespace

run_user current_user() {
  run_user user;
  std::wstring name(256, L'\0');
  DWORD size = static_cast<DWORD>(name.size());
  if (::GetUserNameW(name.data(), &size) && size > 0) {
    name.resize(size - 1);
    user.name = utf8_from_wide(name);
  } else {
    user.name = "this user";
  }
  return user;
}

bool other_users_judged() { return false; }

std::optional<run_user> look_up_user(const std::string&) { return std::nullopt; }

std::string describe_user(const run_user& user) { return user.name; }

std::string refusal(const run_user& user, const std::string& path, access_need need) {
  std::wstring wide = wide_from_utf8(path);
  wanted_access wanted = access_for(need);
  std::string reason;
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      return "cannot be looked at: " + windows_error_text(error);
    }
    // Made when missing: the folder it would be made in must take it.
    if (need == access_need::read) return "";
    std::string folder = folder_of(path);
    if (::GetFileAttributesW(wide_from_utf8(folder).c_str()) == INVALID_FILE_ATTRIBUTES) {
      return "";
    }
    if (may(wide_from_utf8(folder), FILE_ADD_FILE | FILE_TRAVERSE, reason)) return "";
    if (!reason.empty()) return reason;
    return "missing, and " + describe_user(user) + " may not make files in the folder " +
           as_folder(folder) + " it would be made in";
  }
  if (wanted.writes && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "marked read-only: no one may write it";
  }
  if (may(wide, wanted.rights, reason)) return "";
  if (!reason.empty()) return reason;
  return describe_user(user) + " may not " + wanted.words + " it";
}

}  // namespace tolvar::tools
