// Loading one file of a file-list print request: the path made absolute and its name lengthened,
// the file read whole as Shift_JIS text, and content that does not look like text printed only
// when the user says so.
#pragma once

#include <string>

// `path`: raw bytes, as dropped, chosen or named on the command line. A path that does not start
// with '/' is taken from the current folder; the messages show the absolute path with the stored
// name.
// True with the file's whole text in `text` when the file is to be printed. False when it is not:
// the user has been told why where a message is due (missing file or a folder: a warning; a file
// that cannot be opened or memory running out: the reader's own dialog; a file that does not
// look like text: the user answered No). Other exceptions pass on.
bool LoadSourceFile(const std::string& path, std::string& text);
