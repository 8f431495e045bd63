// std_streams_win32.cpp - ReadFile and WriteFile loops over the standard
// handles. A pipe hands out what it has, so both loop until all n bytes went.
#include "host/std_streams_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

// One call moves at most this much: a large image goes in a few calls, and
// no count overflows a DWORD.
constexpr std::size_t kMostBytesACall = 16u << 20;

HANDLE protocolOut = INVALID_HANDLE_VALUE;

DWORD Chunk(std::size_t n) {
  return static_cast<DWORD>(n < kMostBytesACall ? n : kMostBytesACall);
}

bool ReadAll(void* context, std::uint8_t* into, std::size_t n) {
  HANDLE in = static_cast<HANDLE>(context);
  while (n > 0) {
    DWORD got = 0;
    if (!ReadFile(in, into, Chunk(n), &got, nullptr) || got == 0) return false;
    into += got;
    n -= got;
  }
  return true;
}

bool WriteAll(void* context, const std::uint8_t* from, std::size_t n) {
  HANDLE out = static_cast<HANDLE>(context);
  while (n > 0) {
    DWORD put = 0;
    if (!WriteFile(out, from, Chunk(n), &put, nullptr) || put == 0) return false;
    from += put;
    n -= put;
  }
  return true;
}

}  // namespace

ByteWriter TakeProtocolOutput() {
  if (protocolOut == INVALID_HANDLE_VALUE) {
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &protocolOut, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      protocolOut = GetStdHandle(STD_OUTPUT_HANDLE);
    } else {
      std::fflush(stdout);
      _dup2(_fileno(stderr), _fileno(stdout));
      SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    }
  }
  return ByteWriter{protocolOut, WriteAll};
}

ByteReader ProtocolInput() { return ByteReader{GetStdHandle(STD_INPUT_HANDLE), ReadAll}; }
