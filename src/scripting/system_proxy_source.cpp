/*
 * Learns the system's proxy by running a helper program with the request's URL as its only
 * argument and taking its standard output as the answer. SystemProxy blocks its caller until the
 * helper ends or the wait runs out. The two free functions work out a helper path and a URL of the
 * kind the constructor takes.
 */
#include "scripting/system_proxy_source.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcProxy, "daylume.proxy")

TSystemProxySource::TSystemProxySource(QString url, QString helper, int waitMSecs)
    : FUrl(std::move(url)), FHelper(std::move(helper)), FWaitMSecs(waitMSecs) {}

std::optional<QString> TSystemProxySource::SystemProxy() {
    QProcess helper;
    // With the null device as input, a helper that reads gets end of file at once instead of
    // waiting.
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.start(FHelper, {FUrl});
    const bool finished = helper.waitForFinished(FWaitMSecs);
    if (!finished || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        // As when the system has no proxy configured: the lookup goes direct. Said once per
        // lookup, so a broken install or a proxy setup that hangs is not silent.
        qCWarning(lcProxy, "the system proxy could not be learned from %s (%s); the location lookup goes direct",
                  qUtf8Printable(FHelper),
                  qUtf8Printable(finished ? QString::fromUtf8(helper.readAllStandardError()).simplified()
                                          : helper.errorString()));
        // A helper that failed to start is not running; one that timed out still is. The warning
        // comes before the kill, which would replace errorString with that of a crash.
        if (helper.state() != QProcess::NotRunning) {
            helper.kill();
            helper.waitForFinished();
        }
        return std::nullopt;
    }
    const QString proxy = QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    return proxy.isEmpty() ? std::nullopt : std::optional<QString>(proxy);
}

QString SystemProxyHelperFor(const QString& executablePath, const QString& installedHelper) {
    const QString beside = QFileInfo(executablePath).absoluteDir().filePath(QStringLiteral("daylume-system-proxy"));
    return QFileInfo(beside).isExecutable() ? beside : installedHelper;
}

QString LocationServiceUrl(const QProcessEnvironment& environment) {
    const QString url = environment.value(QStringLiteral("DAYLUME_GEOIP_URL"));
    return url.isEmpty() ? QStringLiteral("https://ipapi.co/json/") : url;
}
