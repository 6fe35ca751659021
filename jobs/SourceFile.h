// Loading one file of a file-list print request: the path made absolute and its name lengthened,
// the file read whole as Shift_JIS text, and content that does not look like text printed only
// when the user says so.
#pragma once

#include <optional>
#include <string>

// `path`: raw bytes, as dropped, chosen or named on the command line. A path that does not start
// with '/' is taken from the current folder; the messages show the absolute path with the stored
// name.
// True with the file's whole text in `text` when the file is to be printed. False when it is not:
// the user has been told why where a message is due (missing file or a folder: a warning; a file
// that cannot be opened or memory running out: the reader's own dialog; a file that does not
// look like text: the user answered No). Other exceptions pass on.
bool LoadSourceFile(const std::string& path, std::string& text);

// Makes the path "-" stand for standard input, read whole at its load and printed under `title`
// (UTF-8); nullopt makes "-" a file name again. Content that does not look like text asks the
// same question as a file's.
void SetStandardInputTitle(std::optional<std::string> title);
// With `twice`, standard input is loaded twice (a preview, then its print): it cannot be read
// again, so the second load gets what the first one read, and the first one's answer to the
// question.
void SetStandardInputLoadedTwice(bool twice);

// The file-name part a job or document of `path` is named after (UTF-8): standard input's title
// for "-" while that stands for it.
std::string SourceTitle(const std::string& path);

// With `unasked`, content that does not look like text prints without the question, as if the
// user had answered Yes.
void SetNonTextPrintsUnasked(bool unasked);
