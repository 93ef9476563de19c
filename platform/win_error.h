// Result codes of the Windows interfaces the setup was written against: Win32 error codes and
// HRESULTs, in one place so every layer compares the same values.
#pragma once

#include <cerrno>
#include <cstdint>

using HRESULT = std::int32_t;

// Win32 error codes.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
// Also the catch-all of Win32FromErrno, so meeting it need not mean that a function was invalid.
inline constexpr std::uint32_t ERROR_INVALID_FUNCTION = 1;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_BAD_FORMAT = 11;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
// Separate from ERROR_NOT_ENOUGH_MEMORY (8), which is what ENOMEM turns into. E_OUTOFMEMORY
// carries this 14, so converting 8 gives 0x80070008, which does not compare equal to it.
inline constexpr std::uint32_t ERROR_OUTOFMEMORY = 14;
inline constexpr std::uint32_t ERROR_WRITE_FAULT = 29;
inline constexpr std::uint32_t ERROR_READ_FAULT = 30;
inline constexpr std::uint32_t ERROR_HANDLE_EOF = 38;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_BROKEN_PIPE = 109;
inline constexpr std::uint32_t ERROR_DISK_FULL = 112;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123;
inline constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr std::uint32_t ERROR_MORE_DATA = 234;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;
// Shares 259 with ERROR_NO_MORE_ITEMS, so only the call that returned it tells which is meant, and
// one switch cannot hold both as cases.
inline constexpr std::uint32_t STILL_ACTIVE = 259;
inline constexpr std::uint32_t ERROR_INVALID_FLAGS = 1004;
inline constexpr std::uint32_t ERROR_BADKEY = 1010;
inline constexpr std::uint32_t ERROR_CANTOPEN = 1011;
inline constexpr std::uint32_t ERROR_CANTREAD = 1012;
inline constexpr std::uint32_t ERROR_CANTWRITE = 1013;
inline constexpr std::uint32_t ERROR_KEY_DELETED = 1018;
inline constexpr std::uint32_t ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr std::uint32_t ERROR_CANCELLED = 1223;
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;
inline constexpr std::uint32_t ERROR_ELEVATION_REQUIRED = 740;

// HRESULTs.
inline constexpr HRESULT S_OK = 0;
// A success code despite its name: Succeeded accepts it, so compare with S_OK where the difference
// matters.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// This and the next two hold a Win32 code in their low half (5, 14 and 87), so HResultFromWin32
// gives the same values for those codes.
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Zero is kept apart because the failure bits would turn success into an error. Other codes keep
// their low 16 bits, so 2 becomes 0x80070002. Pass only Win32 codes: the HRESULT 0x80004005 would
// come out as 0x80074005.
constexpr HRESULT HResultFromWin32(std::uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// The Win32 code that stands for a system call's errno.
inline std::uint32_t Win32FromErrno(int error) {
  // The errno comes in as an argument, so the caller must save it before another call overwrites
  // it.
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
    // A path that runs through a non-folder also reads as file not found; ERROR_PATH_NOT_FOUND
    // does not come from here.
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ELOOP:  // a link where none may be
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case E2BIG:
      return ERROR_INVALID_PARAMETER;
    // EEXIST and ENOTEMPTY end here too, so a caller that must tell them apart has to look at
    // errno itself.
    default:
      return ERROR_INVALID_FUNCTION;
  }
}
