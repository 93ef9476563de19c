// The text of an edit box with its caret and selection, and the edits a user makes on it.
// Positions are UTF-16 offsets that never fall inside a surrogate pair or a CR LF: the caret
// steps over either as over one character. A multi-line box keeps its line breaks as CR LF; a
// single-line box has none. Internal to platform/window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::window {

class EditText {
 public:
  explicit EditText(bool multi_line) : multi_line_(multi_line) {}

  const std::u16string& text() const { return text_; }
  bool multi_line() const { return multi_line_; }
  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  std::size_t selection_begin() const { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t selection_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool has_selection() const { return caret_ != anchor_; }

  // Replaces the whole text, prepared as Replace does but with no limit; the caret goes to
  // the start.
  void SetText(std::u16string_view text);
  // The longest text typing and pasting may make, in UTF-16 units; 0: no limit. With
  // `refuse_whole`, an insert that does not fit is left out whole rather than cut.
  void SetLimit(std::size_t units, bool refuse_whole = false) {
    limit_ = units;
    refuse_whole_ = refuse_whole;
  }

  // Puts `typed` in place of the selection, the caret after it. Line breaks become CR LF in a
  // multi-line box; a single-line box takes the text up to its first line break. Other
  // control characters are dropped, and what would pass the limit is left out, never half a
  // character (or, refusing whole, all of it). Whether the text changed.
  bool Replace(std::u16string_view typed);
  // Deletes the selection, else the character before (after) the caret.
  bool DeleteBackward() { return Delete(false); }
  bool DeleteForward() { return Delete(true); }

  // Moves the caret; with `extend` the anchor stays, so the selection grows or shrinks.
  void MoveCaret(std::size_t to, bool extend);
  void SelectAll();

  // The character boundary before and after `position`, and the start of the word before
  // and after it (words are runs of characters that are not blanks).
  std::size_t Previous(std::size_t position) const;
  std::size_t Next(std::size_t position) const;
  std::size_t PreviousWord(std::size_t position) const;
  std::size_t NextWord(std::size_t position) const;

 private:
  bool Delete(bool forward);
  std::u16string Prepared(std::u16string_view typed) const;
  std::size_t Clamp(std::size_t position) const;

  bool multi_line_;
  std::u16string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t limit_ = 0;
  bool refuse_whole_ = false;
};

}  // namespace platform::window
