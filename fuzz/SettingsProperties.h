#pragma once
// Properties of the settings reader and writer that must hold for any bytes
// the settings file may hold. The fuzzers check them on every input they
// make; the unit tests check them on the inputs the fuzzers kept.
//
// Each check writes the bytes as the settings file of the drive c: folder in
// use ($QUORVANE_DRIVE_C), runs the reader or writer on it and compares the
// outcome with a plain model of the file format. It returns an empty string
// when every property holds, else what went wrong.
#include <string>
#include <string_view>

namespace fuzzcheck {

// The reader:
// - it returns normally, leaves no file open and does not change the file;
// - the credit set holds the first block's texts and numbers, with
//   SectionFound true, when the file has a header followed by ten lines whose
//   three numbers lie in the 16-bit range; the default set with SectionFound
//   false otherwise (no header, a block cut short, a number out of range, a
//   file that starts with the byte-order mark of UTF-16 text).
std::string CheckReader(std::string_view fileBytes);

// The writer, run three times: with a credit set made from the input (its
// first seven lines as texts, numbers from its first bytes), then with the
// default set, then with the default set again:
// - it returns normally, leaves no file open and no temporary file behind;
// - the file becomes exactly what the model says: every line outside the
//   blocks byte for byte as it was, each with CR LF; every block the copy
//   meets replaced by the new block and the line after it kept; a block with
//   fewer than eleven lines after its header ending the file; an empty line,
//   the new block and an empty line appended when there was no block;
// - SectionFound tells whether a block was replaced;
// - reading the file gives back exactly the values written;
// - writing the same set again leaves the file unchanged;
// - a file that starts with the byte-order mark of UTF-16 text is refused:
//   an error, the file unchanged, no temporary file left.
std::string CheckWriter(std::string_view fileBytes);

}  // namespace fuzzcheck
