#pragma once

#include "core/translation.h"

// The translation hook of the window's generated set-up code: the form's texts are looked up in
// the program's catalogs once, while the window is built. The comment uic passes along is not
// used.
inline QString UiTranslate(const char* text, const char* /*comment*/ = nullptr) {
    return Translate(text);
}
