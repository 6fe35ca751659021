// The options dialog's sample sheet: a sample text laid out on the current printer with the
// current options, as printing lays out a file, its first sheet painted and its numbers counted.
#pragma once

#include <QSize>
#include <string>

#include "settings/OptionsPreview.h"

// The sample text, Shift_JIS: Japanese and ASCII, lines long enough to wrap, tabs, blank lines
// and a form feed.
const std::string& SampleText();
// Its title in the headers, Shift_JIS.
const std::string& SampleTitle();

// The dialog's preview (a TOptionsPreviewFunction): the first sheet of the sample fitted into
// `room`, lines per page and half-width characters per line of a full page, and the sample's pages
// and sheets. The page range is left out: it is for the next file printed, not for the sample.
// Never raises; a layout the printer cannot take comes back as a message.
TOptionsPreview PreviewSampleSheet(QSize room);
