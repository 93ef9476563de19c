// The process-wide result of the last unpack of an appended package: its error code, the code's
// name and the program folder unpacked into. Without a package they stay 0, "NoError" and empty.
#pragma once

#include <cstdint>
#include <string>

enum UnpackError : std::int32_t {
  NoError = 0,
  PointNull = 10000,         // the package path is null
  SetupFileError = 10001,    // the value of most failure events of the unpacker
  DirWriteError = 10002,     // the program folder does not exist after creating it
  MallocBrror = 10003,       // a buffer cannot be allocated
  InstallFileError = 10004,
  OpenFileError = 10005,
  OffsetError = 10006,       // an offset lies outside the file
  ReadFileError = 10007,     // a range reaches beyond the end of the file
  UnzipFileError = 10008,    // the archiver's extract failed
};

// The name of a code by the table above; any other code (a runtime-library error number from a
// failed open) gives its decimal text.
std::string UnpackErrorName(int code);

// The last code stored, 0 at start; a successful unpack does not reset it.
int GetUnpackErrorCode();
std::string GetUnpackErrorName();
// The program folder of the last unpack that got as far as choosing one.
std::u16string GetUnpackProgramPath();

// The unpacker's side.
void SetUnpackErrorCode(int code);
void SetUnpackProgramPath(std::u16string path);
