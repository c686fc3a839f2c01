/*
 * Open, seek, read and write helpers over plat::File and plat::OutputFile, each answering 1 for
 * success and 0 for failure. Every open helper pairs a flag word with OpenWith. Each ...WithError
 * variant clears the caller's message first and, on failure, writes the open or create message
 * with the path. Binary values pass through little-endian byte arrays, and a read that fails with
 * an error (not a short read at the end) is noted through NoteReadFailure. Whole-file loads
 * measure the file, refuse an empty one with a message, and take their block inside
 * CatchAllocationFailure, so running out of memory becomes the memory message and 0.
 */
#include "common/file_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/allocation_guard.h"
#include "common/codepage.h"
#include "common/file_status.h"
#include "common/heap_buffer.h"
#include "common/le_bytes.h"
#include "common/message.h"
#include "common/message_texts.h"
#include "common/number_format.h"
#include "common/number_parse.h"
#include "common/open_error.h"
#include "common/read_failure.h"
#include "common/sjis_text.h"
#include "plat/file_stamp.h"
#include "plat/path.h"

namespace {

// Message formats with one %s for the path, written by LoadWholeFileWithLength and ReadWholeFile.
constexpr char kSizeErrorMessage[] = "ファイルサイズの取得に失敗しました！(%s)";
constexpr char kEmptyFileMessage[] = "ファイルサイズが０バイトです！(%s)";

// When a file's last byte equals this mark, OpenTextFileForAppend places the write position on it,
// so the appended text overwrites the mark instead of following it.
constexpr unsigned char kEndOfFileMark = 0x1A;
// Sizes of the stack pieces: 4096 bytes per copy in CopyFileContents, 8192 per count in
// CountByteInFile, and an 8192-byte line buffer in ReadIntLineFromFile.
constexpr uint32_t kCopyPieceSize = 4096;
constexpr uint32_t kCountPieceSize = 8192;
constexpr int kNumberLineSize = 8192;

// The flag words of the open helpers.
constexpr uint32_t kReadWrite = plat::ModeReadWrite;                                     // 0x0002
constexpr uint32_t kSharedReadWrite = plat::ModeReadWrite | plat::ShareDenyNone;         // 0x0042
constexpr uint32_t kRead = plat::ModeRead | plat::ShareDenyNone;                         // 0x0040
constexpr uint32_t kReadDenyWrite = plat::ModeRead | plat::ShareDenyWrite;               // 0x0020
constexpr uint32_t kNewReadWrite = plat::ModeCreate | plat::ModeReadWrite;               // 0x1002
constexpr uint32_t kTextReadWrite = plat::TypeText | plat::ModeReadWrite;                // 0x4002
constexpr uint32_t kTextRead = plat::TypeText | plat::ModeRead | plat::ShareDenyNone;    // 0x4040
constexpr uint32_t kTextReadDenyWrite = plat::TypeText | plat::ShareDenyWrite;           // 0x4020
constexpr uint32_t kNewTextWrite = plat::TypeText | plat::ModeCreate | plat::ModeWrite;  // 0x5001

// A null file or a blank path (null, empty or spaces only) fails before any open is tried, so the
// file object is left as it was.
int OpenWith(plat::File* file, const char* path, uint32_t flags) {
  if (!file || !IsNonBlankPath(path)) return 0;
  return file->Open(path, flags) ? 1 : 0;
}

// Empties the message, runs the open and writes the message on failure.
int OpenWithMessage(int (*open)(plat::File*, const char*), plat::File* file, const char* path,
                    char* msg, const char* message) {
  // The message is emptied first, so a success leaves it empty. A failure writes the given
  // message, with a null path shown as an empty string.
  ClearString(msg);
  if (open(file, path)) return 1;
  SetMessage(msg, message, path ? path : "");
  return 0;
}

// Answers 1 only when the open and the seek to the absolute position both succeed.
int OpenAt(int (*open)(plat::File*, const char*), plat::File* file, const char* path,
           uint32_t position) {
  if (!open(file, path)) return 0;
  return SeekFileTo(file, position);
}

// When the second open fails, the first file is closed, so the pair ends with both files open or
// neither. Each WithError open clears the message itself, so it names the path that failed.
int OpenPair(int (*open)(plat::File*, const char*, char*), plat::File* first, const char* firstPath,
             plat::File* second, const char* secondPath, char* msg) {
  if (!open(first, firstPath, msg)) return 0;
  if (open(second, secondPath, msg)) return 1;
  first->Close();
  return 0;
}

// The value is stored little-endian into a byte array and written in one call, so the file's byte
// order does not depend on the host.
template <typename T>
int WriteLe(plat::File* file, T value) {
  unsigned char b[sizeof(T)];
  StoreLeValue(b, value);
  return WriteBytesToFile(file, b, sizeof(T));
}

// The value is written only when all sizeof(T) bytes were read. A short or failed read leaves it
// untouched.
template <typename T>
int ReadLe(plat::File* file, T* value) {
  unsigned char b[sizeof(T)];
  if (!value || !ReadBytesFromFile(file, b, sizeof(T))) return 0;
  *value = LoadLeValue<T>(b);
  return 1;
}

// A value read little-endian, then byte-swapped: the big-endian reading.
template <typename T>
int ReadSwapped(plat::File* file, T* value, T (*swap)(T)) {
  T v;
  // For example, the stored bytes 01 02 read as 0x0201 and then swap to 0x0102 for a 16-bit value.
  if (!value || !ReadLe(file, &v)) return 0;
  *value = swap(v);
  return 1;
}

// Writes a text built in the work buffer; snprintf's count n tells whether
// it fitted.
int WriteWorkText(plat::File* file, const char* work, int n) {
  // snprintf answers a negative count on an encoding error, and a count of kTextWorkSize or more
  // when it had to cut the text. Either case refuses without writing anything.
  if (n < 0 || n >= kTextWorkSize) return 0;
  return WriteTextToFile(file, work);
}

// The newline is written only after the text was. A failed text write answers 0 and adds no line
// end.
int WithNewLine(plat::File* file, int written) { return written ? WriteNewLineToFile(file) : 0; }

}  // namespace

// Only the space character counts as blank. For example, "   " answers 0, while " a" and a tab
// answer 1.
int IsNonBlankPath(const char* path) {
  if (!path) return 0;
  for (const char* p = path; *p; ++p) {
    if (*p != ' ') return 1;
  }
  return 0;
}

// ---- Open helpers ----

int OpenFileForReadWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kReadWrite);
}
int OpenFileForSharedReadWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kSharedReadWrite);
}
int OpenFileForRead(plat::File* file, const char* path) { return OpenWith(file, path, kRead); }
int OpenFileForReadDenyWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kReadDenyWrite);
}
int OpenNewFileForReadWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kNewReadWrite);
}
int OpenTextFileForReadWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kTextReadWrite);
}
int OpenTextFileForRead(plat::File* file, const char* path) {
  return OpenWith(file, path, kTextRead);
}
int OpenTextFileForReadDenyWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kTextReadDenyWrite);
}
int OpenNewTextFileForWrite(plat::File* file, const char* path) {
  return OpenWith(file, path, kNewTextWrite);
}

int OpenOutputTextFile(plat::OutputFile* file, const char* path) {
  if (!file || !IsNonBlankPath(path)) return 0;
  return file->Open(path, kNewTextWrite) ? 1 : 0;
}

int OpenOutputTextFileWithError(plat::OutputFile* file, const char* path, char* msg) {
  ClearString(msg);
  if (OpenOutputTextFile(file, path)) return 1;
  SetMessage(msg, kMsgFileCreate, path ? path : "");
  return 0;
}

int OpenOutputFileForReadWrite(plat::OutputFile* file, const char* path) {
  if (!file || !IsNonBlankPath(path)) return 0;
  return file->Open(path, kNewReadWrite) ? 1 : 0;
}

int OpenFileForReadWriteWithError(plat::File* file, const char* path, char* msg) {
  return OpenWithMessage(OpenFileForReadWrite, file, path, msg, kMsgFileOpen);
}
int OpenFileForReadDenyWriteWithError(plat::File* file, const char* path, char* msg) {
  return OpenWithMessage(OpenFileForReadDenyWrite, file, path, msg, kMsgFileOpen);
}
int OpenNewFileForReadWriteWithError(plat::File* file, const char* path, char* msg) {
  return OpenWithMessage(OpenNewFileForReadWrite, file, path, msg, kMsgFileCreate);
}
int OpenTextFileForReadWriteWithError(plat::File* file, const char* path, char* msg) {
  return OpenWithMessage(OpenTextFileForReadWrite, file, path, msg, kMsgFileOpen);
}
int OpenTextFileForReadWithError(plat::File* file, const char* path, char* msg) {
  return OpenWithMessage(OpenTextFileForRead, file, path, msg, kMsgFileOpen);
}
int OpenNewTextFileForWriteWithError(plat::File* file, const char* path, char* msg) {
  return OpenWithMessage(OpenNewTextFileForWrite, file, path, msg, kMsgFileCreate);
}

int OpenFileForReadWriteAt(plat::File* file, const char* path, uint32_t position) {
  return OpenAt(OpenFileForReadWrite, file, path, position);
}
int OpenFileForReadWriteAtWithError(plat::File* file, const char* path, uint32_t position,
                                    char* msg) {
  ClearString(msg);
  if (OpenFileForReadWriteAt(file, path, position)) return 1;
  SetMessage(msg, kMsgFileOpen, path ? path : "");
  return 0;
}
int OpenFileForReadDenyWriteAt(plat::File* file, const char* path, uint32_t position) {
  return OpenAt(OpenFileForReadDenyWrite, file, path, position);
}
int OpenFileForReadDenyWriteAtWithError(plat::File* file, const char* path, uint32_t position,
                                        char* msg) {
  ClearString(msg);
  if (OpenFileForReadDenyWriteAt(file, path, position)) return 1;
  SetMessage(msg, kMsgFileOpen, path ? path : "");
  return 0;
}

int OpenFilePairForReadWrite(plat::File* first, const char* firstPath, plat::File* second,
                             const char* secondPath, char* msg) {
  return OpenPair(OpenFileForReadWriteWithError, first, firstPath, second, secondPath, msg);
}
int OpenFilePairForReadDenyWrite(plat::File* first, const char* firstPath, plat::File* second,
                                 const char* secondPath, char* msg) {
  return OpenPair(OpenFileForReadDenyWriteWithError, first, firstPath, second, secondPath, msg);
}

// The last byte is read through a binary object of its own, in its own scope, so that object is
// closed before the text open that follows.
int OpenTextFileForAppend(plat::File* file, const char* path) {
  if (!file || !IsNonBlankPath(path)) return 0;
  bool endsWithMark = false;
  {
    plat::File binary;
    if (!binary.Open(path, kReadWrite)) return 0;
    uint64_t length = 0;
    if (!binary.GetLength(length)) return 0;
    if (length > 0) {
      unsigned char last = 0;
      // Seeks one byte back from the end and reads the last byte. Any failure here answers 0
      // before the text open is tried.
      if (!binary.Seek(-1, plat::SeekOrigin::End) || binary.Read(&last, 1) != 1) return 0;
      endsWithMark = last == kEndOfFileMark;
    }
    // The binary object closes here.
  }
  if (!file->Open(path, kTextReadWrite)) return 0;
  // With the mark, the position sits on the last byte so the next write replaces it; without the
  // mark, the position is at the end. An empty file skips the read and goes to the end.
  const bool placed = endsWithMark ? file->Seek(-1, plat::SeekOrigin::End) : file->SeekToEnd();
  if (!placed) {
    // A failed placement closes the text file, so a failure leaves it closed.
    file->Close();
    return 0;
  }
  return 1;
}

int OpenTextFileForAppendOrCreate(plat::File* file, const char* path) {
  // Existence is tested by an open that denies writes. A file that is there but cannot be opened
  // that way goes to the create branch.
  if (FileExists(path)) return OpenTextFileForAppend(file, path);
  return OpenNewTextFileForWrite(file, path);
}

// ---- Operations ----

int SeekFileTo(plat::File* file, uint32_t position) {
  // The position counts from the start of the file. A null file answers 0.
  return file && file->Seek(position, plat::SeekOrigin::Begin) ? 1 : 0;
}
int SeekFileToEnd(plat::File* file) { return file && file->SeekToEnd() ? 1 : 0; }
int SeekFileToBegin(plat::File* file) { return file && file->SeekToBegin() ? 1 : 0; }

int SeekFileToEndGetPos(plat::File* file, uint32_t* position) {
  // After the seek to the end, the position read back is the file's length, as 32 bits.
  if (!file || !position || !file->SeekToEnd()) return 0;
  return GetFilePosition(file, position);
}

int SeekFileBy(plat::File* file, int32_t offset) {
  return file && file->Seek(offset, plat::SeekOrigin::Current) ? 1 : 0;
}

int GetFilePosition(plat::File* file, uint32_t* position) {
  // The 64-bit position is kept as its low 32 bits by the cast.
  uint64_t pos = 0;
  if (!file || !position || !file->GetPosition(pos)) return 0;
  *position = static_cast<uint32_t>(pos);
  return 1;
}

int LockFileRange(plat::File* file, uint32_t position, uint32_t count) {
  return file && file->LockRange(position, count) ? 1 : 0;
}
int UnlockFileRange(plat::File* file, uint32_t position, uint32_t count) {
  return file && file->UnlockRange(position, count) ? 1 : 0;
}

int WriteBytesToFile(plat::File* file, const void* data, uint32_t count) {
  // Null data is accepted only with a count of 0, which writes nothing.
  if (!file || (!data && count > 0)) return 0;
  return file->Write(data, count) ? 1 : 0;
}

int WriteBytesToFileAt(plat::File* file, uint32_t position, const void* data, uint32_t count) {
  return SeekFileTo(file, position) && WriteBytesToFile(file, data, count) ? 1 : 0;
}

int ReadBytesFromFile(plat::File* file, void* data, uint32_t count) {
  if (!file || (!data && count > 0)) return 0;
  // A short read at the end answers 0 without noting anything. Only a read the file reports as
  // Failed is noted as the call's read failure.
  const std::size_t got = file->Read(data, count);
  if (file->Failed()) {
    // A read that failed (not the end of the file): the call's read error.
    NoteReadFailure(file->Path().c_str());
    return 0;
  }
  return got == count ? 1 : 0;
}

int ReadBytesFromFileAt(plat::File* file, uint32_t position, void* data, uint32_t count) {
  return SeekFileTo(file, position) && ReadBytesFromFile(file, data, count) ? 1 : 0;
}

int WriteTextToFile(plat::File* file, const char* text) {
  if (!file || !text) return 0;
  return file->WriteString(text) ? 1 : 0;
}

int ReadLineFromFile(plat::File* file, char* buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  if (!file->ReadString(buffer, static_cast<std::size_t>(size))) return 0;
  const std::size_t len = std::strlen(buffer);
  // Only one trailing '\n' is removed. Any other byte before it, such as '\r', stays in the
  // buffer.
  if (len > 0 && buffer[len - 1] == '\n') buffer[len - 1] = '\0';
  return 1;
}

int CopyFileContents(plat::File* target, plat::File* source) {
  // The same object as both source and target is refused. Otherwise, pieces are copied from the
  // current positions until a read yields 0 bytes.
  if (!target || !source || target == source) return 0;
  unsigned char piece[kCopyPieceSize];
  for (;;) {
    const std::size_t got = source->Read(piece, sizeof piece);
    // A failed read is no end of the data.
    if (source->Failed()) return 0;
    if (got == 0) return 1;
    if (!WriteBytesToFile(target, piece, static_cast<uint32_t>(got))) return 0;
  }
}

// ---- Typed binary values ----

int WriteByteToFile(plat::File* file, int32_t value) {
  // Only the low 8 bits are kept. For example, 0x1234 writes the byte 0x34.
  return WriteLe(file, static_cast<uint8_t>(value));
}
int ReadByteFromFile(plat::File* file, uint8_t* value) { return ReadLe(file, value); }

int WriteShortToFile(plat::File* file, int16_t value) { return WriteLe(file, value); }
int ReadShortFromFile(plat::File* file, int16_t* value) { return ReadLe(file, value); }
int ReadShortFromFileSwapped(plat::File* file, int16_t* value) {
  return ReadSwapped(file, value, SwapInt16);
}

int WriteUShortToFile(plat::File* file, uint16_t value) { return WriteLe(file, value); }
int ReadUShortFromFile(plat::File* file, uint16_t* value) { return ReadLe(file, value); }
int ReadUShortFromFileSwapped(plat::File* file, uint16_t* value) {
  return ReadSwapped(file, value, SwapUInt16);
}

int WriteLongToFile(plat::File* file, int32_t value) { return WriteLe(file, value); }
int ReadLongFromFile(plat::File* file, int32_t* value) { return ReadLe(file, value); }
int ReadLongFromFileSwapped(plat::File* file, int32_t* value) {
  return ReadSwapped(file, value, SwapInt32);
}

int WriteULongToFile(plat::File* file, uint32_t value) { return WriteLe(file, value); }
int ReadULongFromFile(plat::File* file, uint32_t* value) { return ReadLe(file, value); }
int ReadULongFromFileSwapped(plat::File* file, uint32_t* value) {
  return ReadSwapped(file, value, SwapUInt32);
}

int WriteFloatToFile(plat::File* file, float value) { return WriteLe(file, value); }
int ReadFloatFromFile(plat::File* file, float* value) { return ReadLe(file, value); }
int ReadFloatFromFileSwapped(plat::File* file, float* value) {
  return ReadSwapped(file, value, SwapFloat);
}

int WriteDoubleToFile(plat::File* file, double value) { return WriteLe(file, value); }
int ReadDoubleFromFile(plat::File* file, double* value) { return ReadLe(file, value); }
int ReadDoubleFromFileSwapped(plat::File* file, double* value) {
  return ReadSwapped(file, value, SwapDouble);
}

// ---- Text writers ----

int WriteLineToFile(plat::File* file, const char* text) {
  if (!file || !text) return 0;
  // The line and its end go to the file in one write.
  std::string line(text);
  line.push_back('\n');
  return file->Write(line.data(), line.size()) ? 1 : 0;
}

int WriteNewLineToFile(plat::File* file) { return WriteTextToFile(file, "\n"); }

int WriteDoubleToTextFile(plat::File* file, double value, int width, int decimals) {
  // The width must be at least the number of decimals, and the decimals must not be negative. An
  // empty result from FormatDouble means the value could not be formatted as asked.
  if (width < decimals || decimals < 0) return 0;
  char work[kSjisWorkArea];
  FormatDouble(work, value, width, decimals);
  if (work[0] == '\0') return 0;
  return WriteWorkText(file, work, static_cast<int>(std::strlen(work)));
}

int WriteShortToTextFile(plat::File* file, int16_t value, int width) {
  if (width < 0) return 0;
  char format[32];
  // Builds a format such as "%5d" from the width, which pads the number on the left. For example,
  // width 5 and value 42 write "   42".
  std::snprintf(format, sizeof format, "%%%dd", width);
  char work[kTextWorkSize];
  return WriteWorkText(file, work,
                       std::snprintf(work, sizeof work, format, static_cast<int>(value)));
}

int WriteLongToTextFile(plat::File* file, int32_t value, int width) {
  if (width < 0) return 0;
  char format[32];
  // Uses "%ld" with the value widened to long, so the argument matches the conversion.
  std::snprintf(format, sizeof format, "%%%dld", width);
  char work[kTextWorkSize];
  return WriteWorkText(file, work,
                       std::snprintf(work, sizeof work, format, static_cast<long>(value)));
}

int WriteIntToTextFile(plat::File* file, int32_t value, int width) {
  if (width < 0) return 0;
  char format[32];
  std::snprintf(format, sizeof format, "%%%dd", width);
  char work[kTextWorkSize];
  return WriteWorkText(file, work,
                       std::snprintf(work, sizeof work, format, static_cast<int>(value)));
}

// Pads the text with spaces on the right up to the width; longer text is written whole. For
// example, "ab" with width 5 writes "ab   ". The text is refused when the padded length and its
// terminator do not fit the work buffer.
int WritePaddedTextToFile(plat::File* file, const char* text, int width) {
  if (!text || width < 0) return 0;
  const std::size_t len = std::strlen(text);
  const std::size_t padded =
      len < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) : len;
  if (padded >= static_cast<std::size_t>(kTextWorkSize)) return 0;
  char work[kTextWorkSize];
  std::memcpy(work, text, len);
  std::memset(work + len, ' ', padded - len);
  work[padded] = '\0';
  return WriteTextToFile(file, work);
}

int WriteDoubleLineToTextFile(plat::File* file, double value, int width, int decimals) {
  // Each ...Line writer adds a newline only when its text write succeeded.
  return WithNewLine(file, WriteDoubleToTextFile(file, value, width, decimals));
}
int WriteShortLineToTextFile(plat::File* file, int16_t value, int width) {
  return WithNewLine(file, WriteShortToTextFile(file, value, width));
}
int WriteLongLineToTextFile(plat::File* file, int32_t value, int width) {
  return WithNewLine(file, WriteLongToTextFile(file, value, width));
}
int WriteIntLineToTextFile(plat::File* file, int32_t value, int width) {
  return WithNewLine(file, WriteIntToTextFile(file, value, width));
}
int WritePaddedTextLineToFile(plat::File* file, const char* text, int width) {
  return WithNewLine(file, WritePaddedTextToFile(file, text, width));
}

// Reads one line (its newline removed) and hands it and both bounds to ParseIntInRange, whose
// answer is the result.
int ReadIntLineFromFile(plat::File* file, int32_t* value, int32_t lower, int32_t upper) {
  char line[kNumberLineSize];
  if (!value || !ReadLineFromFile(file, line, sizeof line)) return 0;
  return ParseIntInRange(line, value, lower, upper);
}

// ---- File tests and measures ----

int FileExists(const char* path) {
  // A file that is present but cannot be opened for reading while denying writes answers 0.
  plat::File file;
  return OpenFileForReadDenyWrite(&file, path);
}

int FileIsThere(const char* path) {
  if (!IsNonBlankPath(path)) return 0;
  // The listing of the folder that holds the name answers, kept while the
  // change watch reports no change of the folder's names: asking again
  // costs no system call. A folder that cannot be listed (gone, not a
  // folder, no descriptor to read it) leaves it to an open of the file.
  std::string drive, folder, title, extension;
  plat::path::SplitPath(path, &drive, &folder, &title, &extension);
  // The cached listing is used only for a path with a folder and no drive. Every other path is
  // left to the open below.
  if (drive.empty() && !folder.empty()) {
    if (const auto listing = plat::GetFolderListing(folder.c_str()))
      return listing->Contains((title + extension).c_str()) ? 1 : 0;
  }
  plat::File file;
  if (OpenFileForReadDenyWrite(&file, path)) return 1;
  // A directory never counts as a file.
  if (file.LastError() == plat::FileError::IsDirectory) return 0;
  // For any other failed open, IsOpenFailure applied to the errno decides the answer.
  return IsOpenFailure(file.LastErrno()) ? 1 : 0;
}

// The message is written only on failure and is not cleared on success.
int FileExistsWithError(const char* path, char* msg) {
  if (FileExists(path)) return 1;
  SetMessage(msg, kMsgFileOpen, path ? path : "");
  return 0;
}

int BothFilesExist(const char* first, const char* second, char* msg) {
  ClearString(msg);
  // The && stops at the first missing file, so the message names that file.
  return FileExistsWithError(first, msg) && FileExistsWithError(second, msg) ? 1 : 0;
}

int AllThreeFilesExist(const char* first, const char* second, const char* third, char* msg) {
  ClearString(msg);
  return FileExistsWithError(first, msg) && FileExistsWithError(second, msg) &&
                 FileExistsWithError(third, msg)
             ? 1
             : 0;
}

int CanOpenFileForRead(const char* path) {
  plat::File file;
  return OpenFileForReadDenyWrite(&file, path);
}

int CanOpenFileForReadWrite(const char* path) {
  plat::File file;
  return OpenFileForReadWrite(&file, path);
}

int CanCreateFile(const char* path) {
  // An existing file answers 1 untouched. Only a file made by this test is discarded again.
  if (FileExists(path)) return 1;
  // Only a file made for the test is removed again.
  plat::OutputFile file;
  if (!OpenOutputFileForReadWrite(&file, path)) return 0;
  file.Discard();
  return 1;
}

int GetFileLength(const char* path, uint32_t* length) {
  if (!length) return 0;
  *length = 0;
  plat::File file;
  if (!OpenFileForReadDenyWrite(&file, path)) return 0;
  uint64_t len = 0;
  if (!file.GetLength(len)) return 0;
  *length = static_cast<uint32_t>(len);
  return 1;
}

int CountByteInFile(const char* path, uint8_t value, uint32_t* count) {
  if (!count) return 0;
  *count = 0;
  plat::File file;
  if (!OpenFileForReadDenyWrite(&file, path)) return 0;
  unsigned char piece[kCountPieceSize];
  uint32_t found = 0;
  for (;;) {
    const std::size_t got = file.Read(piece, sizeof piece);
    if (file.Failed()) return 0;
    if (got == 0) break;
    // Counts matches piece by piece, so only the bytes actually read in each piece are looked at.
    for (std::size_t i = 0; i < got; ++i) found += piece[i] == value ? 1u : 0u;
  }
  *count = found;
  return 1;
}

int GetFileStatus(const char* path, plat::FileStatus* status) {
  if (!status || !IsNonBlankPath(path)) return 0;
  return plat::File::GetStatus(path, *status) ? 1 : 0;
}

int GetFileTimes(const char* path, uint32_t* created, uint32_t* modified, uint32_t* accessed) {
  plat::FileStatus status;
  ClearFileStatusTimes(&status);
  if (!GetFileStatus(path, &status)) return 0;
  // Each time is written only through a non-null pointer, cut to 32 bits. On failure, no pointer
  // is written.
  if (created) *created = static_cast<uint32_t>(status.created);
  if (modified) *modified = static_cast<uint32_t>(status.modified);
  if (accessed) *accessed = static_cast<uint32_t>(status.accessed);
  return 1;
}

// ---- Whole-file loads ----

int ReadWholeFile(const char* path, void* buffer, uint32_t bufferSize, char* msg) {
  plat::File file;
  if (!OpenFileForReadDenyWriteWithError(&file, path, msg)) return 0;
  uint64_t length = 0;
  if (!file.GetLength(length)) return 0;
  // An empty file gets its own message. A null or too-small buffer answers 0 with the message left
  // as the successful open cleared it.
  if (length == 0) {
    SetMessage(msg, kEmptyFileMessage, path);
    return 0;
  }
  if (!buffer || length > bufferSize) return 0;
  return ReadBytesFromFile(&file, buffer, static_cast<uint32_t>(length));
}

int LoadWholeFileWithLength(const char* path, char** buffer, uint32_t* length, char* msg) {
  if (!buffer) return 0;
  *buffer = nullptr;
  uint32_t size = 0;
  // The length comes from an open of its own, before any block is taken. ReadWholeFile then opens
  // the file again to fill the block.
  if (!GetFileLength(path, &size)) {
    SetMessage(msg, kSizeErrorMessage, path ? path : "");
    return 0;
  }
  if (size == 0) {
    SetMessage(msg, kEmptyFileMessage, path);
    return 0;
  }
  // Without memory for the block: the memory message and 0.
  return CatchAllocationFailure(msg, 0, [&] {
    char* block = static_cast<char*>(AllocateBlock(size));
    if (!ReadWholeFile(path, block, size, msg)) {
      // The block is freed when the read fails, so the caller's buffer stays null and the message
      // is the one ReadWholeFile wrote.
      std::free(block);
      return 0;
    }
    *buffer = block;
    // The length output is optional. LoadWholeFile passes null for it.
    if (length) *length = size;
    return 1;
  });
}

int LoadWholeFile(const char* path, char** buffer, char* msg) {
  return LoadWholeFileWithLength(path, buffer, nullptr, msg);
}

// ---- Byte filling and length-prefixed strings ----

int FillFileBytes(plat::File* file, uint8_t value, uint32_t total, uint32_t pieceSize) {
  // A piece size of 0 is refused, and a total of 0 succeeds without writing.
  if (!file || pieceSize == 0) return 0;
  if (total == 0) return 1;
  // One block of min(total, pieceSize) bytes is filled once and reused. For example, total 10000
  // and piece size 4096 write 4096, 4096 and then 1808 bytes.
  const uint32_t piece = total < pieceSize ? total : pieceSize;
  CHeapBuffer heap;
  void* block = heap.Allocate(piece, 1);
  // A null block from CHeapBuffer answers 0 before anything is written.
  if (!block) return 0;
  std::memset(block, value, piece);
  for (uint32_t left = total; left > 0;) {
    const uint32_t n = left < piece ? left : piece;
    if (!WriteBytesToFile(file, block, n)) return 0;
    left -= n;
  }
  return 1;
}

int FillFileBytesAt(plat::File* file, uint8_t value, uint32_t total, uint32_t position,
                    uint32_t pieceSize) {
  if (!SeekFileTo(file, position)) return 0;
  return FillFileBytes(file, value, total, pieceSize);
}

// Appends at the end an int32 length followed by the bytes, with no terminator. The offset (where
// the length starts) is set only on success.
int AppendLengthPrefixedString(plat::File* file, const char* text, uint32_t* offset) {
  if (!file || !text) return 0;
  uint32_t start = 0;
  if (!SeekFileToEndGetPos(file, &start)) return 0;
  const std::size_t len = std::strlen(text);
  // The length prefix is a signed 32-bit value, so longer texts are refused.
  if (len > INT32_MAX) return 0;
  if (!WriteLongToFile(file, static_cast<int32_t>(len))) return 0;
  if (len > 0 && !WriteBytesToFile(file, text, static_cast<uint32_t>(len))) return 0;
  if (offset) *offset = start;
  return 1;
}

// Reads what AppendLengthPrefixedString wrote: a 32-bit length at the offset, then that many
// bytes. The text always starts out empty, and a length of 0 answers 1 with it left empty.
int ReadDwordLengthString(plat::File* file, uint32_t offset, char* text, std::size_t textSize) {
  if (!text || textSize == 0) return 0;
  text[0] = '\0';
  if (!file || !SeekFileTo(file, offset)) return 0;
  uint32_t length = 0;
  if (!ReadULongFromFile(file, &length)) return 0;
  if (length == 0) return 1;
  // The sum is taken in 64 bits so a length of 0xFFFFFFFF cannot wrap. The buffer needs room for
  // the terminator; for example, a length of 5 needs a textSize of at least 6.
  if (static_cast<uint64_t>(length) + 1 > textSize) return 0;
  if (!ReadBytesFromFile(file, text, length)) {
    // A failed read empties the text again, so whatever bytes were partly read are not seen as a
    // string.
    text[0] = '\0';
    return 0;
  }
  text[length] = '\0';
  return 1;
}
