/*
 * Follows a location query from its text to its effect: first the call strings, proxy discovery,
 * literal quoting and coordinate parsing on their own, then whole queries run by the Python host.
 * In the whole queries a TLocationQuery reads the fixture's state, may ask the fake proxy source,
 * and calls the script's QueryInfo, whose printed lines and UpdateData results the tests compare.
 * Names defined in the interpreter outlive a test, so a test that replaces QueryInfo has to import
 * the one from geoapi again before it ends.
 */
#include "scripting/location_query.h"
#include "proxy_helper/system_proxy.h"
#include "scripting/script_host.h"
#include "scripting/system_proxy_source.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// Stands in for the system's proxy lookup and counts the questions, so a test can prove that a
// query took its decision without asking at all.
class FakeProxySource final : public ProxySource {
public:
    std::optional<QString> SystemProxy() override {
        ++asked;
        return proxy;
    }
    // What the next question gets; std::nullopt, the initial value, stands for a system without a
    // proxy.
    std::optional<QString> proxy;
    int asked = 0;
};

struct CallCase {
    const char* name;
    float lat;
    float lon;
    int interval;
    const char* full;
    const char* local;
};

class CallTextTest : public ::testing::TestWithParam<CallCase> {};

// Coordinates are written with three decimals and padded on the left to at least six characters:
// 5.5 becomes " 5.500", 52.52 fills the width as "52.520", and -151.210 simply runs longer. The
// local call differs from the full one by its leading ip="local" and by having no proxy argument.
TEST_P(CallTextTest, BuildsTheScriptCall) {
    TAppState state;
    state.Geo = {GetParam().lat, GetParam().lon, {}};
    state.CheckInterval = GetParam().interval;
    state.BrightnessMin = 15;
    state.BrightnessMax = 85;
    EXPECT_EQ(QueryInfoCallText(state), QString::fromUtf8(GetParam().full));
    EXPECT_EQ(QueryInfoLocalCallText(state), QString::fromUtf8(GetParam().local));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallTextTest,
    ::testing::Values(CallCase{"Berlin", 52.52f, 13.405f, 5,
                               "QueryInfo(lat=52.520, long=13.405, interval=5, min=15, max=85, proxy=None)",
                               "QueryInfo(ip=\"local\", lat=52.520, long=13.405, interval=5, min=15, max=85)"},
                      CallCase{"PaddedAndNegative", 5.5f, -151.21f, 45,
                               "QueryInfo(lat= 5.500, long=-151.210, interval=45, min=15, max=85, proxy=None)",
                               "QueryInfo(ip=\"local\", lat= 5.500, long=-151.210, interval=45, min=15, max=85)"},
                      CallCase{"Nothing", 0.0f, 0.0f, 60,
                               "QueryInfo(lat= 0.000, long= 0.000, interval=60, min=15, max=85, proxy=None)",
                               "QueryInfo(ip=\"local\", lat= 0.000, long= 0.000, interval=60, min=15, max=85)"}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return info.param.name; });

// Clears the proxy variables of the environment for its lifetime and puts back what they held.
class TProxyEnvironment {
public:
    // Pushes one entry per name in the order of Names, because the destructor pairs the two by
    // index.
    TProxyEnvironment() {
        for (const char* name : Names) {
            // A variable that is set but empty is saved as an empty value, not as std::nullopt, so
            // that it comes back set and not removed.
            FSaved.push_back(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
    }
    ~TProxyEnvironment() {
        for (std::size_t i = 0; i < std::size(Names); ++i) {
            if (FSaved[i]) {
                qputenv(Names[i], *FSaved[i]);
            } else {
                // A variable that was unset before must be removed here, since the test may have
                // set it in the meantime.
                qunsetenv(Names[i]);
            }
        }
    }
    // A copy would put the saved values back a second time, possibly after something else had
    // changed them.
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;

private:
    static constexpr const char* Names[] = {"https_proxy", "http_proxy", "all_proxy", "no_proxy"};
    std::vector<std::optional<QByteArray>> FSaved;
};

// The system proxy as the environment sets it, learned through the helper program the way the
// program learns it. A proxy the script cannot speak is still passed on, with its kind, so that the
// script can stay offline instead of going out around it.
TEST(SystemProxySourceTest, NamesTheProxyAnHttpsRequestWouldTake) {
    struct Case {
        const char* httpsProxy;  // nullptr: not set
        std::optional<QString> expected;
    };
    // Lives to the end of the test, so it also undoes the https_proxy values that the loop sets
    // below.
    const TProxyEnvironment cleared;
    const QString helper = SystemProxyHelperFor(QStringLiteral(DAYLUME_EXECUTABLE), QString());
    // Without a runnable helper every case would look like "no proxy", so the test stops here and
    // prints the path it tried.
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << qPrintable(helper);
    for (const Case& c :
         {Case{"http://proxy.lan:3128", QStringLiteral("proxy.lan:3128")},
          Case{"http://[fd00::1]:8080", QStringLiteral("[fd00::1]:8080")},
          Case{"socks5://127.0.0.1:1080", QStringLiteral("socks5://127.0.0.1:1080")},
          Case{"socks://socks.lan:9050", QStringLiteral("socks5://socks.lan:9050")}, Case{nullptr, std::nullopt}}) {
        if (c.httpsProxy != nullptr) {
            qputenv("https_proxy", c.httpsProxy);
        } else {
            qunsetenv("https_proxy");
        }
        // Built anew once the variable has its value for this case, so an answer from an earlier
        // case cannot be mistaken for this one.
        TSystemProxySource source(QStringLiteral("https://geo.example/json/"), helper);
        EXPECT_EQ(source.SystemProxy(), c.expected) << (c.httpsProxy != nullptr ? c.httpsProxy : "unset");
        // The direct lookup reports "no proxy" as an empty string where the source reports
        // std::nullopt, hence the value_or.
        EXPECT_EQ(SystemProxyFor(QStringLiteral("https://geo.example/json/")), c.expected.value_or(QString()));
    }
}

// A helper that is missing, fails or hangs means no proxy, said in the log, and no wait past the
// bound: the window waits for it.
TEST(SystemProxySourceTest, AHelperThatCannotAnswerMeansNoProxy) {
    const TProxyEnvironment cleared;
    // A working helper would find this proxy, so std::nullopt below can only come from the
    // helper's failure and not from an environment without a proxy.
    qputenv("https_proxy", "http://proxy.lan:3128");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes an executable shell script and returns its path. The file is closed when the lambda
    // returns, which has to happen before the script is started: its text must be flushed, and
    // Linux refuses to execute a file still open for writing.
    const auto script = [&dir](const char* name, const QByteArray& body) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return file.fileName();
    };
    const QString pidFile = dir.filePath(QStringLiteral("hanging.pid"));
    struct Case {
        const char* name;
        QString helper;
    };
    // The "killed" helper prints a plausible proxy before it dies, so output alone must not count
    // as an answer. The "hangs" helper stores its process number and then uses exec, so that sleep
    // takes over that same number and the check after the loop looks at the process that really
    // hangs.
    for (const Case& c : {Case{"missing", dir.filePath(QStringLiteral("no-such-helper"))},
                          Case{"fails", script("fails", "echo 'no proxy library' >&2; exit 1")},
                          Case{"killed", script("killed", "echo proxy.lan:3128; kill -9 $$")},
                          Case{"hangs", script("hangs", "echo $$ > '" + pidFile.toUtf8() + "'; exec sleep 30")}}) {
        SCOPED_TRACE(c.name);
        // The last argument is the bound on the wait. It is short to keep the test quick, yet must
        // leave the hanging script time to write its pid file, which is read below.
        TSystemProxySource source(QStringLiteral("https://geo.example/json/"), c.helper, 300);
        EXPECT_EQ(source.SystemProxy(), std::nullopt);
    }
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    // Signal 0 delivers nothing and only checks that the process exists. A killed child that
    // nobody has waited for still exists, so this also requires the source to have reaped its
    // helper.
    EXPECT_NE(::kill(static_cast<pid_t>(pid.readAll().trimmed().toLongLong()), 0), 0) << "the helper was left running";
}

TEST(PythonStringLiteralTest, EscapesWhatCouldEndTheLiteral) {
    EXPECT_EQ(PythonStringLiteral(QStringLiteral("proxy.lan:3128")), QStringLiteral("\"proxy.lan:3128\""));
    EXPECT_EQ(PythonStringLiteral(QStringLiteral("a\"b\\c")), QStringLiteral("\"a\\\"b\\\\c\""));
    EXPECT_EQ(PythonStringLiteral(QString::fromUtf16(u"x\ny\r\t\x01\u2028")),
              QStringLiteral("\"x\\ny\\r\\t\\u0001\\u2028\""));
    // A character beyond the first plane stays whole; a lone half is escaped.
    EXPECT_EQ(PythonStringLiteral(QString::fromUtf16(u"\U0001F600")), QString::fromUtf16(u"\"\U0001F600\""));
    EXPECT_EQ(PythonStringLiteral(QString(QChar(0xD800))), QStringLiteral("\"\\ud800\""));
}

struct CoordinateCase {
    const char* text;
    const char* locale;
    float expected;  // 99 = the old value kept
};

TEST(CoordinateTest, ReadsWithTheUsersSeparatorAndKeepsTheOldValueOtherwise) {
    const float old = 99.0f;
    // With en_US the comma groups digits, so "48,85" must be refused rather than read as 4885;
    // with de_DE the same text is 48.85. Surrounding blanks and exponents are accepted, while
    // "nan", though a number to many parsers, keeps the old value.
    for (const CoordinateCase& c :
         {CoordinateCase{"48.85", "en_US", 48.85f}, CoordinateCase{" -2.35 ", "en_US", -2.35f},
          CoordinateCase{"48,85", "de_DE", 48.85f}, CoordinateCase{"48,85", "en_US", old},
          CoordinateCase{"48.85", "de_DE", old}, CoordinateCase{"abc", "en_US", old}, CoordinateCase{"", "en_US", old},
          CoordinateCase{"nan", "en_US", old}, CoordinateCase{"1e3", "en_US", 1000.0f}}) {
        EXPECT_FLOAT_EQ(ReadCoordinate(QString::fromUtf8(c.text), old, QLocale(QString::fromUtf8(c.locale))),
                        c.expected)
            << c.text << " " << c.locale;
    }
    // For display the width is at least eight characters, not six as in the script call: "52,520"
    // gets two blanks in front, while "-151.210" fills the width exactly.
    EXPECT_EQ(FormatCoordinate(52.52f, QLocale(QStringLiteral("de_DE"))), QStringLiteral("  52,520"));
    EXPECT_EQ(FormatCoordinate(-151.21f, QLocale(QStringLiteral("en_US"))), QStringLiteral("-151.210"));
}

// Runs queries against the real interpreter, starting each test from Berlin and fixed brightness
// limits; the interval of 5 in the expected lines is the one the state already has.
class LocationQueryTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        state.Geo = {52.52f, 13.405f, QStringLiteral("Berlin")};
        state.BrightnessMin = 15;
        state.BrightnessMax = 85;
    }
    QStringList Query() {
        // Drops the output of earlier calls, so the returned lines belong to this query alone.
        console.Clear();
        query.QueryInfo();
        return console.Lines();
    }

    // Declared before query, which is handed it on construction; members are destroyed in reverse
    // order, so the query goes first.
    FakeProxySource proxy;
    TLocationQuery query{&ScriptHost(), state, proxy};
};

TEST_F(LocationQueryTest, TheProxyReachesTheScriptOnlyWithAutoProxy) {
    // Pasted unescaped between quotes, this text would close the literal and run a print of its
    // own. The expected output below has it whole inside a single 'proxy' value.
    proxy.proxy = QStringLiteral("evil\"), print('injected'), (\"\\:8080");
    state.AutoProxy = false;
    // A value left over from earlier must not reach the script: with AutoProxy off the query
    // overwrites it with None.
    state.ProxyServer = QStringLiteral("\"from the settings file\"");
    EXPECT_EQ(Query(), QStringList{QStringLiteral("QueryInfo [('interval', 5), ('lat', 52.52), ('long', 13.405), "
                                                  "('max', 85), ('min', 15), ('proxy', None)]")});
    EXPECT_EQ(proxy.asked, 0);
    EXPECT_EQ(state.ProxyServer, QStringLiteral("None"));

    state.AutoProxy = true;
    EXPECT_EQ(Query(),
              QStringList{QStringLiteral("QueryInfo [('interval', 5), ('lat', 52.52), ('long', 13.405), "
                                         "('max', 85), ('min', 15), ('proxy', 'evil\"), print(\\'injected\\'), "
                                         "(\"\\\\:8080')]")});
    // The source now answers "no proxy", which must replace the text used by the previous query.
    proxy.proxy.reset();
    EXPECT_EQ(Query(), QStringList{QStringLiteral("QueryInfo [('interval', 5), ('lat', 52.52), ('long', 13.405), "
                                                  "('max', 85), ('min', 15), ('proxy', None)]")});
}

TEST_F(LocationQueryTest, ManualLocationRunsTheLocalQueryWithTheTypedCoordinates) {
    // "oops" is no number, so the longitude stays at 13.405 while the latitude moves to 48.85. The
    // point is then no longer Berlin, and the name is cleared.
    query.CalcSun(QStringLiteral("48.85"), QStringLiteral("oops"), QLocale::c());
    EXPECT_FLOAT_EQ(state.Geo.lat, 48.85f);
    EXPECT_FLOAT_EQ(state.Geo.long_, 13.405f);
    EXPECT_TRUE(state.Geo.loc.isEmpty());
    EXPECT_EQ(console.Lines(),
              QStringList{QStringLiteral("QueryInfo [('interval', 5), ('ip', 'local'), ('lat', 48.85), "
                                         "('long', 13.405), ('max', 85), ('min', 15)]")});
    EXPECT_EQ(proxy.asked, 0);
}

// A location script that answers as the bundled one does: the local form keeps the coordinates it
// is given and names no place; the full form finds a place of its own.
class AnsweringLocationQueryTest : public LocationQueryTest {
protected:
    void SetUp() override {
        LocationQueryTest::SetUp();
        // Replaces QueryInfo in the interpreter with one that prints which form was called and
        // then reports a place through UpdateData, so both the choice of query and its effect on
        // the state can be checked.
        Run(
            QStringLiteral("def QueryInfo(ip=None, lat=0.0, long=0.0, **kwargs):\n"
                           "    print('local' if ip == 'local' else 'full')\n"
                           "    if ip == 'local':\n"
                           "        UpdateData(lat, long, '', [])\n"
                           "    else:\n"
                           "        UpdateData(-33.87, 151.21, 'Sydney', [])\n"));
    }
    void TearDown() override {
        Run(QStringLiteral("from geoapi import QueryInfo"));
        LocationQueryTest::TearDown();
    }
};

TEST_F(AnsweringLocationQueryTest, AManualLocationIsNotLookedUpUntilItIsGivenUp) {
    // Set beforehand to show that a query for a manual location leaves the stored proxy text
    // untouched, besides not asking the source.
    state.ProxyServer = QStringLiteral("\"proxy.lan:3128\"");
    query.CalcSun(QStringLiteral("48.85"), QStringLiteral("2.35"), QLocale::c());
    EXPECT_TRUE(state.ManualLocation);
    EXPECT_EQ(console.Lines(), QStringList{QStringLiteral("local")});

    // The start, Reload, the interval and a day missing from the table all run the full query.
    EXPECT_EQ(Query(), QStringList{QStringLiteral("local")});
    EXPECT_FLOAT_EQ(state.Geo.lat, 48.85f);
    EXPECT_FLOAT_EQ(state.Geo.long_, 2.35f);
    EXPECT_EQ(proxy.asked, 0);
    EXPECT_EQ(state.ProxyServer, QStringLiteral("\"proxy.lan:3128\""));

    // Clearing the flag is enough to give the typed place up: the next query takes the full form
    // and its answer, Sydney, replaces the coordinates and the name.
    state.ManualLocation = false;
    EXPECT_EQ(Query(), QStringList{QStringLiteral("full")});
    EXPECT_EQ(state.Geo.loc, QStringLiteral("Sydney"));
}

TEST_F(AnsweringLocationQueryTest, ThePlaceKeepsItsNameUntilItsCoordinatesMove) {
    struct Case {
        const char* name;
        TGeoInfo known;
        const char* latitude;  // typed; nullptr: a limit moved (the local query alone)
        const char* longitude;
        const char* place;
    };
    for (const Case& c : {
             Case{"limit moved", {52.52f, 13.405f, QStringLiteral("Berlin")}, nullptr, nullptr, "Berlin"},
             // The call carries three decimals: the script hands back 48.137 for 48.13743.
             Case{"limit moved, finer coordinates",
                  {48.13743f, 11.57549f, QStringLiteral("Munich")},
                  nullptr,
                  nullptr,
                  "Munich"},
             // The edits show 52.52 and 13.40 for 52.52 and 13.405.
             Case{"applied as shown", {52.52f, 13.405f, QStringLiteral("Berlin")}, "52.52", "13.40", "Berlin"},
             Case{"typed elsewhere", {52.52f, 13.405f, QStringLiteral("Berlin")}, "48.85", "2.35", ""},
         }) {
        // Each case starts from its own known place, since the one before may have moved the
        // coordinates or cleared the name.
        state.Geo = c.known;
        if (c.latitude == nullptr) {
            query.QueryInfoLocal();
        } else {
            query.CalcSun(QString::fromUtf8(c.latitude), QString::fromUtf8(c.longitude), QLocale::c());
        }
        EXPECT_EQ(state.Geo.loc, QString::fromUtf8(c.place)) << c.name;
    }
}

// The full query with what the system's location service knows: its place goes to the script as
// the local query's coordinates, without making the location manual; while its answer is on the way
// the known place serves, and with none known nothing runs. A typed place beats them all.
TEST_F(AnsweringLocationQueryTest, TheSystemsPlaceComesBeforeTheLookup) {
    using TKind = TSystemPlace::TKind;
    struct Case {
        const char* name;
        TSystemPlace system;
        TGeoInfo known;
        bool manual;
        // The expected return value of QueryInfo: false when it had nothing to call the script
        // with.
        bool ran;
        const char* said;  // what the script printed; nullptr: not called
        float latitude;
        float longitude;
        const char* place;
    };
    const TGeoInfo berlin{52.52f, 13.405f, QStringLiteral("Berlin")};
    for (const Case& c : {
             Case{"nothing known", {}, berlin, false, true, "full", -33.87f, 151.21f, "Sydney"},
             // The call carries three decimals, and the place keeps its name.
             Case{"found here",
                  {TKind::Found, 52.5212, 13.4049},
                  berlin,
                  false,
                  true,
                  "local",
                  52.521f,
                  13.405f,
                  "Berlin"},
             Case{"found elsewhere", {TKind::Found, 48.85, 2.35}, berlin, false, true, "local", 48.85f, 2.35f, ""},
             Case{"coming, a place known", {TKind::Coming}, berlin, false, true, "local", 52.52f, 13.405f, "Berlin"},
             Case{"coming, none known", {TKind::Coming}, {}, false, false, nullptr, 0.0f, 0.0f, ""},
             Case{"found, a place typed",
                  {TKind::Found, 48.85, 2.35},
                  berlin,
                  true,
                  true,
                  "local",
                  52.52f,
                  13.405f,
                  "Berlin"},
         }) {
        SCOPED_TRACE(c.name);
        state.Geo = c.known;
        state.ManualLocation = c.manual;
        // The query remembers the system's place between calls, so it is set for every case,
        // including the empty one that means nothing is known.
        query.SetSystemPlace(c.system);
        proxy.asked = 0;
        console.Clear();
        EXPECT_EQ(query.QueryInfo(), c.ran);
        EXPECT_EQ(console.Lines(), c.said != nullptr ? QStringList{QString::fromUtf8(c.said)} : QStringList{});
        EXPECT_FLOAT_EQ(state.Geo.lat, c.latitude);
        EXPECT_FLOAT_EQ(state.Geo.long_, c.longitude);
        EXPECT_EQ(state.Geo.loc, QString::fromUtf8(c.place));
        // The local form is used for system places too, but only a typed place may count as
        // manual; otherwise a later system answer would be ignored.
        EXPECT_EQ(state.ManualLocation, c.manual);
        // Only the script's own lookup needs the proxy.
        EXPECT_EQ(proxy.asked, QString::fromUtf8(c.said) == u"full" ? 1 : 0);
    }
}

TEST_F(LocationQueryTest, AFailingScriptPrintsItsTracebackAndTheQueryReturns) {
    Run(QStringLiteral("def QueryInfo(**kwargs):\n    1/0\n"));
    const QStringList lines = Query();
    // Comes before the assertions, because a failed ASSERT leaves the test at once and would leave
    // the failing QueryInfo in place for later tests.
    Run(QStringLiteral("from geoapi import QueryInfo"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("ZeroDivisionError: division by zero"));
}

}  // namespace
