// A progress report of a two-file request, as the print requests give them.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/PrintProgress.h"

inline TPrintProgress At(TProgressStage stage, int file, const std::string& name, int page,
                         int sheets, std::uint64_t done = 0, std::uint64_t total = 0) {
  TPrintProgress p;
  p.Stage = stage;
  p.FileIndex = file;
  p.FileCount = 2;
  p.FileName = name;
  p.Page = page;
  p.Sheets = sheets;
  p.BytesDone = done;
  p.BytesTotal = total;
  return p;
}
