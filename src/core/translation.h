#pragma once

#include <QString>

// Binds the message catalogs of the text domain found in catalogDir (GNU layout:
// <catalogDir>/<language>/LC_MESSAGES/<domain>.mo) and makes the domain the default one. The
// user's language comes from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
void SetupTranslations(const QString& domain, const QString& catalogDir);

// The translation of a run-time text in the default domain; the text itself when the catalog has
// no entry for it. Every text the program shows goes through here just before use.
QString Translate(const char* text);

// Marks a text for the catalog template without looking it up: the window's own texts, which are
// translated once when the window is set up.
#define N_(text) text
