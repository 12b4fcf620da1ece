#pragma once

struct _XDisplay;

// X11 is optional to the program: a request the server refuses (an output unplugged since start)
// or a server that goes away must never end it. Xlib's own handlers print and exit; these log
// instead, and a lost connection is remembered so that the X backends leave it alone from then on.
// Safe to call more than once.
void WatchXConnection(_XDisplay* display);

// Whether the X connection was lost; the X backends stop using it then.
bool XConnectionLost();
