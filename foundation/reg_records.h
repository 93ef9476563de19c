// How both registry key classes (the installer's CMyRegKey and libutilosm's) fill their
// fixed-size records from the store: one copy of the size checks for both record layouts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/win_error.h"

namespace regrecords {

// The index-th subkey's name into `name`, NUL-terminated; ERROR_MORE_DATA when it does not fit.
template <std::size_t Capacity>
long EnumKeyName(const platform::RegKey& key, std::uint32_t index, char (&name)[Capacity]) {
  std::string text;
  if (auto result = platform::reg::EnumKey(key, index, text)) return static_cast<long>(result);
  if (text.size() >= Capacity) return ERROR_MORE_DATA;
  std::memcpy(name, text.c_str(), text.size() + 1);
  return ERROR_SUCCESS;
}

// The index-th value into a record with name, nameLength, type, data and dataLength; a name
// must leave room for its NUL within `nameCapacity`. ERROR_MORE_DATA, the record untouched,
// when the name or the data does not fit.
template <typename Record>
long EnumValueInto(const platform::RegKey& key, std::uint32_t index, Record& record,
                   std::size_t nameCapacity) {
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  if (auto result = platform::reg::EnumValue(key, index, name, type, data))
    return static_cast<long>(result);
  if (name.size() >= nameCapacity || name.size() >= sizeof record.name ||
      data.size() > sizeof record.data)
    return ERROR_MORE_DATA;
  std::memcpy(record.name, name.c_str(), name.size() + 1);
  record.nameLength = static_cast<std::uint32_t>(name.size());
  record.type = type;
  if (!data.empty()) std::memcpy(record.data, data.data(), data.size());
  record.dataLength = static_cast<std::uint32_t>(data.size());
  return ERROR_SUCCESS;
}

// The key's counts and longest lengths into a record with the fields of RegQueryInfoKey. Keys
// carry no class here, so the class name is empty. Fields other than these stay as they were.
template <typename Record>
long QueryInfoInto(const platform::RegKey& key, Record& record) {
  platform::RegKeyInfo info;
  if (auto result = platform::reg::QueryInfo(key, info)) return static_cast<long>(result);
  record.className[0] = '\0';
  record.classNameLength = 0;
  record.subKeys = info.subKeys;
  record.maxSubKeyLength = info.maxSubKeyLen;
  record.maxClassLength = info.maxClassLen;
  record.values = info.values;
  record.maxValueNameLength = info.maxValueNameLen;
  record.maxValueLength = info.maxValueLen;
  return ERROR_SUCCESS;
}

}  // namespace regrecords
