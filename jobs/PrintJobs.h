// Print requests: a list of files, one job per file or packed into one job, and one text under a
// title. Each request returns the number of sheets it printed; a job that prints no page is
// dropped, so no blank sheet comes out and none is counted. One request runs at a time; an error
// that ends a request drops the job it had open before the error passes on, so the next request
// finds the printer free.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Finishes the last sheet of the job PrintEngine().BeginJob opened and hands it to the printer.
void EndJob();

// Prints the files at `paths` (raw bytes, absolute or relative) in list order: one job per file
// named after its file-name part, or all in one job named "vexmo". A file that cannot be loaded
// is skipped (the user has been told) and, when `notPrinted` is given, added to it as listed.
// Two or more paths make a multi-document request, on which the page range has no effect.
int PrintFiles(const std::vector<std::string>& paths, bool OneJobPerFile,
               std::vector<std::string>* notPrinted = nullptr);

// Prints `text` as one job and one document under `title` (both Shift_JIS).
int PrintText(const std::string& title, const std::string& text);

// Called after every job that has been handed to the printer; empty for none. Returns the one it
// replaces.
std::function<void()> SetOnJobHandedOver(std::function<void()> handler);
