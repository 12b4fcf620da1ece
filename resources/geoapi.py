"""Daylume's bundled location script.

Daylume imports this module into its interpreter's ``__main__`` and calls
``QueryInfo`` with keyword arguments only.  Before returning, ``QueryInfo``
hands Daylume the sun-time table through ``UpdateData`` and today's brightness
curve through ``UpdateCurve``.  Those are names in ``__main__``, except when
Daylume's executable name is not a Python identifier ("day-lume"): then they
are only attributes of Daylume's own module in ``sys.modules``, and that is
where they are looked for next.  Only the standard library is used.

Where the location comes from
-----------------------------
``QueryInfo(ip="local", lat=..., long=...)`` uses the coordinates as they are
(the user typed them in); the place text is then empty.  Any other call looks
for the location in this order and takes the first that answers:

1. An IP location service, fetched through ``proxy`` when one is given (the
   host passes the system proxy, so environment proxies are ignored).  A proxy
   of another kind than HTTP ("socks5://host:port") cannot be used here, and
   going around it would bypass the user's choice: the lookup is skipped then,
   with one line to Daylume's console saying why.  Daylume
   waits for us on its UI thread, so the whole lookup (name resolution,
   connecting, redirects and reading) gets ``GEOIP_TIMEOUT`` seconds in all.
   It runs in a short-lived Python process of its own (``sys.executable``,
   isolated from the environment's Python settings, writing no bytecode
   beside this file, whose folder is the program's), which is stopped when
   the time is up; so the network modules, TLS and their libraries never load
   into Daylume, which runs for weeks.  Where no Python interpreter can be
   started, it runs in a daemon thread instead, and one that has not finished
   in time is left to end on its own while we move on.  The default
   service is ``DEFAULT_GEOIP_URL``; the environment variable
   ``DAYLUME_GEOIP_URL`` replaces it, and set but empty it turns the network
   lookup off.  The answer is read as a flat JSON object with
   ``latitude``/``longitude``, ``lat``/``lon`` or ``loc: "lat,lon"``; the place
   text is "City, Country" from ``city`` and ``country_name`` (or
   ``country``), or whichever of the two is there.  Half a character in these
   texts (a lone surrogate, "\\ud800") becomes U+FFFD, as it does in any place
   text handed to Daylume.  A lookup that fails in any way prints one line to
   Daylume's console and moves on.
2. The last known coordinates, unless they are 0, 0.  The place text is the
   one Daylume already has (``GetGeoData()["Location"]``, found like
   ``UpdateData``).
3. The coordinates of the system time zone in the tz database: the zone is
   named by ``TZ`` (a leading ':' dropped), else by ``/etc/timezone``, else by
   where the ``/etc/localtime`` link points below a ``zoneinfo/`` folder; the
   first of these named in ``zone1970.tab`` or ``zone.tab`` wins.  The place
   text is the zone name.  The tzdata folder is ``/usr/share/zoneinfo`` unless
   the environment variable ``DAYLUME_ZONEINFO`` names another one.
4. 0, 0 with an empty place text.

Sun times
---------
Sunrise and sunset follow NOAA's solar calculations (Julian-century form of
the sun's position, equation of time, declination) for the apparent horizon,
the sun's centre at -0.833 degrees.  They are computed as instants and turned
into the system's local time date by date, so each row follows that date's
daylight saving.  The table covers yesterday, today and the next 30 days.

Each row is the ``str()`` of ``(date, sunrise, sunset)``, formatted as
``'yyyy-mm-dd'`` and ``'HH:MM:SS.ffffff'``.  Rows that have no ordinary
sunrise and sunset:

* polar day (the sun stays above the horizon): sunrise ``00:00:00.000000``,
  sunset ``23:59:00.000000``;
* polar night (the sun stays below it): sunrise and sunset both at local
  solar noon;
* a location far from its clock's time zone can have the daylight around that
  date's solar noon begin on the evening before or end after midnight.  Such
  an event is cut to the same bounds as a polar day, sunrise at
  ``00:00:00.000000`` and sunset at ``23:59:00.000000``, so every row keeps
  sunrise <= sunset within its own date.

Brightness curve
----------------
One value per slot, the first at today's sunrise (cut to the whole minute)
plus ``interval`` minutes, then every ``interval`` minutes up to the last slot
not after sunset.  Each value is ``min + (max - min) * e / e_max``, rounded and
kept between the two limits, where ``e`` is the sun's elevation at the slot
and ``e_max`` its elevation at solar noon.  Elevations are geometric, without
atmospheric refraction; within the day the sun's declination and the equation
of time are taken from a parabola through the first, middle and last slot,
which keeps each elevation within a ten-thousandth of a degree.  A polar night
has no curve (an empty list); an interval below one minute counts as one
minute.
"""

import datetime as _dt
import math
import os
import sys
import time
from collections import namedtuple

__all__ = ["QueryInfo"]

DEFAULT_GEOIP_URL = "https://ipapi.co/json/"
GEOIP_TIMEOUT = 4.0  # seconds for the whole lookup; the host's window is blocked while we wait
GEOIP_MAX_ANSWER = 64 * 1024

ZONEINFO_DIR = "/usr/share/zoneinfo"
ETC_TIMEZONE = "/etc/timezone"
ETC_LOCALTIME = "/etc/localtime"

SUNRISE_ALTITUDE = -0.833  # degrees: refraction at the horizon plus the sun's radius
DAYS_BEFORE = 1
DAYS_AFTER = 30

DAY_START = _dt.time(0, 0)
DAY_END = _dt.time(23, 59)

_SECONDS_PER_DEGREE = 240.0  # the hour angle turns one degree every four minutes
_UNIX_EPOCH_JD = 2440587.5
_J2000_JD = 2451545.0


# --- sun position ---------------------------------------------------------

def julian_century(ts):
    """Julian centuries since J2000.0 for the Unix time ``ts``."""
    return (ts / 86400.0 + _UNIX_EPOCH_JD - _J2000_JD) / 36525.0


def sun_declination_and_eot(ts):
    """The sun's declination (degrees) and the equation of time (minutes) at ``ts``."""
    t = julian_century(ts)
    mean_long = math.radians((280.46646 + t * (36000.76983 + t * 0.0003032)) % 360.0)
    mean_anom = math.radians(357.52911 + t * (35999.05029 - 0.0001537 * t))
    eccent = 0.016708634 - t * (0.000042037 + 0.0000001267 * t)
    centre = (math.sin(mean_anom) * (1.914602 - t * (0.004817 + 0.000014 * t))
              + math.sin(2 * mean_anom) * (0.019993 - 0.000101 * t)
              + math.sin(3 * mean_anom) * 0.000289)
    omega = math.radians(125.04 - 1934.136 * t)
    apparent_long = math.radians(math.degrees(mean_long) + centre - 0.00569 - 0.00478 * math.sin(omega))
    mean_obliq = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0
    obliq = math.radians(mean_obliq + 0.00256 * math.cos(omega))

    declination = math.degrees(math.asin(math.sin(obliq) * math.sin(apparent_long)))

    y = math.tan(obliq / 2.0) ** 2
    eot = 4.0 * math.degrees(
        y * math.sin(2 * mean_long)
        - 2 * eccent * math.sin(mean_anom)
        + 4 * eccent * y * math.sin(mean_anom) * math.cos(2 * mean_long)
        - 0.5 * y * y * math.sin(4 * mean_long)
        - 1.25 * eccent * eccent * math.sin(2 * mean_anom))
    return declination, eot


def _wrap180(deg):
    """``deg`` brought into [-180, 180)."""
    return (deg + 180.0) % 360.0 - 180.0


def hour_angle(ts, lon, eot):
    """The sun's hour angle (degrees, negative before noon) at ``ts`` for longitude ``lon``."""
    utc_minutes = (ts % 86400.0) / 60.0
    return _wrap180((utc_minutes + eot + 4.0 * lon) / 4.0 - 180.0)


def _clamp_lat(lat):
    return max(-90.0, min(90.0, float(lat)))


def solar_elevation(ts, lat, lon):
    """Geometric elevation of the sun's centre (degrees, no refraction) at ``ts``."""
    phi = math.radians(_clamp_lat(lat))
    decl, eot = sun_declination_and_eot(ts)
    delta = math.radians(decl)
    ha = math.radians(hour_angle(ts, lon, eot))
    s = math.sin(phi) * math.sin(delta) + math.cos(phi) * math.cos(delta) * math.cos(ha)
    return math.degrees(math.asin(max(-1.0, min(1.0, s))))


def _cos_half_day(lat, decl):
    """Cosine of the hour angle at which the sun crosses the apparent horizon.

    Beyond 1 the sun stays below all day, below -1 it stays above; at the poles
    (where the usual quotient divides by zero) the sign decides the same way.
    """
    phi = math.radians(_clamp_lat(lat))
    delta = math.radians(decl)
    num = math.sin(math.radians(SUNRISE_ALTITUDE)) - math.sin(phi) * math.sin(delta)
    den = math.cos(phi) * math.cos(delta)
    if den < 1e-12:
        return 2.0 if num > 0 else -2.0
    return num / den


def _event_near(ts, lat, lon, which):
    """Refine the instant where the hour angle is ``which`` (-1 rise, 0 noon, +1 set) times the half-day arc."""
    for _ in range(4):
        decl, eot = sun_declination_and_eot(ts)
        half_day = 0.0
        if which:
            half_day = math.degrees(math.acos(max(-1.0, min(1.0, _cos_half_day(lat, decl)))))
        step = _wrap180(which * half_day - hour_angle(ts, lon, eot)) * _SECONDS_PER_DEGREE
        ts += step
        if abs(step) < 0.5:
            break
    return ts


SunDay = namedtuple("SunDay", "kind sunrise noon sunset")
SunDay.__doc__ = """Sun events of one local date as Unix times; kind is 'day', 'polar day' or 'polar night'."""


def _local_midnight(day, tz):
    """Unix time of the start of ``day`` in ``tz`` (None: the system's local time)."""
    start = _dt.datetime(day.year, day.month, day.day)
    if tz is not None:
        start = start.replace(tzinfo=tz)
    return start.timestamp()


def _local(ts, tz):
    """Wall-clock time of ``ts`` in ``tz`` (None: the system's local time), naive."""
    if tz is None:
        return _dt.datetime.fromtimestamp(ts)
    return _dt.datetime.fromtimestamp(ts, tz).replace(tzinfo=None)


def _wall_to_ts(wall, tz):
    if tz is not None:
        wall = wall.replace(tzinfo=tz)
    return wall.timestamp()


def sun_day(day, lat, lon, tz=None):
    """Sunrise, solar noon and sunset belonging to the local date ``day``.

    ``tz`` is a ``tzinfo`` for the clock the date is read on; None means the
    system's local time.  Noon is the solar transit closest to the middle of
    the local date, rise and set are the horizon crossings around it.
    """
    start = _local_midnight(day, tz)
    end = _local_midnight(day + _dt.timedelta(days=1), tz)
    noon = _event_near((start + end) / 2.0, lat, lon, 0)
    decl, _ = sun_declination_and_eot(noon)
    c = _cos_half_day(lat, decl)
    if c > 1.0:
        return SunDay("polar night", None, noon, None)
    if c < -1.0:
        return SunDay("polar day", None, noon, None)
    half = math.degrees(math.acos(c)) * _SECONDS_PER_DEGREE
    rise = _event_near(noon - half, lat, lon, -1)
    sunset = _event_near(noon + half, lat, lon, +1)
    return SunDay("day", rise, noon, sunset)


def _time_on(day, ts, tz):
    """Wall-clock time of ``ts`` on ``day``, cut to the day's bounds when it falls on another date."""
    wall = _local(ts, tz)
    if wall.date() < day:
        return DAY_START
    if wall.date() > day:
        return DAY_END
    return wall.time()


def sun_times(day, lat, lon, tz=None, sd=None):
    """Local (sunrise, sunset) of ``day`` as ``datetime.time``, polar days and nights included.

    ``sd`` is the day's ``sun_day`` when the caller already has it.
    """
    sd = sd or sun_day(day, lat, lon, tz)
    if sd.kind == "polar day":
        return DAY_START, DAY_END
    if sd.kind == "polar night":
        noon = _time_on(day, sd.noon, tz)
        return noon, noon
    rise = _time_on(day, sd.sunrise, tz)
    # A rise in the last seconds of the date with its set cut to DAY_END must not come after it.
    return rise, max(rise, _time_on(day, sd.sunset, tz))


def _fmt(t):
    return t.strftime("%H:%M:%S.%f")


def sun_row(day, lat, lon, tz=None):
    """The row text Daylume reads for ``day``: str(('yyyy-mm-dd', 'HH:MM:SS.ffffff', 'HH:MM:SS.ffffff'))."""
    rise, sunset = sun_times(day, lat, lon, tz)
    return str((day.isoformat(), _fmt(rise), _fmt(sunset)))


def sun_rows(today, lat, lon, tz=None):
    """Rows from the day before ``today`` to 30 days after it."""
    return [sun_row(today + _dt.timedelta(days=n), lat, lon, tz)
            for n in range(-DAYS_BEFORE, DAYS_AFTER + 1)]


# --- brightness curve -----------------------------------------------------

def brightness_curve(day, lat, lon, interval, low, high, tz=None):
    """Brightness values for ``day``'s slots, see the module description."""
    try:
        interval = int(interval)
    except (TypeError, ValueError, OverflowError):
        raise ValueError("geoapi: interval must be a whole number of minutes, got %r" % (interval,)) from None
    interval = max(1, interval)
    low, high = int(low), int(high)
    bottom, top = min(low, high), max(low, high)

    sd = sun_day(day, lat, lon, tz)
    if sd.kind == "polar night":
        return []
    rise, sunset = sun_times(day, lat, lon, tz, sd)
    peak = solar_elevation(sd.noon, lat, lon)

    first = _dt.datetime.combine(day, rise.replace(second=0, microsecond=0))
    last = _dt.datetime.combine(day, sunset)
    step = _dt.timedelta(minutes=interval)
    count = (last - first) // step
    if count <= 0:
        return []
    if not peak > 0.0:
        return [max(bottom, min(top, low))] * count
    times = _slot_instants(first, step, count, tz)

    # A slot costs one cosine and one arcsine, so that a day of one-minute slots stays cheap next to
    # the sun-time table. The sun's declination and the equation of time drift slowly through a
    # day: a parabola through their terms at the first, middle and last slot keeps every elevation
    # within a ten-thousandth of a degree of solar_elevation().
    middle = (times[0] + times[-1]) / 2.0
    half = (times[-1] - times[0]) / 2.0 or 1.0
    phi = math.radians(_clamp_lat(lat))

    def terms(ts):
        decl, eot = sun_declination_and_eot(ts)
        delta = math.radians(decl)
        return math.sin(phi) * math.sin(delta), math.cos(phi) * math.cos(delta), eot

    # Each term as a parabola in x, which runs from -1 at the first slot to 1 at the last.
    (a0, a1, a2), (b0, b1, b2), (e0, e1, e2) = [
        (m, (e - s) / 2.0, (e + s) / 2.0 - m) for s, m, e in zip(terms(times[0]), terms(middle), terms(times[-1]))]
    degree = math.pi / 180.0
    per_second = degree / 240.0  # radians of hour angle per second
    # hour_angle() in radians, less the whole turns that the cosine does not see
    h0, h1, h2 = (e0 / 4.0 + lon - 180.0) * degree, e1 / 4.0 * degree, e2 / 4.0 * degree
    scale = (high - low) / (peak * degree)  # brightness per radian of elevation
    cos, asin, copysign = math.cos, math.asin, math.copysign
    values = []
    append = values.append
    for ts in times:
        x = (ts - middle) / half
        ha = (ts % 86400.0) * per_second + h0 + x * (h1 + x * h2)
        s = a0 + x * (a1 + x * a2) + (b0 + x * (b1 + x * b2)) * cos(ha)
        value = round(low + scale * asin(s if -1.0 <= s <= 1.0 else copysign(1.0, s)))
        append(bottom if value < bottom else top if value > top else value)
    return values


def _slot_instants(first, step, count, tz):
    """Unix times of the wall-clock slots ``first + k * step`` for k = 1 .. count."""
    start = _wall_to_ts(first + step, tz)
    end = _wall_to_ts(first + count * step, tz)
    seconds = step.total_seconds()
    if end - start == (count - 1) * seconds:
        # The clock keeps its offset from the first slot to the last: the instants are evenly spaced.
        return [start + k * seconds for k in range(count)]
    return [_wall_to_ts(first + k * step, tz) for k in range(1, count + 1)]


# --- location -------------------------------------------------------------

class LocationUnavailable(Exception):
    """A location source that did not answer usefully; the text says why."""


def clean_text(text):
    """``text`` with each lone surrogate half replaced by U+FFFD.

    JSON may escape half a character ("\\ud800"), and names read from the system
    carry their undecodable bytes as halves.  Neither has a UTF-8 form, so such
    a text could not be printed or handed to Daylume as it stands.
    """
    if text.isascii():
        return text
    return "".join("\ufffd" if "\ud800" <= c <= "\udfff" else c for c in text)


def _coordinate(value, limit):
    # reprlib keeps the message to one short line whatever the service sent.
    import reprlib

    if isinstance(value, bool):
        raise LocationUnavailable("coordinate %s is not a number" % reprlib.repr(value))
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise LocationUnavailable("coordinate %s is not a number" % reprlib.repr(value)) from None
    except OverflowError:  # an integer too long for a float
        number = math.inf
    if not math.isfinite(number) or abs(number) > limit:
        raise LocationUnavailable("coordinate %s is out of range" % reprlib.repr(value))
    return number


def parse_geoip_answer(body):
    """(lat, lon, place) from a location service's JSON answer (bytes or str)."""
    import json

    try:
        data = json.loads(body)
    except (ValueError, UnicodeDecodeError):
        raise LocationUnavailable("the answer is not JSON") from None
    except RecursionError:  # arrays nested thousands deep
        raise LocationUnavailable("the answer is nested too deeply") from None
    if not isinstance(data, dict):
        raise LocationUnavailable("the answer is not a JSON object")

    if "latitude" in data and "longitude" in data:
        lat, lon = data["latitude"], data["longitude"]
    elif "lat" in data and "lon" in data:
        lat, lon = data["lat"], data["lon"]
    elif isinstance(data.get("loc"), str) and data["loc"].count(",") == 1:
        lat, lon = data["loc"].split(",")
    else:
        reason = data.get("reason") or data.get("message")
        detail = " (%s)" % clean_text(reason) if isinstance(reason, str) else ""
        raise LocationUnavailable("no coordinates in the answer" + detail)

    parts = []
    for key in ("city", "country_name" if data.get("country_name") else "country"):
        text = data.get(key)
        if isinstance(text, str) and text.strip():
            parts.append(clean_text(text.strip()))
    return _coordinate(lat, 90.0), _coordinate(lon, 180.0), ", ".join(parts)


def _opener(proxy):
    """A URL opener going through ``proxy`` ("host:port" or a URL), or straight out when None."""
    import urllib.request
    if proxy:
        proxy = str(proxy).strip()
        if "://" not in proxy:
            proxy = "http://" + proxy
        return urllib.request.build_opener(urllib.request.ProxyHandler({"http": proxy, "https": proxy}))
    # An empty mapping keeps urllib from picking proxies out of the environment.
    return urllib.request.build_opener(urllib.request.ProxyHandler({}))


def _fetch(url, proxy, timeout):
    """The service's answer body; ``timeout`` bounds each socket operation, not the whole fetch."""
    import http.client
    import urllib.error
    import urllib.request
    try:
        request = urllib.request.Request(url, headers={"User-Agent": "Daylume", "Accept": "application/json"})
        with _opener(proxy).open(request, timeout=timeout) as answer:
            return answer.read(GEOIP_MAX_ANSWER)
    except urllib.error.HTTPError as e:
        e.close()  # it holds the connection
        raise LocationUnavailable("HTTP status %d" % e.code) from None
    except urllib.error.URLError as e:
        raise LocationUnavailable(str(e.reason)) from None
    except (OSError, ValueError, http.client.HTTPException) as e:
        raise LocationUnavailable(str(e) or type(e).__name__) from None


def _lookup_interpreter():
    """The Python interpreter that can run a lookup process, or None.

    The host names the system's interpreter of its own version in ``sys.executable``
    where there is one, and otherwise its own program, which is no Python.
    """
    path = sys.executable
    if path and os.path.basename(path).startswith("python") and os.path.isfile(path) and os.access(path, os.X_OK):
        return path
    return None


# What the lookup process runs: this module, by its file's name in the folder given (after the
# standard library, so that no file there stands in for one of its modules), then the fetch.
_LOOKUP_PROCESS_CODE = ("import importlib, sys; sys.path.append(sys.argv[1]); "
                        "importlib.import_module(sys.argv[2])._lookup_process_main(sys.argv[3:])")


def _lookup_process_main(argv):
    """The lookup process: fetches and reads the answer, writes "lat\nlon\nplace" or the failure's reason."""
    url, proxy, timeout = argv
    try:
        lat, lon, place = parse_geoip_answer(_fetch(url, proxy or None, float(timeout)))
    except Exception as e:
        sys.stderr.buffer.write(clean_text(str(e) or type(e).__name__).encode("utf-8"))
        sys.exit(1)
    sys.stdout.buffer.write(("%r\n%r\n%s" % (lat, lon, place)).encode("utf-8"))


def _lookup_in_child(interpreter, url, proxy, timeout):
    import subprocess
    folder, name = os.path.split(os.path.abspath(__file__))
    command = [interpreter, "-I", "-S", "-B", "-c", _LOOKUP_PROCESS_CODE, folder, os.path.splitext(name)[0],
               url, proxy or "", repr(float(timeout))]
    try:
        # run() stops the process however the wait ends: at the deadline, or when the host
        # interrupts a call that took too long.
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        raise LocationUnavailable("no answer within %g seconds" % timeout) from None
    except OSError as e:
        raise LocationUnavailable("the lookup process did not start: %s" % (e.strerror or e)) from None
    reason = " ".join(done.stderr.decode("utf-8", "replace").split())[-500:]
    if done.returncode != 0:
        if done.returncode == 1 and reason:
            raise LocationUnavailable(reason)
        raise LocationUnavailable("the lookup process ended with status %d%s"
                                  % (done.returncode, ": " + reason if reason else ""))
    try:
        lat, lon, place = done.stdout.decode("utf-8", "replace").split("\n", 2)
        return float(lat), float(lon), place
    except ValueError:
        raise LocationUnavailable("the lookup process gave no location") from None


def lookup_geoip(url, proxy=None, timeout=None):
    """(lat, lon, place) from the location service at ``url``; raises LocationUnavailable on any failure.

    The whole fetch gets ``timeout`` seconds (``GEOIP_TIMEOUT`` when None).  Socket
    time-outs alone do not bound it: name resolution has none, a server that
    trickles its answer restarts them with every read, and each redirect starts
    over.  So the fetch runs in a process of its own that is stopped at the
    deadline.  Without an interpreter for that, it runs in a daemon thread that we
    wait for no longer; the host releases the interpreter lock while we wait, so
    the thread does run.
    """
    if timeout is None:
        timeout = GEOIP_TIMEOUT
    interpreter = _lookup_interpreter()
    if interpreter is not None:
        return _lookup_in_child(interpreter, url, proxy, timeout)
    # The network modules (urllib, http.client and with them ssl) take a large part of the host's
    # start-up time and several megabytes, and only a lookup needs them: they are loaded here, once,
    # and before the clock of the fetch starts. So are threading and the JSON parser.
    import http.client  # noqa: F401
    import json  # noqa: F401
    import threading
    import urllib.request  # noqa: F401
    outcome = []

    def fetch():
        try:
            outcome.append((True, _fetch(url, proxy, timeout)))
        except Exception as e:
            outcome.append((False, e.with_traceback(None)))  # its frames would keep this one alive

    worker = threading.Thread(target=fetch, name="geoapi location lookup", daemon=True)
    worker.start()
    worker.join(timeout)
    if not outcome:  # still running: left behind, it ends whenever its connection does
        raise LocationUnavailable("no answer within %g seconds" % timeout)
    ok, result = outcome[0]
    if not ok:
        if isinstance(result, LocationUnavailable):
            raise result
        raise LocationUnavailable(str(result) or type(result).__name__)
    return parse_geoip_answer(result)


_ISO6709 = r"^([+-])(\d\d)(\d\d)(\d\d)?([+-])(\d\d\d)(\d\d)(\d\d)?$"


def parse_iso6709(text):
    """(lat, lon) from the tz database's ±DDMM±DDDMM or ±DDMMSS±DDDMMSS form, or None."""
    import re

    m = re.match(_ISO6709, text.strip())
    if not m:
        return None

    def value(sign, deg, mins, secs):
        v = int(deg) + int(mins) / 60.0 + int(secs or 0) / 3600.0
        return -v if sign == "-" else v

    return value(*m.group(1, 2, 3, 4)), value(*m.group(5, 6, 7, 8))


def zoneinfo_dir():
    return os.environ.get("DAYLUME_ZONEINFO") or ZONEINFO_DIR


def _zone_from_path(path):
    marker = "zoneinfo/"
    if marker not in path:
        return None
    name = path.rsplit(marker, 1)[1]
    for prefix in ("posix/", "right/"):
        if name.startswith(prefix):
            name = name[len(prefix):]
    return name or None


def system_zone_names():
    """Names the system gives its time zone, most specific first: TZ, /etc/timezone, /etc/localtime."""
    names = []
    tz = os.environ.get("TZ", "").strip()
    if tz.startswith(":"):
        tz = tz[1:]
    if tz:
        names.append(_zone_from_path(tz) if tz.startswith("/") else tz)
    try:
        with open(ETC_TIMEZONE, encoding="utf-8") as f:
            names.append(f.readline().strip())
    except (OSError, UnicodeDecodeError):
        pass
    try:
        names.append(_zone_from_path(os.readlink(ETC_LOCALTIME)))
    except OSError:
        pass
    return [n for n in names if n]


def zone_coordinates(name, folder=None):
    """(lat, lon) of the zone ``name`` from zone1970.tab, then zone.tab, or None."""
    folder = folder or zoneinfo_dir()
    candidates = [name]
    # An old alias (US/Eastern) is a link to the zone the tables list.
    target = os.path.realpath(os.path.join(folder, name))
    real_folder = os.path.realpath(folder)
    if target.startswith(real_folder + os.sep):
        candidates.append(os.path.relpath(target, real_folder))
    for table in ("zone1970.tab", "zone.tab"):
        try:
            with open(os.path.join(folder, table), encoding="utf-8") as f:
                for line in f:
                    if line.startswith("#"):
                        continue
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) >= 3 and fields[2] in candidates:
                        coords = parse_iso6709(fields[1])
                        if coords:
                            return coords
        except (OSError, UnicodeDecodeError):
            continue
    return None


def _has_host_functions(module):
    try:
        return callable(getattr(module, "UpdateData", None)) and callable(getattr(module, "UpdateCurve", None))
    except Exception:  # sys.modules can hold odd objects whose attributes raise
        return False


def _host_module():
    """Where Daylume's functions are: ``__main__``, else the module holding UpdateData and UpdateCurve.

    Daylume names its module after its executable; with a name such as
    "day-lume", which is no identifier, the functions never become names in
    ``__main__``.  Among other modules, Daylume's own (its functions are
    built-ins) comes before any Python one, and this module comes last.
    None when no module has both.
    """
    import __main__
    if _has_host_functions(__main__):
        return __main__
    this = sys.modules.get(__name__)
    found = [m for m in list(sys.modules.values()) if m is not __main__ and _has_host_functions(m)]

    def rank(module):
        built_in = type(getattr(module, "UpdateData", None)).__name__ == "builtin_function_or_method"
        return (module is this, not built_in)

    found.sort(key=rank)
    return found[0] if found else None


def _known_place():
    """The place text Daylume already has, or ""."""
    import __main__
    get = getattr(__main__, "GetGeoData", None)
    if get is None:
        get = getattr(_host_module(), "GetGeoData", None)
    if not callable(get):
        return ""
    try:
        place = get().get("Location", "")
    except Exception:  # the host's state is a nicety here, never a reason to fail
        return ""
    return place if isinstance(place, str) else ""


def _finite(*values):
    return all(math.isfinite(v) for v in values)


def _foreign_proxy(proxy):
    """Whether ``proxy`` names a kind of proxy other than HTTP ("socks5://host:port"), which urllib cannot use."""
    scheme, separator, _ = str(proxy or "").strip().partition("://")
    return bool(separator) and scheme.lower() not in ("http", "https")


def find_location(lat, lon, proxy=None):
    """(lat, lon, place) by the lookup order in the module description."""
    url = os.environ.get("DAYLUME_GEOIP_URL")
    if url is None:
        url = DEFAULT_GEOIP_URL
    if url and _foreign_proxy(proxy):
        # Going out directly would pass around the proxy the user chose; offline is what is left.
        message = ("geoapi: location lookup skipped: the system proxy %s is no HTTP proxy, "
                   "and the lookup does not go around it" % str(proxy).strip())
        print(clean_text(" ".join(message.split())))
    elif url:
        try:
            return lookup_geoip(url, proxy)
        except Exception as e:  # whatever went wrong there, the sources below still answer
            message = "geoapi: location lookup at %s failed: %s" % (url, str(e) or type(e).__name__)
            print(clean_text(" ".join(message.split())))

    if _finite(lat, lon) and (lat, lon) != (0.0, 0.0):
        return lat, lon, _known_place()

    for name in system_zone_names():
        coords = zone_coordinates(name)
        if coords:
            return coords[0], coords[1], name

    return 0.0, 0.0, ""


# --- talking to Daylume ---------------------------------------------------

def deliver(lat, lon, place, rows, curve):
    """Hand the table and the curve to Daylume's UpdateData and UpdateCurve."""
    import __main__
    host = _host_module()
    if host is None:
        missing = [name for name in ("UpdateData", "UpdateCurve") if not callable(getattr(__main__, name, None))]
        raise RuntimeError("geoapi: Daylume's %s not found in __main__ or any loaded module; "
                           "is the script running inside Daylume?" % " and ".join(missing))
    # The place may also be a zone name from the environment or the one Daylume last had.
    host.UpdateData(float(lat), float(lon), clean_text(str(place)), list(rows))
    host.UpdateCurve(list(curve))


def _number(name, value):
    try:
        return float(value)
    except (TypeError, ValueError):
        raise ValueError("geoapi: %s must be a number, got %r" % (name, value)) from None


_now = time.time  # a name of our own, so a test can hold the clock still


def QueryInfo(ip=None, lat=0.0, long=0.0, interval=5, min=15, max=85, proxy=None):
    """Work out location, sun times and today's curve, and hand them to Daylume."""
    lat, lon = _number("lat", lat), _number("long", long)
    if hasattr(time, "tzset"):
        time.tzset()  # pick up a time zone changed since the last call (a laptop travels)

    if ip == "local":
        if not _finite(lat, lon):
            raise ValueError("geoapi: coordinates must be finite, got %r, %r" % (lat, lon))
        place = ""
    else:
        lat, lon, place = find_location(lat, lon, proxy)

    today = _dt.date.fromtimestamp(_now())  # the system clock's date, read after tzset()
    rows = sun_rows(today, lat, lon)
    curve = brightness_curve(today, lat, lon, interval, min, max)
    deliver(lat, lon, place, rows, curve)
