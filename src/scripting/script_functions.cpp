#include "scripting/script_functions.h"

#include "core/app_state.h"
#include "core/date_time.h"
#include "curve/curve_timing.h"
#include "curve/panel_port.h"
#include "curve/sun_time_row.h"
#include "scripting/location_query.h"
#include "scripting/python.h"
#include "scripting/python_library.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

// What the functions work on, owned by whoever attached them. The interpreter calls the functions
// with nothing of ours, and there is one interpreter per process, so this one pointer is how they
// find it.
TScriptContext* gContext = nullptr;

// The context; nullptr, with RuntimeError set, when the calling thread may not use the functions
// now. The owner's thread (the window's) is the only one that may touch the state,
// the panel and the window.
TScriptContext* Usable() {
    const TPythonApi& py = Py();
    if (gContext == nullptr) {
        py.PyErr_Format(*py.PyExc_RuntimeError, "Daylume's functions are not available any more");
        return nullptr;
    }
    if (std::this_thread::get_id() != gContext->Owner) {
        py.PyErr_Format(*py.PyExc_RuntimeError, "Daylume's functions can only be called from the main thread");
        return nullptr;
    }
    return gContext;
}

// A time of day in the user's long time format, without the time zone that format may carry: a
// time of day has none, and Qt would print the system's.
QString LongTimeText(const QLocale& locale, TTime time) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString withoutZone;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        }
        if (quoted || c != QLatin1Char('t')) {
            withoutZone += c;
        }
    }
    return locale.toString(ToQTime(time), withoutZone.trimmed());
}

// Sets dict[key] = value and drops our reference to value. False on a Python error.
bool SetItem(PyObject* dict, const char* key, PyObject* value) {
    if (value == nullptr) {
        return false;
    }
    const int result = Py().PyDict_SetItemString(dict, key, value);
    Py().Py_DecRef(value);
    return result == 0;
}

// A list of ints from any sequence of integers.
template <typename Values>
PyObject* NewIntList(const Values& values) {
    const TPythonApi& py = Py();
    PyObject* list = py.PyList_New(static_cast<Py_ssize_t>(values.size()));
    if (list == nullptr) {
        return nullptr;
    }
    Py_ssize_t index = 0;
    for (const auto value : values) {
        PyObject* item = py.PyLong_FromLong(static_cast<long>(value));
        if (item == nullptr) {
            py.Py_DecRef(list);
            return nullptr;
        }
        py.PyList_SetItem(list, index++, item);  // steals item
    }
    return list;
}

// The text form of an element handed to UpdateCurve or UpdateData: a str gives its own characters,
// anything else its str(). No value with a Python error set.
std::optional<QString> TextForm(PyObject* item) {
    const TPythonApi& py = Py();
    PyObject* text = PyUnicode_Check(item) ? (py.Py_IncRef(item), item) : py.PyObject_Str(item);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::optional<QString> result = PyTextValue(text);
    py.Py_DecRef(text);
    return result;
}

// False, with TypeError set, when the argument is no list.
bool IsList(PyObject* list, const char* function) {
    if (!PyList_Check(list)) {
        const TPythonApi& py = Py();
        py.PyErr_Format(*py.PyExc_TypeError, "%s() argument must be a list, not %s", function, Py_TYPE(list)->tp_name);
        return false;
    }
    return true;
}

// The texts of a list's elements; no value with a Python error set (TypeError for a non-list).
std::optional<std::vector<QString>> ListTexts(PyObject* list, const char* function) {
    if (!IsList(list, function)) {
        return std::nullopt;
    }
    std::vector<QString> texts;
    texts.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list)));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        std::optional<QString> text = TextForm(PyList_GET_ITEM(list, i));
        if (!text) {
            return std::nullopt;
        }
        texts.push_back(std::move(*text));
    }
    return texts;
}

PyObject* GetGeoData(PyObject*, PyObject*) {
    TScriptContext* const context = Usable();
    if (context == nullptr) {
        return nullptr;
    }
    const TPythonApi& py = Py();
    PyObject* dict = py.PyDict_New();
    if (dict == nullptr) {
        return nullptr;
    }
    const TGeoInfo& geo = context->State.Geo;
    if (!SetItem(dict, "Lat", py.PyFloat_FromDouble(geo.lat)) ||
        !SetItem(dict, "Long", py.PyFloat_FromDouble(geo.long_)) || !SetItem(dict, "Location", NewPyText(geo.loc))) {
        py.Py_DecRef(dict);
        return nullptr;
    }
    return dict;
}

// The table in the user's own date and time formats: for reading, not for UpdateData.
PyObject* GetSunriseSunset(PyObject*, PyObject*) {
    TScriptContext* const context = Usable();
    if (context == nullptr) {
        return nullptr;
    }
    const TPythonApi& py = Py();
    const QLocale locale = QLocale::system();
    const std::vector<TSunTime>& rows = context->State.SunTimes;
    PyObject* list = py.PyList_New(static_cast<Py_ssize_t>(rows.size()));
    if (list == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PyObject* dict = py.PyDict_New();
        if (dict == nullptr ||
            !SetItem(dict, "Date", NewPyText(locale.toString(ToQDate(rows[i].Date), QLocale::ShortFormat))) ||
            !SetItem(dict, "Rise", NewPyText(LongTimeText(locale, rows[i].Rise))) ||
            !SetItem(dict, "Set", NewPyText(LongTimeText(locale, rows[i].Sets)))) {
            if (dict != nullptr) {
                py.Py_DecRef(dict);
            }
            py.Py_DecRef(list);
            return nullptr;
        }
        py.PyList_SetItem(list, static_cast<Py_ssize_t>(i), dict);
    }
    return list;
}

PyObject* GetBrightnessCurve(PyObject*, PyObject*) {
    TScriptContext* const context = Usable();
    if (context == nullptr) {
        return nullptr;
    }
    return NewIntList(context->State.CurveValues);
}

PyObject* GetBrightnessLevel(PyObject*, PyObject*) {
    TScriptContext* const context = Usable();
    if (context == nullptr) {
        return nullptr;
    }
    std::vector<int> levels;
    if (PanelPort* panel = context->Panel) {
        for (int i = 0; i < panel->LevelsCount(); ++i) {
            levels.push_back(panel->Levels(i));
        }
    }
    return NewIntList(levels);
}

PyObject* GetBrightness(PyObject*, PyObject*) {
    TScriptContext* const context = Usable();
    if (context == nullptr) {
        return nullptr;
    }
    if (PanelPort* panel = context->Panel) {
        return Py().PyLong_FromLong(panel->ACBrightness());
    }
    return Py().NewNone();
}

PyObject* SetBrightness(PyObject*, PyObject* args) {
    int value = 0;
    TScriptContext* const context = Usable();
    if (context == nullptr || !Py().PyArg_ParseTuple(args, "i", &value)) {
        return nullptr;
    }
    if (PanelPort* panel = context->Panel) {
        panel->SetACBrightness(static_cast<std::uint8_t>(std::clamp(value, 0, 100)));
    }
    return Py().NewNone();
}

// The curve value of a plain int within 32 bits, which is the number its decimal text reads as: a day
// of one-minute slots is 1440 texts not made. Anything else, an int's subclass too (bool's text is
// "True"), has no value here and goes through its text.
std::optional<std::uint8_t> PlainIntCurveValue(PyObject* item) {
    const TPythonApi& py = Py();
    if (!Py_IS_TYPE(item, py.PyLong_Type)) {
        return std::nullopt;
    }
    int overflow = 0;
    const long value = py.PyLong_AsLongAndOverflow(item, &overflow);
    if (overflow != 0 || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value & 0xFF);
}

PyObject* UpdateCurve(PyObject*, PyObject* args) {
    PyObject* values = nullptr;
    TScriptContext* const context = Usable();
    if (context == nullptr || !Py().PyArg_ParseTuple(args, "O", &values)) {
        return nullptr;
    }
    if (!IsList(values, "UpdateCurve")) {
        return nullptr;
    }
    std::vector<std::uint8_t> curve;
    curve.reserve(static_cast<std::size_t>(PyList_GET_SIZE(values)));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(values); ++i) {
        PyObject* item = PyList_GET_ITEM(values, i);
        if (const std::optional<std::uint8_t> value = PlainIntCurveValue(item)) {
            curve.push_back(*value);
            continue;
        }
        const std::optional<QString> text = TextForm(item);
        if (!text) {
            return nullptr;
        }
        curve.push_back(CurveValueFromText(*text));
    }
    context->State.CurveValues = std::move(curve);
    return Py().NewNone();
}

PyObject* UpdateData(PyObject*, PyObject* args) {
    const TPythonApi& py = Py();
    float latitude = 0.0f;
    float longitude = 0.0f;
    PyObject* location = nullptr;
    PyObject* rows = nullptr;
    TScriptContext* const context = Usable();
    if (context == nullptr || !py.PyArg_ParseTuple(args, "ffUO", &latitude, &longitude, &location, &rows)) {
        return nullptr;
    }
    // A coordinate that is no number would break every later query's call text.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        py.PyErr_Format(*py.PyExc_ValueError, "UpdateData(): the coordinates must be finite numbers");
        return nullptr;
    }
    const std::optional<QString> place = TextForm(location);
    if (!place) {
        return nullptr;
    }
    const QLocale locale = QLocale::system();
    if (ScriptLocationView* view = context->View) {
        view->ShowLocation(FormatCoordinate(latitude, locale), FormatCoordinate(longitude, locale));
    }
    context->State.Geo.lat = latitude;
    context->State.Geo.long_ = longitude;
    context->State.Geo.loc = *place;

    const std::optional<std::vector<QString>> texts = ListTexts(rows, "UpdateData");
    if (!texts) {
        return nullptr;
    }
    // The table takes its new length first and its rows one by one: a row that does not read
    // stops the update there, and the rows before it stay.
    std::vector<TSunTime>& table = context->State.SunTimes;
    table.resize(texts->size());
    const QChar decimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    for (std::size_t i = 0; i < texts->size(); ++i) {
        QString error;
        const std::optional<TSunTime> row = ParseSunTimeRow((*texts)[i], &error, decimalSeparator);
        if (!row) {
            py.PyErr_Format(*py.PyExc_ValueError, "UpdateData(): row %zu does not read: %s", i,
                            error.toUtf8().constData());
            return nullptr;
        }
        table[i] = *row;
    }
    return py.NewNone();
}

PyMethodDef gFunctions[] = {
    {"GetGeoData", GetGeoData, METH_VARARGS, "Get GEO data."},
    {"GetSunriseSunset", GetSunriseSunset, METH_VARARGS, "Get Sunrise/Sunset Times."},
    {"GetBrightnessCurve", GetBrightnessCurve, METH_VARARGS, "Get Brightness Setting Curve List."},
    {"GetBrightnessLevel", GetBrightnessLevel, METH_VARARGS, "Get Laptop Screen Brightness Allowed Levels."},
    {"GetBrightness", GetBrightness, METH_VARARGS, "Get Laptop Screen Brightness Value."},
    {"SetBrightness", SetBrightness, METH_VARARGS, "Set Laptop Screen Brightness Value."},
    {"UpdateCurve", UpdateCurve, METH_VARARGS, "Update Brightness Adjust Curve."},
    {"UpdateData", UpdateData, METH_VARARGS, "Update System Sunrise/Sunset, Geo Data."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void SetupScriptModule(TPython* python, TScriptContext& context, ConsoleOutput* memo) {
    if (python == nullptr || python->Module() == nullptr) {
        return;
    }
    const TPythonApi& py = Py();
    if (memo != nullptr) {
        python->GUIIO().SetOutput(memo);
    }
    context.Owner = std::this_thread::get_id();
    gContext = &context;
    if (!python->FunctionsAdded()) {
        if (py.PyModule_AddFunctions(python->Module(), gFunctions) != 0) {
            PrintPythonError();
        }
        python->SetFunctionsAdded();
    }
    const QString name = python->ModuleName();
    for (const QString& line :
         {QStringLiteral("import ") + name, QStringLiteral("from ") + name + QStringLiteral(" import *"),
          QStringLiteral("import geoapi"), QStringLiteral("from geoapi import *")}) {
        python->Run(line);
    }
}

void DetachScriptModule() {
    gContext = nullptr;
}
