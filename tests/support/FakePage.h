// Where the engine puts things on a fake spooler's printer in landscape (7000 x 4800 pixels at
// 600 dpi) with the default options.
#pragma once

// A logical page holds this many lines of the 7-point font (line height 58).
inline constexpr int kLinesPerPage = 75;
// The y of the header band's texts: MarginTop 120 + HeaderPadding 20.
inline constexpr int kHeaderY = 140;
