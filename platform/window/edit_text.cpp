/*
 * Cleans typed or pasted text, splices it into a UTF-16 string and keeps a caret and an anchor on
 * character boundaries. SetText and Replace both pass input through Prepared, so a stored line
 * break is a CR LF. Replace and Delete work on the range between anchor and caret and leave both
 * at one spot. Positions given by callers go through Clamp first, so a surrogate pair or CR LF is
 * stepped over whole.
 */
#include "platform/window/edit_text.h"

#include <algorithm>

namespace platform::window {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000;
}

// The boundary after `i` in `text` (a pair and CR LF are one character).
std::size_t After(std::u16string_view text, std::size_t i) {
  if (i >= text.size()) return text.size();
  if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) return i + 2;
  if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') return i + 2;
  return i + 1;
}

}  // namespace

void EditText::SetText(std::u16string_view text) {
  text_ = Prepared(text);
  caret_ = anchor_ = 0;
}

std::u16string EditText::Prepared(std::u16string_view typed) const {
  std::u16string out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char16_t c = typed[i];
    if (c == u'\r' || c == u'\n') {
      if (!multi_line_) break;
      // Skips the LF of a CR LF so that the pair gives one break; "a\r\n\nb" gives two, the second
      // from the lone LF.
      if (c == u'\r' && i + 1 < typed.size() && typed[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else if ((c < 0x20 && c != u'\t') || c == 0x7F) {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

bool EditText::Replace(std::u16string_view typed) {
  std::u16string insert = Prepared(typed);
  const std::size_t begin = selection_begin(), end = selection_end();
  if (limit_ > 0) {
    const std::size_t kept = text_.size() - (end - begin);
    // SetText ignores the limit, so kept may exceed it, and the unsigned subtraction would wrap.
    // With a limit of 5, four units of text and two selected, kept is 2 and room is 3: "xyz" fits,
    // a CR LF after it does not.
    const std::size_t room = limit_ > kept ? limit_ - kept : 0;
    if (refuse_whole_ && insert.size() > room) return false;
    std::size_t fits = 0;
    while (fits < insert.size()) {
      const std::size_t next = After(insert, fits);
      if (next > room) break;
      fits = next;
    }
    insert.resize(fits);
  }
  // An empty insert over a selection still goes on: it deletes the selection and counts as a
  // change.
  if (insert.empty() && begin == end) return false;
  text_.replace(begin, end - begin, insert);
  caret_ = anchor_ = begin + insert.size();
  return true;
}

bool EditText::Delete(bool forward) {
  if (!has_selection()) {
    if (forward ? caret_ >= text_.size() : caret_ == 0) return false;
    // Without a selection, one is made over the neighbouring character, so the erase below serves
    // both cases.
    anchor_ = caret_;
    caret_ = forward ? Next(caret_) : Previous(caret_);
  }
  const std::size_t begin = selection_begin();
  text_.erase(begin, selection_end() - begin);
  caret_ = anchor_ = begin;
  return true;
}

void EditText::MoveCaret(std::size_t to, bool extend) {
  caret_ = Clamp(to);
  if (!extend) anchor_ = caret_;
}

void EditText::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

std::size_t EditText::Clamp(std::size_t position) const {
  position = std::min(position, text_.size());
  // Inside a pair or a CR LF: to the start of that character.
  if (position > 0 && position < text_.size() &&
      ((IsLow(text_[position]) && IsHigh(text_[position - 1])) ||
       (text_[position] == u'\n' && text_[position - 1] == u'\r'))) {
    --position;
  }
  return position;
}

std::size_t EditText::Previous(std::size_t position) const {
  position = Clamp(position);
  if (position == 0) return 0;
  // One unit back may land inside a character, and Clamp then moves to its start: in "a\r\n", 3
  // gives 2, then 1.
  return Clamp(position - 1);
}

std::size_t EditText::Next(std::size_t position) const { return After(text_, Clamp(position)); }

std::size_t EditText::PreviousWord(std::size_t position) const {
  position = Clamp(position);
  while (position > 0 && IsSpace(text_[position - 1])) position = Previous(position);
  while (position > 0 && !IsSpace(text_[position - 1])) position = Previous(position);
  return position;
}

std::size_t EditText::NextWord(std::size_t position) const {
  position = Clamp(position);
  while (position < text_.size() && !IsSpace(text_[position])) position = Next(position);
  while (position < text_.size() && IsSpace(text_[position])) position = Next(position);
  return position;
}

}  // namespace platform::window
