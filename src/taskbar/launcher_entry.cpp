/*
 * Builds the update signal without sending it; the argument order gives the signature the docks
 * expect.
 */
#include "taskbar/launcher_entry.h"

QDBusMessage LauncherEntryUpdate(const QString& path, const QString& appUri, const QVariantMap& properties) {
    QDBusMessage update = QDBusMessage::createSignal(path, LauncherEntryInterface, QStringLiteral("Update"));
    update.setArguments({appUri, properties});
    return update;
}
