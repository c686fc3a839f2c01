/*
 * Implements the context's output channel and its option store. One channel is active at a time: a
 * file, a string array or a fixed character buffer, chosen by the SetOutput calls, each of which
 * also resets the input state. WriteLine appends a line to the active channel. RewindInput and
 * then ReadNextInput read the same channel back record by record, and GetInputRecord hands out the
 * last record read. Options are plain integers checked against a range table both when set and
 * when read, so an option that was never set reads as a failure.
 */
#include "matching/adrs_context.h"

#include <cstring>
#include <limits>

#include "common/file_access.h"
#include "common/read_failure.h"
#include "common/sjis_text.h"

namespace {

// Inclusive bounds of one option's accepted values.
struct OptionRange {
  int32_t lower;
  int32_t upper;
};

// In the order of CAdrsContext::Option.
constexpr OptionRange kOptionRanges[] = {
    {0, 1},  // estimation flag
    {0, 1},  // calculation switch
    {1, 4},  // search-text kind
    {1, 2},  // datum
    {1, 8},  // coordinate format
    {1, 2},  // chome format
    {1, 2},  // number format
    {1, 3},  // reading format
    {1, 2},  // listing text kind
    {0, 1},  // formatted-output switch
};

}  // namespace

CAdrsContext::CAdrsContext() {
  // Every option starts at -1, below every range's lower bound, so its getter answers 0 until a
  // valid value is set.
  for (int32_t& option : options_) option = -1;
}

CAdrsContext::~CAdrsContext() = default;

// ---- Channel ----

void CAdrsContext::ResetInput() {
  // Drops the last record read. Each SetOutput call runs this so that a record from the previous
  // channel is never handed out.
  record_.clear();
  recordPresent_ = 0;
}

int CAdrsContext::SetOutputFile(plat::File* file) {
  if (!file) return 0;
  mode_ = kChannelFile;
  file_ = file;
  array_ = nullptr;
  buffer_ = nullptr;
  ResetInput();
  return 1;
}

int CAdrsContext::SetOutputArray(CStringArray* array) {
  if (!array) return 0;
  mode_ = kChannelArray;
  file_ = nullptr;
  array_ = array;
  // Reading an array always starts again from its first element.
  arrayIndex_ = 0;
  buffer_ = nullptr;
  ResetInput();
  return 1;
}

int CAdrsContext::SetOutputBuffer(char* buffer, int32_t size) {
  // A size of 1 is accepted but holds only the NUL: an empty first line fits, and any non-empty
  // line is refused.
  if (!buffer || size < 1) return 0;
  mode_ = kChannelBuffer;
  file_ = nullptr;
  array_ = nullptr;
  buffer_ = buffer;
  bufferSize_ = size;
  bufferOffset_ = 0;
  bufferUsed_ = 0;
  // bufferLines_ alone decides whether the next line needs a ";" before it.
  bufferLines_ = 0;
  ResetInput();
  return 1;
}

// Lines are joined by one ";"; the buffer always keeps room for its NUL.
// The separator depends on the number of lines written, not on the bytes
// used, so that an empty first line still counts as a line.
int CAdrsContext::AppendToBuffer(const char* text) {
  const std::size_t length = std::strlen(text);
  const auto used = static_cast<std::size_t>(bufferUsed_);
  const auto size = static_cast<std::size_t>(bufferSize_);
  if (bufferLines_ == 0) {
    // Example: with size 8, a first line may have at most 7 bytes. With 3 bytes used, a later
    // 3-byte line needs 3+3+1 = 7 < 8, so it fits, and the NUL lands in byte 7.
    if (length >= size) return 0;
    std::memcpy(buffer_, text, length);
    bufferUsed_ = static_cast<int32_t>(length);
  } else {
    if (used + length + 1 >= size) return 0;
    buffer_[used] = ';';
    std::memcpy(buffer_ + used + 1, text, length);
    bufferUsed_ = static_cast<int32_t>(used + 1 + length);
  }
  buffer_[bufferUsed_] = '\0';
  ++bufferLines_;
  return 1;
}

int CAdrsContext::WriteLine(const char* text) {
  // A call in which a read failed answers with that failure: none of its
  // lines reach the caller.
  if (!text || ReadFailedInCall()) return 0;
  switch (mode_) {
    case kChannelFile:
      return WriteLineToFile(file_, text);
    case kChannelArray:
      if (!array_) return 0;
      // An allocation failure while appending becomes a 0 answer instead of an exception leaving
      // the call.
      try {
        array_->emplace_back(text);
      } catch (...) {
        return 0;
      }
      return 1;
    case kChannelBuffer:
      if (!buffer_) return 0;
      return AppendToBuffer(text);
    default:
      return 0;
  }
}

int CAdrsContext::RewindInput() {
  // Cleared first, so GetInputRecord answers 0 after any rewind, successful or not, until the next
  // ReadNextInput.
  recordPresent_ = 0;
  switch (mode_) {
    case kChannelFile: {
      uint64_t length = 0;
      // An empty file counts as nothing to read, and 0 is answered before any seek.
      if (!file_ || !file_->GetLength(length) || length == 0) return 0;
      return file_->SeekToBegin() ? 1 : 0;
    }
    case kChannelArray:
      if (!array_ || array_->empty()) return 0;
      arrayIndex_ = 0;
      return 1;
    case kChannelBuffer:
      // bufferUsed_ is 0 both when nothing was written and when only an empty first line was
      // written, and both answer 0.
      if (!buffer_ || bufferUsed_ == 0) return 0;
      bufferOffset_ = 0;
      return 1;
    default:
      return 0;
  }
}

// The text from the read offset up to the next ";" (or to the end of the
// used text) becomes the record; the offset moves past the ";".
int CAdrsContext::ReadBufferRecord() {
  // Example: the lines "a", "" and "b" are stored as "a;;b" and read back as "a", "" and "b". An
  // empty last line, as in "a;", leaves the offset at bufferUsed_ and is never read back.
  if (!buffer_ || bufferUsed_ < 1 || bufferOffset_ >= bufferUsed_) return 0;
  if (buffer_[bufferOffset_] == '\0') return 0;
  const int32_t start = bufferOffset_;
  int32_t i = start;
  while (i < bufferUsed_ && buffer_[i] != '\0' && buffer_[i] != ';') {
    // ";" is never the second byte of a character, but a character is
    // still stepped over whole.
    i += IsLeadByte(static_cast<unsigned char>(buffer_[i])) && i + 1 < bufferUsed_ &&
                 buffer_[i + 1] != '\0'
             ? 2
             : 1;
  }
  try {
    record_.assign(buffer_ + start, static_cast<std::size_t>(i - start));
  } catch (...) {
    return 0;
  }
  // Without a ";" the offset jumps to bufferUsed_, so the next call answers 0.
  bufferOffset_ = i < bufferUsed_ && buffer_[i] == ';' ? i + 1 : bufferUsed_;
  return 1;
}

int CAdrsContext::ReadNextInput() {
  // Cleared before reading so that a failed read leaves no stale record for GetInputRecord.
  recordPresent_ = 0;
  int read = 0;
  switch (mode_) {
    case kChannelFile:
      if (!file_) return 0;
      try {
        // A file read that throws counts as the end of input.
        read = file_->ReadString(record_) ? 1 : 0;
      } catch (...) {
        read = 0;
      }
      break;
    case kChannelArray:
      if (!array_ || arrayIndex_ < 0 || static_cast<std::size_t>(arrayIndex_) >= array_->size()) {
        return 0;
      }
      try {
        record_ = (*array_)[static_cast<std::size_t>(arrayIndex_)];
      } catch (...) {
        return 0;
      }
      // The index moves on only after the copy succeeds, so a failed copy leaves the same element
      // to be read next time.
      ++arrayIndex_;
      read = 1;
      break;
    case kChannelBuffer:
      read = ReadBufferRecord();
      break;
    default:
      return 0;
  }
  // recordPresent_ follows the read's answer, so GetInputRecord works only after a successful
  // read.
  recordPresent_ = read;
  return read;
}

int CAdrsContext::GetInputRecord(std::string* out) const {
  if (!recordPresent_ || !out) return 0;
  try {
    *out = record_;
  } catch (...) {
    return 0;
  }
  return 1;
}

// ---- Options ----

int CAdrsContext::IsValidOption(Option option, int32_t v) {
  // option must be one of the Option values, which index kOptionRanges in the same order.
  const OptionRange& range = kOptionRanges[option];
  return v >= range.lower && v <= range.upper ? 1 : 0;
}

int CAdrsContext::SetOption(Option option, int32_t v) {
  if (!IsValidOption(option, v)) return 0;
  options_[option] = v;
  return 1;
}

int CAdrsContext::GetOption(Option option, int32_t* out) const {
  const int32_t v = options_[option];
  // The stored value is checked again, so an option that was never set (-1) answers 0 and leaves
  // *out untouched.
  if (!IsValidOption(option, v)) return 0;
  if (out) *out = v;
  return 1;
}

int CAdrsContext::IsValidEstimationFlag(int32_t v) { return IsValidOption(kEstimationFlag, v); }
int CAdrsContext::IsValidCalculationSwitch(int32_t v) {
  return IsValidOption(kCalculationSwitch, v);
}
int CAdrsContext::IsValidSearchTextKind(int32_t v) { return IsValidOption(kSearchTextKind, v); }
int CAdrsContext::IsValidDatum(int32_t v) { return IsValidOption(kDatum, v); }
int CAdrsContext::IsValidCoordinateFormat(int32_t v) { return IsValidOption(kCoordinateFormat, v); }
int CAdrsContext::IsValidChomeFormat(int32_t v) { return IsValidOption(kChomeFormat, v); }
int CAdrsContext::IsValidNumberFormat(int32_t v) { return IsValidOption(kNumberFormat, v); }
int CAdrsContext::IsValidReadingFormat(int32_t v) { return IsValidOption(kReadingFormat, v); }
int CAdrsContext::IsValidListingTextKind(int32_t v) { return IsValidOption(kListingTextKind, v); }
int CAdrsContext::IsValidFormattedOutputSwitch(int32_t v) {
  return IsValidOption(kFormattedOutputSwitch, v);
}

int CAdrsContext::SetEstimationFlag(int32_t v) { return SetOption(kEstimationFlag, v); }
int CAdrsContext::SetCalculationSwitch(int32_t v) { return SetOption(kCalculationSwitch, v); }
int CAdrsContext::SetSearchTextKind(int32_t v) { return SetOption(kSearchTextKind, v); }
int CAdrsContext::SetDatum(int32_t v) { return SetOption(kDatum, v); }
int CAdrsContext::SetCoordinateFormat(int32_t v) { return SetOption(kCoordinateFormat, v); }
int CAdrsContext::SetChomeFormat(int32_t v) { return SetOption(kChomeFormat, v); }
int CAdrsContext::SetNumberFormat(int32_t v) { return SetOption(kNumberFormat, v); }
int CAdrsContext::SetReadingFormat(int32_t v) { return SetOption(kReadingFormat, v); }
int CAdrsContext::SetListingTextKind(int32_t v) { return SetOption(kListingTextKind, v); }
int CAdrsContext::SetFormattedOutputSwitch(int32_t v) {
  return SetOption(kFormattedOutputSwitch, v);
}

int CAdrsContext::GetEstimationFlag(int32_t* out) const { return GetOption(kEstimationFlag, out); }
int CAdrsContext::GetCalculationSwitch(int32_t* out) const {
  return GetOption(kCalculationSwitch, out);
}
int CAdrsContext::GetSearchTextKind(int32_t* out) const { return GetOption(kSearchTextKind, out); }
int CAdrsContext::GetDatum(int32_t* out) const { return GetOption(kDatum, out); }
int CAdrsContext::GetCoordinateFormat(int32_t* out) const {
  return GetOption(kCoordinateFormat, out);
}
int CAdrsContext::GetChomeFormat(int32_t* out) const { return GetOption(kChomeFormat, out); }
int CAdrsContext::GetNumberFormat(int32_t* out) const { return GetOption(kNumberFormat, out); }
int CAdrsContext::GetReadingFormat(int32_t* out) const { return GetOption(kReadingFormat, out); }
int CAdrsContext::GetListingTextKind(int32_t* out) const {
  return GetOption(kListingTextKind, out);
}
int CAdrsContext::GetFormattedOutputSwitch(int32_t* out) const {
  return GetOption(kFormattedOutputSwitch, out);
}

int CAdrsContext::SetOutputStyle(int32_t style) {
  // Style 1 clears the formatted-output switch and style 2 sets it. Any other style answers 0 and
  // changes nothing, not even outputStyle_.
  if (style == 1) {
    SetFormattedOutputSwitch(0);
  } else if (style == 2) {
    SetFormattedOutputSwitch(1);
  } else {
    return 0;
  }
  outputStyle_ = style;
  return 1;
}

int CAdrsContext::SetDatumParameterFile(const char* path) {
  try {
    // A path that cannot be copied leaves the path cleared, but the answer is still 1.
    datumPath_ = path ? path : "";
  } catch (...) {
    datumPath_.clear();
  }
  // Marks the datum parameters as not loaded for the path just set.
  datumLoaded_ = 0;
  return 1;
}
