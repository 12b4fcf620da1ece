// daylume-system-proxy URL: prints the system proxy for a request to URL (see
// proxy_helper/system_proxy.h), or nothing when requests go direct. Daylume runs it before each
// location lookup, so that the network module and the proxy library stay out of the program.

#include "proxy_helper/system_proxy.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: daylume-system-proxy URL\n", stderr);
        return 2;
    }
    const QByteArray proxy = SystemProxyFor(arguments[1]).toUtf8();
    std::printf("%s\n", proxy.constData());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
