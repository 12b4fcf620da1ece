/*
 * Turns exceptions that escape event handlers into error boxes, and tells from the Qt platform
 * name what kind of display the program runs on. Both catch branches end in ShowErrorBox, which
 * writes the log before ShowErrorBoxOnScreen asks HasScreen, so a message is logged even where no
 * box can appear.
 */
#include "ui/application.h"

#include "core/translation.h"

#include <QLoggingCategory>
#include <QMessageBox>

#include <exception>

Q_LOGGING_CATEGORY(lcApplication, "daylume.application")

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowErrorBox(Translate("Unknown error"));
    }
    // Reached only after a caught exception: the event is reported as not handled.
    return false;
}

bool HasScreen() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool OnWayland() {
    // "wayland", "wayland-egl", "wayland-generic", ...: the plugin's keys all start the same.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void ShowErrorBox(const QString& message, const QString& title) {
    qCWarning(lcApplication, "%s", qUtf8Printable(message));
    ShowErrorBoxOnScreen(message, title);
}

void ShowErrorBoxOnScreen(const QString& message, const QString& title) {
    if (HasScreen()) {
        // The message may carry outside text (a path, a script's words): shown as written.
        QMessageBox box(QMessageBox::Critical, title.isEmpty() ? QApplication::applicationDisplayName() : title,
                        message, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        // Runs a nested event loop until the box is dismissed: the caller waits here while other
        // events are still delivered, again through notify.
        box.exec();
    }
}
