#pragma once

// The interpreter library is loaded at run time by file name, so the program starts (and says why
// it must stop) on a machine without it. Python.h gives us the types and signatures only: nothing
// here links against libpython, and every C API function we call goes through the table below.
// A function used directly by mistake shows up as an undefined symbol when the program is linked.
#include <Python.h>

#include <QString>

#include <optional>
#include <stdexcept>

// Every C API function and object the program uses, bound by name from the loaded library.
#define DAYLUME_PYTHON_FUNCTIONS(X) \
    X(PyArg_ParseTuple)             \
    X(PyConfig_Clear)               \
    X(PyConfig_InitPythonConfig)    \
    X(PyConfig_SetArgv)             \
    X(PyConfig_SetString)           \
    X(PyPreConfig_InitPythonConfig) \
    X(Py_PreInitialize)             \
    X(PyDict_New)                   \
    X(PyDict_SetItemString)         \
    X(PyErr_CheckSignals)           \
    X(PyErr_Clear)                  \
    X(PyErr_Display)                \
    X(PyErr_ExceptionMatches)       \
    X(PyErr_Fetch)                  \
    X(PyErr_NormalizeException)     \
    X(PyErr_Format)                 \
    X(PyErr_Print)                  \
    X(PyErr_Restore)                \
    X(PyErr_SetNone)                \
    X(PyEval_SetTrace)              \
    X(PyFloat_FromDouble)           \
    X(PyImport_AddModule)           \
    X(PyImport_GetModuleDict)       \
    X(PyList_Append)                \
    X(PyList_New)                   \
    X(PyList_SetItem)               \
    X(PyLong_AsLongAndOverflow)     \
    X(PyLong_FromLong)              \
    X(PyMem_Free)                   \
    X(PyModule_AddFunctions)        \
    X(PyModule_Create2)             \
    X(PyModule_GetDict)             \
    X(PyObject_Str)                 \
    X(PyRun_StringFlags)            \
    X(PyStatus_Exception)           \
    X(PySys_GetObject)              \
    X(PyUnicode_AsUCS4Copy)         \
    X(PyUnicode_AsUTF8AndSize)      \
    X(PyUnicode_FromStringAndSize)  \
    X(Py_DecRef)                    \
    X(Py_FinalizeEx)                \
    X(Py_IncRef)                    \
    X(Py_InitializeFromConfig)      \
    X(Py_IsInitialized)

#define DAYLUME_PYTHON_OBJECTS(X) \
    X(PyExc_KeyboardInterrupt)    \
    X(PyExc_RuntimeError)         \
    X(PyExc_SystemExit)           \
    X(PyExc_TypeError)            \
    X(PyExc_UnicodeEncodeError)   \
    X(PyExc_ValueError)           \
    X(PyLong_Type)                \
    X(Py_Version)                 \
    X(_Py_NoneStruct)

// The bound table. Its members carry the C API's own names and signatures.
struct TPythonApi {
#define DAYLUME_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
    DAYLUME_PYTHON_FUNCTIONS(DAYLUME_DECLARE_FUNCTION)
#undef DAYLUME_DECLARE_FUNCTION
#define DAYLUME_DECLARE_OBJECT(name) decltype(&::name) name = nullptr;
    DAYLUME_PYTHON_OBJECTS(DAYLUME_DECLARE_OBJECT)
#undef DAYLUME_DECLARE_OBJECT

    PyObject* None() const {
        return reinterpret_cast<PyObject*>(_Py_NoneStruct);
    }
    // A new reference to None, the result of a function that returns nothing.
    PyObject* NewNone() const {
        Py_IncRef(None());
        return None();
    }
};

// The library could not be used: Message() is the text for the user, Code() the system's error
// number. The program cannot go on without an interpreter.
class EPythonLoadError : public std::runtime_error {
public:
    EPythonLoadError(int code, const QString& message, const QString& detail);
    int Code() const { return FCode; }
    const QString& Message() const { return FMessage; }
    // What the loader said, for the log.
    const QString& Detail() const { return FDetail; }

private:
    int FCode;
    QString FMessage;
    QString FDetail;
};

// Prints the pending Python error to sys.stderr, as the interpreter does for an uncaught one, and
// clears it. A SystemExit is printed like any other error: a script never ends the program (which
// would leave the panel unrestored and the settings unwritten).
void PrintPythonError();

// A new str holding text; nullptr with a Python error set when it cannot be made.
PyObject* NewPyText(const QString& text);

// The characters of a str, each lone surrogate half as U+FFFD; no value, with a Python error set,
// only when the interpreter runs out of memory.
std::optional<QString> PyTextValue(PyObject* text);

// The file name the build found, e.g. "libpython3.11.so.1.0".
QString DefaultPythonLibraryName();

// Loads the library (RTLD_NOW | RTLD_GLOBAL: the interpreter's extension modules resolve their C
// API symbols against it) and binds the table. The library's major and minor version must be the
// ones of the headers we were built with, because the configuration structures differ between
// versions. Throws EPythonLoadError; the library stays loaded for the life of the process.
const TPythonApi& LoadPythonLibrary(const QString& fileName);

// The table bound by LoadPythonLibrary. Only valid after a successful load.
const TPythonApi& Py();
