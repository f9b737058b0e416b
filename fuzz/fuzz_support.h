#pragma once
// What the fuzz targets share. Each target is one entry point that libFuzzer calls; the suite
// compiles the same source with ORBIS_FUZZ_REPLAY and runs the kept corpus through it, so the
// entry point then takes a name of its own and a broken invariant throws instead of aborting.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifdef ORBIS_FUZZ_REPLAY
#define ORBIS_FUZZ_TARGET(replayName) extern "C" int replayName(const std::uint8_t* data, std::size_t size)
#else
#define ORBIS_FUZZ_TARGET(replayName) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif

namespace orbisfuzz {

// A broken invariant: the replay reports it for the input at hand.
struct Failure : std::logic_error {
    using std::logic_error::logic_error;
};

[[noreturn]] inline void fail(const std::string& what)
{
#ifdef ORBIS_FUZZ_REPLAY
    throw Failure(what);
#else
    // abort, not exit: libFuzzer keeps the input as a crash only on a signal.
    std::fprintf(stderr, "\n*** fuzz invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
#endif
}

inline void check(bool ok, const std::string& what)
{
    if (!ok) fail(what);
}

// For checks inside a loop over a statement's parts: the message, which quotes the whole
// statement, is only written when the check fails (else a long statement costs its length
// once per part).
template <class Message>
    requires std::is_invocable_r_v<std::string, Message>
inline void check(bool ok, Message&& what)
{
    if (!ok) fail(what());
}

} // namespace orbisfuzz

#ifdef ORBIS_FUZZ_REPLAY
extern "C" int FuzzTokenizer(const std::uint8_t* data, std::size_t size);
extern "C" int FuzzFiltroCheck(const std::uint8_t* data, std::size_t size);
extern "C" int FuzzFiltroDifferential(const std::uint8_t* data, std::size_t size);
extern "C" int FuzzFiltroDifferentialSemCheck(const std::uint8_t* data, std::size_t size);
extern "C" int FuzzTranslateSqlite(const std::uint8_t* data, std::size_t size);
extern "C" int FuzzTranslatePostgres(const std::uint8_t* data, std::size_t size);
extern "C" int FuzzLocalizer(const std::uint8_t* data, std::size_t size);
#endif
