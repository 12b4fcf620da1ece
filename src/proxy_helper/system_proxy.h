#pragma once

#include <QString>

// The proxy Qt's system configuration (environment variables, and the desktop's settings where Qt
// reads them) picks for a request to url: "host:port" for an HTTP proxy, "socks5://host:port" for
// a SOCKS proxy, empty when connections go direct. The first HTTP or SOCKS proxy counts.
//
// This loads Qt's network module and the system's proxy library with its plug-ins (a PAC script
// runs in a JavaScript engine), so the program asks it in a helper process, daylume-system-proxy,
// and never holds them itself.
QString SystemProxyFor(const QString& url);
