#include "scripting/python_library.h"

#include "core/translation.h"

#include <QByteArray>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace {

TPythonApi gApi;
bool gLoaded = false;

QString LoaderMessage() {
    const char* text = dlerror();
    return text != nullptr ? QString::fromLocal8Bit(text) : QString();
}

// The system error behind a failed dlopen. The loader leaves errno alone on some paths but always
// ends its message with the error's text; a file that is there but no usable library is ELIBBAD.
int OpenErrorCode(int savedErrno, const QString& message) {
    if (savedErrno != 0) {
        return savedErrno;
    }
    for (const int code : {ENOENT, EACCES, ENOTDIR, ELOOP, ENAMETOOLONG, ENOMEM}) {
        if (message.endsWith(QString::fromLocal8Bit(std::strerror(code)))) {
            return code;
        }
    }
    return ELIBBAD;
}

}  // namespace

EPythonLoadError::EPythonLoadError(int code, const QString& message, const QString& detail)
    : std::runtime_error(message.toStdString()), FCode(code), FMessage(message), FDetail(detail) {}

QString DefaultPythonLibraryName() {
    return QStringLiteral("libpython%1.%2.so.1.0").arg(PY_MAJOR_VERSION).arg(PY_MINOR_VERSION);
}

const TPythonApi& LoadPythonLibrary(const QString& fileName) {
    if (gLoaded) {
        return gApi;
    }
    const QByteArray encodedName = fileName.toLocal8Bit();
    errno = 0;
    void* library = dlopen(encodedName.constData(), RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        const int savedErrno = errno;
        const QString detail = LoaderMessage();
        const int code = OpenErrorCode(savedErrno, detail);
        throw EPythonLoadError(code,
                               QString::asprintf(Translate("Error %d: Could not open Dll \"%s\"").toUtf8().constData(),
                                                 code, encodedName.constData()),
                               detail);
    }

    TPythonApi api;
    auto bind = [library](const char* name) {
        dlerror();
        void* address = dlsym(library, name);
        if (address == nullptr) {
            const QString detail = LoaderMessage();
            // dlsym reports through dlerror only; ENOENT says "no such entry".
            throw EPythonLoadError(
                ENOENT,
                QString::asprintf(Translate("Error %d: could not map symbol \"%s\"").toUtf8().constData(), ENOENT,
                                  name),
                detail);
        }
        return address;
    };
#define DAYLUME_BIND(name) api.name = reinterpret_cast<decltype(api.name)>(bind(#name));
    DAYLUME_PYTHON_FUNCTIONS(DAYLUME_BIND)
    DAYLUME_PYTHON_OBJECTS(DAYLUME_BIND)
#undef DAYLUME_BIND

    // Py_Version is PY_VERSION_HEX of the library: 0xMMmmPPRS.
    const unsigned long version = *api.Py_Version;
    if ((version >> 16) != (static_cast<unsigned long>(PY_VERSION_HEX) >> 16)) {
        throw EPythonLoadError(ELIBBAD,
                               QString::asprintf(Translate("Error %d: Could not open Dll \"%s\"").toUtf8().constData(),
                                                 ELIBBAD, encodedName.constData()),
                               QStringLiteral("the library is Python %1.%2, Daylume was built for Python %3.%4")
                                   .arg((version >> 24) & 0xff)
                                   .arg((version >> 16) & 0xff)
                                   .arg(PY_MAJOR_VERSION)
                                   .arg(PY_MINOR_VERSION));
    }
    gApi = api;
    gLoaded = true;
    return gApi;
}

const TPythonApi& Py() {
    return gApi;
}

void PrintPythonError() {
    const TPythonApi& py = Py();
    if (!py.PyErr_ExceptionMatches(*py.PyExc_SystemExit)) {
        py.PyErr_Print();
        return;
    }
    // PyErr_Print would end the process on a SystemExit; show it as the error it is instead.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    py.PyErr_Fetch(&type, &value, &traceback);
    py.PyErr_NormalizeException(&type, &value, &traceback);
    if (type != nullptr) {
        py.PyErr_Display(type, value, traceback);
    }
    for (PyObject* object : {type, value, traceback}) {
        if (object != nullptr) {
            py.Py_DecRef(object);
        }
    }
    py.PyErr_Clear();
}

PyObject* NewPyText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Py().PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
}

std::optional<QString> PyTextValue(PyObject* text) {
    const TPythonApi& py = Py();
    Py_ssize_t size = 0;
    if (const char* utf8 = py.PyUnicode_AsUTF8AndSize(text, &size)) {
        return QString::fromUtf8(utf8, size);
    }
    if (!py.PyErr_ExceptionMatches(*py.PyExc_UnicodeEncodeError)) {
        return std::nullopt;
    }
    // Only a lone surrogate half has no UTF-8 form. Text from outside carries them (a JSON answer's
    // "\ud800", a file name decoded with surrogateescape); refusing the whole text for one character
    // would cost the day's table, so the half reads as the replacement character instead.
    py.PyErr_Clear();
    Py_UCS4* codes = py.PyUnicode_AsUCS4Copy(text);
    if (codes == nullptr) {
        return std::nullopt;
    }
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    for (Py_ssize_t i = 0; i < length; ++i) {
        if (codes[i] >= 0xD800 && codes[i] <= 0xDFFF) {
            codes[i] = QChar::ReplacementCharacter;
        }
    }
    QString result = QString::fromUcs4(reinterpret_cast<const char32_t*>(codes), length);
    py.PyMem_Free(codes);
    return result;
}
