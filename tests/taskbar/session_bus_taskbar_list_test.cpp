/*
 * Checks what a desktop dock and the program's own window get to see of the taskbar state. The bus
 * tests put the taskbar and a listening dock on separate connections of a private session bus,
 * change a TAppState, and compare the launcher entry signals that reach the dock. Because a signal
 * that is not sent cannot be waited for, they send a marker after the taskbar's messages and count
 * the updates once it arrives. The remaining tests need no bus: they read the launcher entry
 * directly from the taskbar object, or draw the window icon it hands back and look at single
 * pixels.
 */
#include "taskbar/session_bus_taskbar_list.h"

#include "taskbar/launcher_entry.h"
#include "taskbar/taskbar_list_factory.h"
#include "taskbar/taskbar_state.h"
#include "taskbar/win7_taskbar.h"

#include "fakes/private_bus_test.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Upper bound for each wait on the event loop. The waits end as soon as their condition holds, so
// only a failing test takes this long.
constexpr int WaitMs = 5000;

// An icon of one colour that can be drawn without a screen.
class TColourIconEngine final : public QIconEngine {
public:
    explicit TColourIconEngine(QColor colour) : FColour(colour) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->fillRect(rect, FColour);
    }
    // QIcon clones its engine when a shared icon is detached, so the copy has to carry the colour
    // along.
    QIconEngine* clone() const override { return new TColourIconEngine(FColour); }

private:
    QColor FColour;
};

QIcon ColourIcon(QColor colour) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new TColourIconEngine(colour));
}

QImage Draw(const QIcon& icon, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Without the fill, whatever the icon leaves
    // unpainted would read as random colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

// A dock: takes every launcher entry update on the bus.
class DockReceiver final : public QObject {
    Q_OBJECT

public:
    std::vector<QDBusMessage> Updates;

Q_SIGNALS:
    void Marked();

public Q_SLOTS:
    // Keeps the whole message, so that tests can look at path, signature and arguments later, by
    // order of arrival.
    void OnUpdate(const QDBusMessage& message) { Updates.push_back(message); }
    void OnMarker() { Q_EMIT Marked(); }
};

QVariantMap Properties(const QDBusMessage& update) {
    // Argument 0 names the application and argument 1 is the property map. The map arrives still
    // marshalled, so it needs qdbus_cast before it can be compared.
    return qdbus_cast<QVariantMap>(update.arguments().value(1));
}

// The marker has an interface of its own, so it never lands in OnUpdate and does not disturb the
// count of updates.
const QString MarkerPath = QStringLiteral("/marker");
const QString MarkerInterface = QStringLiteral("org.daylume.Test");

// A session bus of the test's own: one connection for the taskbar, one for the dock.
class SessionBusTaskbarTest : public PrivateBusTest {
protected:
    void SetUpOnBus() override {
        FTaskbarBus = Connect(QStringLiteral("taskbar"));
        FDockBus = Connect(QStringLiteral("dock"));
        ASSERT_TRUE(FTaskbarBus.isConnected());
        ASSERT_TRUE(FDockBus.isConnected());
        // The empty service and path match any sender and any object, so the dock hears the signal
        // without knowing the taskbar's name on the bus.
        ASSERT_TRUE(FDockBus.connect(QString(), QString(), LauncherEntryInterface, QStringLiteral("Update"), &FDock,
                                     SLOT(OnUpdate(QDBusMessage))));
        ASSERT_TRUE(FDockBus.connect(QString(), MarkerPath, MarkerInterface, QStringLiteral("Marker"), &FDock,
                                     SLOT(OnMarker())));
        // The bus answers one connection's calls in order: once this is answered, it has our match rules.
        const QDBusMessage reply = FDockBus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    // Destroying the component sends a last update, so it is done here and not left to the
    // fixture's destructor.
    void TearDownOnBus() override { FTaskBar.reset(); }

    // Everything the taskbar sent before this has reached the dock: one sender's messages arrive in
    // the order they were sent.
    void SettleWithDock() {
        // The spy exists before the marker is sent. Its wait runs the event loop, which also
        // delivers the updates that are queued ahead of the marker.
        QSignalSpy marked(&FDock, &DockReceiver::Marked);
        ASSERT_TRUE(
            FTaskbarBus.send(QDBusMessage::createSignal(MarkerPath, MarkerInterface, QStringLiteral("Marker"))));
        ASSERT_TRUE(marked.wait(WaitMs));
    }

    void CreateTaskBar() {
        FTaskBar = std::make_unique<TWin7TaskBar>(&FOwner, CreateTaskbarList(FTaskbarBus, {}));
        ASSERT_TRUE(FTaskBar->IsWindows7());
    }

    // QDBusConnection has no default constructor. These are placeholders until SetUpOnBus assigns
    // the real connections.
    QDBusConnection FTaskbarBus{QString()};
    QDBusConnection FDockBus{QString()};
    DockReceiver FDock;
    QObject FOwner;
    // Declared after FOwner and so destroyed before it. The owner is the component's QObject
    // parent and would otherwise delete an object that this pointer owns too.
    std::unique_ptr<TWin7TaskBar> FTaskBar;
};

TEST_F(SessionBusTaskbarTest, TheDockHearsEachChangeOnceAndTheClearingAtTheEnd) {
    CreateTaskBar();
    TAppState state;
    // Slot 12 of 48 gives 12 / 48 = 0.25, which a double holds exactly, so the property maps can
    // be compared with ==.
    state.CurveIndex = 12;
    state.CurveValues.assign(48, 40);
    // ColourIcon serves as the icon loader: the overlay name it is given converts to a QColor. The
    // name is no colour, which does not matter here, as only the launcher entry is checked.
    UpdateTaskbarState(FTaskBar.get(), state, ColourIcon);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FDock.Updates.size() == 1; }, WaitMs));

    // This reference holds only until the next update arrives, as push_back may move the messages.
    const QDBusMessage& first = FDock.Updates[0];
    EXPECT_EQ(first.path(), u"/com/daylume/LauncherEntry");
    EXPECT_EQ(first.interface(), u"com.canonical.Unity.LauncherEntry");
    EXPECT_EQ(first.signature(), u"sa{sv}");
    EXPECT_EQ(first.arguments().value(0).toString(), u"application://daylume.desktop");
    const QVariantMap expected{{QStringLiteral("progress"), 0.25},
                               {QStringLiteral("progress-visible"), true},
                               {QStringLiteral("urgent"), false},
                               {QStringLiteral("count-visible"), false}};
    EXPECT_EQ(Properties(first), expected);
    // QVariant compares numbers of different types by value, so the map comparison alone would not
    // notice a progress sent as another numeric type.
    EXPECT_EQ(Properties(first).value(QStringLiteral("progress")).metaType(), QMetaType::fromType<double>());

    // A repaint that changes nothing sends nothing.
    UpdateTaskbarState(FTaskBar.get(), state, ColourIcon);
    // Lets anything still waiting in the event loop go out before the marker; sent later, it would
    // arrive after the count was taken.
    QCoreApplication::processEvents();
    SettleWithDock();
    EXPECT_EQ(FDock.Updates.size(), 1u);

    // Game mode at the next slot changes state and value together: one update.
    state.GameMode = true;
    state.CurveIndex = 24;
    UpdateTaskbarState(FTaskBar.get(), state, ColourIcon);
    // Waiting for at least two and then settling gives a surplus third update the chance to arrive
    // and fail the exact count below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FDock.Updates.size() >= 2; }, WaitMs));
    SettleWithDock();
    ASSERT_EQ(FDock.Updates.size(), 2u);
    EXPECT_EQ(Properties(FDock.Updates[1]).value(QStringLiteral("progress")).toDouble(), 0.5);
    EXPECT_FALSE(Properties(FDock.Updates[1]).value(QStringLiteral("urgent")).toBool()) << "no call for attention";

    FTaskBar.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FDock.Updates.size() == 3; }, WaitMs));
    EXPECT_FALSE(Properties(FDock.Updates[2]).value(QStringLiteral("progress-visible")).toBool());
    EXPECT_FALSE(Properties(FDock.Updates[2]).value(QStringLiteral("urgent")).toBool());
}

TEST(TaskbarListFactoryTest, NoSessionBusMeansNoTaskbar) {
    // A connection name that was never connected yields a disconnected QDBusConnection, so this
    // needs no bus.
    const QDBusConnection none(QStringLiteral("daylume-no-bus"));
    ASSERT_FALSE(none.isConnected());
    // Without a bus the factory still returns an object, one that reports itself unavailable, so
    // the caller can use it without a null check.
    std::unique_ptr<TaskbarList> taskbar = CreateTaskbarList(none, {});
    EXPECT_FALSE(taskbar->Available());
    QObject owner;
    TWin7TaskBar taskBar(&owner, std::move(taskbar));
    EXPECT_FALSE(taskBar.IsWindows7());
}

// The launcher entry for each progress state and value, without a bus.
struct TEntryCase {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits or
    // underscores.
    const char* Label;
    std::uint32_t ProgressState;
    std::uint64_t Completed;
    std::uint64_t Total;
    double Progress;
    bool Visible;
    bool Urgent;
};

class LauncherEntryTest : public ::testing::TestWithParam<TEntryCase> {};

TEST_P(LauncherEntryTest, ShowsWhatTheStateAndValueSay) {
    const TEntryCase& row = GetParam();
    TSessionBusTaskbarList taskbar(QDBusConnection(QStringLiteral("daylume-no-bus")), {});
    // Both setters succeed although the connection is dead: the entry is kept in the object and
    // can be read back from there.
    EXPECT_TRUE(taskbar.SetProgressState(row.ProgressState));
    EXPECT_TRUE(taskbar.SetProgressValue(row.Completed, row.Total));
    const QVariantMap entry = taskbar.LauncherEntry();
    EXPECT_DOUBLE_EQ(entry.value(QStringLiteral("progress")).toDouble(), row.Progress);
    EXPECT_EQ(entry.value(QStringLiteral("progress-visible")).toBool(), row.Visible);
    EXPECT_EQ(entry.value(QStringLiteral("urgent")).toBool(), row.Urgent);
    // The default of true makes a missing key fail the test instead of passing as false.
    EXPECT_FALSE(entry.value(QStringLiteral("count-visible"), true).toBool());
}

// What a curve index of -1 becomes as an unsigned 64-bit number. Taken as a plain count it would
// be far past the total and look like a full bar, yet the entry must be hidden.
constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();

// The edge rows: 49 of 48 is held at 1.0, and 0 of 0 hides the progress instead of dividing by
// zero. An error state, which game mode uses, still does not ask for attention.
INSTANTIATE_TEST_SUITE_P(
    States, LauncherEntryTest,
    ::testing::Values(TEntryCase{"Normal", TBPF_NORMAL, 12, 48, 0.25, true, false},
                      TEntryCase{"Paused", TBPF_PAUSED, 36, 48, 0.75, true, false},
                      TEntryCase{"Error", TBPF_ERROR, 12, 48, 0.25, true, false},
                      TEntryCase{"Indeterminate", TBPF_INDETERMINATE, 12, 48, 0.0, false, false},
                      TEntryCase{"NoProgress", TBPF_NOPROGRESS, 12, 48, 0.0, false, false},
                      TEntryCase{"BeforeTheFirstSlot", TBPF_NORMAL, Largest, 48, 0.0, false, false},
                      TEntryCase{"BeforeTheFirstSlotInGameMode", TBPF_ERROR, Largest, 48, 0.0, false, false},
                      TEntryCase{"AfterTheLastSlot", TBPF_NORMAL, 49, 48, 1.0, true, false},
                      TEntryCase{"NoCurve", TBPF_NORMAL, 0, 0, 0.0, false, false}),
    [](const ::testing::TestParamInfo<TEntryCase>& info) { return info.param.Label; });

TEST(SessionBusTaskbarListTest, AnUnknownProgressStateChangesNothing) {
    TSessionBusTaskbarList taskbar(QDBusConnection(QStringLiteral("daylume-no-bus")), {});
    taskbar.SetProgressState(TBPF_ERROR);
    taskbar.SetProgressValue(1, 2);
    const QVariantMap before = taskbar.LauncherEntry();
    // Two flags together are not one state. The call must refuse and keep both the error state and
    // the value of 1 of 2, which differ from a fresh object's so that a reset would show.
    EXPECT_FALSE(taskbar.SetProgressState(TBPF_ERROR | TBPF_PAUSED));
    EXPECT_EQ(taskbar.LauncherEntry(), before);
}

TEST(SessionBusTaskbarListTest, TheOverlayIsLaidOnTheWindowIconOncePerIcon) {
    std::vector<QIcon> shown;
    // The callback writes to the vector above by reference, so the vector has to outlive the
    // taskbar.
    TTaskbarWindow window{ColourIcon(Qt::red), [&](const QIcon& icon) { shown.push_back(icon); }};
    TSessionBusTaskbarList taskbar(QDBusConnection(QStringLiteral("daylume-no-bus")), window);

    // Kept in one variable because a second ColourIcon(Qt::blue) would be a different icon to Qt,
    // with its own cache key.
    const QIcon badge = ColourIcon(Qt::blue);
    EXPECT_TRUE(taskbar.SetOverlayIcon(badge, QStringLiteral("Overlay State")));
    ASSERT_EQ(shown.size(), 1u);
    // At 32 pixels the overlay covers 16 to 31 in both directions, so (15, 31) and (31, 15) lie
    // just outside it and (16, 16) is its first pixel.
    const QImage drawn = Draw(shown[0], 32);
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(15, 31), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(31, 15), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(16, 16), QColor(Qt::blue));  // the lower right quarter
    EXPECT_EQ(drawn.pixelColor(31, 31), QColor(Qt::blue));

    // Every repaint hands over the same icon: the window is left alone.
    taskbar.SetOverlayIcon(badge, QStringLiteral("Overlay State"));
    EXPECT_EQ(shown.size(), 1u);

    // No overlay: the window's own icon again.
    taskbar.SetOverlayIcon(QIcon(), QString());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(Draw(shown[1], 32).pixelColor(31, 31), QColor(Qt::red));

    TSessionBusTaskbarList iconless(QDBusConnection(QStringLiteral("daylume-no-bus")), {});
    EXPECT_FALSE(iconless.SetOverlayIcon(badge, QString())) << "no way to show it";
}

}  // namespace

#include "session_bus_taskbar_list_test.moc"
