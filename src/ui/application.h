#pragma once

#include <QApplication>

// The application object. An error thrown by a handler is shown in an error box with its message,
// and the program goes on: no exception crosses the event loop.
class TApplication final : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// False on the invisible platforms (offscreen, minimal): nothing is seen, and there is no tray.
bool HasScreen();

// True on Qt's Wayland platform, where the compositor places the windows and keeps their
// minimising to itself: a client neither learns where its window is nor that it was minimised.
bool OnWayland();

// Shows an error in the standard error box (title: the application's display name), except on the
// offscreen platform, where it is only logged.
void ShowErrorBox(const QString& message, const QString& title = QString());
// The box alone, where there is a screen to show it on: for messages already told elsewhere.
void ShowErrorBoxOnScreen(const QString& message, const QString& title = QString());
