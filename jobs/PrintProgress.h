// How far a print request has come, and how to stop it. The request tells one handler (the
// progress window, the terminal line) at its start, between every two pages, when a document is
// done and at its end. A cancellation is asked for at any time and takes effect at the next page
// boundary: the job in hand is aborted (nothing of it reaches the printer), the rest of the
// request is dropped, and the request raises EPrintCancelled. An end signal stops a request the
// same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/SysUtils.h"

enum class TProgressStage {
  RequestStarted,  // nothing printed yet; FileCount is known
  Page,            // between two pages of a document
  DocumentDone,    // the document is printed whole (its job may still be open)
  RequestEnded,    // Sheets are the request's total, or those handed over before a cancellation
};

struct TPrintProgress {
  TProgressStage Stage = TProgressStage::RequestStarted;
  int FileIndex = 0;            // place of the document in the request, from 1; 0 before the first
  int FileCount = 0;            // documents the request was asked to print
  std::string FileName;         // the document's title, UTF-8
  int Page = 0;                 // the document's logical page
  int Sheets = 0;               // sheets begun so far in the request
  std::uint64_t BytesDone = 0;  // of the document's text
  std::uint64_t BytesTotal = 0;
  bool Cancelled = false;  // RequestEnded only: the request was stopped
};

using TPrintProgressHandler = std::function<void(const TPrintProgress&)>;

// The one handler from now on; empty for none. Returns the one it replaces.
TPrintProgressHandler SetPrintProgressHandler(TPrintProgressHandler handler);

// Asks the running request to stop at its next page boundary; does nothing between requests (a
// request starts uncancelled).
void CancelPrinting();
bool PrintCancelRequested();

// A request stopped by CancelPrinting or an end signal. Silent as every EAbort.
class EPrintCancelled : public EAbort {
 public:
  explicit EPrintCancelled(int sheetsHandedOver) : SheetsHandedOver(sheetsHandedOver) {}
  // Sheets of the jobs handed to the printer before the stop; those are not recalled.
  int SheetsHandedOver;
};
