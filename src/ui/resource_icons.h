#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own pictures, drawn by us as SVG and compiled into the program: "MAINICON" for the
// window and the tray, the glyphs of the buttons and menu items ("Preview", "Reload", "ConsoleView",
// "PauseMode", "GameMode", "Exit", "ShowWindow") and the badges laid over the tray icon to show the
// mode ("Overlay_Sun", "Overlay_PauseMode", "Overlay_GameMode"). Names match regardless of case.
//
// Both functions render with Qt's SVG library themselves, so the pictures never depend on the SVG
// icon-engine plugin being installed. They need a QGuiApplication and its thread.

// The picture as an icon offering each size panels and menus ask for, from 16 pixels up to four
// times the size it was drawn for (MAINICON reaches 256); the larger ones serve screens with a
// device pixel ratio above 1. Each size is drawn when it is first asked for, and kept in the pixmap
// cache. A null icon for an unknown name.
QIcon ResourceIcon(const QString& name);

// The picture rendered at size × size device-independent pixels, sharp on a screen with the given
// device pixel ratio (the pixmap has size × ratio device pixels). A null pixmap for an unknown name,
// a size below 1 or a ratio that is not positive.
QPixmap ResourcePixmap(const QString& name, int size, qreal devicePixelRatio = 1.0);
