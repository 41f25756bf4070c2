#pragma once
// The program's version: in the banner, in every run's start line in the log,
// and in the --version answer of every tool that comes with it.

namespace tolvar {

inline constexpr const char* VERSION = "v1.00";

}  // namespace tolvar
