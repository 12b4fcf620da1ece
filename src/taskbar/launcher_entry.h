#pragma once

#include <QDBusMessage>
#include <QLatin1String>
#include <QString>
#include <QVariantMap>

// The docks' launcher entry: one signal, which a dock takes from any sender and any path and
// matches to its launcher by the application's URI.
inline constexpr QLatin1String LauncherEntryInterface{"com.canonical.Unity.LauncherEntry"};

// com.canonical.Unity.LauncherEntry.Update(s app_uri, a{sv} properties), sent from path.
QDBusMessage LauncherEntryUpdate(const QString& path, const QString& appUri, const QVariantMap& properties);
