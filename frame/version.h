#pragma once
// The program's version: in the banner, in every run's start line in the log,
// and in the --version answer of every tool that comes with it. It is set
// once, in CMake's project(), and handed to the code as TOLVAR_VERSION.

#ifndef TOLVAR_VERSION
#error "TOLVAR_VERSION comes from the build (CMakeLists.txt, project())"
#endif

namespace tolvar {

inline constexpr const char* VERSION = TOLVAR_VERSION;

}  // namespace tolvar
