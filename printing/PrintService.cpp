#include "printing/PrintService.h"

#include <algorithm>
#include <set>

const TPaper* TPrinterCaps::Default() const {
  return Papers.empty() ? nullptr : &Papers[std::min(DefaultPaper, Papers.size() - 1)];
}

const TPaper* TPrinterCaps::Find(std::int16_t number, const std::string& key) const {
  const TPaper* first = nullptr;
  for (const TPaper& paper : Papers) {
    if (paper.Number != number) continue;
    if (paper.Size.key().toStdString() == key) return &paper;
    if (!first) first = &paper;
  }
  return first;
}

std::vector<TPaper> NumberPapers(const QList<QPageSize>& sizes) {
  std::vector<TPaper> papers;
  std::set<int> standardTaken;
  int next = kFirstPrinterPaperNumber;
  for (const QPageSize& size : sizes) {
    // Qt answers 256 for sizes without a standard number. A variant of a standard
    // paper (borderless, say) shares its number; the first keeps it and the variant gets one of
    // its own, so that every entry of the list can be chosen by its number.
    const int id = size.windowsId();
    const bool standard =
        id > 0 && id < kFirstPrinterPaperNumber && standardTaken.insert(id).second;
    const int number = standard ? id : next++;
    if (number > INT16_MAX) break;
    papers.push_back({static_cast<std::int16_t>(number), size.name().toStdString(), size});
  }
  return papers;
}
