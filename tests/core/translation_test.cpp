#include "core/translation.h"
#include "core/paths.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Catalogs in the "locale" folder beside an executable named "lume" are found under the domain
// "lume", and every run-time text then comes out in the user's language.
TEST(Translation, CatalogBesideTheExecutableUnderItsBaseName) {
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    if (msgfmt.isEmpty()) {
        GTEST_SKIP() << "msgfmt is not installed";
    }
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("lume"));
    const QString messages = dir.filePath(QStringLiteral("locale/de/LC_MESSAGES"));
    ASSERT_TRUE(QDir().mkpath(messages));
    QFile po(dir.filePath(QStringLiteral("de.po")));
    ASSERT_TRUE(po.open(QIODevice::WriteOnly));
    po.write(
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgid \"Unable to write to %s\"\nmsgstr \"Schreiben nach %s nicht möglich\"\n");
    po.close();
    ASSERT_EQ(QProcess::execute(msgfmt, {QStringLiteral("-o"), messages + QStringLiteral("/lume.mo"), po.fileName()}),
              0);

    // gettext ignores LANGUAGE under the plain "C" locale.
    const QByteArray lcAll = qgetenv("LC_ALL");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANGUAGE", "de");
    SetupTranslations(AppNameFromExecutable(exe), CatalogDirFor(exe));
    EXPECT_EQ(Translate("Unable to write to %s"), QStringLiteral("Schreiben nach %s nicht möglich"));
    EXPECT_EQ(Translate("Not in the catalog"), QStringLiteral("Not in the catalog"));

    const QString blocked = po.fileName() + QStringLiteral("/x.ini");  // its parent is a file
    try {
        WriteSettings(blocked, TAppState());
        ADD_FAILURE() << "the write did not fail";
    } catch (const ESettingsError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Schreiben nach ") + blocked + QStringLiteral(" nicht möglich"));
    }

    // The rest of the tests expect the texts as written.
    qunsetenv("LANGUAGE");
    qputenv("LC_ALL", lcAll);
    SetupTranslations(QStringLiteral("daylume-tests-untranslated"), dir.path());
}

}  // namespace
