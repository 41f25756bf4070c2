// Termination on Windows: the console's control events are noted by a
// handler, which Windows runs on a thread of its own, by the number of the
// POSIX signal each stands for. Ctrl-C and Ctrl-Break only ask: the handler
// returns at once and the run ends at its next safe point. Once the console
// is closed, or the user logs off or the system shuts down, Windows ends the
// process as soon as the handler returns, and in any case a few seconds
// later: the handler holds on for that time, so that the run can reach its
// safe point and end itself; what is cut off there is cut off as by
// TerminateProcess, which the append note is there for. Another program asks
// by setting a named event (frame/termination_windows.h), which a wait of the
// thread pool notes the same way.

#include "frame/termination_windows.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "frame/termination.h"

namespace tolvar {
namespace {

// The POSIX numbers the events are told by, in the log and in the status.
constexpr int INTERRUPT = 2;   // SIGINT: Ctrl-C
constexpr int HANG_UP = 1;     // SIGHUP: the console went away
constexpr int TERMINATE = 15;  // SIGTERM: asked by another program, or by the system
// Longer than Windows waits for a handler at close (5 seconds) or shutdown.
constexpr DWORD HOLD_AT_CLOSE_MS = 30000;

std::atomic<int> noted_signal{0};

void note(int signal) {
  int none = 0;
  noted_signal.compare_exchange_strong(none, signal);
}

// A request by event: its signal rides in the wait's context.
void CALLBACK note_request(void* signal, BOOLEAN) {
  note(static_cast<int>(reinterpret_cast<std::intptr_t>(signal)));
}

BOOL WINAPI note_event(DWORD event) {
  int signal = 0;
  switch (event) {
    case CTRL_C_EVENT:
      signal = INTERRUPT;
      break;
    case CTRL_BREAK_EVENT:
      // What another program sends a console program it asks to stop.
      signal = TERMINATE;
      break;
    case CTRL_CLOSE_EVENT:
      signal = HANG_UP;
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      signal = TERMINATE;
      break;
    default:
      return FALSE;
  }
  note(signal);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when main ends it, or when Windows stops waiting.
    ::Sleep(HOLD_AT_CLOSE_MS);
  }
  return TRUE;
}

}  // namespace

std::wstring termination_request_name(unsigned long process_id, int signal) {
  return L"Local\\tolvar-end-" + std::to_wstring(process_id) + L"-" + std::to_wstring(signal);
}

void defer_termination_signals() {
  ::SetConsoleCtrlHandler(note_event, TRUE);
  // The events and their waits stay for the life of the process.
  for (int signal : REQUESTABLE_SIGNALS) {
    std::wstring name = termination_request_name(::GetCurrentProcessId(), signal);
    HANDLE request = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    HANDLE wait = nullptr;
    if (request != nullptr) {
      (void)::RegisterWaitForSingleObject(&wait, request, note_request,
                                          reinterpret_cast<void*>(std::intptr_t{signal}), INFINITE,
                                          WT_EXECUTEONLYONCE);
    }
  }
}

// Windows has neither signal: a write past a limit or to a closed pipe fails
// as a write.
void ignore_write_failure_signals() {}

void ignore_closed_pipe_signal() {}

int termination_signal() { return noted_signal.load(); }

void end_process_by_signal(int signal) { ::ExitProcess(static_cast<UINT>(128 + signal)); }

}  // namespace tolvar
