// Starting programs on Windows. A child is started by CreateProcessW with
// the full path of its program as the application name, so that neither the
// current folder nor the search path is ever looked in, and with one command
// line quoted from the argument vector (frame/command_line.h). It gets only
// the handles named for it (its three standard streams and the one handle of
// child_setup::inherited_fd), through an explicit list, never every
// inheritable handle this program has open. It is made in a job of its own,
// so that it is in it before it runs its first instruction; the job is made
// to end everything in it when its last handle closes. This program holds
// that handle: when the child_process is done, or when this program ends in
// any way (TerminateProcess included), the child and everything it started
// end with it. Nothing a child starts outlives the child_process.

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <tuple>

#include "frame/child_process.h"
#include "frame/command_line.h"
#include "frame/files.h"
#include "frame/files_windows.h"
#include "frame/paths.h"
#include "frame/termination_windows.h"
#include "frame/windows_text.h"

namespace tolvar {
namespace {

constexpr int KILL_SIGNAL = 9;
// A pipe large enough that a child writing its report seldom waits for us.
constexpr DWORD PIPE_BUFFER_BYTES = 1 << 20;
// How often collected streams are looked at while the child runs.
constexpr DWORD STREAM_CHECK_MS = 10;

// A handle closed however the start ends.
class owned_handle {
 public:
  owned_handle() = default;
  explicit owned_handle(HANDLE handle) : handle_(handle) {}
  ~owned_handle() { reset(); }
  owned_handle(owned_handle&& other) noexcept : handle_(other.release()) {}
  owned_handle& operator=(owned_handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  owned_handle(const owned_handle&) = delete;
  owned_handle& operator=(const owned_handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// An inheritable copy of `handle` for the child, leaving this program's own
// handle as it was; nothing when there is none to copy.
owned_handle inheritable_copy(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return owned_handle(copy);
}

owned_handle open_null(DWORD access) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  return owned_handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                    OPEN_EXISTING, 0, nullptr));
}

// A pipe whose writing end the child inherits and whose reading end stays
// with this program.
bool make_pipe(owned_handle& reading, owned_handle& writing) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &attributes, PIPE_BUFFER_BYTES)) return false;
  reading = owned_handle(read_end);
  writing = owned_handle(write_end);
  return ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The full path of the program: a relative one is taken from the child's
// directory, as a POSIX start looks it up there.
bool full_program_path(const std::string& program, const std::string& directory,
                       std::wstring& full) {
  std::wstring path = wide_from_utf8(program);
  if (!is_absolute_path(program) && !directory.empty())
    path = wide_from_utf8(directory) + L"\\" + path;
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  full.assign(size, L'\0');
  DWORD written = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size) return false;
  full.resize(written);
  return true;
}

// Environment names are compared without regard to case, as Windows does.
bool same_name(std::wstring_view entry, std::wstring_view added) {
  std::size_t name_end = added.find(L'=');
  if (name_end == std::wstring_view::npos || entry.size() <= name_end || entry[name_end] != L'=') {
    return false;
  }
  for (std::size_t i = 0; i < name_end; ++i) {
    if (std::towupper(entry[i]) != std::towupper(added[i])) return false;
  }
  return true;
}

// This program's environment with `extra` added, as one block of
// NUL-ended entries ended by one more NUL.
std::wstring environment_with(const std::vector<std::string>& extra) {
  std::vector<std::wstring> added;
  for (const std::string& entry : extra) added.push_back(wide_from_utf8(entry));
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    std::wstring_view current(entry);
    bool replaced = std::any_of(added.begin(), added.end(),
                                [&](const std::wstring& a) { return same_name(current, a); });
    if (!replaced) block.append(current).push_back(L'\0');
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const std::wstring& entry : added) block.append(entry).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// The attribute list of a start: the handles the child inherits, and the job
// it is made in. Made in its job, a child is in it from its first moment
// (Windows 10 and later), so that no instant of the start leaves it outside:
// one started suspended and put in its job after would, were this program
// killed between the two, stay suspended for ever, holding what it
// inherited. Where the system cannot make it in its job, it is left out of
// the list and the child is put in after (in_job_from_start()).
class start_attributes {
 public:
  start_attributes(std::vector<HANDLE> handles, HANDLE job)
      : handles_(std::move(handles)), job_(job) {}
  ~start_attributes() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  start_attributes(const start_attributes&) = delete;
  start_attributes& operator=(const start_attributes&) = delete;

  // Builds the list; false with the system's error when it cannot.
  bool build() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 2, 0, &size)) return false;
    list_ = list;
    if (!handles_.empty() &&
        !::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return false;
    }
    in_job_ = ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_,
                                          sizeof job_, nullptr, nullptr) != 0;
    return true;
  }
  bool any_handles() const { return !handles_.empty(); }
  bool in_job_from_start() const { return in_job_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  HANDLE job_;
  bool in_job_ = false;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Reads what the pipe holds now; false once its writers have all closed it.
bool read_available(HANDLE pipe, std::string& sink, bool& got) {
  char buffer[65536];
  for (;;) {
    DWORD waiting = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    if (waiting == 0) return true;
    DWORD read = 0;
    if (!::ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &read, nullptr)) {
      return false;
    }
    sink.append(buffer, read);
    got = got || read > 0;
  }
}

std::int64_t microseconds_of(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<std::int64_t>(ticks.QuadPart / 10);
}

}  // namespace

struct child_process::handles {
  owned_handle process;
  owned_handle job;  // ends everything in it when closed
  owned_handle output;
  owned_handle errors;
};

child_process::child_process(const std::string& program, const std::vector<std::string>& argv,
                             const child_setup& setup)
    : own_group_(setup.own_process_group), handles_(std::make_unique<handles>()) {
  const std::string where = setup.directory.empty() ? "" : " in " + setup.directory;
  // "cannot start P in D: step: reason"; the step is left out where the
  // start itself failed, as the POSIX side tells it.
  auto fail = [&](const std::string& step, DWORD error) {
    std::string reason = error != 0 ? windows_error_text(error) : "";
    result_.failure = "cannot start " + program + where + ": " + step +
                      (!step.empty() && !reason.empty() ? ": " : "") + reason;
  };

  owned_handle input, output, errors, output_reading, errors_reading;
  if (setup.input_from_null) {
    if (!(input = open_null(GENERIC_READ)).valid()) {
      fail("cannot open NUL", ::GetLastError());
      return;
    }
  } else {
    input = inheritable_copy(::GetStdHandle(STD_INPUT_HANDLE));
  }
  for (auto [choice, target, reading, standard] :
       {std::tuple{setup.output, &output, &output_reading, STD_OUTPUT_HANDLE},
        std::tuple{setup.errors, &errors, &errors_reading, STD_ERROR_HANDLE}}) {
    if (choice == child_stream::inherit) *target = inheritable_copy(::GetStdHandle(standard));
    if (choice == child_stream::discard && !(*target = open_null(GENERIC_WRITE)).valid()) {
      fail("cannot open NUL", ::GetLastError());
      return;
    }
    if (choice == child_stream::collect && !make_pipe(*reading, *target)) {
      fail("cannot make a pipe", ::GetLastError());
      return;
    }
  }
  HANDLE errors_handle = setup.errors_with_output ? output.get() : errors.get();
  owned_handle kept;
  if (setup.inherited_fd >= 0) {
    kept = inheritable_copy(static_cast<HANDLE>(windows_handle_of(setup.inherited_fd)));
    if (!kept.valid()) {
      fail("cannot hand on its lock", ::GetLastError());
      return;
    }
  }

  std::vector<HANDLE> listed;
  for (HANDLE handle : {input.get(), output.get(), errors_handle, kept.get()}) {
    if (handle != nullptr && std::find(listed.begin(), listed.end(), handle) == listed.end()) {
      listed.push_back(handle);
    }
  }
  owned_handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) {
    fail("cannot make its job", ::GetLastError());
    return;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    fail("cannot make its job end with this program", ::GetLastError());
    return;
  }
  start_attributes attributes(listed, job.get());
  if (!attributes.build()) {
    fail("cannot name the handles it inherits", ::GetLastError());
    return;
  }

  std::wstring application;
  if (!full_program_path(program, setup.directory, application)) {
    fail("cannot make its full path", ::GetLastError());
    return;
  }
  std::vector<std::string> arguments = argv;
  if (arguments.empty()) arguments.push_back(program);
  std::optional<std::string> line = command_line_of(arguments);
  if (!line) {
    fail("an argument cannot be put on a command line", 0);
    return;
  }
  std::wstring command_line = wide_from_utf8(*line);
  if (command_line.size() >= LONGEST_COMMAND_LINE) {
    fail("the command line is too long", 0);
    return;
  }
  std::wstring environment;
  if (!setup.extra_environment.empty()) environment = environment_with(setup.extra_environment);
  std::wstring directory = wide_from_utf8(setup.directory);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = errors_handle;
  startup.lpAttributeList = attributes.list();
  const bool in_job = attributes.in_job_from_start();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT |
                (in_job ? 0 : CREATE_SUSPENDED) |
                (setup.own_process_group ? CREATE_NEW_PROCESS_GROUP : 0);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                        attributes.any_handles() ? TRUE : FALSE, flags,
                        environment.empty() ? nullptr : environment.data(),
                        directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo,
                        &started)) {
    fail("", ::GetLastError());
    return;
  }
  owned_handle process(started.hProcess);
  owned_handle thread(started.hThread);
  // In its job before it runs at all, so that nothing it starts is outside.
  if (!in_job) {
    if (!::AssignProcessToJobObject(job.get(), process.get())) {
      DWORD error = ::GetLastError();
      ::TerminateProcess(process.get(), 128 + KILL_SIGNAL);
      ::WaitForSingleObject(process.get(), INFINITE);
      fail("cannot put it in its job", error);
      return;
    }
    if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      DWORD error = ::GetLastError();
      ::TerminateJobObject(job.get(), 128 + KILL_SIGNAL);
      ::WaitForSingleObject(process.get(), INFINITE);
      fail("cannot let it run", error);
      return;
    }
  }
  pid_ = static_cast<int>(started.dwProcessId);
  handles_->process = std::move(process);
  handles_->job = std::move(job);
  handles_->output = std::move(output_reading);
  handles_->errors = std::move(errors_reading);
}

child_process::child_process(child_process&& other) noexcept
    : pid_(other.pid_),
      waited_(other.waited_),
      own_group_(other.own_group_),
      handles_(std::move(other.handles_)),
      result_(std::move(other.result_)) {
  other.pid_ = -1;
}

child_process::~child_process() {
  if (pid_ > 0 && !waited_) {
    send_signal(KILL_SIGNAL);
    wait();
  }
  // Closing the job ends whatever the child left running.
}

void child_process::send_signal(int signal) {
  if (pid_ <= 0 || waited_) return;
  if (signal != KILL_SIGNAL) {
    // One of our programs that defers termination waits for the request.
    std::wstring name = termination_request_name(static_cast<DWORD>(pid_), signal);
    HANDLE request = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (request != nullptr) {
      bool asked = ::SetEvent(request) != 0;
      ::CloseHandle(request);
      if (asked) return;
    }
    // Any other console program is asked by a Ctrl-Break, which reaches only
    // a process group that shares this console.
    if (own_group_ && ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_))) {
      return;
    }
  }
  // What no handler takes ends the child as the signal's default action
  // ends a POSIX program: at once, with 128 + the signal.
  (void)::TerminateJobObject(handles_->job.get(), 128 + static_cast<UINT>(signal));
}

namespace {

// The child's end as its result says it: its exit code, the signal that its
// status stands for, and what it used.
void take_end(HANDLE process, child_result& result) {
  DWORD code = 0;
  result.started = true;
  result.exit_status = ::GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
  result.signal = 0;
  // A program ends by a signal here as 128 + its number: a job this layer
  // ends, and the termination requests this program and its tools end by.
  if (result.exit_status == 128 + KILL_SIGNAL) result.signal = KILL_SIGNAL;
  for (int signal : REQUESTABLE_SIGNALS) {
    if (result.exit_status == 128 + signal) result.signal = signal;
  }
  FILETIME created, exited, kernel, user;
  if (::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    result.usage.user_microseconds = microseconds_of(user);
    result.usage.system_microseconds = microseconds_of(kernel);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  if (::K32GetProcessMemoryInfo(process, &memory, sizeof memory)) {
    result.usage.max_resident_kib = static_cast<std::int64_t>(memory.PeakWorkingSetSize / 1024);
  }
}

}  // namespace

child_result child_process::wait() {
  if (waited_ || pid_ <= 0) return result_;
  HANDLE process = handles_->process.get();
  struct stream {
    owned_handle& pipe;
    std::string& sink;
  } streams[] = {{handles_->output, result_.output}, {handles_->errors, result_.errors}};
  // Anonymous pipes cannot be waited on with the process: they are looked
  // at until the child has ended, and at once again while they had bytes.
  while (handles_->output.valid() || handles_->errors.valid()) {
    bool got = false;
    for (stream& s : streams) {
      if (s.pipe.valid() && !read_available(s.pipe.get(), s.sink, got)) s.pipe.reset();
    }
    bool ended = ::WaitForSingleObject(process, got ? 0 : STREAM_CHECK_MS) != WAIT_TIMEOUT;
    // Once the child has ended, only what it left in the pipes counts: a
    // descendant that still holds a pipe open is not waited for.
    if (ended) {
      for (stream& s : streams) {
        if (s.pipe.valid()) (void)read_available(s.pipe.get(), s.sink, got);
        s.pipe.reset();
      }
    }
  }
  ::WaitForSingleObject(process, INFINITE);
  take_end(process, result_);
  waited_ = true;
  return result_;
}

std::optional<child_result> child_process::wait_unless(const std::function<bool()>& stop) {
  if (waited_ || pid_ <= 0) return result_;
  for (;;) {
    if (stop()) return std::nullopt;
    DWORD waited = ::WaitForSingleObject(handles_->process.get(), STOP_CHECK_MS);
    if (waited == WAIT_OBJECT_0) {
      take_end(handles_->process.get(), result_);
      waited_ = true;
      return result_;
    }
    if (waited != WAIT_TIMEOUT) return wait();
  }
}

std::string own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".\\";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t last = path.find_last_of(L"\\/");
  if (last == std::wstring::npos) return ".\\";
  return utf8_from_wide(path.substr(0, last + 1));
}

std::string program_file_name(const std::string& name) { return name + ".exe"; }

std::string file_holding_code(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return "";
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) return utf8_from_wide(path.substr(0, length));
    path.resize(path.size() * 2);
  }
}

bool is_runnable_program(const std::string& path) {
  std::optional<file_identity> found = identity_at(path);
  return found && found->kind == file_kind::regular;
}

std::vector<std::string> search_path_folders() {
  std::vector<std::string> folders;
  DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return folders;
  std::wstring wide(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(L"PATH", wide.data(), size);
  if (length == 0 || length >= size) return folders;
  std::string path = utf8_from_wide(std::wstring_view(wide.data(), length));
  std::string_view rest(path);
  while (true) {
    std::size_t semicolon = rest.find(';');
    std::string_view folder = rest.substr(0, semicolon);
    // "C:" and "C:GAMES" start from that drive's current folder: as relative
    // as any other.
    bool drive_relative = folder.size() >= 2 && folder[1] == ':' && root_length(folder) == 2;
    if (is_absolute_path(folder) && !drive_relative) folders.emplace_back(folder);
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return folders;
}

char search_path_separator() { return ';'; }

std::int64_t own_process_id() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

}  // namespace tolvar
