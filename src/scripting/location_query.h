#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>

class TPython;
struct TAppState;

// The proxy the system would use for the location service: "host:port" for an HTTP proxy,
// "socks5://host:port" for a SOCKS proxy, or no value when connections go direct. The real one
// asks the helper program (system_proxy_source.h).
class ProxySource {
public:
    virtual ~ProxySource() = default;
    virtual std::optional<QString> SystemProxy() = 0;
};

// A Python string literal that denotes exactly text: backslash, double quote and control
// characters are escaped, so no text can end the literal early or alter the code around it.
QString PythonStringLiteral(const QString& text);

// "%6.3f" with a point, whatever the user's locale: the number goes into Python source.
QString CallNumber(double value);

// The two calls of the location script, with the state's coordinates, interval and limits.
QString QueryInfoCallText(const TAppState& state);
QString QueryInfoLocalCallText(const TAppState& state);

// What the system's location service knows for the full query: nothing (the script looks the place
// up), that its answer is still on the way, or a place, in degrees north and east.
struct TSystemPlace {
    enum class TKind { None, Coming, Found };
    TKind Kind = TKind::None;
    double Latitude = 0;
    double Longitude = 0;
};

// Whether coordinates name another place than the state's, to the two decimals the window shows.
bool MovesPlace(const TAppState& state, double latitude, double longitude);

// The location query: runs the script's QueryInfo in the interpreter, which answers through
// UpdateData and UpdateCurve before it returns. A script that fails prints its traceback to the
// console, and the tables keep whatever it stored before. The caller refreshes the display.
class TLocationQuery {
public:
    TLocationQuery(TPython* python, TAppState& state, ProxySource& proxy);

    // The full query: the script gets the last known coordinates, the interval, the limits and the
    // system proxy (state.ProxyServer, "None" unless state.AutoProxy finds one). While
    // state.ManualLocation is set, the local query runs instead: a location the user chose is not
    // looked up again, and ProxyServer keeps its value. So it does with a place from the system's
    // location service, which becomes the state's coordinates (the place text is cleared when it is
    // a move) without making the location manual; and while the service's answer is on its way,
    // with the known place, or with none known, nothing runs: false, the only time it is false.
    bool QueryInfo();
    // What the system's location service knows from now on (nothing at first).
    void SetSystemPlace(const TSystemPlace& place) { FSystemPlace = place; }
    const TSystemPlace& SystemPlace() const { return FSystemPlace; }
    // The script is to use the coordinates as they are; no proxy is looked up or passed. When the
    // script hands back the coordinates it was given without a place text, the place text known
    // for them is kept.
    void QueryInfoLocal();
    // The manual location: each coordinate as typed, read with the locale's decimal separator,
    // keeping its old value when it does not read; the location is manual from now on. The place
    // text is cleared unless both coordinates still read the same to the two decimals the window
    // shows; then the local query.
    void CalcSun(const QString& latitudeText, const QString& longitudeText, const QLocale& locale = QLocale::system());

private:
    TPython* FPython;
    TAppState& FState;
    ProxySource& FProxy;
    TSystemPlace FSystemPlace;
};

// A coordinate as typed by the user, with the locale's decimal separator; old when it does not read.
float ReadCoordinate(const QString& text, float old, const QLocale& locale = QLocale::system());

// A coordinate for the location edits: "%8.3f" with the locale's decimal separator.
QString FormatCoordinate(double value, const QLocale& locale = QLocale::system());
