#pragma once

namespace talven {

// The separator the platform's own paths use between a folder and its files.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

} // namespace talven
