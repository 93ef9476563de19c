// The debug information window for testers: the download's byte ranges, refreshed at most once
// a second, and an echo of every log line. It opens only when the debug ini's "show_info_view"
// is 1. Every function may be called from any thread; the table and the log echo never wait
// for the window's thread: lines and rows travel to it as posted copies. Without the window
// they do nothing.
#pragma once

#include <vector>

#include "platform/window/types.h"
#include "ui/info_view_format.h"

// Opens the window on the calling thread when the debug ini asks for it (that thread's message
// loop serves it: the main dialog's). Returns 1.
int ShowInfoView();
// The same without asking the ini (tests, tools). Returns 1 when the window is open.
int OpenInfoView();
// Hands the table the download's ranges; at most one refresh a second. 1 when the rows went
// to the window, 0 when it is not open or the last refresh is less than a second ago.
int UpdateInfoView(const std::vector<InfoViewItem>* items);
// Appends a log line (the log's echo callback). Returns 1.
int InfoViewLogEcho(const char* text);
// Destroys the window and the dialog object. Returns 1. From another thread it waits until the
// window's thread has destroyed the window, so that thread must still be serving messages.
int CloseInfoView();
// The open window; null when none.
HWND GetInfoViewWindow();
