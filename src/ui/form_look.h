#pragma once

namespace Ui {
class TMainForm;
}

// What the window's layout file cannot say by itself.

// The style's arrow and frame leave too little of the interval box for "10 Minutes" in some
// languages and fonts: the box grows to its longest entry, and its buttons and their group move
// along, into the room of the hidden gamma group.
void FitIntervalBox(Ui::TMainForm& ui);

// The glyphs of the buttons, from the program's pictures.
void SetGlyphs(Ui::TMainForm& ui);
