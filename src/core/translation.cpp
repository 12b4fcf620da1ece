#include "translation.h"

#include <QFile>

#include <libintl.h>
#include <clocale>

void SetupTranslations(const QString& domain, const QString& catalogDir) {
    // gettext picks the language from the locale categories, so they must follow the environment.
    std::setlocale(LC_ALL, "");
    // Numbers in the program are formatted by Qt with an explicit locale; keep the C library's
    // own number formatting neutral so no format string changes meaning behind our back.
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray name = domain.toUtf8();
    bindtextdomain(name.constData(), QFile::encodeName(catalogDir).constData());
    bind_textdomain_codeset(name.constData(), "UTF-8");
    textdomain(name.constData());
}

QString Translate(const char* text) {
    return QString::fromUtf8(gettext(text));
}
