// What the other threads hand the debug information window: copies, owned by the message.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

struct InfoViewLogPayload : platform::UserPayload {
  std::u16string text;
};

struct InfoViewRowsPayload : platform::UserPayload {
  std::vector<std::vector<std::u16string>> rows;
};
