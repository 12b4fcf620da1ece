#include "proxy_helper/system_proxy.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

QString SystemProxyFor(const QString& url) {
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url), QNetworkProxyQuery::UrlRequest));
    for (const QNetworkProxy& proxy : proxies) {
        const bool http = proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
        if ((!http && proxy.type() != QNetworkProxy::Socks5Proxy) || proxy.hostName().isEmpty()) {
            continue;
        }
        const QString host = proxy.hostName().contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + proxy.hostName() + QLatin1Char(']')
                                 : proxy.hostName();
        const QString address = QStringLiteral("%1:%2").arg(host).arg(proxy.port());
        // A SOCKS proxy keeps its scheme: taken for an HTTP proxy it would be misread, and left out
        // the script would go out directly, around the proxy the user chose.
        return http ? address : QStringLiteral("socks5://") + address;
    }
    return QString();
}
