#pragma once

#include "scripting/location_query.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The system's proxy for a request to url (proxy_helper/system_proxy.h), asked of the helper
// program at helper, which gets waitMSecs (the window waits meanwhile); a helper that fails or takes
// longer means no proxy, with a warning in the log.
class TSystemProxySource final : public ProxySource {
public:
    TSystemProxySource(QString url, QString helper, int waitMSecs = 3000);
    std::optional<QString> SystemProxy() override;

private:
    QString FUrl;
    QString FHelper;
    int FWaitMSecs;
};

// The proxy helper: daylume-system-proxy beside the executable (a build tree or a portable
// install), else the installed one.
QString SystemProxyHelperFor(const QString& executablePath, const QString& installedHelper);

// The address the bundled location script asks, for choosing the proxy: DAYLUME_GEOIP_URL when
// set and not empty, else the script's default service.
QString LocationServiceUrl(const QProcessEnvironment& environment);
