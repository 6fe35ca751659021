// Forms laid out in pixels, as the class library's dialogs are: a fixed size with a dialog border,
// fonts in pixels, and a place in the middle of the screen.
#pragma once

class QWidget;

// Fixes `form` at its designed size with a dialog border (title and close box, no resizing), turns
// its fonts' point sizes into pixels at 96 dots per inch (the layout is in pixels, so the text must
// not grow with the screen's logical resolution), and sizes each text label to its text.
void SetUpPixelForm(QWidget& form);

// Moves the window so that its frame sits in the middle of its screen's free area.
void CenterOnScreen(QWidget& window);
