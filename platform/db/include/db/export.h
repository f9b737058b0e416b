#pragma once
// The engine is one shared library used by the host and the module alike; only what is
// marked here is visible outside it.
#if defined(_WIN32)
#  if defined(ORBISDB_BUILD)
#    define DB_EXPORT __declspec(dllexport)
#  else
#    define DB_EXPORT __declspec(dllimport)
#  endif
#else
#  define DB_EXPORT __attribute__((visibility("default")))
#endif
