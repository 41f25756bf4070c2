#pragma once
// Windows only, for the platform layer's other *_windows.cc sources: the
// system's handle behind one of our descriptors (frame/files.h), so that it
// can be handed to a program this one starts.

namespace tolvar {

// The HANDLE of `fd`, or INVALID_HANDLE_VALUE when `fd` names no open file.
// Still owned by the descriptor: the caller duplicates it to keep it.
void* windows_handle_of(int fd);

}  // namespace tolvar
