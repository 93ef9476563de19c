// What is at a path, as the dialog asks it: a folder, a regular file (links followed).
#pragma once

#include <string>

bool IsFolderPath(const std::u16string& path);
bool IsFilePath(const std::u16string& path);
