"""Tests of the bundled location script, resources/geoapi.py.

Run from this folder with the resources folder on PYTHONPATH:
    PYTHONPATH=../../resources /usr/bin/python3 -m unittest -v geoapi_test
Nothing here leaves the machine: location services and proxies are small
HTTP servers on 127.0.0.1.
"""

import ast
import contextlib
import datetime as dt
import http.server
import io
import json
import os
import re
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
from datetime import date, timedelta, timezone
from unittest import mock
from zoneinfo import ZoneInfo

try:
    import geoapi
except ImportError:  # run without PYTHONPATH: use the copy in this source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
    import geoapi

try:
    from astral import Location as AstralLocation
except ImportError:  # astral, or the pytz it needs, is not installed
    AstralLocation = None

TIME = r"(?:[01]\d|2[0-3]):[0-5]\d:[0-5]\d\.\d{6}"
ROW = re.compile(r"^\('\d{4}-\d\d-\d\d', '%s', '%s'\)$" % (TIME, TIME))


def tz_hours(h):
    return timezone(timedelta(hours=h))


def read_row(text):
    """The row as Daylume reads it: characters 3-12, 17-28 and 36-47."""
    return (date.fromisoformat(text[2:12]),
            dt.datetime.strptime(text[16:28], "%H:%M:%S.%f").time(),
            dt.datetime.strptime(text[35:47], "%H:%M:%S.%f").time())


class RowFormatTest(unittest.TestCase):
    def assertValidRow(self, text, day):
        self.assertRegex(text, ROW)
        self.assertEqual(str(ast.literal_eval(text)), text)
        got_day, rise, sunset = read_row(text)
        self.assertEqual(got_day, day)
        self.assertLessEqual(rise, sunset, text)
        return rise, sunset

    def test_rows_read_at_daylume_character_positions(self):
        cases = [
            (date(2024, 6, 21), 52.52, 13.405, ZoneInfo("Europe/Berlin")),
            (date(2024, 12, 21), -33.87, 151.21, ZoneInfo("Australia/Sydney")),
            (date(2023, 1, 5), 40.71, -74.01, ZoneInfo("America/New_York")),
            (date(2024, 2, 29), 0.0, 0.0, timezone.utc),
            (date(2024, 6, 21), 78.22, 15.65, tz_hours(1)),  # polar day
            (date(2024, 12, 21), 78.22, 15.65, tz_hours(1)),  # polar night
        ]
        for day, lat, lon, tz in cases:
            with self.subTest(day=day, lat=lat, lon=lon):
                self.assertValidRow(geoapi.sun_row(day, lat, lon, tz), day)

    def test_table_runs_from_yesterday_to_30_days_ahead(self):
        today = date(2024, 2, 28)  # the table crosses a leap day and a month end
        rows = geoapi.sun_rows(today, 52.52, 13.405, ZoneInfo("Europe/Berlin"))
        self.assertEqual(len(rows), 32)
        self.assertEqual([read_row(r)[0] for r in rows],
                         [today + timedelta(days=n) for n in range(-1, 31)])

    def test_any_place_and_clock_gives_valid_rows(self):
        # Poles, out-of-range numbers and clocks far from the place's own time zone.
        lats = (-120.0, -90.0, -78.0, -66.6, 0.0, 45.0, 66.6, 78.0, 90.0, 95.0)
        lons = (-180.0, -170.0, 0.0, 170.0, 179.99, 400.0)
        zones = (timezone.utc, tz_hours(14), tz_hours(-12), ZoneInfo("Europe/Berlin"))
        for lat in lats:
            for lon in lons:
                for tz in zones:
                    for n in range(0, 366, 29):
                        day = date(2024, 1, 1) + timedelta(days=n)
                        with self.subTest(lat=lat, lon=lon, tz=str(tz), day=day):
                            self.assertValidRow(geoapi.sun_row(day, lat, lon, tz), day)


class SunTimesTest(unittest.TestCase):
    def test_polar_days_and_nights(self):
        # (lat, lon, day, tz, kind)
        cases = [
            (78.22, 15.65, date(2024, 6, 21), tz_hours(2), "polar day"),
            (78.22, 15.65, date(2024, 12, 21), tz_hours(1), "polar night"),
            (-70.0, 0.0, date(2024, 6, 21), timezone.utc, "polar night"),
            (-70.0, 0.0, date(2024, 12, 21), timezone.utc, "polar day"),
            (90.0, 0.0, date(2024, 6, 21), timezone.utc, "polar day"),
            (-90.0, 0.0, date(2024, 6, 21), timezone.utc, "polar night"),
        ]
        for lat, lon, day, tz, kind in cases:
            with self.subTest(lat=lat, day=day):
                _, rise, sunset = read_row(geoapi.sun_row(day, lat, lon, tz))
                curve = geoapi.brightness_curve(day, lat, lon, 5, 15, 85, tz)
                if kind == "polar day":
                    self.assertEqual((rise, sunset), (dt.time(0, 0), dt.time(23, 59)))
                    self.assertTrue(curve)
                else:
                    self.assertEqual(rise, sunset)
                    # Local solar noon: 12:00 shifted by longitude, clock offset and at most
                    # a quarter hour of equation of time.
                    noon = dt.datetime(2000, 1, 1, 12) + tz.utcoffset(None) - timedelta(minutes=4 * lon)
                    got = dt.datetime.combine(date(2000, 1, 1), rise)
                    self.assertLess(abs(got - noon), timedelta(minutes=17))
                    self.assertEqual(curve, [])

    def test_daylight_around_midnight_is_cut_to_the_date(self):
        # On a UTC clock, daylight at 170 E starts the evening before; at 170 W it ends after midnight.
        day = date(2024, 6, 21)
        _, rise, sunset = read_row(geoapi.sun_row(day, 50.0, 170.0, timezone.utc))
        self.assertEqual(rise, dt.time(0, 0))
        self.assertLess(dt.time(6), sunset)
        _, rise, sunset = read_row(geoapi.sun_row(day, 50.0, -170.0, timezone.utc))
        self.assertEqual(sunset, dt.time(23, 59))
        self.assertLess(rise, dt.time(18))

    def test_each_date_uses_its_own_daylight_saving(self):
        berlin = ZoneInfo("Europe/Berlin")
        rows = geoapi.sun_rows(date(2024, 3, 30), 52.52, 13.405, berlin)  # clocks go forward on 31 March
        rises = {read_row(r)[0]: read_row(r)[1] for r in rows}

        def minutes(t):
            return t.hour * 60 + t.minute

        jump = minutes(rises[date(2024, 3, 31)]) - minutes(rises[date(2024, 3, 30)])
        self.assertTrue(55 <= jump <= 59, jump)

        # The system's clock (tz=None) reads the same when TZ names the same zone.
        self.addCleanup(time.tzset)
        with mock.patch.dict(os.environ, {"TZ": "Europe/Berlin"}):
            time.tzset()
            self.assertEqual(geoapi.sun_rows(date(2024, 3, 30), 52.52, 13.405), rows)


@unittest.skipIf(AstralLocation is None, "astral is not installed")
class AstralAgreementTest(unittest.TestCase):
    PLACES = [  # name, lat, lon
        ("Berlin", 52.52, 13.405),
        ("Sydney", -33.87, 151.21),
        ("New York", 40.71, -74.01),
        ("Quito", -0.18, -78.47),
        ("Reykjavik", 64.15, -21.94),
        ("Ushuaia", -54.8, -68.3),
        ("Honolulu", 21.31, -157.86),
        ("Tokyo", 35.68, 139.69),
    ]
    DAYS = [date(2024, 3, 20), date(2024, 6, 21), date(2023, 9, 23), date(2024, 12, 21), date(2025, 2, 10)]

    @staticmethod
    def astral_event(which, day, lat, lon):
        """Astral's sunrise or sunset for ``day`` as a Unix time, taken at the event's own instant.

        Astral 1.6.1 places the sun once per date, at 00:00 UTC, which puts events late in
        the UTC day off by up to a few minutes where the declination changes fast.  Going
        linearly from that date's answer to the next date's, by how far into the UTC day the
        event lies, gives the sun at the event itself.
        """
        loc = AstralLocation(("x", "y", lat, lon, "UTC", 0))
        this = getattr(loc, which)(date=day, local=False).timestamp()
        following = getattr(loc, which)(date=day + timedelta(days=1), local=False).timestamp() - 86400
        midnight = dt.datetime(day.year, day.month, day.day, tzinfo=timezone.utc).timestamp()
        return this + (this - midnight) / 86400 * (following - this)

    def test_sunrise_and_sunset_within_a_minute(self):
        for name, lat, lon in self.PLACES:
            tz = tz_hours(round(lon / 15))  # a clock near the place's own, so the dates match
            for day in self.DAYS:
                with self.subTest(place=name, day=day):
                    ours = geoapi.sun_day(day, lat, lon, tz)
                    self.assertEqual(ours.kind, "day")
                    self.assertAlmostEqual(ours.sunrise, self.astral_event("sunrise", day, lat, lon), delta=60)
                    self.assertAlmostEqual(ours.sunset, self.astral_event("sunset", day, lat, lon), delta=60)

    def test_elevation_agrees_well_above_the_horizon(self):
        # Astral 1.6.1 counts the time of day twice when it places the sun, so only its
        # 00:00 UTC answers are right: vary the longitude to cover the hours instead.
        # Astral adds refraction, under 0.07 degree above 15 degrees.
        midnight = dt.datetime(2024, 5, 1)
        for lat in (-45.0, 0.0, 30.0, 60.0):
            for lon in range(-180, 180, 20):
                theirs = AstralLocation(("x", "y", lat, lon, "UTC", 0)).solar_elevation(midnight)
                if theirs < 15:
                    continue
                with self.subTest(lat=lat, lon=lon):
                    ours = geoapi.solar_elevation(midnight.replace(tzinfo=timezone.utc).timestamp(), lat, lon)
                    self.assertAlmostEqual(ours, theirs, delta=0.1)


class _NoonShift(dt.tzinfo):
    """A clock an hour ahead of UTC until noon and two hours from then on."""

    def utcoffset(self, when):
        return timedelta(hours=1 if when.hour < 12 else 2)

    def dst(self, when):
        return timedelta(0)


class CurveTest(unittest.TestCase):
    DAY = date(2024, 6, 21)
    BERLIN = (52.52, 13.405)
    TZ = tz_hours(2)

    def slots(self, interval):
        """Wall-clock slot times Daylume derives from the row."""
        _, rise, sunset = read_row(geoapi.sun_row(self.DAY, *self.BERLIN, self.TZ))
        start = dt.datetime.combine(self.DAY, rise.replace(second=0, microsecond=0))
        end = dt.datetime.combine(self.DAY, sunset)
        out, t = [], start + timedelta(minutes=interval)
        while t <= end:
            out.append(t)
            t += timedelta(minutes=interval)
        return out

    def test_curve_spans_the_daylight_and_peaks_at_noon(self):
        values = geoapi.brightness_curve(self.DAY, *self.BERLIN, 5, 15, 85, self.TZ)
        slots = self.slots(5)
        self.assertEqual(len(values), len(slots))
        self.assertTrue(all(isinstance(v, int) and 15 <= v <= 85 for v in values))
        self.assertLessEqual(values[0], 20)
        self.assertLessEqual(values[-1], 20)
        noon = dt.datetime.fromtimestamp(geoapi.sun_day(self.DAY, *self.BERLIN, self.TZ).noon, self.TZ)
        top = [slot for slot, v in zip(slots, values) if v == 85]
        self.assertTrue(top and top[0] <= noon.replace(tzinfo=None) <= top[-1], (top, noon))
        first = values.index(85)
        self.assertEqual(values[:first + 1], sorted(values[:first + 1]))
        self.assertEqual(values[first:], sorted(values[first:], reverse=True))

    def test_odd_intervals_and_limits(self):
        one_minute = len(self.slots(1))
        # interval, low, high, expected length, allowed values
        cases = [
            (0, 15, 85, one_minute, range(15, 86)),
            (-3, 15, 85, one_minute, range(15, 86)),
            (60, 85, 15, len(self.slots(60)), range(15, 86)),
            (30, 40, 40, len(self.slots(30)), [40]),
        ]
        for interval, low, high, length, allowed in cases:
            with self.subTest(interval=interval, low=low, high=high):
                values = geoapi.brightness_curve(self.DAY, *self.BERLIN, interval, low, high, self.TZ)
                self.assertEqual(len(values), length)
                self.assertTrue(set(values) <= set(allowed), values)
        upside_down = geoapi.brightness_curve(self.DAY, *self.BERLIN, 60, 85, 15, self.TZ)
        self.assertEqual(min(upside_down), 15)  # max < min: the noon value is the "max" limit

    def test_values_follow_the_elevation_at_each_slot(self):
        # Checked against solar_elevation() at each slot's own instant; where that lies within a
        # hair of a half, either neighbour is right.
        cases = [
            ("Berlin, 1 minute", self.BERLIN, self.TZ, 1, 15, 85),
            ("Berlin, 7 minutes, wide limits", self.BERLIN, self.TZ, 7, 0, 100),
            ("midnight sun", (78.22, 15.65), self.TZ, 1, 15, 85),
            ("a clock that moves at noon", self.BERLIN, _NoonShift(), 1, 15, 85),
        ]
        for name, (lat, lon), tz, interval, low, high in cases:
            with self.subTest(name):
                sd = geoapi.sun_day(self.DAY, lat, lon, tz)
                rise, sunset = geoapi.sun_times(self.DAY, lat, lon, tz, sd)
                peak = geoapi.solar_elevation(sd.noon, lat, lon)
                slot = dt.datetime.combine(self.DAY, rise.replace(second=0, microsecond=0))
                exact = []
                while slot + timedelta(minutes=interval) <= dt.datetime.combine(self.DAY, sunset):
                    slot += timedelta(minutes=interval)
                    elevation = geoapi.solar_elevation(slot.replace(tzinfo=tz).timestamp(), lat, lon)
                    exact.append(low + (high - low) * elevation / peak)
                values = geoapi.brightness_curve(self.DAY, lat, lon, interval, low, high, tz)
                self.assertEqual(len(values), len(exact))
                for i, (value, e) in enumerate(zip(values, exact)):
                    allowed = {round(e)} if abs(e % 1 - 0.5) > 1e-3 else {int(e), int(e) + 1}
                    self.assertIn(value, {max(low, min(high, v)) for v in allowed}, (i, e))

    def test_polar_day_curve_covers_the_whole_day(self):
        values = geoapi.brightness_curve(self.DAY, 78.22, 15.65, 5, 15, 85, self.TZ)
        self.assertEqual(len(values), (23 * 60 + 59) // 5)
        self.assertTrue(all(15 <= v <= 85 for v in values))
        self.assertIn(85, values)


class _Quiet(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass


class _ServiceHandler(_Quiet):
    """Answers every GET with the server's current (status, body, delay); notes each path."""

    def do_GET(self):
        status, body, delay = self.server.answer
        self.server.paths.append(self.path)
        time.sleep(delay)
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped waiting


def _start_server():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _ServiceHandler)
    server.daemon_threads = True
    server.answer = (200, b"{}", 0)
    server.paths = []
    _serve(server)
    return server


def _serve(server):
    # A short poll keeps shutdown() quick.
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()


class _TrickleHandler(socketserver.BaseRequestHandler):
    """Sends a good answer's headers at once, then its body one byte every 50 ms until ``server.stop`` is set.

    No single read waits long enough for a socket time-out, yet the whole answer takes some six seconds.
    """

    def handle(self):
        self.request.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                             % len(BERLIN_ANSWER))
        for i in range(len(BERLIN_ANSWER)):
            if self.server.stop.wait(0.05):
                return
            self.request.sendall(BERLIN_ANSWER[i:i + 1])


def _closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


BERLIN_ANSWER = json.dumps({"ip": "192.0.2.1", "city": "Berlin", "country_name": "Germany",
                            "country": "DE", "latitude": 52.5196, "longitude": 13.4069}).encode()


class HostTestCase(unittest.TestCase):
    """Fake Daylume functions in __main__, a clock held still and an environment that cannot reach the network."""

    NOW = dt.datetime(2024, 6, 21, 12, tzinfo=timezone.utc).timestamp()

    def setUp(self):
        clock = mock.patch.object(geoapi, "_now", lambda: self.NOW)
        clock.start()
        self.addCleanup(clock.stop)
        self.today = date.fromtimestamp(self.NOW)  # on the system clock, as QueryInfo reads it
        self.calls = []
        main = sys.modules["__main__"]
        self.host = {
            "UpdateData": lambda *a: self.calls.append(("UpdateData",) + a),
            "UpdateCurve": lambda *a: self.calls.append(("UpdateCurve",) + a),
            "GetGeoData": lambda: {"Lat": 48.14, "Long": 11.58, "Location": "Munich, Germany"},
        }
        saved = {name: getattr(main, name) for name in self.host if hasattr(main, name)}

        def restore():
            for name in self.host:
                if name in saved:
                    setattr(main, name, saved[name])
                elif hasattr(main, name):
                    delattr(main, name)

        self.addCleanup(restore)
        for name, fake in self.host.items():
            setattr(main, name, fake)
        self.addCleanup(time.tzset)  # runs after the environment below is back
        env = mock.patch.dict(os.environ, {"DAYLUME_GEOIP_URL": ""})
        env.start()
        self.addCleanup(env.stop)
        for var in ("TZ", "DAYLUME_ZONEINFO", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                    "no_proxy", "NO_PROXY"):
            os.environ.pop(var, None)
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        # No system time-zone files unless a test lays some out.
        for name, path in (("ETC_TIMEZONE", "etc-timezone"), ("ETC_LOCALTIME", "etc-localtime")):
            patcher = mock.patch.object(geoapi, name, os.path.join(self.tmp, path))
            patcher.start()
            self.addCleanup(patcher.stop)
        os.environ["DAYLUME_ZONEINFO"] = os.path.join(self.tmp, "no-zoneinfo")

    def query(self, **kwargs):
        self.calls.clear()
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            geoapi.QueryInfo(**kwargs)
        self.printed = out.getvalue()
        self.assertEqual([c[0] for c in self.calls], ["UpdateData", "UpdateCurve"])
        return self.calls[0][1:], self.calls[1][1]


class QueryInfoTest(HostTestCase):
    def test_local_query_uses_the_coordinates_given(self):
        for lat, lon in ((52.52, 13.405), (52, 13), (95.0, 400.0), (-90, -180)):
            with self.subTest(lat=lat, lon=lon):
                (got_lat, got_lon, place, rows), curve = self.query(
                    ip="local", lat=lat, long=lon, interval=5, min=15, max=85)
                self.assertEqual((got_lat, got_lon, place), (lat, lon, ""))
                self.assertIsInstance(got_lat, float)
                self.assertIsInstance(rows, list)
                self.assertEqual(len(rows), 32)
                self.assertTrue(all(isinstance(r, str) and ROW.match(r) for r in rows))
                self.assertEqual(read_row(rows[1])[0], self.today)
                self.assertIsInstance(curve, list)
                self.assertTrue(all(type(v) is int and 15 <= v <= 85 for v in curve))

    def test_rows_and_curve_are_on_the_system_clock(self):
        os.environ["TZ"] = "Asia/Tokyo"  # QueryInfo reads the zone afresh on each call
        self.NOW = dt.datetime(2024, 6, 21, 20, tzinfo=timezone.utc).timestamp()  # already the 22nd in Tokyo
        (_, _, _, rows), curve = self.query(ip="local", lat=35.68, long=139.69, interval=10, min=20, max=90)
        today, rise, sunset = read_row(rows[1])
        self.assertEqual(today, date(2024, 6, 22))
        self.assertTrue(dt.time(4) <= rise <= dt.time(7), rise)
        self.assertTrue(dt.time(16) <= sunset <= dt.time(19, 30), sunset)
        minutes = (dt.datetime.combine(today, sunset)
                   - dt.datetime.combine(today, rise.replace(second=0, microsecond=0))) // timedelta(minutes=10)
        self.assertEqual(len(curve), minutes)

    def test_missing_host_functions_raise(self):
        main = sys.modules["__main__"]
        for name in ("UpdateData", "UpdateCurve"):
            with self.subTest(missing=name), mock.patch.object(main, name):
                delattr(main, name)
                with self.assertRaisesRegex(RuntimeError, name):
                    geoapi.QueryInfo(ip="local", lat=1.0, long=2.0, interval=5, min=15, max=85)

    def test_host_functions_found_on_the_host_module(self):
        # An executable named "day-lume" registers a host module whose name is no identifier, so
        # its functions are attributes of that module only, never names in __main__.
        main = sys.modules["__main__"]
        host = types.ModuleType("day-lume")
        for name, fake in self.host.items():
            delattr(main, name)  # put back by the cleanup
            setattr(host, name, fake)
        sys.modules["day-lume"] = host
        self.addCleanup(sys.modules.pop, "day-lume", None)
        # The same names on geoapi itself come last.
        for name in ("UpdateData", "UpdateCurve"):
            decoy = mock.patch.object(geoapi, name, mock.Mock(side_effect=AssertionError("geoapi's " + name)),
                                      create=True)
            decoy.start()
            self.addCleanup(decoy.stop)

        (lat, lon, place, rows), curve = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
        self.assertEqual((lat, lon, place), (48.14, 11.58, "Munich, Germany"))  # GetGeoData found there too
        self.assertEqual(len(rows), 32)

    def test_star_import_brings_only_queryinfo(self):
        scope = {}
        exec("from geoapi import *", scope)
        self.assertEqual(sorted(k for k in scope if k != "__builtins__"), ["QueryInfo"])


class LocationLookupTest(HostTestCase):
    """The lookup as it runs in Daylume: in a Python process of its own."""

    IN_A_PROCESS = True

    @classmethod
    def setUpClass(cls):
        cls.server = _start_server()
        cls.url = "http://127.0.0.1:%d/json/" % cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        super().setUp()
        self.server.answer = (200, BERLIN_ANSWER, 0)
        self.server.paths.clear()
        if not self.IN_A_PROCESS:
            patcher = mock.patch.object(geoapi, "_lookup_interpreter", lambda: None)
            patcher.start()
            self.addCleanup(patcher.stop)

    def test_service_answer_is_used(self):
        os.environ["DAYLUME_GEOIP_URL"] = self.url
        (lat, lon, place, rows), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85, proxy=None)
        self.assertEqual((lat, lon, place), (52.5196, 13.4069, "Berlin, Germany"))
        self.assertEqual(rows, geoapi.sun_rows(self.today, 52.5196, 13.4069))
        self.assertEqual(self.server.paths, ["/json/"])
        self.assertEqual(self.printed, "")

    def test_answer_shapes(self):
        cases = [
            ({"lat": 40.7, "lon": -74.0, "city": "New York", "country": "United States"},
             (40.7, -74.0, "New York, United States")),
            ({"loc": "35.68,139.69", "city": "Tokyo", "country": "JP"}, (35.68, 139.69, "Tokyo, JP")),
            ({"latitude": "-33.87", "longitude": "151.21", "country_name": "Australia"},
             (-33.87, 151.21, "Australia")),
            ({"latitude": 1.5, "longitude": 2.5, "city": None}, (1.5, 2.5, "")),
            # Half a character has no UTF-8 form: Daylume could not take the place text at all.
            ({"latitude": 1.5, "longitude": 2.5, "city": "\ud800ville", "country_name": "Tes\udfff"},
             (1.5, 2.5, "\ufffdville, Tes\ufffd")),
        ]
        for answer, expected in cases:
            with self.subTest(answer=answer):
                self.assertEqual(geoapi.parse_geoip_answer(json.dumps(answer).encode()), expected)

    def test_half_a_character_in_the_answer_costs_neither_the_table_nor_the_curve(self):
        os.environ["DAYLUME_GEOIP_URL"] = self.url
        self.server.answer = (200, b'{"latitude": 52.5196, "longitude": 13.4069, "city": "Berl\\ud800n", '
                                   b'"country_name": "Germany"}', 0)
        (lat, lon, place, rows), curve = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
        self.assertEqual(place, "Berl\ufffdn, Germany")
        self.assertEqual(rows, geoapi.sun_rows(self.today, 52.5196, 13.4069))
        self.assertEqual(curve, geoapi.brightness_curve(self.today, 52.5196, 13.4069, 5, 15, 85))
        self.assertTrue(curve)

        # A reason that cannot be printed as it stands still gives its one line.
        self.server.answer = (200, b'{"error": true, "reason": "\\udc80"}', 0)
        (_, _, place, _), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
        self.assertEqual(place, "Munich, Germany")
        self.assertIn("(\ufffd)", self.printed)

    def test_failed_lookup_falls_back_to_the_last_location(self):
        os.environ["DAYLUME_GEOIP_URL"] = self.url
        refused = "http://127.0.0.1:%d/json/" % _closed_port()
        cases = [  # name, url, (status, body, delay)
            ("not json", self.url, (200, b"<html>busy</html>", 0)),
            ("json list", self.url, (200, b"[52.5, 13.4]", 0)),
            ("no coordinates", self.url, (200, b'{"error": true, "reason": "RateLimited"}', 0)),
            ("not a number", self.url, (200, b'{"latitude": "north", "longitude": 13.4}', 0)),
            ("out of range", self.url, (200, b'{"latitude": 152.5, "longitude": 13.4}', 0)),
            ("too long for a float", self.url, (200, b'{"latitude": 1%s, "longitude": 13.4}' % (b"0" * 400), 0)),
            ("nested too deeply", self.url, (200, b"[" * 10000 + b"]" * 10000, 0)),
            ("server error", self.url, (500, BERLIN_ANSWER, 0)),
            ("too slow", self.url, (200, BERLIN_ANSWER, 1.5)),
            ("refused", refused, (200, BERLIN_ANSWER, 0)),
            ("malformed url", "no scheme here", (200, BERLIN_ANSWER, 0)),
        ]
        for name, url, answer in cases:
            with self.subTest(name), mock.patch.object(geoapi, "GEOIP_TIMEOUT", 0.3):
                os.environ["DAYLUME_GEOIP_URL"] = url
                self.server.answer = answer
                (lat, lon, place, rows), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
                self.assertEqual((lat, lon, place), (48.14, 11.58, "Munich, Germany"))
                self.assertEqual(len(rows), 32)
                self.assertEqual(len(self.printed.splitlines()), 1, self.printed)
                self.assertIn("failed", self.printed)

    def test_stalled_lookup_falls_back_at_the_deadline(self):
        # Each stall answers Berlin after about five seconds without ever tripping a socket
        # time-out; the lookup as a whole must give up after its 0.3 s and fall back.
        trickle = socketserver.ThreadingTCPServer(("127.0.0.1", 0), _TrickleHandler)
        trickle.daemon_threads = True
        berlin = _start_server()
        berlin.answer = (200, BERLIN_ANSWER, 0)
        for server in (trickle, berlin):
            self.addCleanup(server.server_close)
            self.addCleanup(server.shutdown)
        _serve(trickle)
        release = threading.Event()
        trickle.stop = release
        self.addCleanup(release.set)  # first of the cleanups: the abandoned lookups finish

        resolve = socket.getaddrinfo

        def slow_resolver(host, *args, **kwargs):
            if host == "geo.test":
                release.wait(5)
                host = "127.0.0.1"
            return resolve(host, *args, **kwargs)

        # A lookup process whose wait never ends (as in a hanging name resolution): it notes its
        # process id and sleeps.
        pid_file = os.path.join(self.tmp, "lookup.pid")
        sleeper = os.path.join(self.tmp, "python-asleep")
        with open(sleeper, "w") as f:
            f.write("#!/bin/sh\necho $$ > '%s'\nexec sleep 30\n" % pid_file)
        os.chmod(sleeper, 0o755)

        trickling = "http://127.0.0.1:%d/json/" % trickle.server_address[1]
        cases = [("answer trickles in", trickling, geoapi._lookup_interpreter)]
        if self.IN_A_PROCESS:
            cases.append(("the lookup process never answers", self.url, lambda: sleeper))
        else:
            cases.append(("name resolution hangs", "http://geo.test:%d/json/" % berlin.server_address[1], None))
        for name, url, interpreter in cases:
            with self.subTest(name), mock.patch.object(geoapi, "GEOIP_TIMEOUT", 0.3), \
                    mock.patch("socket.getaddrinfo", slow_resolver), \
                    mock.patch.object(geoapi, "_lookup_interpreter", interpreter or (lambda: None)):
                os.environ["DAYLUME_GEOIP_URL"] = url
                (lat, lon, place, _), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
                self.assertEqual((lat, lon, place), (48.14, 11.58, "Munich, Germany"))
                self.assertEqual(len(self.printed.splitlines()), 1, self.printed)
                self.assertIn("within 0.3 seconds", self.printed)
        if self.IN_A_PROCESS:
            with open(pid_file) as f:
                pid = int(f.read())
            with self.assertRaises(ProcessLookupError, msg="the lookup process was left running"):
                os.kill(pid, 0)

    def test_the_host_loads_no_network_module(self):
        if not self.IN_A_PROCESS:
            self.skipTest("a lookup in a thread loads them into the host")
        # A fresh interpreter, as the host's: what a lookup leaves loaded there.
        code = ("import sys, geoapi; print(geoapi.lookup_geoip(sys.argv[1])); "
                "print(sorted({'ssl', '_ssl', 'socket', 'http.client', 'urllib.request', 'json'} "
                "& set(sys.modules)))")
        done = subprocess.run([sys.executable, "-c", code, self.url], capture_output=True, text=True, timeout=30,
                              env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(geoapi.__file__))))
        self.assertEqual(done.stdout.splitlines(), ["(52.5196, 13.4069, 'Berlin, Germany')", "[]"], done.stderr)

    def test_proxy_is_used(self):
        # The "proxy" answers absolute-URI requests for a host that cannot resolve.
        os.environ["DAYLUME_GEOIP_URL"] = "http://geo.invalid/json/"
        port = self.server.server_address[1]
        for proxy in ("127.0.0.1:%d" % port, "http://127.0.0.1:%d" % port):
            with self.subTest(proxy=proxy):
                self.server.paths.clear()
                (lat, lon, place, _), _ = self.query(lat=0.0, long=0.0, interval=5, min=15, max=85, proxy=proxy)
                self.assertEqual((lat, lon, place), (52.5196, 13.4069, "Berlin, Germany"))
                self.assertEqual(self.server.paths, ["http://geo.invalid/json/"])

    def test_proxy_that_is_no_http_proxy_keeps_the_lookup_offline(self):
        # urllib cannot speak SOCKS; going out directly would pass around the proxy the user chose.
        os.environ["DAYLUME_GEOIP_URL"] = self.url
        for proxy in ("socks5://127.0.0.1:1080", "socks4://proxy.lan:1080", "SOCKS5://[fd00::1]:1080"):
            with self.subTest(proxy=proxy), \
                    mock.patch("urllib.request.OpenerDirector.open", side_effect=AssertionError("network used")):
                (lat, lon, place, _), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85, proxy=proxy)
                self.assertEqual((lat, lon, place), (48.14, 11.58, "Munich, Germany"))
                self.assertEqual(self.printed.splitlines(),
                                 ["geoapi: location lookup skipped: the system proxy %s is no HTTP proxy, "
                                  "and the lookup does not go around it" % proxy])

    def test_environment_proxy_is_ignored_without_a_proxy_argument(self):
        os.environ["DAYLUME_GEOIP_URL"] = self.url
        dead = "http://127.0.0.1:%d" % _closed_port()
        os.environ.update(http_proxy=dead, HTTP_PROXY=dead)
        (_, _, place, _), _ = self.query(lat=0.0, long=0.0, interval=5, min=15, max=85, proxy=None)
        self.assertEqual(place, "Berlin, Germany")

    def test_empty_service_url_turns_the_network_off(self):
        os.environ["DAYLUME_GEOIP_URL"] = ""
        with mock.patch("urllib.request.OpenerDirector.open", side_effect=AssertionError("network used")):
            (lat, lon, place, _), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
        self.assertEqual((lat, lon, place), (48.14, 11.58, "Munich, Germany"))
        self.assertEqual(self.printed, "")

    def test_last_location_without_place_text(self):
        del sys.modules["__main__"].GetGeoData  # put back by the cleanup
        (lat, lon, place, _), _ = self.query(lat=48.14, long=11.58, interval=5, min=15, max=85)
        self.assertEqual((lat, lon, place), (48.14, 11.58, ""))


class LocationLookupInAThreadTest(LocationLookupTest):
    """Where no interpreter can be started, the lookup runs in a thread of the host, to the same effect."""

    IN_A_PROCESS = False


class TimeZoneFallbackTest(HostTestCase):
    """No service and no last location: the system time zone's coordinates, else 0, 0."""

    def setUp(self):
        super().setUp()
        zoneinfo = os.path.join(self.tmp, "zoneinfo")
        os.makedirs(os.path.join(zoneinfo, "Test"))
        os.makedirs(os.path.join(zoneinfo, "Old"))
        with open(os.path.join(zoneinfo, "zone1970.tab"), "w") as f:
            f.write("# comment\tline\n"
                    "DE,DK\t+5230+01322\tTest/Berlin\tmost of Germany\n"
                    "AU\t-3352+15113\tTest/Sydney\tNew South Wales\n")
        with open(os.path.join(zoneinfo, "zone.tab"), "w") as f:
            f.write("US\t+404251-0740023\tTest/New_York\tEastern (most areas)\n")
        for zone in ("Berlin", "Sydney", "New_York"):
            open(os.path.join(zoneinfo, "Test", zone), "w").close()
        os.symlink("../Test/Sydney", os.path.join(zoneinfo, "Old", "Alias"))
        # A name whose byte 0xff is no UTF-8: Python reads it back as half a character.
        os.symlink("../Test/Sydney", os.path.join(zoneinfo, "Old", "Al\udcffias"))
        os.environ["DAYLUME_ZONEINFO"] = zoneinfo
        os.environ["DAYLUME_GEOIP_URL"] = "http://127.0.0.1:%d/" % _closed_port()
        self.zoneinfo = zoneinfo

    def test_zone_sources_and_tables(self):
        berlin, sydney, new_york = (52.5, 13 + 22 / 60), (-(33 + 52 / 60), 151 + 13 / 60), \
            (40 + 42 / 60 + 51 / 3600, -(74 + 23 / 3600))
        # TZ, /etc/timezone text, /etc/localtime target, expected coordinates and place
        cases = [
            ("Test/Berlin", None, None, berlin, "Test/Berlin"),
            (":Test/Sydney", "Test/Berlin\n", None, sydney, "Test/Sydney"),
            (None, "Test/New_York\n", None, new_york, "Test/New_York"),
            (None, None, "Test/Sydney", sydney, "Test/Sydney"),
            ("Old/Alias", None, None, sydney, "Old/Alias"),
            ("Old/Al\udcffias", None, None, sydney, "Old/Al\ufffdias"),
            ("CET-1CEST", "Test/Berlin\n", None, berlin, "Test/Berlin"),
            ("Nowhere/Zone", None, None, (0.0, 0.0), ""),
            (None, None, None, (0.0, 0.0), ""),
        ]
        for tz, etc_timezone, localtime, coords, zone in cases:
            with self.subTest(tz=tz, etc_timezone=etc_timezone, localtime=localtime):
                for path in (geoapi.ETC_TIMEZONE, geoapi.ETC_LOCALTIME):
                    if os.path.lexists(path):
                        os.remove(path)
                if etc_timezone:
                    with open(geoapi.ETC_TIMEZONE, "w") as f:
                        f.write(etc_timezone)
                if localtime:
                    os.symlink(os.path.join(self.zoneinfo, localtime), geoapi.ETC_LOCALTIME)
                os.environ.pop("TZ", None)
                if tz:
                    os.environ["TZ"] = tz
                (lat, lon, place, rows), _ = self.query(lat=0.0, long=0.0, interval=5, min=15, max=85)
                self.assertAlmostEqual(lat, coords[0], places=6)
                self.assertAlmostEqual(lon, coords[1], places=6)
                self.assertEqual(place, zone)
                self.assertEqual(len(rows), 32)


if __name__ == "__main__":
    unittest.main()
